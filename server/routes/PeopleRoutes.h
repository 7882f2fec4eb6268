#pragma once
// What a person's refresh reads back of their own account: GET /v1/me (the person and their devices),
// /v1/connections, /v1/conversations and /v1/group-invites, and GET /v1/messages/access. Each is
// signed by the calling device and answers only what the device's person belongs to.
// server/PROTOCOL.md lists the answers.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/RelayStore.h"

class HostSignedVerifier;
class MessagingRoutes;
class ServerRequest;
class ServerRouter;

class PeopleRoutes {
public:
    // The lists share the relay's store, its check of a device's signature and its way of writing a
    // connection and a member with the messaging routes, so a list and a live frame always agree.
    explicit PeopleRoutes(MessagingRoutes& messaging);
    void addTo(ServerRouter& router);

    // Changes an answer before it leaves, as another server might word it: the route's path, the
    // calling person and the answer. Tests reach what this relay keeps no record of (names, pictures,
    // waiting requests, a closed access) through it.
    using Rewrite = std::function<void(const std::string& path, const std::string& person, nlohmann::json& answer)>;
    void setRewrite(Rewrite rewrite) { rewrite_ = std::move(rewrite); }

private:
    struct Caller {
        std::string device, person;
    };
    Caller callerOf(const ServerRequest& request) const;
    nlohmann::json conversationEntry(const std::string& id, const RelayStore::Conversation& c,
                                     const std::string& viewer) const;
    nlohmann::json finished(const std::string& path, const std::string& person, nlohmann::json answer) const;

    MessagingRoutes& messaging_;
    RelayStore& store_;
    HostSignedVerifier& verifier_;
    Rewrite rewrite_;
};
