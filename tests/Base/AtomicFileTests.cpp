#include "Base/core/AtomicFile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// Makes the next write past `bytes` fail with EFBIG, the way a full disk fails it halfway through.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    const auto path = dir / "store.json";
    writeFile(path, "an older and much longer content");
    AtomicFile::write(path, std::string_view("new\0bytes", 9));
    EXPECT_EQ(readFile(path), std::string("new\0bytes", 9));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"store.json"});
}

TEST(AtomicFile, MakesMissingParentFolders) {
    TempDir dir;
    const auto path = dir / "a" / "b" / "c.txt";
    AtomicFile::write(path, "x");
    EXPECT_EQ(readFile(path), "x");
}

TEST(AtomicFile, Permissions) {
    struct Case {
        const char* name;
        AtomicFile::Mode mode;
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    const Case cases[] = {
        {"normal new, umask 022", AtomicFile::Mode::Normal, 022, std::nullopt, 0644},
        {"normal new, umask 077", AtomicFile::Mode::Normal, 077, std::nullopt, 0600},
        {"private new, umask 000", AtomicFile::Mode::Private, 0, std::nullopt, 0600},
        {"normal keeps existing", AtomicFile::Mode::Normal, 022, 0604, 0604},
        {"private keeps owner bits", AtomicFile::Mode::Private, 022, 0400, 0400},
        {"private drops group and other", AtomicFile::Mode::Private, 022, 0664, 0600},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir / "f";
        if (c.existing) {
            writeFile(path, "old");
            ::chmod(path.c_str(), *c.existing);
        }
        ScopedUmask mask(c.umask);
        AtomicFile::write(path, "new", c.mode);
        EXPECT_EQ(permissions(path), c.expected) << c.name;
    }
}

TEST(AtomicFile, FailedRenameRemovesTheTemporaryAndNamesThePath) {
    TempDir dir;
    const auto path = dir / "taken";
    fs::create_directory(path);
    writeFile(path / "inside", "kept");
    try {
        AtomicFile::write(path, "bytes");
        FAIL() << "a folder in the way must fail the write";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        EXPECT_TRUE(e.reason());
    }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(readFile(path / "inside"), "kept");
}

TEST(AtomicFile, WriteFailingHalfwayKeepsThePreviousFile) {
    TempDir dir;
    const auto path = dir / "settings.json";
    writeFile(path, "previous");
    const std::string big(256 * 1024, 'x');
    {
        ScopedFileSizeLimit limit(64 * 1024);
        EXPECT_THROW(AtomicFile::write(path, big), FileError);
    }
    EXPECT_EQ(readFile(path), "previous");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(AtomicFile, ParentThatIsAFileFails) {
    TempDir dir;
    writeFile(dir / "file", "x");
    EXPECT_THROW(AtomicFile::write(dir / "file" / "child", "y"), FileError);
}

TEST(AtomicFile, Read) {
    TempDir dir;
    EXPECT_EQ(AtomicFile::read(dir / "missing"), std::nullopt);
    writeFile(dir / "empty", "");
    EXPECT_EQ(AtomicFile::read(dir / "empty"), std::string());
    const std::string large(200 * 1024, 'q');
    writeFile(dir / "large", large);
    EXPECT_EQ(AtomicFile::read(dir / "large"), large);
    EXPECT_THROW(AtomicFile::read(dir.path()), FileError);   // exists, but is no readable file
}
