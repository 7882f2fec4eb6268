#include "routes/PeopleRoutes.h"

#include "http/HostSignedVerifier.h"
#include "http/ServerRouter.h"
#include "routes/MessagingRoutes.h"
#include "store/RelayStore.h"

namespace {
constexpr int kForbidden = 403;
}

PeopleRoutes::PeopleRoutes(MessagingRoutes& messaging)
    : messaging_(messaging), store_(messaging.store()), verifier_(messaging.verifier()) {}

nlohmann::json PeopleRoutes::conversationEntry(const std::string& id, const RelayStore::Conversation& c,
                                               const std::string& viewer) const {
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = id;
    entry["kind"] = c.group ? "group" : "friend";
    auto members = nlohmann::json::array();
    if (c.group) {
        const auto roles = messaging_.replay(id);
        for (const auto& person : c.members) {
            auto m = messaging_.memberEntry(person, "active");
            m["role"] = MessagingRoutes::roleIn(roles, person);
            members.push_back(std::move(m));
        }
        for (const auto& person : c.invited) members.push_back(messaging_.memberEntry(person, "invited"));
        entry["epoch"] = c.epoch;
    } else {
        for (const auto& person : c.members) {
            members.push_back(messaging_.memberEntry(person, "active"));
            if (person == viewer) continue;
            if (auto connection = store_.connectionOf(viewer, person)) entry["connectionId"] = std::move(*connection);
        }
    }
    entry["members"] = std::move(members);
    return entry;
}

PeopleRoutes::Caller PeopleRoutes::callerOf(const ServerRequest& request) const {
    auto device = verifier_.verify(request);
    auto person = store_.personOf(device);
    if (!person) throw HttpError(kForbidden, "no_access", "Messages are not open to this device yet.");
    return {std::move(device), std::move(*person)};
}

nlohmann::json PeopleRoutes::finished(const std::string& path, const std::string& person, nlohmann::json answer) const {
    if (rewrite_) rewrite_(path, person, answer);
    return answer;
}

void PeopleRoutes::addTo(ServerRouter& router) {
    auto& store = store_;
    // Open to whoever holds a person id; a device that has not come in through a code waits.
    router.get("/v1/messages/access", [this, &store](const ServerRequest& request) {
        const auto device = verifier_.verify(request);
        const auto person = store.personOf(device);
        nlohmann::json answer = nlohmann::json::object();
        if (person)
            answer["access"] = {{"unlocked", true}, {"via", "code"}};
        else
            answer["access"] = {{"unlocked", false}, {"waitlist", {{"status", "waiting"}}}};
        return ServerResponse::json(finished("/v1/messages/access", person.value_or(""), std::move(answer)));
    });

    router.get("/v1/me", [this, &store](const ServerRequest& request) {
        const auto who = callerOf(request);
        auto devices = nlohmann::json::array();
        if (const auto person = store.person(who.person))
            for (const auto& id : person->devices) {
                const auto keys = store.device(id);
                nlohmann::json entry = nlohmann::json::object();
                entry["deviceId"] = id;
                entry["status"] = keys && keys->pending ? "pending" : "active";
                entry["current"] = id == who.device;
                devices.push_back(std::move(entry));
            }
        nlohmann::json person = nlohmann::json::object();
        person["id"] = who.person;
        // Whoever holds a person id came in through an access code: messaging is open to them.
        person["access"] = {{"unlocked", true}, {"via", "code"}};
        nlohmann::json answer = nlohmann::json::object();
        answer["person"] = std::move(person);
        answer["devices"] = std::move(devices);
        return ServerResponse::json(finished("/v1/me", who.person, std::move(answer)));
    });

    router.get("/v1/connections", [this, &store](const ServerRequest& request) {
        const auto who = callerOf(request);
        auto list = nlohmann::json::array();
        for (const auto& connection : store.connectionsOf(who.person))
            list.push_back(messaging_.connectionEntry(connection, who.person));
        return ServerResponse::json(finished("/v1/connections", who.person, {{"connections", list}}));
    });

    router.get("/v1/conversations", [this, &store](const ServerRequest& request) {
        const auto who = callerOf(request);
        auto list = nlohmann::json::array();
        for (const auto& membership : store.conversationsOf(who.person)) {
            if (membership.invited) continue;   // an invitation is listed under /v1/group-invites
            const auto c = store.conversation(membership.conversationId);
            if (c) list.push_back(conversationEntry(membership.conversationId, *c, who.person));
        }
        return ServerResponse::json(finished("/v1/conversations", who.person, {{"conversations", list}}));
    });

    router.get("/v1/group-invites", [this, &store](const ServerRequest& request) {
        const auto who = callerOf(request);
        auto list = nlohmann::json::array();
        for (const auto& membership : store.conversationsOf(who.person)) {
            if (!membership.invited) continue;
            const auto c = store.conversation(membership.conversationId);
            if (!c || !c->group) continue;
            nlohmann::json entry = nlohmann::json::object();
            // One invitation per group and person: the group's id names it.
            entry["id"] = "gi_" + membership.conversationId;
            entry["conversationId"] = membership.conversationId;
            auto members = nlohmann::json::array();
            for (const auto& person : c->members) members.push_back({{"personId", person}});
            entry["members"] = std::move(members);
            list.push_back(std::move(entry));
        }
        return ServerResponse::json(finished("/v1/group-invites", who.person, {{"invites", list}}));
    });
}
