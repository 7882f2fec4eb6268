// The vector harness of the messaging self-test: where it finds the vector folder, that the project's
// files all hold, and how a folder with files missing is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Messages/E2E/app/E2EVectors.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {
namespace fs = std::filesystem;

// Runs the body from another working directory, and comes back.
struct InDirectory {
    fs::path before = fs::current_path();
    explicit InDirectory(const fs::path& where) { fs::current_path(where); }
    ~InDirectory() { fs::current_path(before); }
};

void touchTrust(const fs::path& e2e) {
    fs::create_directories(e2e);
    std::ofstream(e2e / "trust.json") << R"({"cases": [], "clients": []})";
}
}  // namespace

TEST(E2EVectorsHarness, ASharedFolderIsFoundUpToElevenLevelsUpAndNoFurther) {
    TempDir dir;
    touchTrust(dir / "shared" / "e2e");
    fs::path deep = dir.path();
    for (int i = 0; i < 12; ++i) deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    const ScopedEnv unset("QUILLORY_SHARED_DIR");
    const fs::path nowhere = "/nonexistent-quillory-place/bin/quillory";
    {
        const InDirectory at(deep.parent_path());   // 11 levels below
        EXPECT_EQ(E2EVectors::find(nowhere).found, fs::weakly_canonical(dir / "shared" / "e2e"));
    }
    {
        const InDirectory at(deep);   // 12 levels below
        EXPECT_EQ(E2EVectors::find(nowhere).found, std::nullopt);
        // ... unless the executable's own place finds it.
        EXPECT_EQ(E2EVectors::find(dir / "bin" / "quillory").found, fs::weakly_canonical(dir / "shared" / "e2e"));
    }
}

TEST(E2EVectorsHarness, TheEnvironmentNamesTheOnlyPlaceLookedAt) {
    TempDir dir;
    touchTrust(dir / "shared" / "e2e");
    touchTrust(dir / "elsewhere" / "e2e");
    const InDirectory at(dir.path());
    {
        const ScopedEnv shared("QUILLORY_SHARED_DIR", (dir / "elsewhere").string());
        EXPECT_EQ(E2EVectors::find().found, dir / "elsewhere" / "e2e");
    }
    {
        const ScopedEnv shared("QUILLORY_SHARED_DIR", (dir / "empty").string());
        EXPECT_EQ(E2EVectors::find().found, std::nullopt);   // not searched further
    }
    {
        const ScopedEnv shared("QUILLORY_SHARED_DIR", "");   // as if unset
        EXPECT_EQ(E2EVectors::find().found, fs::weakly_canonical(dir / "shared" / "e2e"));
    }
}

// The places the project keeps the files: a checkout's fixtures around the working folder, the
// resource folder the build puts beside the program, and a checkout around the program; a miss
// names every place it looked.
TEST(E2EVectorsHarness, TheProjectsOwnPlacesAreFoundAndAMissNamesThem) {
    TempDir dir;
    const ScopedEnv unset("QUILLORY_SHARED_DIR");
    touchTrust(dir / "checkout" / "resources" / "fixtures" / "e2e");
    touchTrust(dir / "installed" / "resources" / "e2e");
    touchTrust(dir / "built" / "resources" / "fixtures" / "e2e");
    fs::create_directories(dir / "checkout" / "src");
    fs::create_directories(dir / "scratch");
    struct Case { fs::path workingFolder; fs::path program; std::optional<fs::path> found; };
    const Case cases[] = {
        {dir / "checkout" / "src", "/nonexistent-quillory-place/quillory", dir / "checkout" / "resources" / "fixtures" / "e2e"},
        {dir / "scratch", dir / "installed" / "quillory", dir / "installed" / "resources" / "e2e"},
        {dir / "scratch", dir / "built" / "build" / "src" / "quillory", dir / "built" / "resources" / "fixtures" / "e2e"},
        {dir / "scratch", dir / "scratch" / "quillory", std::nullopt},
    };
    for (const auto& c : cases) {
        const InDirectory at(c.workingFolder);
        const auto search = E2EVectors::find(c.program);
        EXPECT_EQ(search.found, c.found ? std::optional(fs::weakly_canonical(*c.found)) : std::nullopt) << c.program;
        if (c.found) continue;
        std::string looked;
        for (const auto& line : search.looked) looked += line + "\n";
        for (const auto& place : {fs::weakly_canonical(dir / "scratch").string() + " and up to",
                                  (dir / "scratch" / "resources" / "e2e").string() + " (the resource folder beside the program)"})
            EXPECT_NE(looked.find(place), std::string::npos) << place << " is missing from:\n" << looked;
    }
}

TEST(E2EVectorsHarness, TheProjectsVectorFilesAllHold) {
    const auto outcome = E2EVectors::run(fs::path(QUILLORY_E2E_VECTORS_DIR));
    EXPECT_TRUE(outcome.failed.empty()) << outcome.failed.front();
    EXPECT_GT(outcome.passed, 300);
    for (const auto* family : {"envelope-v2 envelopes", "envelope-v2 receive", "group-chain cases", "hpke-auth receiver",
                               "hpke-auth rfc9180", "statements-v2 statements", "trust cases", "trust clients"})
        EXPECT_GT(outcome.counts.count(family) ? outcome.counts.at(family) : 0, 0) << family;
}

TEST(E2EVectorsHarness, MissingFilesAreReportedAndTheOthersStillRun) {
    TempDir dir;
    fs::create_directories(dir / "e2e");
    fs::copy_file(fs::path(QUILLORY_E2E_VECTORS_DIR) / "trust.json", dir / "e2e" / "trust.json");
    const auto outcome = E2EVectors::run(dir / "e2e");
    EXPECT_EQ(outcome.failed, (std::vector<std::string>{"hpke-auth.json loads", "envelope-v2.json loads",
                                                        "statements-v2.json loads", "group-chain.json loads"}));
    ASSERT_EQ(outcome.counts.size(), 2u);
    EXPECT_GE(outcome.counts.at("trust cases"), 40);
    EXPECT_GE(outcome.counts.at("trust clients"), 30);
    const auto whole = E2EVectors::run(fs::path(QUILLORY_E2E_VECTORS_DIR));
    EXPECT_LT(outcome.passed, whole.passed);   // the trust family and the seal round trips ran, nothing else
}
