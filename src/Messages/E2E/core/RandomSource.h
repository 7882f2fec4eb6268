#pragma once
// Every random input of the encryption layer (nonces, ephemeral keys, content keys, franking and
// commitment keys, recovery secrets) is drawn through one source, so tests can pin the bytes a seal
// uses and compare it with fixed vectors.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Base/core/Bytes.h"

namespace E2E {
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void fill(std::span<std::uint8_t> out) = 0;
    Bytes bytes(std::size_t count);
};

// The operating system's secure generator (through libsodium). It never falls back to a weaker source:
// libsodium aborts the process rather than hand out predictable bytes.
RandomSource& systemRandom();

// Hands out the queued bytes in order; asking for more than is left throws std::logic_error, so a test
// notices when the code under test draws more randomness than the test planned for.
class FixedRandom : public RandomSource {
public:
    FixedRandom() = default;
    explicit FixedRandom(Bytes queued);
    void queue(std::span<const std::uint8_t> more);
    std::size_t remaining() const { return queued_.size() - used_; }
    void fill(std::span<std::uint8_t> out) override;

private:
    Bytes queued_;
    std::size_t used_ = 0;
};

// n bytes from the source; zero gives the empty byte string.
Bytes random(std::size_t count, RandomSource& source = systemRandom());
}
