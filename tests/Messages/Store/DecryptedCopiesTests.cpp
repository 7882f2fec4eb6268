#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Messages/Store/core/DecryptedCopies.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

TEST(DecryptedCopies, PathsKeepWhatASenderChoseInsideItsFolder) {
    const fs::path base = "/base";
    struct Case { fs::path got, expected; };
    for (const auto& c : {
             Case{DecryptedCopies::receivedFile("../../../x", "../../../../../../Users/Shared/a.pdf", base),
                  "/base/Quillory-Received/x/a.pdf"},
             Case{DecryptedCopies::openedFile("m1", "report.pdf", base), "/base/Received/m1/report.pdf"},
             Case{DecryptedCopies::openedFile("..", " .. ", base), "/base/Received/message/file"},
             Case{DecryptedCopies::playable("../../m1", "../etc/mov", base), "/base/Quillory-Media/m1.mov"},
             Case{DecryptedCopies::playable("m1", "", base), "/base/Quillory-Media/m1.mp4"},
             Case{DecryptedCopies::todoVoiceFile("../../secret", base), "/base/Quillory-TodoVoice/todo-secret.m4a"},
             Case{DecryptedCopies::todoVoiceFile("/", base), "/base/Quillory-TodoVoice/todo-item.m4a"},
         })
        EXPECT_EQ(c.got, c.expected);
}

TEST(DecryptedCopies, LongNamesAreCutKeepingTheirExtension) {
    const fs::path file = DecryptedCopies::receivedFile("m1", std::string(296, 'a') + ".pdf", "/base");
    EXPECT_EQ(file.parent_path(), "/base/Quillory-Received/m1");
    EXPECT_EQ(file.filename().string(), std::string(196, 'a') + ".pdf");
}

TEST(DecryptedCopies, FoldersAndSupport) {
    EXPECT_EQ(DecryptedCopies::tempFolders(),
              (std::vector<std::string_view>{"Quillory-Voice", "Quillory-Media", "Quillory-Notifications",
                                             "Quillory-Received", "Quillory-TodoVoice", "Quillory-Share"}));
    ScopedEnv dataHome("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(DecryptedCopies::support(), "/data/home/Quillory");
}

namespace {
class DecryptedCopiesOnDisk : public ::testing::Test {
protected:
    // Writes a copy (with its folders) last changed `age` before `now`.
    fs::path put(const fs::path& file, std::chrono::seconds age = 0s) {
        fs::create_directories(file.parent_path());
        writeFile(file, "plain bytes");
        setAge(file, age);
        return file;
    }
    void setAge(const fs::path& entry, std::chrono::seconds age) {
        fs::last_write_time(entry, std::chrono::file_clock::from_sys(now - age));
    }
    fs::path tempIn(std::string_view folder, const std::string& name) const { return temp / folder / name; }
    std::size_t sweep(const std::set<std::string>& live, const std::set<std::string>& keep = {}) const {
        return DecryptedCopies::sweep(live, keep, temp, support, now);
    }

    TempDir root;
    const fs::path temp = root / "private";
    const fs::path support = root / "support";
    const Clock::time_point now = Clock::now();
};

// Every copy one message can have.
std::vector<fs::path> copiesOf(const std::string& id, const fs::path& temp, const fs::path& support) {
    return {DecryptedCopies::openedFile(id, "doc.pdf", support),
            DecryptedCopies::receivedFile(id, "doc.pdf", temp),
            DecryptedCopies::playable(id, "mov", temp),
            temp / "Quillory-Notifications" / (id + ".jpg"),
            temp / "Quillory-Voice" / ("in-" + id + ".m4a"),
            temp / "Quillory-Voice" / ("again-" + id + ".m4a")};
}
}

TEST_F(DecryptedCopiesOnDisk, RemoveTakesEveryCopyOfThatMessageAndNothingElse) {
    for (const auto& file : copiesOf("m1", temp, support)) put(file);
    std::vector<fs::path> others = copiesOf("m2", temp, support);
    for (const auto& name : {"m1x.mp4", "m1.poster.jpg", "Photo m1.jpg"}) others.push_back(tempIn("Quillory-Media", name));
    others.push_back(tempIn("Quillory-Voice", "rec-m1.m4a"));
    for (const auto& file : others) put(file);

    DecryptedCopies::remove("m1", temp, support);

    for (const auto& file : copiesOf("m1", temp, support)) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(support / "Received" / "m1"));
    EXPECT_FALSE(fs::exists(temp / "Quillory-Received" / "m1"));
    for (const auto& file : others) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(DecryptedCopiesOnDisk, RemoveOfATraversingIdStaysInsideTheFolders) {
    put(DecryptedCopies::openedFile("x", "f.pdf", support));
    const std::vector<fs::path> outside{put(support / "x" / "keep.txt"), put(temp / "x" / "keep.txt"),
                                        put(root / "x.jpg")};

    DecryptedCopies::remove("../../x", temp, support);

    EXPECT_FALSE(fs::exists(support / "Received" / "x"));
    for (const auto& file : outside) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_NO_THROW(DecryptedCopies::remove("x", root / "missing", root / "missing"));
}

TEST_F(DecryptedCopiesOnDisk, RemoveTodoVoiceDeletesOnlyThatNote) {
    const fs::path note = put(DecryptedCopies::todoVoiceFile("item-1", temp));
    const fs::path other = put(DecryptedCopies::todoVoiceFile("item-2", temp));
    DecryptedCopies::removeTodoVoice("../item-1", temp);
    EXPECT_FALSE(fs::exists(note));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_NO_THROW(DecryptedCopies::removeTodoVoice("item-1", temp));
}

TEST_F(DecryptedCopiesOnDisk, SweepRemovesCopiesOfGoneMessagesAndTheirNotificationAfterTenMinutes) {
    put(DecryptedCopies::openedFile("gone1", "doc.pdf", support));
    put(DecryptedCopies::receivedFile("gone1", "doc.pdf", temp));
    const fs::path goneVideo = put(DecryptedCopies::playable("gone1", "mov", temp));
    const fs::path goneNote = put(tempIn("Quillory-Notifications", "gone1.jpg"), 599s);
    std::vector<fs::path> live;
    for (const auto& file : {DecryptedCopies::openedFile("live1", "doc.pdf", support),
                             DecryptedCopies::receivedFile("live1", "doc.pdf", temp),
                             DecryptedCopies::playable("live1", "mov", temp),
                             tempIn("Quillory-Notifications", "live1.jpg")})
        live.push_back(put(file, 48h));
    setAge(support / "Received" / "live1", 48h);
    setAge(temp / "Quillory-Received" / "live1", 48h);

    EXPECT_EQ(sweep({"live1"}), 3u);
    EXPECT_FALSE(fs::exists(support / "Received" / "gone1"));
    EXPECT_FALSE(fs::exists(temp / "Quillory-Received" / "gone1"));
    EXPECT_FALSE(fs::exists(goneVideo));
    EXPECT_TRUE(fs::exists(goneNote));
    for (const auto& file : live) EXPECT_TRUE(fs::exists(file)) << file;

    setAge(goneNote, 600s);
    EXPECT_EQ(sweep({"live1"}), 1u);
    EXPECT_FALSE(fs::exists(goneNote));
    for (const auto& file : live) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(DecryptedCopiesOnDisk, SweepOfMediaSparesLiveMessagesFreshCapturesAndKeptFiles) {
    struct Case { std::string name; std::chrono::seconds age; bool kept, stays; };
    const std::vector<Case> cases{
        {"live1.mp4", 48h, false, true},          {"gone1.mp4", 0s, false, false},
        {"Photo 1.jpg", 599s, false, true},       {"Photo 2.jpg", 600s, false, false},
        {"Video 3.mov", 601s, false, false},      {"demo-4.mp4", 10s, false, true},
        {"capture", 599s, false, true},           {"capture-old", 600s, false, false},
        {"prepared.mov", 86'399s, true, true},    {"prepared-old.mov", 86'400s, true, false},
        {"Photo kept.jpg", 1h, true, true},
    };
    std::set<std::string> keep;
    for (const auto& c : cases) {
        const fs::path file = put(tempIn("Quillory-Media", c.name), c.age);
        if (c.kept) keep.insert(file.lexically_normal().string());
    }
    // A folder holding a kept file is kept with it; a folder whose name merely begins the same is not.
    keep.insert(put(tempIn("Quillory-Media", "batch") / "src.mov").lexically_normal().string());
    setAge(tempIn("Quillory-Media", "batch"), 1h);
    put(tempIn("Quillory-Media", "bat") / "other.mov");
    setAge(tempIn("Quillory-Media", "bat"), 700s);

    // A base folder given with a "." still matches the standardised kept paths.
    EXPECT_EQ(DecryptedCopies::sweep({"live1"}, keep, temp / ".", support, now), 6u);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(tempIn("Quillory-Media", c.name)), c.stays) << c.name;
    EXPECT_TRUE(fs::exists(tempIn("Quillory-Media", "batch") / "src.mov"));
    EXPECT_FALSE(fs::exists(tempIn("Quillory-Media", "bat")));
}

TEST_F(DecryptedCopiesOnDisk, SweepOfVoiceTodoAndShareGoesByAge) {
    struct Case { std::string_view folder; std::string name; std::chrono::seconds age; bool stays; };
    const std::vector<Case> cases{
        {"Quillory-Voice", "in-live1.m4a", 600s, false},   {"Quillory-Voice", "again-gone1.m4a", 599s, true},
        {"Quillory-Voice", "in-x.m4a", 0s, true},          {"Quillory-Voice", "again-x.m4a", 1h, false},
        {"Quillory-Voice", "rec 1.m4a", 86'399s, true},    {"Quillory-Voice", "rec 2.m4a", 86'400s, false},
        {"Quillory-TodoVoice", "todo-a.m4a", 599s, true},  {"Quillory-TodoVoice", "todo-b.m4a", 600s, false},
        {"Quillory-Share", "photo.jpg", 599s, true},       {"Quillory-Share", "video.mov", 600s, false},
    };
    for (const auto& c : cases) put(tempIn(c.folder, c.name), c.age);

    EXPECT_EQ(sweep({"live1"}), 5u);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(tempIn(c.folder, c.name)), c.stays) << c.folder << "/" << c.name;
}

TEST_F(DecryptedCopiesOnDisk, SweepRemovesTheOlderBuildsTodoVoicesAtOnce) {
    const fs::path legacy = put(temp / "todo-item1.m4a");
    const std::vector<fs::path> others{put(temp / "todo-item1.txt"), put(temp / "my todo-a.m4a")};
    EXPECT_EQ(DecryptedCopies::legacyFiles(temp), std::vector<fs::path>{legacy});
    EXPECT_TRUE(DecryptedCopies::legacyFiles(root / "missing").empty());

    EXPECT_EQ(sweep({}), 1u);
    EXPECT_FALSE(fs::exists(legacy));
    for (const auto& file : others) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(DecryptedCopies::sweep({}, {}, root / "missing", root / "missing", now), 0u);
}

TEST_F(DecryptedCopiesOnDisk, SweepTreatsAnUnreadableDateAsOld) {
    fs::create_directories(temp / "Quillory-Share");
    fs::create_symlink(root / "nowhere", tempIn("Quillory-Share", "dangling"));
    const fs::path fresh = put(tempIn("Quillory-Share", "fresh.jpg"));

    EXPECT_EQ(sweep({}), 1u);
    EXPECT_FALSE(fs::is_symlink(tempIn("Quillory-Share", "dangling")));
    EXPECT_TRUE(fs::exists(fresh));
}
