#include "Desk/core/EmojiList.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "Base/core/SystemLog.h"
#include "Base/core/Text.h"

namespace EmojiList {
namespace {
constexpr std::string_view kPresentationSelector = "\xEF\xB8\x8F";   // U+FE0F in UTF-8

// The emoji people send most, in order; they lead the sheet's popular row.
constexpr std::array<std::string_view, 112> kByFrequency = {
    "😂", "❤️", "🤣", "👍", "😭", "🙏", "😘", "🥰", "😍", "😊", "🎉", "😁", "💕", "🥺", "😅", "🔥", "☺️", "🤦",
    "♥️", "🤷", "🙄", "😆", "🤗", "😉", "🎂", "🤔", "👏", "🙂", "😳", "🥳", "😎", "👌", "💜", "😔", "💪", "✨", "💖",
    "👀", "😋", "😏", "😢", "👉", "💗", "😩", "💯", "🌹", "💞", "🎈", "💙", "😃", "😡", "💐", "😜", "🙈", "🤞", "😄",
    "🤤", "🙌", "🤪", "❣️", "😀", "💋", "💀", "👇", "💔", "😌", "💓", "🤩", "🙃", "😬", "😱", "😴", "🤭", "😐", "🌞",
    "😒", "😇", "🌸", "😈", "🎶", "✌️", "🎊", "🥵", "😞", "💚", "☀️", "🖤", "💰", "😚", "👑", "🎁", "💥", "🙋",
    "☹️", "😑", "🥴", "👈", "💩", "✅", "🦖", "🚀", "🍕", "🌈", "⚡️", "🐙", "☕️", "🎧", "🪐", "🌮", "🦄", "🐶",
    "🐱"
};

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "# group: Smileys & Emotion" gives "Smileys & Emotion"; anything else gives nothing.
std::optional<std::string_view> groupHeading(std::string_view line) {
    constexpr std::string_view kGroup = "# group:";
    if (!line.starts_with(kGroup)) return std::nullopt;
    return Text::trimmed(line.substr(kGroup.size()));
}

// "1F600 ; fully-qualified # 😀 E1.0 grinning face" gives 😀 and "grinning face".
std::optional<Entry> fullyQualified(std::string_view line) {
    const auto semicolon = line.find(';');
    const auto hash = line.find('#');
    if (semicolon == std::string_view::npos || hash == std::string_view::npos || hash < semicolon) return std::nullopt;
    if (Text::trimmed(line.substr(semicolon + 1, hash - semicolon - 1)) != "fully-qualified") return std::nullopt;
    // After the hash: the emoji, its version ("E1.0"), then the name, separated by single spaces.
    const std::string_view comment = Text::trimmed(line.substr(hash + 1));
    const auto emojiEnd = comment.find(' ');
    if (emojiEnd == 0 || emojiEnd == std::string_view::npos) return std::nullopt;
    Entry entry{std::string(comment.substr(0, emojiEnd)), std::nullopt};
    std::string_view rest = Text::trimmed(comment.substr(emojiEnd));
    if (rest.starts_with('E')) {
        const auto versionEnd = rest.find(' ');
        rest = versionEnd == std::string_view::npos ? std::string_view{} : Text::trimmed(rest.substr(versionEnd));
    }
    if (!rest.empty()) entry.name = std::string(rest);
    return entry;
}
}

std::vector<FileGroup> parseEmojiTest(std::string_view text) {
    std::vector<FileGroup> groups;
    for (std::string_view line : Text::split(text, '\n')) {
        line = Text::trimmed(line);
        if (auto heading = groupHeading(line)) {
            groups.push_back({std::string(*heading), {}});
            continue;
        }
        if (groups.empty()) continue;
        if (auto entry = fullyQualified(line)) groups.back().entries.push_back(std::move(*entry));
    }
    std::erase_if(groups, [](const FileGroup& g) { return g.entries.empty(); });
    return groups;
}

std::optional<std::string> nameIn(std::string_view text, std::string_view emoji) {
    if (emoji.empty()) return std::nullopt;
    // Entries count only under a group heading: where the first heading's line starts, once needed.
    std::optional<std::size_t> firstHeading;
    auto underAGroup = [&](std::size_t lineStart) {
        if (!firstHeading) {
            firstHeading = text.size();
            for (std::size_t start = 0; start < text.size();) {
                const auto end = std::min(text.find('\n', start), text.size());
                if (groupHeading(Text::trimmed(text.substr(start, end - start)))) {
                    firstHeading = start;
                    break;
                }
                start = end + 1;
            }
        }
        return lineStart > *firstHeading;
    };
    std::optional<std::string> name;
    for (auto at = text.find(emoji); at != std::string_view::npos; at = text.find(emoji, at + 1)) {
        const auto before = text.rfind('\n', at);
        const std::size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::string_view line = Text::trimmed(text.substr(lineStart, lineEnd - lineStart));
        at = lineEnd;   // one look per line, however often the emoji's bytes appear in it
        if (groupHeading(line)) continue;
        auto entry = fullyQualified(line);
        // As in namesOf, a later entry of the same emoji replaces an earlier one, unless it has no name.
        if (entry && entry->emoji == emoji && entry->name && underAGroup(lineStart)) name = std::move(entry->name);
        if (at == text.size()) break;
    }
    return name;
}

std::string symbol(std::string_view groupName) {
    struct Pair {
        std::string_view group, symbol;
    };
    static constexpr std::array<Pair, 9> kSymbols = {{{"Smileys & Emotion", "face.smiling"},
                                                      {"People & Body", "person"},
                                                      {"Animals & Nature", "pawprint"},
                                                      {"Food & Drink", "fork.knife"},
                                                      {"Travel & Places", "car"},
                                                      {"Activities", "soccerball"},
                                                      {"Objects", "lightbulb"},
                                                      {"Symbols", "heart"},
                                                      {"Flags", "flag"}}};
    for (const auto& [group, icon] : kSymbols)
        if (group == groupName) return std::string(icon);
    return "circle";
}

std::string withoutPresentationSelector(std::string_view emoji) {
    std::string key;
    key.reserve(emoji.size());
    while (!emoji.empty()) {
        if (emoji.starts_with(kPresentationSelector)) {
            emoji.remove_prefix(kPresentationSelector.size());
            continue;
        }
        key += emoji.front();
        emoji.remove_prefix(1);
    }
    return key;
}

std::vector<std::string> allInOrder(const std::vector<Group>& groups) {
    std::vector<std::string> flat;
    std::map<std::string, std::string, std::less<>> firstFormByKey;
    for (const auto& group : groups)
        for (const auto& emoji : group.emoji) {
            flat.push_back(emoji);
            firstFormByKey.try_emplace(withoutPresentationSelector(emoji), emoji);
        }
    std::vector<std::string> all;
    std::set<std::string, std::less<>> taken;
    for (std::string_view frequent : kByFrequency) {
        std::string key = withoutPresentationSelector(frequent);
        const auto found = firstFormByKey.find(key);
        if (found == firstFormByKey.end() || !taken.insert(std::move(key)).second) continue;
        all.push_back(found->second);
    }
    for (const auto& emoji : flat)
        if (taken.insert(withoutPresentationSelector(emoji)).second) all.push_back(emoji);
    return all;
}

Catalogue build(const std::vector<FileGroup>& file, const std::function<bool(const std::string&)>& drawable) {
    Catalogue catalogue;
    catalogue.names = namesOf(file);
    std::size_t total = 0, kept = 0;
    std::vector<Group> everything, passing;
    for (const auto& fileGroup : file) {
        Group every{fileGroup.name, symbol(fileGroup.name), {}};
        Group drawn = every;
        for (const auto& entry : fileGroup.entries) {
            ++total;
            every.emoji.push_back(entry.emoji);
            if (drawable(entry.emoji)) drawn.emoji.push_back(entry.emoji), ++kept;
        }
        everything.push_back(std::move(every));
        passing.push_back(std::move(drawn));
    }
    if (kept * 2 < total) {
        SystemLog::write("Quillory: the emoji font check passed " + std::to_string(kept) + " of " +
                         std::to_string(total) + "; showing them all");
        catalogue.groups = std::move(everything);
    } else {
        catalogue.groups = std::move(passing);
    }
    catalogue.all = allInOrder(catalogue.groups);
    return catalogue;
}

Names namesOf(const std::vector<FileGroup>& file) {
    Names names;
    for (const auto& group : file)
        for (const auto& entry : group.entries)
            if (entry.name) names[entry.emoji] = *entry.name;
    return names;
}

std::string displayName(std::string_view emoji, const Names& names,
                        const std::function<std::string(std::string_view emoji)>& unicodeName) {
    if (const auto found = names.find(emoji); found != names.end()) {
        std::string name = found->second;
        if (!name.empty()) name.front() = asciiUpper(name.front());
        return name;
    }
    if (emoji.empty()) return {};
    const std::string official = unicodeName(emoji);
    if (official.empty()) return std::string(emoji);
    std::string label;
    for (std::string_view word : Text::split(official, ' ')) {
        if (word.empty()) continue;
        std::string lowered = Text::asciiLowered(word);
        lowered.front() = asciiUpper(lowered.front());
        if (!label.empty()) label += ' ';
        label += lowered;
    }
    return label;
}

std::string unicodeName(std::string_view unicodeData, char32_t scalar) {
    for (std::string_view line : Text::split(unicodeData, '\n')) {
        const auto semicolon = line.find(';');
        if (semicolon == std::string_view::npos) continue;
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + semicolon, code, 16);
        if (error != std::errc{} || end != line.data() + semicolon || code != scalar) continue;
        const std::string_view name = Text::split(line.substr(semicolon + 1), ';').front();
        // Ranges ("<CJK Ideograph, First>") and controls ("<control>") carry no name of their own.
        return name.starts_with('<') ? std::string{} : std::string(name);
    }
    return {};
}
}
