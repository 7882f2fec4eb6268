#pragma once
// POST /v1/copies/events: a signed device reports popular stickers and board copies it put on its
// desktop or peeled off. The batch is taken whole or refused whole, so the app can drop a batch the
// server will never take and keep everything else for later.
#include <cstddef>
#include <string>
#include <vector>

class ServerDatabase;
class ServerRequest;
class ServerRouter;
class SignedRequestVerifier;

class CopyEventsRoutes {
public:
    static constexpr std::size_t kMaxEvents = 100;
    static constexpr std::size_t kMaxStickerIdLength = 200;
    static constexpr std::size_t kMaxPlaceLength = 64;
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;

    // One stored event, in arrival order.
    struct Stored {
        std::string deviceId, stickerId, kind, at, place;
        bool operator==(const Stored&) const = default;
    };

    CopyEventsRoutes(ServerDatabase& database, SignedRequestVerifier& signatures);

    void addTo(ServerRouter& router);

    // Every event taken so far, oldest first.
    std::vector<Stored> stored();

private:
    void take(const ServerRequest& request);

    ServerDatabase& database_;
    SignedRequestVerifier& signatures_;
};
