#pragma once
// The staging server's door: while staging mode is on, only testers get in, each with a token sent in
// the "x-quillory-tester" header. Tokens are kept as SHA-256 digests, never as given.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class ServerDatabase;
class ServerRequest;

class StagingGate {
public:
    static constexpr std::string_view kHeader = "x-quillory-tester";
    using Now = std::function<std::int64_t()>;   // seconds since 1970-01-01 UTC

    StagingGate(ServerDatabase& database, Now now);

    // Staging mode; off by default, and kept in the database.
    void setEnabled(bool enabled);
    bool enabled() const;
    // Whether builds from before tester tokens, which send none, are still let in.
    void setLegacyEnded(bool ended);

    // A tester token, usable until `expiresAt` (seconds since 1970) and for `uses` requests when given.
    void addToken(std::string_view token, std::optional<std::int64_t> expiresAt = std::nullopt,
                  std::optional<std::int64_t> uses = std::nullopt);
    void revoke(std::string_view token);

    // Lets the request through, or refuses it: 401 "staging_legacy_ended" without a token once legacy
    // builds are shut out, 401 "tester_token_revoked" for a revoked or unknown token, 401
    // "tester_token_expired", 429 "tester_spent" once its uses are used up. Does nothing while
    // staging mode is off.
    void check(const ServerRequest& request);

private:
    bool setting(std::string_view key) const;
    void setSetting(std::string_view key, bool on);

    ServerDatabase& database_;
    Now now_;
};
