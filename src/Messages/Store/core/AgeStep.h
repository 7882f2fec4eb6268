#pragma once
// The age step before Messages opens: whether the server still asks the person to confirm their age,
// as its answers tell it.
#include <optional>

#include <nlohmann/json.hpp>

namespace AgeStep {
enum class Known { required, confirmed };

// From a "/v1/me" answer: the person's access object's "ageConfirmedAt", a time that confirms or null
// that asks; anything else (missing at any level, another type, an empty text) says nothing.
std::optional<Known> known(const nlohmann::json& me);
}
