// The stores' one load policy, the one reader of outside JSON and its depth limit, and the temporaries
// of atomic writes.
#include "Base/core/StoreFile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <atomic>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Base/core/JsonFile.h"
#include "Base/core/JsonReader.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TraceCapture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    text += "1";
    return text + std::string(depth, '}');
}

mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}
}

TEST(JsonReader, RefusesWhatIsNotOneDocumentWithinTheDepthLimit) {
    const std::size_t limit = JsonReader::kMaxDepth;
    struct Case {
        std::string name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"arrays at the limit", nested(limit), true},
        {"objects at the limit", nestedObjects(limit), true},
        {"arrays past the limit", nested(limit + 1), false},
        {"objects past the limit", nestedObjects(limit + 1), false},
        {"mixed past the limit", "{\"a\":" + nested(limit) + "}", false},
        {"deep enough to overflow a recursive walk", nested(200'000), false},
        {"unclosed deep arrays", std::string(200'000, '['), false},
        {"empty", "", false},
        {"syntax error", "{\"a\":}", false},
        {"trailing text", "[] []", false},
        {"scalar", "12", true},
        // Brackets inside strings are text, not nesting, also after an escaped quote.
        {"brackets in a string", "[\"" + std::string(limit + 1, '[') + "\"]", true},
        {"brackets after an escaped quote", "{\"a\\\"\":\"" + std::string(limit + 1, '{') + "\"}", true},
        {"an escaped backslash ends no string early", "[\"\\\\\"," + nested(limit) + "]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonReader::tryParse(c.text).has_value(), c.ok) << c.name;
        if (c.ok) EXPECT_EQ(JsonReader::parse(c.text), json::parse(c.text)) << c.name;
        else EXPECT_THROW(JsonReader::parse(c.text), DecodeError) << c.name;
    }
}

// A refusal says where the reader stopped (the end, when the text ends too soon) and what kind of
// damage it met, in the reader's own words: it goes to the trace log, and the text may be a private
// file, so no byte of the text comes with it.
TEST(JsonReader, RefusalSaysWhereAndWhatAndQuotesNothing) {
    struct Case {
        std::string name, text, message;
    };
    const Case cases[] = {
        {"empty", "", "not JSON: syntax error at byte 0: unexpected end of input"},
        {"cut short", "[1", "not JSON: syntax error at byte 2: unexpected end of input"},
        {"a missing value", "{\"a\":}", "not JSON: syntax error at byte 5: unexpected '}'"},
        {"an open string", "[\"hunter2", "not JSON: syntax error at byte 9: invalid string: missing closing quote"},
        {"a bare word", "[hunter2]", "not JSON: syntax error at byte 1: invalid literal"},
        {"a line break in a string", "[\"hun\nter2\"]",
         "not JSON: syntax error at byte 5: invalid string: unescaped control character"},
        {"a number too large", "[1e99999]", "not JSON: number out of range at byte 7"},
        {"text after the value", "[] hunter2", "not JSON: syntax error at byte 3: invalid literal"},
        {"nested past the limit", std::string(JsonReader::kMaxDepth + 1, '['),
         "not JSON: nested deeper than " + std::to_string(JsonReader::kMaxDepth) + " levels at byte " +
             std::to_string(JsonReader::kMaxDepth)},
    };
    for (const auto& c : cases) {
        try {
            JsonReader::parse(c.text);
            ADD_FAILURE() << c.name << " was read";
        } catch (const DecodeError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with(c.message)) << c.name << ": " << message;
            EXPECT_EQ(message.find("hun"), std::string::npos) << c.name << ": " << message;
            EXPECT_EQ(message.find("99999"), std::string::npos) << c.name << ": " << message;
        }
    }
}

// A file that cannot be read is left exactly as it is and no save of the run replaces it; damage is
// kept aside; a missing file is simply empty. The unreadable file is a link to a folder: reading it
// fails even for root, and a save that went ahead would replace the link.
TEST(StoreFile, LoadPolicy) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        bool readsAsNothing, keptAside, heldBack;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, true, false, false},
        {"good", [](const fs::path& file) { writeFile(file, "[1]"); }, false, false, false},
        {"cannot be read",
         [](const fs::path& file) {
             fs::create_directories(file.parent_path() / "folder");
             fs::create_directory_symlink(file.parent_path() / "folder", file);
         },
         true, false, true},
        {"not JSON", [](const fs::path& file) { writeFile(file, "[1"); }, true, true, false},
        {"nested past the limit", [](const fs::path& file) { writeFile(file, nested(JsonReader::kMaxDepth + 1)); },
         true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "store.json";
        c.make(file);
        TraceCapture trace;
        const auto read = JsonFile::read(file);
        EXPECT_EQ(!read, c.readsAsNothing);
        EXPECT_EQ(fs::exists(dir / "store.json.bad"), c.keptAside);
        EXPECT_EQ(StoreFile::isHeldBack(file), c.heldBack);
        EXPECT_EQ(trace.linesStartingWith("files: store.json cannot be read").size(), c.heldBack ? 1u : 0u);
        EXPECT_EQ(trace.linesStartingWith("files: store.json could not be read, kept aside").size(),
                  c.keptAside ? 1u : 0u);

        if (c.heldBack) {
            EXPECT_THROW(JsonFile::write(file, json::array()), FileError);
            EXPECT_TRUE(fs::is_symlink(file));
            EXPECT_TRUE(fs::is_empty(dir / "folder"));
            // Once the file reads again (the user mended it), the store saves as usual.
            fs::remove(file);
            writeFile(file, "[2]");
            EXPECT_EQ(JsonFile::read(file), json::array({2}));
        }
        JsonFile::write(file, json::array({3}));
        EXPECT_EQ(JsonFile::read(file), json::array({3}));
    }
}

// A killed write leaves "<.name>.<ten of [0-9a-z]>.tmp" behind; opening the store removes exactly those.
TEST(StoreFile, OpeningRemovesOnlyItsOwnStaleTemporaries) {
    TempDir dir;
    const std::set<std::string> stale = {".store.json.0123456789.tmp", ".store.json.abcdefghij.tmp"};
    const std::set<std::string> others = {
        "store.json.tmp",               ".store.json.012345678.tmp",   ".store.json.0123456789a.tmp",
        ".store.json.ABCDEFGHIJ.tmp",   ".other.json.0123456789.tmp",  ".store.json.0123456789.tmp.bad",
        "store.json.bad",               ".store.json.01234-6789.tmp",
    };
    for (const auto& name : stale) writeFile(dir / name, "[\"token\"]");
    for (const auto& name : others) writeFile(dir / name, "x");
    fs::create_directory(dir / ".store.json.zzzzzzzzzz.tmp");   // a folder is never ours to remove
    writeFile(dir / "store.json", "[1]");

    EXPECT_EQ(JsonFile::read(dir / "store.json"), json::array({1}));
    auto expected = others;
    expected.insert({"store.json", ".store.json.zzzzzzzzzz.tmp"});
    EXPECT_EQ(names(dir.path()), expected);

    for (const auto& name : stale) writeFile(dir / name, "x");
    fs::remove(dir / "store.json");
    EXPECT_EQ(JsonFile::read(dir / "store.json"), std::nullopt) << "a missing file cleans up too";
    expected.erase("store.json");
    EXPECT_EQ(names(dir.path()), expected);
}

// A store whose records are the files of one folder (sealed blobs, pictures) removes, when it opens,
// the temporary of any of them a killed write left, and only what has that shape.
TEST(StoreFile, OpeningAFolderRemovesTheTemporariesOfAnyOfItsFiles) {
    TempDir dir;
    const std::string longest(200, 'n');
    const std::set<std::string> stale = {".blob-7.0123456789.tmp", ".c1-3.png.abcdefghij.tmp",
                                         "." + longest + ".zzzzzzzzzz.tmp", "..a.0000000000.tmp"};
    const std::set<std::string> others = {
        "blob-7",                       "c1-3.png",                     "..0123456789.tmp",
        ".blob-7.012345678.tmp",        ".blob-7.0123456789a.tmp",      ".blob-7.ABCDEFGHIJ.tmp",
        ".blob-7.01234-6789.tmp",       "blob-7.0123456789.tmp",        ".blob-7.0123456789.tmp.bad",
        ".blob-7_0123456789.tmp",       "." + longest + "n.zzzzzzzzzz.tmp",
    };
    for (const auto& name : stale) writeFile(dir / name, "sealed copy");
    for (const auto& name : others) writeFile(dir / name, "x");
    fs::create_directory(dir / ".art.0123456789.tmp");   // a folder is never ours to remove

    TraceCapture trace;
    StoreFile::openFolder(dir.path());
    auto expected = others;
    expected.insert(".art.0123456789.tmp");
    EXPECT_EQ(names(dir.path()), expected);
    EXPECT_EQ(trace.linesStartingWith("files: removed " + std::to_string(stale.size()) + " temporaries in ").size(), 1u);

    StoreFile::openFolder(dir.path());
    EXPECT_EQ(trace.linesStartingWith("files: removed ").size(), 1u) << "nothing to remove, nothing said";
}

// Another store of this process opening while a write is under way must not take the write's
// temporary for a stale one: every write here lands although the folder is cleaned all the while.
TEST(StoreFile, OpeningNeverRemovesATemporaryThatIsBeingWritten) {
    TempDir dir;
    const std::string big(4 << 20, 'x');
    std::atomic<bool> done = false;
    std::atomic<int> failed = 0;
    std::thread writer([&] {
        for (int i = 0; i < 30; ++i) {
            try {
                AtomicFile::write(dir / ("blob-" + std::to_string(i % 3)), big);
            } catch (const FileError&) {
                ++failed;
            }
        }
        done = true;
    });
    std::size_t cleanings = 0;
    while (!done) {
        StoreFile::openFolder(dir.path());
        EXPECT_EQ(StoreFile::open(dir / "blob-0").heldBack, false);
        ++cleanings;
    }
    writer.join();
    EXPECT_EQ(failed, 0);
    EXPECT_GT(cleanings, 0u);
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"blob-0", "blob-1", "blob-2"}));
}

// A writer killed in mid-write: every temporary it had was owner-only, whatever the umask, and the next
// opening of the store removes what it left.
TEST(AtomicFile, TemporariesAreOwnerOnlyWhileTheyExist) {
    TempDir dir;
    const auto file = dir / "settings.json";
    const std::string big = json(std::string(32 << 20, 'x')).dump();
    const mode_t previousMask = ::umask(022);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (;;) AtomicFile::write(file, big);
    }
    ::umask(previousMask);
    std::size_t seen = 0;
    while (seen < 3 || !fs::exists(file)) {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const auto name = entry.path().filename().string();
            if (!name.ends_with(".tmp")) continue;
            struct stat info {};
            if (::stat(entry.path().c_str(), &info) != 0) continue;   // renamed meanwhile
            EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
            ++seen;
        }
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(permissions(file), 0644u) << "the file itself takes the umask's permissions";

    // Whether the kill left a temporary or not, one more makes sure there is something to clean up.
    writeFile(dir / ".settings.json.0000000000.tmp", big.substr(0, 16));
    EXPECT_TRUE(StoreFile::open(file).bytes);
    EXPECT_EQ(names(dir.path()), std::set<std::string>{"settings.json"});
}
