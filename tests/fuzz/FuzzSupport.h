#pragma once
// Shared by the fuzz targets: a reader that takes the fuzzer's bytes apart, a repeatable random source
// (so a crash reproduces from its input alone), and the one way a target reports a broken promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "Messages/E2E/core/RandomSource.h"
#include "Base/core/Bytes.h"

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
}
