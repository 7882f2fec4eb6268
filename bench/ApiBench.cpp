// What signing one request costs, next to the one Ed25519 signature it cannot avoid.
#include "Api/services/Api.h"
#include "Api/core/Ed25519.h"

#include <QNetworkRequest>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {
constexpr std::int64_t kTimestamp = 1'700'000'000;

const QByteArray& body() {
    static const QByteArray bytes(R"({"venueCode":"ABC123","note":")" + QByteArray(160, 'x') + R"("})");
    return bytes;
}

// The whole signature of a request: signed path, body digest, signing text, signature and headers.
void BM_SignRequest(benchmark::State& state) {
    const auto key = Ed25519::PrivateKey::generate();
    const QUrl url(QStringLiteral("https://quillory.app/v1/shares/tok_%C3%A9_123/claim?at=2024-05-01&x=1%262"));
    for (auto _ : state) {
        QNetworkRequest request(url);
        ApiClient::sign(request, "POST", body(), "dev_0123456789abcdef", key, kTimestamp);
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(BM_SignRequest);

// The floor: one raw Ed25519 signature over a signing text of the same size.
void BM_Ed25519SignOnly(benchmark::State& state) {
    if (sodium_init() < 0) state.SkipWithError("libsodium did not start");
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const std::string text(128, 's');
    unsigned char signature[crypto_sign_BYTES];
    for (auto _ : state) {
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                             secretKey);
        benchmark::DoNotOptimize(signature);
    }
}
BENCHMARK(BM_Ed25519SignOnly);
}  // namespace
