#pragma once
// Where the sheet stands: the page it shows, the in-place expansions and the search texts each page
// binds to its search field. Plain values so the rules of moving between pages hold without a display.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Desk/core/StickerOrigin.h"

struct SheetPage {
    enum class Kind { mine, limited, popular, emoji, alive, kitchen, passport, places, mySticker };
    Kind kind = Kind::mine;
    std::optional<StickerOrigin> collection;   // only for `mine`

    bool operator==(const SheetPage&) const = default;
};

// The sheet's view state; every field starts as a fresh sheet has it.
struct SheetState {
    std::string query;
    std::optional<SheetPage> page;
    int focusSearch = 0;
    bool showTop10 = false;
    bool showAllPopular = false;
    std::string popularSearch;
    std::optional<std::string> popularTab;
    bool showAllEmoji = false;
    std::string emojiSearch;
    std::optional<std::string> emojiTab;
    std::string search;          // the Your Stickers page
    std::string limitedSearch;   // the Limited Editions page
    std::optional<StickerOrigin> filter;
    bool scrolling = false;      // the layout leaves `full` once, when the sheet is first shown

    bool operator==(const SheetState&) const = default;
};

namespace SheetPages {
// Opens a page: leaves search, sets the chip of a collection page, expands Popular or Emoji.
void open(SheetState& state, const SheetPage& page);
// Back to the main sheet: expansions and page searches end; the group tabs and the query stay.
void closePage(SheetState& state);
// Folds every in-place expansion back; the page, the query and the chip stay.
void toFirstPage(SheetState& state);
// Any popover closed: the sheet is next shown on its main sections, with no search and no chip.
void popoverClosed(SheetState& state);
// Another window asked for a page: the request is spent first, then the page opens.
void follow(SheetState& state, std::optional<SheetPage>& request);

// The text the search field edits on the open page.
std::string& searchText(SheetState& state);
// Whether the sheet shows search results: the main query is not blank.
bool searching(const SheetState& state);

// The value of a launch switch: the argument after the first one equal to `name`; nothing when the
// switch is absent or stands last.
std::optional<std::string> switchValue(const std::vector<std::string>& arguments, std::string_view name);

// "--sheet-click <value>": a debug action kDebugClickDelay after the sheet is first shown.
inline constexpr std::chrono::milliseconds kDebugClickDelay{1500};
std::optional<std::string> debugClick(const std::vector<std::string>& arguments);
// "popular-all" expands Popular, "emoji-all" expands Emoji; any other value folds Emoji and leaves
// the sheet in its scrolling layout.
void applyDebugClick(SheetState& state, const std::string& value);

// The launch switches that preset the Popular page ("--sheet-popular <tab>", "--sheet-popular-search
// <text>"); the first of each counts, one standing last has no value.
void openPopularForLaunch(SheetState& state, const std::vector<std::string>& arguments);
}
