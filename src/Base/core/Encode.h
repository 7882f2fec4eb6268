#pragma once
// The writing side of Decode.h: an optional member without a value is left out, never sent as null.
#include <optional>

#include <nlohmann/json.hpp>

namespace Encode {
template <class T>
void putIfPresent(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}
}
