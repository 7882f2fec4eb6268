#include <gtest/gtest.h>

#include <string>

#include "Messages/Store/core/SafePath.h"

TEST(SafePath, KeepsOnlyOneHarmlessComponent) {
    struct Case { std::string in, expected; };
    for (const auto& c : {Case{"../../../../Users/Shared/a.pdf", "a.pdf"}, Case{"a:b/", "b"}, Case{".hid", "hid"},
                          Case{"C:\\Users\\x\\c.txt", "c.txt"}, Case{"  name.txt \t", "name.txt"},
                          Case{std::string("na\0me\x07\x7f.txt", 11), "name.txt"},
                          Case{"evil\u202Etxt.exe", "eviltxt.exe"}, Case{"\xff" "bad.txt", "bad.txt"},
                          Case{". .report.pdf", "report.pdf"}, Case{"caf\u00e9 \u00e0 la.jpg", "caf\u00e9 \u00e0 la.jpg"},
                          Case{"..", "file"}, Case{". . .", "file"}, Case{"", "file"}, Case{"///", "file"},
                          Case{"\u3000\u00a0", "file"}, Case{"\u3000. name.txt", "name.txt"},
                          Case{"\u00a0.\u3000.hidden", "hidden"}, Case{"\t.\u2028", "file"}})
        EXPECT_EQ(SafePath::component(c.in, "file"), c.expected) << c.in;
}

TEST(SafePath, LongNamesAreCutTo200BytesKeepingAShortExtension) {
    const std::string withPdf = SafePath::component(std::string(296, 'a') + ".pdf", "file");
    EXPECT_EQ(withPdf, std::string(196, 'a') + ".pdf");

    const std::string longExtension = "." + std::string(17, 'e');
    EXPECT_EQ(SafePath::component(std::string(290, 'a') + longExtension, "file"), std::string(200, 'a'));

    std::string accented;   // two bytes a letter: the cut must not split one
    for (int i = 0; i < 150; ++i) accented += "\u00e9";
    const std::string cut = SafePath::component(accented + "x.pdf", "file");
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut, accented.substr(0, 196) + ".pdf");
    EXPECT_EQ(SafePath::component(accented.substr(0, 2) + "x" + accented.substr(0, 198) + ".pdf", "file").size(), 199u);
}

// The cut can fall just after white space inside the name; what is left must still have none at its
// ends, so it is also its own component.
TEST(SafePath, ACutNameEndsWithoutWhiteSpace) {
    struct Case { std::string in, expected; };
    for (const auto& c : {Case{std::string(199, 'a') + " bb", std::string(199, 'a')},
                          Case{std::string(197, 'a') + " \u3000bb", std::string(197, 'a')},
                          Case{std::string(150, 'a') + " " + std::string(48, 'b') + " \tc." + std::string(17, 'e'),
                               std::string(150, 'a') + " " + std::string(48, 'b')}}) {
        const std::string name = SafePath::component(c.in, "file");
        EXPECT_EQ(name, c.expected) << c.in;
        EXPECT_EQ(SafePath::component(name, "file"), name) << c.in;
    }
}

TEST(SafePath, RefShapes) {
    struct Case { std::string_view in; bool isRef; };
    const std::string longest(64, 'a'), tooLong(65, 'a');
    for (auto [in, isRef] : {Case{"0f6c2a1e-1111-4222-8333-944445555666", true}, Case{"abc.DEF_1:2", true},
                             Case{longest, true}, Case{"abcdefg", false}, Case{tooLong, false},
                             Case{"abcd/efgh", false}, Case{"abcd efgh", false}})
        EXPECT_EQ(SafePath::isRef(in), isRef) << in;
}
