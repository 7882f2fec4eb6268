#pragma once
// What the cryptographic building blocks raise when the bytes themselves are unusable: a key or nonce of
// the wrong size, a box too short to hold its nonce and tag, an authentication tag that does not match,
// a Diffie-Hellman result of all zeros. Callers tell these apart from E2E::Failure, which names a
// problem of our own formats.
#include <stdexcept>

namespace E2E {
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
}
