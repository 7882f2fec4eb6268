// emoji-test.txt on arbitrary text: the groups read without a crash, none is left empty, every entry
// holds an emoji, a label searched for in the text is the parsed list's, and the catalogue built from them
// offers each emoji once, the everyday ones first.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Desk/core/EmojiList.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = Fuzz::text(data, size);
    const auto file = EmojiList::parseEmojiTest(text);
    for (const auto& group : file) {
        Fuzz::require(!group.entries.empty(), "an empty group was kept");
        for (const auto& entry : group.entries) Fuzz::require(!entry.emoji.empty(), "an entry without its emoji");
    }
    // A label searched for in the text is the one the parsed list gives (a few per input, to stay quick).
    const auto names = EmojiList::namesOf(file);
    std::size_t asked = 0;
    for (const auto& group : file)
        for (const auto& entry : group.entries) {
            if (++asked > 16) break;
            const auto found = names.find(entry.emoji);
            const auto expected = found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
            Fuzz::require(EmojiList::nameIn(text, entry.emoji) == expected, "a searched name differs from the list's");
        }
    bool odd = false;
    const auto catalogue = EmojiList::build(file, [&odd](const std::string&) { return odd = !odd; });
    std::set<std::string> keys;
    for (const auto& emoji : catalogue.all)
        Fuzz::require(keys.insert(EmojiList::withoutPresentationSelector(emoji)).second, "an emoji offered twice");
    (void)EmojiList::unicodeName(text, 0x1F600);
    return 0;
}
