#include "http/StagingGate.h"

#include "Base/core/Hex.h"
#include "store/ServerDatabase.h"
#include "http/ServerRouter.h"

namespace {
constexpr std::string_view kEnabledKey = "staging";
constexpr std::string_view kLegacyEndedKey = "staging_legacy_ended";
}

StagingGate::StagingGate(ServerDatabase& database, Now now) : database_(database), now_(std::move(now)) {}

bool StagingGate::setting(std::string_view key) const {
    auto query = database_.prepare("SELECT value FROM server_settings WHERE key = ?");
    query.bind(1, key);
    return query.step() && query.text(0) == "1";
}

void StagingGate::setSetting(std::string_view key, bool on) {
    database_.execute("INSERT INTO server_settings (key, value) VALUES (?, ?) "
                      "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                      key, on ? "1" : "0");
}

void StagingGate::setEnabled(bool enabled) { setSetting(kEnabledKey, enabled); }
bool StagingGate::enabled() const { return setting(kEnabledKey); }
void StagingGate::setLegacyEnded(bool ended) { setSetting(kLegacyEndedKey, ended); }

void StagingGate::addToken(std::string_view token, std::optional<std::int64_t> expiresAt,
                           std::optional<std::int64_t> uses) {
    database_.execute("INSERT INTO tester_tokens (digest, expires_at, uses_left, revoked) VALUES (?, ?, ?, 0) "
                      "ON CONFLICT (digest) DO UPDATE SET expires_at = excluded.expires_at, "
                      "uses_left = excluded.uses_left, revoked = 0",
                      Hex::sha256(token), expiresAt, uses);
}

void StagingGate::revoke(std::string_view token) {
    database_.execute("UPDATE tester_tokens SET revoked = 1 WHERE digest = ?", Hex::sha256(token));
}

void StagingGate::check(const ServerRequest& request) {
    if (!enabled()) return;
    const auto token = request.header(kHeader);
    if (!token) {
        if (setting(kLegacyEndedKey))
            throw HttpError(401, "staging_legacy_ended", "This test build is too old for the test server. Get the new one.");
        return;
    }
    const auto digest = Hex::sha256(*token);
    auto query = database_.prepare("SELECT expires_at, uses_left, revoked FROM tester_tokens WHERE digest = ?");
    query.bind(1, digest);
    // An unknown token is answered like a revoked one, so the answer never tells which tokens exist.
    if (!query.step() || query.integer(2) != 0)
        throw HttpError(401, "tester_token_revoked", "This tester pass was withdrawn.");
    if (!query.isNull(0) && query.integer(0) <= now_())
        throw HttpError(401, "tester_token_expired", "This tester pass has expired.");
    if (!query.isNull(1)) {
        if (query.integer(1) <= 0) throw HttpError(429, "tester_spent", "This tester pass is used up for now.");
        database_.execute("UPDATE tester_tokens SET uses_left = uses_left - 1 WHERE digest = ?", digest);
    }
}
