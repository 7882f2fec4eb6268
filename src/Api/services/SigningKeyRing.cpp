#include "Api/services/SigningKeyRing.h"

#include <algorithm>

#include "Api/services/Api.h"
#include "Base/core/UserDefaults.h"

SigningKeyRing::SigningKeyRing(UserDefaults& defaults, std::string base, Fetch fetch)
    : defaults_(defaults), base_(std::move(base)), fetch_(std::move(fetch)) {}

SigningKeyRing SigningKeyRing::of(ApiClient& api) { return of(api, UserDefaults::standard()); }

SigningKeyRing SigningKeyRing::of(ApiClient& api, UserDefaults& defaults) {
    // Unsigned: a device that cannot sign yet must still be able to check what it receives.
    auto fetch = [&api]() -> QCoro::Task<SigningKeyResponse> {
        const QByteArray answer = co_await api.send(QStringLiteral("GET"), QStringLiteral("/v1/signing-key"),
                                                    std::nullopt, false);
        co_return ApiClient::decode<SigningKeyResponse>(answer);
    };
    return SigningKeyRing(defaults, ApiClient::base().toString(QUrl::FullyEncoded).toStdString(),
                          std::move(fetch));
}

QCoro::Task<Bytes> SigningKeyRing::key(bool refresh) {
    if (!refresh) {
        const auto ring = StickerSignature::storedRing(defaults_, base_);
        if (!ring.empty()) co_return ring.back();
    }
    co_return co_await fetchAndRemember();
}

QCoro::Task<bool> SigningKeyRing::verify(SignedSticker sticker, Bytes art) {
    co_await key();
    const auto ring = StickerSignature::storedRing(defaults_, base_);
    if (StickerSignature::isValid(art, sticker.canonicalManifest, sticker.sig, ring)) co_return true;
    // The server may have rotated its key since the ring was last filled.
    const Bytes current = co_await fetchAndRemember();
    if (std::find(ring.begin(), ring.end(), current) != ring.end()) co_return false;
    co_return StickerSignature::isValid(art, sticker.canonicalManifest, sticker.sig, {current});
}

QCoro::Task<Bytes> SigningKeyRing::fetchAndRemember() {
    const SigningKeyResponse answer = co_await fetch_();
    Bytes key = StickerSignature::publicKey(answer);
    StickerSignature::remember(defaults_, base_, key);
    co_return key;
}

namespace StickerSignature {
QCoro::Task<Bytes> key(ApiClient& api, bool refresh) {
    auto ring = SigningKeyRing::of(api);
    co_return co_await ring.key(refresh);
}

QCoro::Task<bool> verify(SignedSticker sticker, Bytes art, ApiClient& api) {
    auto ring = SigningKeyRing::of(api);
    co_return co_await ring.verify(std::move(sticker), std::move(art));
}
}
