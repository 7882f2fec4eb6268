#pragma once
// The running application's bundle information, for the code that reads its information keys itself
// rather than being handed a bundle (the API base, the tester token, the build header).
// Info.json beside the executable unless something else was installed.
#include "platform/BundleInfo.h"

#include <cstdint>
#include <filesystem>
#include <memory>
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
}
