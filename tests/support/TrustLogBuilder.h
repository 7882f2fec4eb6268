#pragma once
// Signed trust logs for tests: devices made from fixed seeds, and a builder that numbers, chains and
// signs records the way a well-behaved server and its devices would. Tests then damage single fields.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/core/Base64.h"
#include "Api/core/Ed25519.h"
#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/TrustLogReplay.h"

// The one way to switch signature checks off, and it lives with the tests.
struct DeviceTrust::SignatureChecksForTests {
    static SignatureChecks skipped() { return SignatureChecks(false); }
};

namespace TrustTest {
inline constexpr std::int64_t kHour = 3'600'000;
inline constexpr std::int64_t kStart = 1'794'304'800'000;   // 2026-11-10T10:00:00.000Z

inline std::string iso(std::int64_t ms) {
    using namespace std::chrono;
    const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    const year_month_day ymd(day);
    const std::int64_t inDay = ms - day.time_since_epoch().count() * 86'400'000;
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), static_cast<long long>(inDay / 3'600'000),
                  static_cast<long long>(inDay / 60'000 % 60), static_cast<long long>(inDay / 1000 % 60),
                  static_cast<long long>(inDay % 1000));
    return out;
}

// A device (or recovery key) whose keys come from a one-byte seed pattern.
struct TestDevice {
    Ed25519::PrivateKey key;
    Bytes publicKeyBytes;
    std::string id;
    std::string publicKey;
    Bytes encryptionKeyBytes;

    static TestDevice make(std::uint8_t n) {
        const std::vector<std::uint8_t> seed(32, n);
        auto key = *Ed25519::PrivateKey::fromRaw(seed);
        const auto pk = key.publicKey();
        Bytes pkBytes(pk.begin(), pk.end());
        return {key, pkBytes, E2E::deviceId(pkBytes), Base64::encode(pkBytes),
                Bytes(32, static_cast<std::uint8_t>(n + 100))};
    }

    std::string sign(const Bytes& message) const {
        const auto sig = key.sign(message);
        return Base64::encode(sig);
    }

    // The device as the server lists it, with a consistent identity and signed prekey.
    DeviceTrust::Device listing() const {
        DeviceTrust::Device d;
        d.deviceId = id;
        d.publicKey = publicKey;
        d.encryptionKey = Base64::encode(encryptionKeyBytes);
        d.encryptionSig = sign(E2E::identityStatement(id, encryptionKeyBytes));
        d.signedKeys = std::vector{prekey()};
        return d;
    }

    DeviceTrust::Device::Signed prekey() const {
        const Bytes prekeyBytes(32, 7);
        return {1, Base64::encode(prekeyBytes), 1'760'000'000'000,
                sign(E2E::signedKeyStatement(id, 1, 1'760'000'000'000, prekeyBytes))};
    }
};

// Appends records with the next seq, the running head as prev (format 2), a signature by the signer
// and the stored head.
class LogBuilder {
public:
    explicit LogBuilder(std::string personId = "person-1") : personId_(std::move(personId)) {}

    const std::string& personId() const { return personId_; }
    const std::vector<DeviceTrust::Record>& records() const { return records_; }
    std::vector<DeviceTrust::Record>& records() { return records_; }
    std::string head() const { return records_.empty() ? std::string(DeviceTrust::zeroHead) : *records_.back().head; }
    std::int64_t lastSeq() const { return std::int64_t(records_.size()); }

    std::int64_t root(const TestDevice& d, std::int64_t at = kStart) {
        return add(about("root", d, at), nullptr);
    }
    std::int64_t endorse(const TestDevice& by, const TestDevice& d, std::int64_t at) {
        return add(signedAbout("endorse", by, d, at), &by);
    }
    std::int64_t endorseFormatOne(const TestDevice& by, const TestDevice& d, std::int64_t at) {
        auto r = about("endorse", d, at);
        r.by = by.id;
        r.v = 1;
        r.encryptionKey = Base64::encode(d.encryptionKeyBytes);
        return add(r, &by);
    }
    std::int64_t remove(const TestDevice& by, const TestDevice& d, std::int64_t at) {
        return add(signedAbout("remove", by, d, at), &by);
    }
    std::int64_t recovery(const TestDevice& by, const TestDevice& key, std::int64_t at) {
        return add(signedAbout("recovery", by, key, at), &by);
    }
    std::int64_t contest(const TestDevice& d, std::int64_t refSeq, std::int64_t at) {
        return add(referring("contest", d, d, refSeq, at), &d);
    }
    std::int64_t restore(const TestDevice& by, const TestDevice& d, std::int64_t refSeq, std::int64_t at) {
        return add(referring("restore", by, d, refSeq, at), &by);
    }

    // Any record, numbered and chained as given; signed when a signer is named.
    std::int64_t add(DeviceTrust::Record r, const TestDevice* signer) {
        if (!r.seq) r.seq = lastSeq() + 1;
        if (r.v == 2 && !r.prev) r.prev = head();
        if (signer && !r.sig) r.sig = signer->sign(*DeviceTrust::statement(personId_, r));
        r.head = DeviceTrust::recordHead(head(), r);
        records_.push_back(r);
        return *r.seq;
    }

    static DeviceTrust::Record about(std::string kind, const TestDevice& d, std::int64_t at) {
        DeviceTrust::Record r;
        r.kind = std::move(kind);
        r.deviceId = d.id;
        r.publicKey = d.publicKey;
        r.at = iso(at);
        return r;
    }

    static DeviceTrust::Record signedAbout(std::string kind, const TestDevice& by, const TestDevice& d,
                                           std::int64_t at) {
        auto r = about(std::move(kind), d, at);
        r.by = by.id;
        r.v = 2;
        return r;
    }

private:
    static DeviceTrust::Record referring(std::string kind, const TestDevice& by, const TestDevice& d,
                                         std::int64_t refSeq, std::int64_t at) {
        DeviceTrust::Record r;
        r.kind = std::move(kind);
        r.deviceId = d.id;
        r.by = by.id;
        r.refSeq = refSeq;
        r.v = 2;
        r.at = iso(at);
        return r;
    }

    std::string personId_;
    std::vector<DeviceTrust::Record> records_;
};
}
