#include "platform/MainBundle.h"

#include "platform/linux/InfoJsonBundle.h"

#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace MainBundle {
namespace {
struct State {
    std::mutex mutex;
    std::shared_ptr<const BundleInfo> bundle;
    // Replaced bundles stay alive, so a reference handed out by info() never dangles.
    std::vector<std::shared_ptr<const BundleInfo>> retired;
    std::uint64_t generation = 1;
};

State& state() {
    static State instance;
    return instance;
}
}

const BundleInfo& info() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.bundle) s.bundle = std::make_shared<InfoJsonBundle>();
    return *s.bundle;
}

std::shared_ptr<const BundleInfo> install(std::shared_ptr<const BundleInfo> bundle) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ++s.generation;
    if (s.bundle) s.retired.push_back(s.bundle);
    return std::exchange(s.bundle, std::move(bundle));
}

std::uint64_t generation() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.generation;
}

std::optional<std::filesystem::path> resourceDir() {
    auto executable = info().executablePath();
    if (!executable) return std::nullopt;
    auto folder = std::filesystem::path(*executable).parent_path() / "resources";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}
}
