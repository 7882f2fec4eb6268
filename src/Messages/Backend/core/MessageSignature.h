#pragma once
// The host-bound signature of a messaging request, shared by the client that makes it and the server
// that checks it. Beside the ordinary device signature it covers the host the request was made for and
// a one-time nonce, so a captured request can neither be replayed nor taken to another server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace MessageSignature {
inline constexpr std::string_view kHostSignedHeader = "X-Quillory-Host-Signed";
inline constexpr std::string_view kHostSignedValue = "1";
inline constexpr std::string_view kNonceHeader = "X-Quillory-Nonce";
inline constexpr std::size_t kNonceBytes = 16;
inline constexpr std::size_t kNonceLength = 2 * kNonceBytes;

// The lower-case host, then ":" and the port only when the address writes one (an explicit 443
// included: the client signs what it was given).
std::string hostLine(std::string_view host, std::optional<int> explicitPort);

// Six lines joined by line feeds, none at the end: method, host line, signed path (as
// DeviceSignature::signedPath makes it), time stamp in decimal, nonce, and the SHA-256 of the body in
// lower-case hexadecimal (of zero bytes when there is no body).
std::string signingText(std::string_view method, std::string_view hostLine, std::string_view signedPath,
                        std::int64_t timestamp, std::string_view nonce, std::string_view body);

// 32 lower-case hexadecimal digits.
bool isNonceShaped(std::string_view nonce);
}
