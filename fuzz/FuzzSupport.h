#pragma once
// Shared by the fuzz targets: a reader that takes the fuzzer's bytes apart, a repeatable random source
// (so a crash reproduces from its input alone), the one way a target reports a broken promise, and the
// round trip every stored record has to survive.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Base/core/JsonReader.h"

#include "Base/core/Bytes.h"
#include "Base/core/Decode.h"
#include "Messages/E2E/core/RandomSource.h"

namespace Fuzz {
// Takes bytes off the front of the input; past the end it hands out zeros and empty spans.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    std::uint8_t byte() {
        if (bytes_.empty()) return 0;
        const std::uint8_t b = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return b;
    }
    Bytes take(std::size_t count) {
        const auto n = std::min(count, bytes_.size());
        Bytes out(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
        bytes_ = bytes_.subspan(n);
        return out;
    }
    Bytes rest() { return take(bytes_.size()); }

private:
    std::span<const std::uint8_t> bytes_;
};

// Not secret, only repeatable: the same input seals to the same bytes on every run.
class RepeatableRandom : public E2E::RandomSource {
public:
    void fill(std::span<std::uint8_t> out) override {
        for (auto& b : out) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            b = static_cast<std::uint8_t>(state_ >> 24);
        }
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// A broken promise of the code under test: say which, then crash so the fuzzer keeps the input.
[[noreturn]] inline void broken(std::string_view promise) {
    std::fprintf(stderr, "broken: %.*s\n", static_cast<int>(promise.size()), promise.data());
    std::abort();
}

inline void require(bool holds, std::string_view promise) {
    if (!holds) broken(promise);
}

// Runs a step that promises never to throw; a throw is a broken promise.
template <class Action>
auto noThrow(std::string_view what, Action action) {
    try {
        return action();
    } catch (const std::exception& e) {
        broken(std::string(what) + " threw: " + e.what());
    } catch (...) {
        broken(std::string(what) + " threw");
    }
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The bytes read as JSON the way the app reads a document from outside (a server answer, a file);
// nothing when they are not JSON.
inline std::optional<nlohmann::json> json(std::string_view bytes) { return JsonReader::tryParse(bytes); }

// What a store writes must read back: the text is JSON again, and it parses to the same value.
inline void requireWritable(const nlohmann::json& value, std::string_view what) {
    std::string written;
    try {
        written = value.dump();
    } catch (const nlohmann::json::exception&) {
        broken(std::string(what) + ": the encoding cannot be written as JSON");
    }
    const auto reread = json(written);
    require(reread && *reread == value, std::string(what) + ": the written JSON does not read back the same");
}

// Decodes a T from the JSON with the strict decoder, where DecodeError is the only refusal. A value
// that decodes must encode to JSON that decodes to an equal value, and encode to the same JSON again.
template <class T>
std::optional<T> decodeRoundTrip(const nlohmann::json& j, std::string_view what) {
    std::optional<T> decoded;
    try {
        decoded = Decode::value<T>(j);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    const nlohmann::json encoded = *decoded;
    requireWritable(encoded, what);
    std::optional<T> again;
    try {
        again = Decode::value<T>(encoded);
    } catch (const DecodeError& e) {
        broken(std::string(what) + ": its own encoding does not decode: " + e.what());
    }
    require(*again == *decoded, std::string(what) + ": the value changed in a round trip");
    require(nlohmann::json(*again) == encoded, std::string(what) + ": the encoding changed in a round trip");
    return decoded;
}
}
