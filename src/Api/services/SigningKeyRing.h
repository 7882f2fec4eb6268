#pragma once
// The server's public signing keys for one API base, kept in the user defaults, and the verification
// of signed stickers against them. A sticker signed before a key rotation keeps verifying while its
// key is among the ten newest; one signed after a rotation costs exactly one fetch of the new key.
// Runs on the main thread; nothing is cached in memory, the defaults are the only copy.
#include <functional>
#include <string>

#include <QCoro/QCoroTask>

#include "Api/services/SignedSticker.h"
#include "Api/core/StickerSignature.h"

class ApiClient;
class UserDefaults;

class SigningKeyRing {
public:
    // Asks the server for its current key: GET /v1/signing-key, without a device signature.
    using Fetch = std::function<QCoro::Task<SigningKeyResponse>()>;

    SigningKeyRing(UserDefaults& defaults, std::string base, Fetch fetch);
    // The ring of the server `api` talks to (ApiClient::base()), in the standard user defaults or in
    // `defaults`; the key is fetched through `api`.
    static SigningKeyRing of(ApiClient& api);
    static SigningKeyRing of(ApiClient& api, UserDefaults& defaults);

    // The newest known key without a request, unless the ring is empty or `refresh` is set; a fetched
    // key is remembered. Throws the fetch's error, or ApiError::badResponse for a key that is not 32
    // bytes of Base64 (then nothing is stored).
    QCoro::Task<Bytes> key(bool refresh = false);
    // Whether the sticker and its art are what one of the server's keys signed. Fetches a key when the
    // ring is empty, and the current key once more when no known key verifies; false (not an error)
    // when even that key does not. Throws when a needed fetch fails.
    QCoro::Task<bool> verify(SignedSticker sticker, Bytes art);

private:
    QCoro::Task<Bytes> fetchAndRemember();

    UserDefaults& defaults_;
    std::string base_;
    Fetch fetch_;
};

namespace StickerSignature {
// The server's current key, from the ring unless it is empty or `refresh` is set.
QCoro::Task<Bytes> key(ApiClient& api, bool refresh = false);
// Whether a sticker and its art are genuine; see SigningKeyRing::verify.
QCoro::Task<bool> verify(SignedSticker sticker, Bytes art, ApiClient& api);
}
