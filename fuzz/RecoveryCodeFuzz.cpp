// Recovery codes as the user types them, on arbitrary text: reading refuses with RecoveryCodeError only,
// a code that reads is written back as a code that reads to the same secret, and any 20-byte secret
// survives being written and typed back in.
#include <cstdint>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "Messages/E2E/core/E2EStatements.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Bytes secret = E2E::parseRecoveryCode(Fuzz::text(data, size));
        Fuzz::require(secret.size() == E2E::kRecoverySecretBytes, "a code read to a secret of the wrong length");
        Fuzz::require(E2E::parseRecoveryCode(E2E::recoveryCodeText(secret)) == secret, "a secret's code reads differently");
    } catch (const E2E::RecoveryCodeError&) {
    }
    if (size >= E2E::kRecoverySecretBytes) {
        const Bytes secret(data, data + E2E::kRecoverySecretBytes);
        const std::string code = E2E::recoveryCodeText(secret);
        Fuzz::require(code.size() == E2E::kRecoveryCodeCharacters + 7, "a code that is not eight groups of four");
        try {
            Fuzz::require(E2E::parseRecoveryCode(code) == secret, "a written code reads to another secret");
        } catch (const E2E::RecoveryCodeError&) {
            Fuzz::broken("a written code does not read");
        }
    }
    return 0;
}
