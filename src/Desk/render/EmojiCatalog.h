#pragma once
// Any emoji can become a sticker. The emoji offered, their groups and names come from Unicode's
// emoji-test.txt (Debian's unicode-data); stickers are drawn with Noto Color Emoji.
#include <string>
#include <string_view>
#include <vector>

#include "Desk/core/EmojiList.h"
#include "Desk/render/Sticker.h"

namespace EmojiCatalog {
using Group = EmojiList::Group;

// The offered emoji by group, read once on first use and then fixed for the process. Only emoji the
// colour emoji font draws as one glyph are offered (unless the font check looks broken). Missing or
// unreadable emoji-test.txt: a system-log line and no groups.
const std::vector<Group>& groups();
// Every offered emoji once, the everyday ones first.
const std::vector<std::string>& all();
// The first 112 of `all` (all of them when there are fewer).
std::vector<std::string> popular();

// "emoji_" + the lower-case hexadecimal values of the emoji's Unicode scalars, U+FE0F left out,
// joined by "_" (for example "emoji_1f600", "emoji_2764").
std::string id(std::string_view emoji);
// The emoji's label for the sheet and search: the list's name ("Grinning face"), else its first
// scalar's Unicode name in capitalised words, else the emoji itself.
std::string name(std::string_view emoji);
// The emoji's sticker: id as above, slug = id, title = its name, finish "gloss", emoji set, art the
// emoji drawn large on a transparent 1024-pixel square. Never fails.
Sticker sticker(const std::string& emoji);
// The stickers of these emoji, in their order: the same as sticker() of each, the list read once.
std::vector<Sticker> stickers(const std::vector<std::string>& emoji);
}
