#pragma once
// Deployment settings: the product's web host and the staging API host.
#include <string_view>

namespace ServerHosts {
inline constexpr std::string_view productWebHost = "quillory.app";
inline constexpr std::string_view stagingApiHost = "staging-api.quillory.app";
inline constexpr std::string_view productBase = "https://quillory.app";
}
