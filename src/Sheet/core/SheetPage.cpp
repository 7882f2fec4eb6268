#include "Sheet/core/SheetPage.h"

#include <algorithm>

#include "Base/core/Text.h"

namespace SheetPages {

void open(SheetState& state, const SheetPage& page) {
    state.query.clear();
    if (page.kind == SheetPage::Kind::mine) state.filter = page.collection;
    if (page.kind == SheetPage::Kind::popular) {
        state.showAllEmoji = false;
        state.showAllPopular = true;
    } else if (page.kind == SheetPage::Kind::emoji) {
        state.showAllPopular = false;
        state.showAllEmoji = true;
    }
    state.page = page;
}

void closePage(SheetState& state) {
    state.showAllPopular = state.showAllEmoji = false;
    state.popularSearch.clear();
    state.emojiSearch.clear();
    state.search.clear();
    state.limitedSearch.clear();
    state.filter.reset();
    state.page.reset();
}

void toFirstPage(SheetState& state) {
    state.showTop10 = state.showAllPopular = state.showAllEmoji = false;
    state.popularSearch.clear();
    state.emojiSearch.clear();
    state.popularTab.reset();
    state.emojiTab.reset();
    state.scrolling = true;
}

void popoverClosed(SheetState& state) {
    toFirstPage(state);
    state.page.reset();
    state.query.clear();
    state.search.clear();
    state.limitedSearch.clear();
    state.filter.reset();
}

void follow(SheetState& state, std::optional<SheetPage>& request) {
    if (!request) return;
    const SheetPage page = *request;
    request.reset();
    open(state, page);
}

std::string& searchText(SheetState& state) {
    if (!state.page) return state.query;
    switch (state.page->kind) {
    case SheetPage::Kind::mine: return state.search;
    case SheetPage::Kind::limited: return state.limitedSearch;
    case SheetPage::Kind::popular: return state.popularSearch;
    case SheetPage::Kind::emoji: return state.emojiSearch;
    default: return state.query;
    }
}

bool searching(const SheetState& state) { return !Text::trimmedSpacesAndTabs(state.query).empty(); }

std::optional<std::string> switchValue(const std::vector<std::string>& arguments, std::string_view name) {
    auto it = std::find(arguments.begin(), arguments.end(), name);
    if (it == arguments.end() || std::next(it) == arguments.end()) return std::nullopt;
    return *std::next(it);
}

std::optional<std::string> debugClick(const std::vector<std::string>& arguments) {
    return switchValue(arguments, "--sheet-click");
}

void applyDebugClick(SheetState& state, const std::string& value) {
    if (value == "popular-all") {
        state.showAllPopular = true;
        state.showAllEmoji = false;
    } else if (value == "emoji-all") {
        state.showAllEmoji = true;
        state.showAllPopular = false;
    } else {
        state.showAllEmoji = false;
        state.scrolling = true;
    }
}

void openPopularForLaunch(SheetState& state, const std::vector<std::string>& arguments) {
    const auto tab = switchValue(arguments, "--sheet-popular");
    const auto text = switchValue(arguments, "--sheet-popular-search");
    if (!tab && !text) return;
    state.showAllPopular = true;
    state.showAllEmoji = false;
    state.popularTab = (tab && *tab != "All") ? tab : std::nullopt;
    state.popularSearch = text.value_or("");
}
}
