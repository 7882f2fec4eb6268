#pragma once
// The emoji the application offers, from Unicode's emoji-test.txt: the file's groups in its order,
// each fully-qualified emoji with its CLDR short name. No emoji data is kept in our own sources, so a
// newer unicode-data brings new emoji without a release of ours.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace EmojiList {
struct Entry {
    std::string emoji;
    std::optional<std::string> name;
};

struct FileGroup {
    std::string name;
    std::vector<Entry> entries;
};

// One offered group: its title, the icon name shown beside it, its emoji in file order.
struct Group {
    std::string name, symbol;
    std::vector<std::string> emoji;
    friend bool operator==(const Group&, const Group&) = default;
};

struct Catalogue {
    std::vector<Group> groups;
    std::map<std::string, std::string, std::less<>> names;   // namesOf the list
    std::vector<std::string> all;                              // each emoji once, everyday ones first
};

// Where unicode-data puts the list on Debian.
inline constexpr std::string_view kEmojiTestPath = "/usr/share/unicode/emoji/emoji-test.txt";
// Unicode's character names, for emoji the list does not name.
inline constexpr std::string_view kUnicodeDataPath = "/usr/share/unicode/UnicodeData.txt";
// How many of `all` the sheet shows as popular.
inline constexpr std::size_t kPopularCount = 112;

// The groups of an emoji-test.txt text, in file order, keeping only fully-qualified lines (the
// unqualified and component forms are spellings of the same emoji, not emoji to offer). Groups left
// without an entry are dropped. Lines that do not parse are skipped; never throws on content.
std::vector<FileGroup> parseEmojiTest(std::string_view text);

using Names = std::map<std::string, std::string, std::less<>>;

// emoji → its name in the list (a later entry for the same emoji replaces an earlier one).
Names namesOf(const std::vector<FileGroup>& file);

// The name namesOf(parseEmojiTest(text)) holds for `emoji`, found by looking only at the lines that
// spell it, so a label costs a search of the text rather than records of all its emoji.
std::optional<std::string> nameIn(std::string_view text, std::string_view emoji);

// The icon shown beside a group ("circle" for a name it does not know).
std::string symbol(std::string_view groupName);

// Groups, names and `all` from the parsed list. `drawable` says whether the emoji font draws an
// emoji as one colour glyph; when fewer than half pass, the check is taken to be broken, a system-log
// line says so and every emoji is offered.
Catalogue build(const std::vector<FileGroup>& file, const std::function<bool(const std::string&)>& drawable);

// Every emoji of the groups once (U+FE0F does not make two emoji different), the everyday emoji
// first in order of use, then the rest in group order; the form kept is the catalogue's.
std::vector<std::string> allInOrder(const std::vector<Group>& groups);

// The emoji without any U+FE0F, the key two spellings of one emoji share.
std::string withoutPresentationSelector(std::string_view emoji);

// The label of an emoji: the list's name with its first letter upper-cased; otherwise
// `unicodeName` (the Unicode name of its first scalar, empty when unknown) with each word capitalised,
// or the emoji itself when that is empty too.
std::string displayName(std::string_view emoji, const Names& names,
                        const std::function<std::string(std::string_view emoji)>& unicodeName);

// The Unicode name of `scalar` in a UnicodeData.txt text; empty when it has none there.
std::string unicodeName(std::string_view unicodeData, char32_t scalar);
}
