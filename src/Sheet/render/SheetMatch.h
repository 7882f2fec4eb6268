#pragma once
// The one rule by which the sheet's searches find a sticker, and the collection a sticker belongs to.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Desk/render/Sticker.h"
#include "Market/render/PopularEntry.h"
#include "Sheet/core/SheetPage.h"

namespace SheetMatch {
// The name of an emoji for searching, where a catalogue of names is at hand.
using EmojiNames = std::function<std::optional<std::string>(std::string_view emoji)>;

// Case-insensitive containment by Unicode case folding; accents and other marks count as written, and
// an empty query is contained in nothing.
bool contains(std::string_view text, std::string_view query);
// Title, emoji name, season name, any label's text or id, place name; the first that holds wins.
bool matches(const Sticker& sticker, std::string_view query, const EmojiNames& emojiNames = {});
// A Popular entry is found by its title or its group.
bool matches(const PopularEntry& entry, std::string_view query);

}
