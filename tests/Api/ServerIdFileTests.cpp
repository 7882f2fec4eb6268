#include "Api/core/ServerIdFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Digests from sha256sum, not from the code under test.
TEST(ServerIdFile, Names) {
    const std::string hundred(100, 'a'), hundredAndOne(101, 'a');
    struct Case { std::string id, name; };
    const Case cases[] = {
        {"st_0123abc-XYZ", "st_0123abc-XYZ"},
        {hundred, hundred},
        {hundredAndOne, "id-9d0793397991b57a99a07c6e6b4a92ba"},
        {"", "id-e3b0c44298fc1c149afbf4c8996fb924"},
        {"-abc", "id-649d85fcc5d7e13d1217fc85fc746817"},
        {"a.b", "id-2e7336dc8eba87ef472df568c35482ab"},
        {"café", "id-850f7dc43910ff890f8879c0ed26fe69"},
        {"abc", "abc"},
        {"ABC", "ABC"},
        // The mend: what looks like a digest name is never kept, in any case, so an identifier cannot
        // take the file of the identifier whose digest name it spells.
        {"id-e3b0c44298fc1c149afbf4c8996fb924", "id-f770ea932bf3bd4c50778fccabb65c0a"},
        {"ID-x", "id-6fad499f33c399a5502c005f6953e2c5"},
        {"idx", "idx"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(ServerIdFile::name(id), name) << id;
        EXPECT_EQ(ServerIdFile::isPlain(id), id == name) << id;
    }
}

TEST(ServerIdFile, EveryOddCharacterMakesADigestName) {
    for (std::string id : {"a/b", "a b", "a\\b", "..", "a\nb", "ä", "a:b", "a%2Fb"}) {
        const std::string name = ServerIdFile::name(id);
        EXPECT_FALSE(ServerIdFile::isPlain(id)) << id;
        EXPECT_EQ(name.size(), 35u) << id;
        EXPECT_EQ(name.rfind("id-", 0), 0u) << id;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 3), std::string::npos) << id;
        EXPECT_EQ(ServerIdFile::name(id), name) << "the same id, the same name";
    }
}

TEST(ServerIdFile, NoIdentifierTakesAnotherOnesFile) {
    for (const std::string& id : std::vector<std::string>{"", "a.b", "x/y", std::string(101, 'z')}) {
        const std::string digestName = ServerIdFile::name(id);
        EXPECT_NE(ServerIdFile::name(digestName), digestName) << id;
    }
}
}
