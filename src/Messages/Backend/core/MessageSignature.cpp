#include "Messages/Backend/core/MessageSignature.h"

#include <algorithm>

#include "Base/core/Hex.h"
#include "Base/core/Text.h"

namespace MessageSignature {
std::string hostLine(std::string_view host, std::optional<int> explicitPort) {
    std::string line = Text::asciiLowered(host);
    if (explicitPort) line.append(":").append(std::to_string(*explicitPort));
    return line;
}

std::string signingText(std::string_view method, std::string_view hostLine, std::string_view signedPath,
                        std::int64_t timestamp, std::string_view nonce, std::string_view body) {
    std::string text(method);
    text.append("\n").append(hostLine);
    text.append("\n").append(signedPath);
    text.append("\n").append(std::to_string(timestamp));
    text.append("\n").append(nonce);
    text.append("\n").append(Hex::sha256(body));
    return text;
}

bool isNonceShaped(std::string_view nonce) {
    return nonce.size() == kNonceLength &&
           std::all_of(nonce.begin(), nonce.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}
