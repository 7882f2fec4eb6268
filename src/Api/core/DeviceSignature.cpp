#include "Api/core/DeviceSignature.h"

#include "Base/core/Hex.h"
#include "Base/core/Text.h"

namespace DeviceSignature {
std::string decodedPath(std::string_view encodedPath) {
    std::string out;
    out.reserve(encodedPath.size());
    for (std::size_t i = 0; i < encodedPath.size(); ++i) {
        const int high = i + 2 < encodedPath.size() ? Text::hexDigitValue(encodedPath[i + 1]) : -1;
        const int low = high >= 0 ? Text::hexDigitValue(encodedPath[i + 2]) : -1;
        if (encodedPath[i] == '%' && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += encodedPath[i];
        }
    }
    return out;
}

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
