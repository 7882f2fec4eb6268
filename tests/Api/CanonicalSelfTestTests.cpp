#include "Api/app/CanonicalSelfTest.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {
std::string lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

void keep(const TempDir& root, const std::string& folder, std::string_view manifest) {
    std::filesystem::create_directories(root / folder);
    writeFile(root / folder / "manifest.json", manifest);
}

TEST(CanonicalSelfTest, PassesWithCanonicalManifestsKept) {
    TempDir root;
    keep(root, "st_a", R"({"id":"st_a","title":"Ünïcode / “quoted”","v":1})");
    std::filesystem::create_directories(root / "st_without_manifest");
    std::ostringstream out;
    EXPECT_TRUE(SelfTest::canonical(out, root.path())) << out.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("· the server's living manifest encodes back to its bytes\n"), std::string::npos);
    EXPECT_NE(text.find("· number 1e-7\n"), std::string::npos);
    EXPECT_NE(text.find("· the 1 sticker(s) kept on this computer encode back to their bytes\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("✗"), std::string::npos) << text;
    EXPECT_EQ(lastLine(text), "✓ all good");
}

TEST(CanonicalSelfTest, NamesTheKeptManifestsThatDoNotEncodeBack) {
    TempDir root;
    keep(root, "st_good", R"({"id":"st_good","v":1})");
    keep(root, "st_spaced", R"({"id": "st_spaced", "v": 1})");
    keep(root, "st_unsorted", R"({"v":1,"id":"st_unsorted"})");
    keep(root, "st_broken", R"({"id":)");
    std::ostringstream out;
    EXPECT_FALSE(SelfTest::canonical(out, root.path()));
    const std::string text = out.str();
    EXPECT_NE(text.find("✗ the 4 sticker(s) kept on this computer encode back to their bytes: st_broken, st_spaced, "
                        "st_unsorted\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(lastLine(text), "✗ something above is wrong");
}

TEST(CanonicalSelfTest, AMissingFolderKeepsNoStickers) {
    TempDir root;
    std::ostringstream out;
    EXPECT_TRUE(SelfTest::canonical(out, root / "nowhere"));
    EXPECT_NE(out.str().find("· the 0 sticker(s) kept on this computer encode back to their bytes\n"), std::string::npos);
}
}
