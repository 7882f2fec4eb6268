#include "Api/core/DeviceSignature.h"

#include "Base/core/Hex.h"

namespace DeviceSignature {
std::string signedPath(std::string_view decodedPath, std::optional<std::string_view> query) {
    std::string path(decodedPath);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (query) path.append("?").append(*query);
    return path;
}

std::string signingText(std::string_view method, std::string_view signedPath, std::int64_t timestamp,
                        std::string_view body) {
    std::string text(method);
    text.append("\n").append(signedPath);
    text.append("\n").append(std::to_string(timestamp));
    text.append("\n").append(Hex::sha256(body));
    return text;
}
}
