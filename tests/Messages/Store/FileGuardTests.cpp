#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "Messages/Store/core/FileGuard.h"
#include "support/SystemLogRecorder.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace FileGuard {
void PrintTo(const Verdict& verdict, std::ostream* out) {
    static constexpr const char* kNames[] = {"ok", "runnable", "tooBig", "empty"};
    *out << kNames[static_cast<int>(verdict.kind)] << (verdict.what.empty() ? "" : "(" + verdict.what + ")");
}
}

namespace fs = std::filesystem;
using FileGuard::Verdict;

namespace {
ByteView view(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kElf = std::string("\x7f" "ELF\x02\x01\x01\0", 8);
const std::string kDesktopEntry = "# made by hand\n\n[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n";

// A disk image's trailer: 512 bytes beginning "koly".
std::string trailer() { return "koly" + std::string(508, '\0'); }

// A zip archive with stored, empty entries: local headers, the central directory, the end record and
// its comment.
std::string zipOf(const std::vector<std::string>& names, std::string_view comment = "") {
    const auto le16 = [](std::size_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    const auto le32 = [&](std::size_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    std::string locals, directory;
    for (const auto& name : names) {
        const std::size_t offset = locals.size();
        locals += "PK\x03\x04" + std::string(22, '\0') + le16(name.size()) + le16(0) + name;
        directory += "PK\x01\x02" + std::string(24, '\0') + le16(name.size()) + le16(2) + le16(3) +
                     std::string(8, '\0') + le32(offset) + name + "ex" + "com";
    }
    return locals + directory + "PK\x05\x06" + std::string(4, '\0') + le16(names.size()) + le16(names.size()) +
           le32(directory.size()) + le32(locals.size()) + le16(comment.size()) + std::string(comment);
}

bool supportsAttributes(const fs::path& file) {
    return setxattr(file.c_str(), "user.quillory-probe", "1", 1, 0) == 0 || (errno != ENOTSUP && errno != EOPNOTSUPP);
}
}

TEST(FileGuard, JudgesContentBeforeNameAndSizeBeforeContent) {
    const std::string koly600 = std::string(88, 'x') + trailer();
    struct Case { std::string name, head, tail; std::uint64_t bytes; Verdict expected; };
    const Case cases[] = {
        {"x.png", kPng, "", 5'000, Verdict::ok()},
        {"Menu.pdf", "%PDF-1.7\n", "", 9'000, Verdict::ok()},
        {"a.zip", zipOf({"a.txt"}), "", 200, Verdict::ok()},
        {"cat.jpg", "\xcf\xfa\xed\xfe", "", 40'000, Verdict::runnable("program")},
        {"cat.jpg", "\xfe\xed\xfa\xce", "", 40'000, Verdict::runnable("program")},
        {"fat.gif", "\xca\xfe\xba\xbe", "", 40'000, Verdict::runnable("program")},
        {"fat.gif", "\xbe\xba\xfe\xca", "", 40'000, Verdict::runnable("program")},
        {"tool.txt", kElf, "", 40'000, Verdict::runnable("program")},
        {"notes.txt", "#!/bin/sh\necho hi\n", "", 18, Verdict::runnable("script")},
        {"run.sh", "#!/bin/sh\n", "", 10, Verdict::runnable("script")},
        {"setup.doc", "MZ\x90", "", 40'000, Verdict::runnable("windows program")},
        {"pkg.zip", "xar!\0\x1c", "", 40'000, Verdict::runnable("installer")},
        {"disk.mov", "xy", koly600, 600, Verdict::runnable("disk image")},
        {"short.mov", "xy", trailer().substr(0, 511), 511, Verdict::ok()},
        {"launch.txt", kDesktopEntry, "", kDesktopEntry.size(), Verdict::runnable("desktop entry")},
        {"note.txt", "see [Desktop Entry] below", "", 25, Verdict::ok()},
        {"M", "M", "", 1, Verdict::ok()},
        {"Open.command", "echo", "", 4, Verdict::runnable("command")},
        {"OPEN.TERMINAL", "plist", "", 5, Verdict::runnable("terminal")},
        {"dir/Game.AppImage", "plain", "", 5, Verdict::runnable("appimage")},
        {"app.desktop", "plain", "", 5, Verdict::runnable("desktop")},
        {"org.app.flatpakref", "plain", "", 5, Verdict::runnable("flatpakref")},
        {"tool.snap", "hsqs", "", 5, Verdict::runnable("snap")},
        {".sh", "plain", "", 5, Verdict::ok()},
        {"big.mov", "MZ", "", 26'214'401, Verdict::tooBig()},
        {"big.mov", "data", "", 26'214'400, Verdict::ok()},
        {"none.sh", "", "", 0, Verdict::empty()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileGuard::judge(c.name, view(c.head), view(c.tail), c.bytes), c.expected)
            << c.name << " (" << c.bytes << " bytes)";
}

TEST(FileGuard, DiskImageTrailerIsTheLast512BytesOfTheTail) {
    const std::string trailerThenMore = trailer() + std::string(10, 'x');
    EXPECT_EQ(FileGuard::contentKind(view("ab"), view(std::string(100, 'x') + trailer())), "disk image");
    EXPECT_EQ(FileGuard::contentKind(view("ab"), view(trailerThenMore)), std::nullopt);
    EXPECT_EQ(FileGuard::contentKind(view("a"), view(trailer())), std::nullopt);   // too short a head: tail unread
}

TEST(FileGuard, JudgesFilesOnDiskByTheirBytesAndName) {
    TempDir dir;
    writeFile(dir / "photo.jpg", kElf + std::string(100, '\0'));
    writeFile(dir / "disk.bin.txt", std::string(88, 'x') + trailer());
    writeFile(dir / "small.txt", trailer());
    writeFile(dir / "late-magic.txt", std::string(4'096, 'a') + "MZ");
    writeFile(dir / "run.SH", "echo hello\n");
    writeFile(dir / "empty.png", "");
    fs::create_directory(dir / "folder.png");
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    writeFile(dir / "huge.mov", "");
    fs::resize_file(dir / "huge.mov", 26'214'401);
    writeFile(dir / "limit.mov", "");
    fs::resize_file(dir / "limit.mov", 26'214'400);

    struct Case { std::string name; Verdict expected; };
    for (const auto& c : {Case{"photo.jpg", Verdict::runnable("program")}, Case{"disk.bin.txt", Verdict::runnable("disk image")},
                          Case{"small.txt", Verdict::ok()}, Case{"late-magic.txt", Verdict::ok()},
                          Case{"run.SH", Verdict::runnable("sh")}, Case{"empty.png", Verdict::empty()},
                          Case{"folder.png", Verdict::empty()}, Case{"pipe.png", Verdict::empty()}, Case{"missing.png", Verdict::empty()},
                          Case{"huge.mov", Verdict::tooBig()}, Case{"limit.mov", Verdict::ok()}})
        EXPECT_EQ(FileGuard::judge(dir / c.name), c.expected) << c.name;
}

TEST(FileGuard, SavesOnlyLinksProfilesWebPagesAndWhatRuns) {
    struct Case { std::string_view name; bool savesOnly; };
    for (auto [name, savesOnly] : {Case{"Settings.mobileconfig", true}, Case{"a.configprofile", true},
                                   Case{"Index.HTML", true}, Case{"install.sh", true}, Case{"Menu.pdf", false},
                                   Case{"../../evil/.hidden.webloc", true}, Case{"link.url/", true},
                                   Case{"Game.AppImage", true}, Case{"readme", false}, Case{"..", false}})
        EXPECT_EQ(FileGuard::savesOnly(name), savesOnly) << name;
}

TEST(FileGuard, ListsZipEntriesInDirectoryOrder) {
    const std::vector<std::string> three{"a.txt", "docs/", "docs/b.pdf"};
    EXPECT_EQ(FileGuard::zipListing(view(zipOf(three)), 40), three);
    EXPECT_EQ(FileGuard::zipListing(view(zipOf(three)), 2), (std::vector<std::string>{"a.txt", "docs/"}));
    EXPECT_EQ(FileGuard::zipListing(view(zipOf(three, "an archive comment")), 40), three);
    EXPECT_EQ(FileGuard::zipListing(view(zipOf({}, "c")), 40), std::vector<std::string>{});
    EXPECT_EQ(FileGuard::zipListing(view(zipOf({})), 40), std::nullopt);   // a bare end record is too short
    EXPECT_EQ(FileGuard::zipListing(view(zipOf({"caf\xc3\xa9.txt", "bad\xff.txt", "z.txt"})), 40),
              (std::vector<std::string>{"caf\xc3\xa9.txt", "z.txt"}));
}

TEST(FileGuard, DamagedArchivesGiveNothingOrFewerNames) {
    const std::string zip = zipOf({"a.txt", "b.txt"});
    const std::size_t second = zip.find("PK\x01\x02", zip.find("PK\x01\x02") + 1);
    std::string brokenSignature = zip, nameTooLong = zip;
    brokenSignature[second + 2] = 'X';
    nameTooLong[second + 29] = '\xff';
    std::string wrongOffset = zip;
    wrongOffset[wrongOffset.find("PK\x05\x06") + 16] = '\x7f';

    EXPECT_EQ(FileGuard::zipListing(view("%PDF" + zip.substr(4)), 40), std::nullopt);
    EXPECT_EQ(FileGuard::zipListing(view(zip.substr(0, zip.size() - 2)), 40), std::nullopt);   // end record torn
    EXPECT_EQ(FileGuard::zipListing(view(std::string("PK") + std::string(20, '\0')), 40), std::nullopt);
    EXPECT_EQ(FileGuard::zipListing(view(brokenSignature), 40), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(FileGuard::zipListing(view(nameTooLong), 40), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(FileGuard::zipListing(view(wrongOffset), 40), std::vector<std::string>{});
}

TEST(FileGuard, QuarantineMarksTheDownloadAndTakesAwayExecuteBits) {
    TempDir dir;
    const auto file = dir / "tool.pdf";
    writeFile(file, "%PDF");
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_exec);
    if (!supportsAttributes(file)) GTEST_SKIP() << "the temporary folder keeps no extended attributes";
    EXPECT_FALSE(FileGuard::isQuarantined(file));

    SystemLogRecorder log;
    FileGuard::quarantine(file);

    EXPECT_TRUE(FileGuard::isQuarantined(file));
    char origin[64] = {};
    const auto length = getxattr(file.c_str(), "user.xdg.origin.url", origin, sizeof origin);
    EXPECT_EQ(std::string(origin, static_cast<std::size_t>(std::max<ssize_t>(length, 0))), "quillory:messages");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(log.lines().empty());
}

TEST(FileGuard, QuarantineOfAMissingFileOnlyLogs) {
    TempDir dir;
    SystemLogRecorder log;
    EXPECT_NO_THROW(FileGuard::quarantine(dir / "gone.zip"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("Quillory: could not mark gone.zip as downloaded: ")) << log.lines()[0];
    EXPECT_FALSE(FileGuard::isQuarantined(dir / "gone.zip"));
}
