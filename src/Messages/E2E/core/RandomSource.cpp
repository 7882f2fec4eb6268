#include "Messages/E2E/core/RandomSource.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace E2E {
namespace {
class SystemRandom final : public RandomSource {
public:
    SystemRandom() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    }
    void fill(std::span<std::uint8_t> out) override {
        // An empty span may hold no address at all, and libsodium declares its buffer never null.
        if (!out.empty()) randombytes_buf(out.data(), out.size());
    }
};
}

Bytes RandomSource::bytes(std::size_t count) {
    Bytes out(count);
    fill(out);
    return out;
}

RandomSource& systemRandom() {
    static SystemRandom source;   // thread-safe initialisation; randombytes_buf itself is thread-safe
    return source;
}

FixedRandom::FixedRandom(Bytes queued) : queued_(std::move(queued)) {}

void FixedRandom::queue(std::span<const std::uint8_t> more) { queued_.insert(queued_.end(), more.begin(), more.end()); }

void FixedRandom::fill(std::span<std::uint8_t> out) {
    if (out.size() > remaining()) throw std::logic_error("the fixed random bytes ran out");
    auto from = queued_.begin() + static_cast<std::ptrdiff_t>(used_);
    std::copy(from, from + static_cast<std::ptrdiff_t>(out.size()), out.begin());
    used_ += out.size();
}

Bytes random(std::size_t count, RandomSource& source) { return source.bytes(count); }
}
