#pragma once
// The device signature of an ordinary signed request, shared by the client that makes it and the
// server that checks it: the text signed, and the headers that carry the result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace DeviceSignature {
inline constexpr std::string_view kDeviceIdHeader = "X-Device-Id";
inline constexpr std::string_view kTimestampHeader = "X-Timestamp";
inline constexpr std::string_view kSignatureHeader = "X-Signature";
inline constexpr std::string_view kFeaturesHeader = "X-Quillory-Features";
// The feature names this build announces with every signed request.
inline constexpr std::string_view kFeatures = "group-admins,todos,todo-status,e2e-v2";

// A percent-encoded path decoded to bytes, whether or not they are UTF-8, so that "%FF" signs as the
// one byte 0xFF on every side and no two spellings of different bytes sign alike. A "%" not followed
// by two hexadecimal digits stays as it is.
std::string decodedPath(std::string_view encodedPath);

// The path as signed: the decoded path without one trailing "/" (the path "/" itself stays), then,
// when the address has a query, "?" and the query exactly as it travels.
std::string signedPath(std::string_view decodedPath, std::optional<std::string_view> query);

// Method, signed path, time stamp in decimal and the SHA-256 of the body in lower-case hexadecimal,
// joined by line feeds with none at the end. A request without a body is signed over the digest of
// zero bytes. Neither the device id, nor the host, nor any header is part of it.
std::string signingText(std::string_view method, std::string_view signedPath, std::int64_t timestamp,
                        std::string_view body);
}
