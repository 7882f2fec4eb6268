#pragma once
// Stickers made from a single emoji, whatever the user typed.
#include <string>
#include <string_view>

#include "Desk/render/Sticker.h"

namespace EmojiCatalog {
// "emoji_" + the lower-case hexadecimal values of the emoji's Unicode scalars, U+FE0F left out,
// joined by "_" (for example "emoji_1f600", "emoji_2764").
std::string id(std::string_view emoji);
// The emoji's sticker: id as above, slug = id, title = the emoji, finish "gloss", emoji set, art the
// emoji drawn large on a transparent square. Never fails.
Sticker sticker(const std::string& emoji);
}
