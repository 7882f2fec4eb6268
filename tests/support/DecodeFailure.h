#pragma once
// The key a decoding failure names, for tables of documents that must not decode.
#include <string>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"

namespace DecodeFailure {
// Empty when the document decoded.
template <class T>
std::string key(const nlohmann::json& document) {
    try {
        (void)Decode::value<T>(document);
    } catch (const DecodeError& error) {
        return error.key();
    }
    return {};
}
}
