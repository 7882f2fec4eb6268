#include "Messages/Store/core/DecryptedCopies.h"

#include <cstdint>
#include <system_error>
#include <utility>

#include "Base/core/AppPaths.h"
#include "Messages/Store/core/SafePath.h"

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace DecryptedCopies {
namespace {
// Copies made for one use (a play, a transcription, a share) are done with well within ten minutes.
constexpr std::chrono::seconds kStaleAfter{600};
// Voice recordings and files still being prepared for sending may wait on the user for a day.
constexpr std::chrono::seconds kKeptFor{86'400};

std::string safeMessage(std::string_view id) { return SafePath::component(id, "message"); }

fs::path tempFolder(const fs::path& in, std::string_view name) { return in / fs::path(std::string(name)); }

// Collected before anything is deleted, so deleting never disturbs the listing.
std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        out.push_back(it->path());
    return out;
}

std::string nameOf(const fs::path& entry) { return entry.filename().string(); }

std::string baseOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// True only when something was actually removed: a copy that vanished meanwhile was not ours to count.
bool erase(const fs::path& entry) {
    std::error_code error;
    const std::uintmax_t removed = fs::remove_all(entry, error);
    return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

// A date we cannot read must not keep a plain copy alive forever.
bool isAtLeast(const fs::path& entry, std::chrono::seconds age, Clock::time_point now) {
    std::error_code error;
    const auto written = fs::last_write_time(entry, error);
    if (error) return true;
    return now - std::chrono::file_clock::to_sys(written) >= age;
}

// The entry itself is kept, or it is a folder that holds a kept path.
bool isKept(const fs::path& entry, const std::set<std::string>& keepFiles) {
    const std::string path = entry.lexically_normal().string();
    if (keepFiles.count(path)) return true;
    const std::string folder = path + "/";
    const auto next = keepFiles.lower_bound(folder);
    return next != keepFiles.end() && next->starts_with(folder);
}

// Captured or prepared media waiting to be sent carries one of these names.
bool isCapture(std::string_view base) {
    return base.starts_with("Photo ") || base.starts_with("Video ") || base.starts_with("demo-");
}

class Sweep {
public:
    Sweep(std::set<std::string> live, const std::set<std::string>& keepFiles, Clock::time_point now)
        : live_(std::move(live)), keepFiles_(keepFiles), now_(now) {}

    std::size_t removed() const { return removed_; }

    void goneMessages(const fs::path& folder) {
        for (const auto& entry : entries(folder))
            if (!isLive(nameOf(entry))) drop(entry);
    }

    void media(const fs::path& folder) {
        for (const auto& entry : entries(folder)) {
            const std::string name = nameOf(entry);
            const std::string base = baseOf(name);
            if (isLive(base)) continue;
            if (isKept(entry, keepFiles_))
                dropWhenOlder(entry, kKeptFor);
            else if (SafePath::extension(name).empty() || isCapture(base))
                dropWhenOlder(entry, kStaleAfter);
            else
                drop(entry);
        }
    }

    void notifications(const fs::path& folder) {
        for (const auto& entry : entries(folder))
            if (!isLive(baseOf(nameOf(entry)))) dropWhenOlder(entry, kStaleAfter);
    }

    void transcriptionAudio(const fs::path& folder) {
        for (const auto& entry : entries(folder)) {
            const std::string name = nameOf(entry);
            if (name.starts_with("in-") || name.starts_with("again-")) dropWhenOlder(entry, kStaleAfter);
        }
    }

    void olderThan(const fs::path& folder, std::chrono::seconds age) {
        for (const auto& entry : entries(folder)) dropWhenOlder(entry, age);
    }

    void all(const std::vector<fs::path>& files) {
        for (const auto& file : files) drop(file);
    }

private:
    bool isLive(const std::string& name) const { return live_.count(name) > 0; }

    void drop(const fs::path& entry) {
        if (erase(entry)) ++removed_;
    }

    void dropWhenOlder(const fs::path& entry, std::chrono::seconds age) {
        if (isAtLeast(entry, age, now_)) drop(entry);
    }

    std::set<std::string> live_;
    const std::set<std::string>& keepFiles_;
    Clock::time_point now_;
    std::size_t removed_ = 0;
};
}

const std::vector<std::string_view>& tempFolders() {
    static const std::vector<std::string_view> folders{voice, media, notifications, received, todoVoice, share};
    return folders;
}

fs::path support() { return AppPaths::data(); }

fs::path receivedFile(std::string_view id, std::string_view name, const fs::path& in) {
    return tempFolder(in, received) / safeMessage(id) / SafePath::component(name, "file");
}

fs::path openedFile(std::string_view id, std::string_view name, const fs::path& in) {
    return tempFolder(in, opened) / safeMessage(id) / SafePath::component(name, "file");
}

fs::path playable(std::string_view id, std::string_view ext, const fs::path& in) {
    return tempFolder(in, media) / (safeMessage(id) + "." + SafePath::component(ext, "mp4"));
}

fs::path todoVoiceFile(std::string_view item, const fs::path& in) {
    return tempFolder(in, todoVoice) / ("todo-" + SafePath::component(item, "item") + ".m4a");
}

void removeTodoVoice(std::string_view item, const fs::path& in) {
    std::error_code ignored;
    fs::remove(todoVoiceFile(item, in), ignored);
}

void remove(std::string_view messageId, const fs::path& in, const fs::path& support) {
    const std::string name = safeMessage(messageId);
    erase(tempFolder(support, opened) / name);
    erase(tempFolder(in, received) / name);
    for (const auto folder : {media, notifications})
        for (const auto& entry : entries(tempFolder(in, folder)))
            if (baseOf(nameOf(entry)) == name) erase(entry);
    erase(tempFolder(in, voice) / ("in-" + name + ".m4a"));
    erase(tempFolder(in, voice) / ("again-" + name + ".m4a"));
}

std::size_t sweep(const std::set<std::string>& live, const std::set<std::string>& keepFiles, const fs::path& in,
                  const fs::path& support, Clock::time_point now) {
    std::set<std::string> liveNames;
    for (const auto& id : live) liveNames.insert(safeMessage(id));
    Sweep sweep(std::move(liveNames), keepFiles, now);
    sweep.goneMessages(tempFolder(in, received));
    sweep.goneMessages(tempFolder(support, opened));
    sweep.media(tempFolder(in, media));
    sweep.notifications(tempFolder(in, notifications));
    sweep.transcriptionAudio(tempFolder(in, voice));
    sweep.olderThan(tempFolder(in, voice), kKeptFor);
    sweep.olderThan(tempFolder(in, todoVoice), kStaleAfter);
    sweep.olderThan(tempFolder(in, share), kStaleAfter);
    sweep.all(legacyFiles(in));
    return sweep.removed();
}

std::vector<fs::path> legacyFiles(const fs::path& in) {
    std::vector<fs::path> found;
    for (const auto& entry : entries(in)) {
        const std::string name = nameOf(entry);
        if (name.starts_with("todo-") && name.ends_with(".m4a")) found.push_back(entry);
    }
    return found;
}
}
