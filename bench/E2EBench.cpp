// What a sealed message costs. Sending seals the content once and wraps its key once per recipient
// device (a group of friends with a few devices each reaches 100 wraps); receiving opens one envelope.
// The floor of one wrap is its X25519 work: a new ephemeral key and two Diffie-Hellman results on the
// sender's side (the receiver does two as well), so the wraps should cost little beyond that.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/EnvelopeOpening.h"
#include "Messages/E2E/core/Hpke.h"

namespace {
constexpr std::string_view kMessage =
    R"({"v":1,"t":"text","body":"Are we still on for Saturday? I found the café with the green door 🌿"})";

struct Setup {
    Hpke::KeyPair sender = Hpke::generateKeyPair();
    std::vector<Hpke::KeyPair> recipients;
    std::vector<E2E::WrapTarget> targets;

    explicit Setup(int devices) {
        for (int i = 0; i < devices; ++i) {
            recipients.push_back(Hpke::generateKeyPair());
            targets.push_back({"device" + std::to_string(i), recipients.back().publicKey, static_cast<std::uint32_t>(i)});
        }
    }

    E2E::SealedV2 seal() const {
        E2E::SealRequest request;
        request.content = E2E::bytes(kMessage);
        request.now = std::chrono::system_clock::now();
        request.aadFor = [](std::string_view commitment) {
            return E2E::messageAADV2("cv_1", "pe_a", "dA", "r1", 0, "message", commitment);
        };
        request.senderPrivateKey = sender.privateKey;
        request.senderPublicKey = sender.publicKey;   // the key ring holds both halves
        request.targets = targets;
        return E2E::sealV2(request);
    }
};

void SealForDevices(benchmark::State& state) {
    const Setup setup(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(setup.seal());
    state.SetItemsProcessed(state.iterations() * state.range(0));   // wraps
}
BENCHMARK(SealForDevices)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void OpenEnvelope(benchmark::State& state) {
    const Setup setup(1);
    const auto sealed = setup.seal();
    const auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const DeviceTrust::Received received{"cv_1", "pe_a", "dA", "r1", 0, "message", sealed.commitment, nowMs,
                                         sealed.body, sealed.wraps.at("device0")};
    const DeviceTrust::AcceptedDevices accepted{{"pe_a", {{"dA", setup.sender.publicKey}}}};
    const std::set<std::string, std::less<>> speakers{"pe_a"};
    const auto& privateKey = setup.recipients[0].privateKey;
    for (auto _ : state) {
        auto opened = DeviceTrust::open(
            received, "device0", [&](std::uint32_t) { return std::optional(privateKey); }, accepted, speakers,
            [](std::string_view, std::string_view) { return false; }, nowMs, std::nullopt, std::nullopt);
        if (!opened.isAccepted()) state.SkipWithError("the envelope did not open");
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(OpenEnvelope)->Unit(benchmark::kMicrosecond);

// The sender's X25519 work for one wrap in authenticated mode: ephemeral public key, DH(ephemeral,
// recipient), DH(sender, recipient).
void X25519FloorOfOneWrap(benchmark::State& state) {
    std::uint8_t ephemeral[32], sender[32], recipient[32], recipientPublic[32], out[32];
    randombytes_buf(ephemeral, sizeof ephemeral);
    randombytes_buf(sender, sizeof sender);
    randombytes_buf(recipient, sizeof recipient);
    crypto_scalarmult_base(recipientPublic, recipient);
    for (auto _ : state) {
        crypto_scalarmult_base(out, ephemeral);
        benchmark::DoNotOptimize(crypto_scalarmult(out, ephemeral, recipientPublic));
        benchmark::DoNotOptimize(crypto_scalarmult(out, sender, recipientPublic));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(X25519FloorOfOneWrap)->Unit(benchmark::kMicrosecond);

// The floor of opening one envelope: the receiver's two X25519 results of the authenticated wrap
// (with the ephemeral key, with the sender's key) and one Ed25519 verification of the sender's
// statement, so OpenEnvelope can be read against the public-key work it cannot avoid.
void OpenFloorX25519AndEd25519(benchmark::State& state) {
    std::uint8_t recipient[32], ephemeralPublic[32], senderPublic[32], out[32], scalar[32];
    randombytes_buf(recipient, sizeof recipient);
    randombytes_buf(scalar, sizeof scalar);
    crypto_scalarmult_base(ephemeralPublic, scalar);
    randombytes_buf(scalar, sizeof scalar);
    crypto_scalarmult_base(senderPublic, scalar);
    unsigned char signPublic[crypto_sign_PUBLICKEYBYTES], signSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(signPublic, signSecret);
    const std::string statement(96, 's');
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(statement.data()), statement.size(),
                         signSecret);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypto_scalarmult(out, recipient, ephemeralPublic));
        benchmark::DoNotOptimize(crypto_scalarmult(out, recipient, senderPublic));
        benchmark::DoNotOptimize(crypto_sign_verify_detached(
            signature, reinterpret_cast<const unsigned char*>(statement.data()), statement.size(), signPublic));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OpenFloorX25519AndEd25519)->Unit(benchmark::kMicrosecond);
}
