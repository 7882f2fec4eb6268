#pragma once
// The running application's bundle information, for the code that reads its information keys itself
// rather than being handed a bundle (the API base, the tester token, the build header).
// Info.json beside the executable unless something else was installed.
#include "platform/BundleInfo.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace MainBundle {
// The installed bundle, made from Info.json on first use.
const BundleInfo& info();
// Installs another bundle (self-tests against a scratch server, tests) and answers the one it
// replaces (which stays valid). Values worked out once from the bundle are worked out again after this.
std::shared_ptr<const BundleInfo> install(std::shared_ptr<const BundleInfo> bundle);
// Changes with every install(), so values derived from the bundle know when to be made again.
std::uint64_t generation();
// The folder "resources" beside the bundle's executable, when it exists; the built-in sticker packs
// and other shipped files live there.
std::optional<std::filesystem::path> resourceDir();

// A value worked out from the installed bundle on first use, and again after each install().
// Thread-safe; `make` runs under the value's own lock.
template <class T>
class Derived {
public:
    explicit Derived(T (*make)(const BundleInfo&)) : make_(make) {}
    T get() {
        std::lock_guard lock(mutex_);
        if (const auto now = generation(); !made_ || madeFor_ != now) {
            made_ = make_(info());
            madeFor_ = now;
        }
        return *made_;
    }

private:
    T (*make_)(const BundleInfo&);
    std::mutex mutex_;
    std::uint64_t madeFor_ = 0;
    std::optional<T> made_;
};
}
