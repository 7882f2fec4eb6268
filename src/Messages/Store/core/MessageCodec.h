#pragma once
// What every stored messaging record is written and read with: optionals leave their key
// out, bytes are standard base64, dates are milliseconds, and a text outside an enumeration's list
// fails with the key named.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Base/core/Encode.h"
#include "Messages/Store/core/MessageDate.h"
#include "Base/core/Bytes.h"

namespace MessageCodec {
template <class T>
void put(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    Encode::putIfPresent(j, key, value);
}

void putBytes(nlohmann::json& j, const char* key, const std::optional<Bytes>& value);
void putDate(nlohmann::json& j, const char* key, const std::optional<MessageDate>& value);

Bytes requiredBytes(const nlohmann::json& j, std::string_view key);
std::optional<Bytes> optionalBytes(const nlohmann::json& j, std::string_view key);
std::optional<Bytes> optionalBytes(const Decode::Members& j, std::string_view key);

// The enumeration value whose text is `value`, read from `key`; `texts` lists (value, text) pairs.
template <class E, std::size_t N>
E enumNamed(const std::string& value, std::string_view key, const std::pair<E, std::string_view> (&texts)[N]) {
    for (const auto& [e, t] : texts)
        if (t == value) return e;
    throw DecodeError(std::string(key), "unknown value \"" + value + "\"");
}

// The enumeration value whose text is `key`'s value.
template <class E, std::size_t N>
E requiredEnum(const nlohmann::json& j, std::string_view key, const std::pair<E, std::string_view> (&texts)[N]) {
    return enumNamed(Decode::required<std::string>(j, key), key, texts);
}
template <class E, std::size_t N>
E requiredEnum(const Decode::Members& j, std::string_view key, const std::pair<E, std::string_view> (&texts)[N]) {
    return enumNamed(j.required<std::string>(key), key, texts);
}

template <class E, std::size_t N>
std::string_view textOf(E e, const std::pair<E, std::string_view> (&texts)[N]) {
    for (const auto& [v, t] : texts)
        if (v == e) return t;
    return texts[0].second;
}
}
