#pragma once
// Reading JSON members with the rules of Swift's JSON decoder, which our wire and file formats were
// first written against: integers are not booleans, a double takes any number, text is only text,
// and an optional member may be absent or null but never of the wrong type.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// A member is missing or holds something its type cannot take. key() is the member's path from the
// decoded object ("devices[2].name"); empty when the decoded value itself is wrong.
class DecodeError : public std::runtime_error {
public:
    DecodeError(std::string key, std::string problem)
        : std::runtime_error(key.empty() ? problem : "\"" + key + "\": " + problem),
          key_(std::move(key)), problem_(std::move(problem)) {}

    const std::string& key() const noexcept { return key_; }
    const std::string& problem() const noexcept { return problem_; }

    // The same error seen from the enclosing value, so the message points at the nested member.
    DecodeError within(std::string_view outer) const {
        std::string path(outer);
        if (!key_.empty()) path += key_.front() == '[' ? key_ : "." + key_;
        return DecodeError(std::move(path), problem_);
    }

private:
    std::string key_;
    std::string problem_;
};

namespace Decode {
template <class T>
T value(const nlohmann::json& j);

namespace detail {
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class T, class C, class A> struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
constexpr bool isInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

[[noreturn]] inline void fail(std::string problem) { throw DecodeError({}, std::move(problem)); }

// Swift takes 3.0 for an Int but not 3.5, and nothing outside the type's range.
template <class T>
T integerFromDouble(double d) {
    const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double lowest = std::is_signed_v<T> ? -limit : 0.0;
    // Past 2^53 a double is a rounded reading of its text: an integer literal below -2^63 arrives as
    // the double -2^63, just as one past the top arrives as 2^63. Where the type is that wide its
    // lowest value as a double cannot be told from a number below it, so both ends are refused alike;
    // written as an integer, the lowest value never comes here.
    const bool boundIsRounded = std::is_signed_v<T> && std::numeric_limits<T>::digits > std::numeric_limits<double>::digits;
    if (!std::isfinite(d) || std::trunc(d) != d || d < lowest || (boundIsRounded && d == lowest) || d >= limit)
        fail("expected an integer, found " + nlohmann::json(d).dump());
    return static_cast<T>(d);
}

template <class T>
T integer(const nlohmann::json& j) {
    if (j.is_number_unsigned()) {
        auto n = j.get<std::uint64_t>();
        if (!std::in_range<T>(n)) fail("integer out of range: " + j.dump());
        return static_cast<T>(n);
    }
    if (j.is_number_integer()) {
        auto n = j.get<std::int64_t>();
        if (!std::in_range<T>(n)) fail("integer out of range: " + j.dump());
        return static_cast<T>(n);
    }
    if (j.is_number_float()) return integerFromDouble<T>(j.get<double>());
    fail(std::string("expected an integer, found ") + j.type_name());
}

template <class Element>
std::vector<Element> array(const nlohmann::json& j) {
    if (!j.is_array()) fail(std::string("expected an array, found ") + j.type_name());
    std::vector<Element> out;
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        try {
            out.push_back(Decode::value<Element>(j[i]));
        } catch (const DecodeError& e) {
            throw e.within("[" + std::to_string(i) + "]");
        }
    }
    return out;
}

template <class Element>
std::map<std::string, Element> object(const nlohmann::json& j) {
    if (!j.is_object()) fail(std::string("expected an object, found ") + j.type_name());
    std::map<std::string, Element> out;
    for (const auto& [key, member] : j.items()) {
        try {
            out.emplace(key, Decode::value<Element>(member));
        } catch (const DecodeError& e) {
            throw e.within(key);
        }
    }
    return out;
}

// Value types decode themselves through their from_json, which uses these helpers in turn; nlohmann's
// own complaints are turned into ours so callers catch one kind of error.
template <class T>
T viaFromJson(const nlohmann::json& j) {
    try {
        return j.get<T>();
    } catch (const nlohmann::json::exception& e) {
        fail(e.what());
    }
}

inline const nlohmann::json* member(const nlohmann::json& j, std::string_view key) {
    if (!j.is_object()) throw DecodeError(std::string(key), std::string("expected an object, found ") + j.type_name());
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}
}

// One JSON value as T, by the rules above. Throws DecodeError.
template <class T>
T value(const nlohmann::json& j) {
    if constexpr (std::is_same_v<T, nlohmann::json>) {
        return j;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) detail::fail(std::string("expected a boolean, found ") + j.type_name());
        return j.get<bool>();
    } else if constexpr (detail::isInteger<T>) {
        return detail::integer<T>(j);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) detail::fail(std::string("expected a number, found ") + j.type_name());
        return j.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) detail::fail(std::string("expected a string, found ") + j.type_name());
        return j.get<std::string>();
    } else if constexpr (detail::IsOptional<T>::value) {
        if (j.is_null()) return T{};
        return T{value<typename T::value_type>(j)};
    } else if constexpr (detail::IsVector<T>::value) {
        return detail::array<typename T::value_type>(j);
    } else if constexpr (detail::IsStringMap<T>::value) {
        return detail::object<typename T::mapped_type>(j);
    } else {
        return detail::viaFromJson<T>(j);
    }
}

// The rules of required and optional below for a member already looked up (null when the object
// lacks it), for readers that find an object's members in one walk.
template <class T>
T requiredMember(const nlohmann::json* found, std::string_view key) {
    if (!found) throw DecodeError(std::string(key), "missing");
    if (found->is_null()) throw DecodeError(std::string(key), "null where a value is required");
    try {
        return value<T>(*found);
    } catch (const DecodeError& e) {
        throw e.within(key);
    }
}

template <class T>
std::optional<T> optionalMember(const nlohmann::json* found, std::string_view key) {
    if (!found || found->is_null()) return std::nullopt;
    try {
        return value<T>(*found);
    } catch (const DecodeError& e) {
        throw e.within(key);
    }
}

// The member that must be there. Throws DecodeError naming the key when it is missing, null or wrong.
template <class T>
T required(const nlohmann::json& j, std::string_view key) {
    return requiredMember<T>(detail::member(j, key), key);
}

// The member that may be left out: absent or null gives nothing; any other wrong value throws.
template <class T>
std::optional<T> optional(const nlohmann::json& j, std::string_view key) {
    return optionalMember<T>(detail::member(j, key), key);
}

// One object's members, found in one walk, for a reader that asks it for many keys of which most are
// usually absent: a stored history asks each of tens of thousands of messages for some forty keys,
// and a search of the object's tree for each of them was most of the cost of reading it. The object
// must outlive this; its rules are those of required and optional above.
class Members {
public:
    // Throws DecodeError, as required and optional do, when `j` is not an object.
    explicit Members(const nlohmann::json& j) : object_(&j) {
        if (!j.is_object()) throw DecodeError({}, std::string("expected an object, found ") + j.type_name());
        if (j.size() > flat_.size()) return;   // searched in the tree instead
        for (auto it = j.begin(); it != j.end(); ++it) flat_[count_++] = {it.key(), &it.value()};
    }

    const nlohmann::json* find(std::string_view key) const {
        if (count_ == 0 && !object_->empty()) return detail::member(*object_, key);
        // Lengths and first letters settle most comparisons without a call to compare the bytes.
        for (std::size_t i = 0; i < count_; ++i) {
            const auto name = flat_[i].first;
            if (name.size() == key.size() && (key.empty() || (name[0] == key[0] && name == key))) return flat_[i].second;
        }
        return nullptr;
    }
    template <class T>
    T required(std::string_view key) const {
        return requiredMember<T>(find(key), key);
    }
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        return optionalMember<T>(find(key), key);
    }

private:
    const nlohmann::json* object_;
    std::array<std::pair<std::string_view, const nlohmann::json*>, 48> flat_{};
    std::size_t count_ = 0;
};

// A member written as a JSON integer (not 3.0, not "3") that a 64-bit signed integer holds; anything
// else, or no object to look in, counts as absent. For frames whose readers test the type of each
// value. The parser keeps 2^63 to 2^64-1 as unsigned: read as signed they would wrap to negatives.
inline std::optional<std::int64_t> wholeNumber(const nlohmann::json& j, std::string_view key) {
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        if (!std::in_range<std::int64_t>(n)) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    return it->get<std::int64_t>();
}

// For formats read leniently: a member that cannot be read counts as absent, so one damaged member
// does not cost the rest.
template <class T>
std::optional<T> lenient(const nlohmann::json& j, std::string_view key) {
    try {
        return optional<T>(j, key);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}
}
