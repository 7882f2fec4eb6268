#pragma once
// The one canonical JSON text the system's JSON signatures are made over: manifests the server signs,
// to-do operations the messaging side signs. It follows RFC 8785 in key order, string escapes and
// number forms, but never fails: NaN, infinities and values JSON cannot hold become null, and
// integers are written from their 64-bit value instead of going through a double. Every stored
// signature depends on these bytes, so no rule here may change.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Base/core/Bytes.h"

namespace CanonicalJSON {
// The canonical text of a value. Integers (signed, or unsigned up to 2^63 - 1) stay integers; larger
// unsigned values, which no signed 64-bit integer holds, are written as the double they round to.
// Binary and discarded values stand for kinds JSON has no form for and become null.
std::string string(const nlohmann::json& value);
// An absent value (an optional holding nothing) is "null" too.
std::string string(const std::optional<nlohmann::json>& value);
// The UTF-8 bytes of string(): no byte-order mark, no trailing newline.
Bytes data(const nlohmann::json& value);

// One string quoted and escaped as a value or a key. Bytes that are not UTF-8 are written as U+FFFD,
// so the output is always valid UTF-8.
std::string quote(std::string_view text);
// One double as ECMAScript writes a Number ("1e-7", "0.000001", "1e+21"); "null" when not finite.
// (Not named `double`: C++ keeps that word for itself.)
std::string doubleText(double value);
// A boolean, integer or double as its text; any other value "null".
std::string number(const nlohmann::json& value);

// The JSON reader to use before re-encoding a received document: a literal without fraction or
// exponent that fits a signed 64-bit integer stays an integer, any other number becomes a double,
// booleans stay booleans. It is the shared reader (JsonReader) with that one change, so it throws
// DecodeError as that does: for text that is not JSON or nests past the one depth limit.
nlohmann::json parse(std::string_view text);
}
