#pragma once
// Tester access to the staging server: a test build names itself with its tester token in one header,
// sent only to the configured API origin.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

class BundleInfo;
class UserDefaults;

namespace TesterHeader {
using Header = std::pair<QByteArray, QByteArray>;

inline constexpr std::string_view kName = "x-quillory-tester";
inline constexpr std::size_t kMinTokenLength = 16;

// (kName, token) when all three are there and `url` has `origin`'s origin.
std::optional<Header> header(const QUrl& url, const std::optional<QUrl>& origin, const std::optional<QString>& token);
// The tester token of this run; worked out once per installed main bundle.
std::optional<QString> token();
// The rule behind it: the defaults' "QuilloryTesterToken" when the configured base is the staging
// host, else the bundle's; trimmed, and no token under 16 characters. `defaults` is asked only for
// the staging host.
std::optional<QString> token(const BundleInfo& bundle, const std::function<const UserDefaults&()>& defaults);
}
