#include "Base/core/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <string_view>
#include <vector>

// The copies these replaced differed in small ways (which characters are white space, how a split
// treats empty fields); each table pins the answer at exactly those edges.

TEST(Text, TrimmedRemovesEveryAsciiWhiteSpaceAtBothEnds) {
    struct Case { std::string_view in, out; };
    for (auto [in, out] : {Case{"", ""}, Case{"   ", ""}, Case{" \t\r\n\v\f", ""}, Case{"a", "a"},
                           Case{"  1.2.3  ", "1.2.3"}, Case{"\t\ntoken\r\n", "token"}, Case{"a b\tc", "a b\tc"},
                           Case{"\x01" "a", "\x01" "a"}, Case{"\xC2\xA0" "a", "\xC2\xA0" "a"}})
        EXPECT_EQ(Text::trimmed(in), out) << '"' << in << '"';
}

TEST(Text, TrimmedSpacesAndTabsKeepsLineBreaks) {
    struct Case { std::string_view in, out; };
    for (auto [in, out] : {Case{"", ""}, Case{"  \t ", ""}, Case{" \ten\t ", "en"}, Case{"\nen\n", "\nen\n"},
                           Case{" en\r", "en\r"}, Case{"\v \"fr\" ", "\v \"fr\""}, Case{"a  b", "a  b"}})
        EXPECT_EQ(Text::trimmedSpacesAndTabs(in), out) << '"' << in << '"';
}

namespace {
template <class S>
concept Trimmable = requires(S&& s) { Text::trimmed(std::forward<S>(s)); };
template <class S>
concept Splittable = requires(S&& s) { Text::split(std::forward<S>(s), ','); };
}

// A view into a temporary string would dangle, so those calls do not compile.
static_assert(Trimmable<const std::string&> && Trimmable<std::string_view> && Trimmable<const char*>);
static_assert(!Trimmable<std::string>);
static_assert(Splittable<std::string&> && !Splittable<std::string>);

TEST(Text, TrimmedIsAViewIntoItsArgument) {
    const std::string text = "  kept  ";
    const auto view = Text::trimmed(text);
    EXPECT_EQ(view.data(), text.data() + 2);
    EXPECT_EQ(Text::trimmedSpacesAndTabs(text).data(), text.data() + 2);
}

TEST(Text, SplitKeepsEveryFieldEmptyOnesIncluded) {
    using Parts = std::vector<std::string_view>;
    struct Case { std::string_view in; Parts out; };
    for (const auto& [in, out] : {Case{"", {""}}, Case{".", {"", ""}}, Case{"1.2.3", {"1", "2", "3"}},
                                  Case{".1.", {"", "1", ""}}, Case{"1..2", {"1", "", "2"}}, Case{"abc", {"abc"}},
                                  Case{" . ", {" ", " "}}})
        EXPECT_EQ(Text::split(in, '.'), out) << '"' << in << '"';
}

TEST(Text, SplitSeparatesOnlyOnItsOwnCharacter) {
    EXPECT_EQ(Text::split("a\tb c\td", '\t'), (std::vector<std::string_view>{"a", "b c", "d"}));
    EXPECT_EQ(Text::split("line\r\nnext\n", '\n'), (std::vector<std::string_view>{"line\r", "next", ""}));
}

TEST(Text, AsciiLoweredTouchesOnlyAToZ) {
    struct Case { std::string_view in, out; };
    for (auto [in, out] : {Case{"", ""}, Case{"HTTPS", "https"}, Case{"Image/PNG", "image/png"},
                           Case{"az@[`{09", "az@[`{09"}, Case{"AZ", "az"},
                           Case{"\xC3\x84rger", "\xC3\x84rger"},   // UTF-8 bytes stay as they are
                           Case{"\xC4\xB0I", "\xC4\xB0i"}})        // no Turkish dotless-i surprise
        EXPECT_EQ(Text::asciiLowered(in), out) << '"' << in << '"';
}

TEST(Text, HexDigitValue) {
    struct Case { char in; int out; };
    for (auto [in, out] : {Case{'0', 0}, Case{'9', 9}, Case{'a', 10}, Case{'f', 15}, Case{'A', 10}, Case{'F', 15},
                           Case{'g', -1}, Case{'G', -1}, Case{'/', -1}, Case{':', -1}, Case{'@', -1}, Case{'`', -1},
                           Case{' ', -1}, Case{'\0', -1}, Case{'\xC3', -1}})
        EXPECT_EQ(Text::hexDigitValue(in), out) << "'" << in << "'";
    static_assert(Text::hexDigitValue('c') == 12);
}
