#include "Messages/Store/core/MessageCodec.h"

#include "Base/core/Base64.h"

namespace MessageCodec {
void putBytes(nlohmann::json& j, const char* key, const std::optional<Bytes>& value) {
    if (value) j[key] = Base64::encode(*value);
}

void putDate(nlohmann::json& j, const char* key, const std::optional<MessageDate>& value) {
    if (value) j[key] = MessageDates::json(*value);
}

Bytes requiredBytes(const nlohmann::json& j, std::string_view key) {
    auto bytes = Base64::decode(Decode::required<std::string>(j, key));
    if (!bytes) throw DecodeError(std::string(key), "not base64");
    return *bytes;
}

namespace {
std::optional<Bytes> bytesOf(const std::optional<std::string>& text, std::string_view key) {
    if (!text) return std::nullopt;
    auto bytes = Base64::decode(*text);
    if (!bytes) throw DecodeError(std::string(key), "not base64");
    return bytes;
}
}

std::optional<Bytes> optionalBytes(const nlohmann::json& j, std::string_view key) {
    return bytesOf(Decode::optional<std::string>(j, key), key);
}

std::optional<Bytes> optionalBytes(const Decode::Members& j, std::string_view key) {
    return bytesOf(j.optional<std::string>(key), key);
}
}
