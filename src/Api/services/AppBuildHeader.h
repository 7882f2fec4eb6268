#pragma once
// The header that tells the product's own server which build is calling ("mac/1.2.3"), so the server
// can refuse a build that is too old before it misreads the request.
#include <optional>
#include <string>
#include <string_view>

class BundleInfo;
class QUrl;

namespace AppBuildHeader {
inline constexpr std::string_view kHeader = "X-Quillory-App";

// "mac/" and the trimmed short version string when that reads as dotted numbers; nothing when the
// version is missing, empty or something else ("1.0.0-beta").
std::optional<std::string> value(const BundleInfo& bundle);
// The value for the running build, worked out once per installed main bundle.
std::optional<std::string> running();
// Whether `url` goes to the server at `base`: both have hosts and they are equal ignoring case.
// Scheme and port are not compared, so the web socket of the same host counts as well.
bool isOwnServer(const QUrl& url, const QUrl& base);
}
