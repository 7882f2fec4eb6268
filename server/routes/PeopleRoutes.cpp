#include "routes/PeopleRoutes.h"

#include "Messages/Store/core/GroupChain.h"
#include "http/HostSignedVerifier.h"
#include "http/ServerRouter.h"
#include "store/RelayStore.h"

namespace {
constexpr int kForbidden = 403;

// The group's roles as its chain leaves them: every member replays the same chain.
GroupChain::Result rolesOf(const RelayStore& store, const std::string& groupId) {
    GroupChain::Result state;
    for (const auto& change : GroupChain::changes(nlohmann::json(store.changes(groupId, 0)))) {
        GroupChain::step(change, state);
        state.epoch = change.epoch;
    }
    return state;
}

std::string roleOf(const GroupChain::Result& roles, const std::string& person) {
    if (roles.owner == person) return "owner";
    if (roles.admins.contains(person)) return "admin";
    return "member";
}

nlohmann::json memberEntry(const std::string& person, const char* status) {
    nlohmann::json entry = nlohmann::json::object();
    entry["personId"] = person;
    entry["status"] = status;
    return entry;
}

nlohmann::json conversationEntry(const RelayStore& store, const std::string& id, const RelayStore::Conversation& c) {
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = id;
    entry["kind"] = c.group ? "group" : "friend";
    auto members = nlohmann::json::array();
    if (c.group) {
        const auto roles = rolesOf(store, id);
        for (const auto& person : c.members) {
            auto m = memberEntry(person, "active");
            m["role"] = roleOf(roles, person);
            members.push_back(std::move(m));
        }
        for (const auto& person : c.invited) members.push_back(memberEntry(person, "invited"));
        entry["epoch"] = c.epoch;
    } else {
        for (const auto& person : c.members) members.push_back(memberEntry(person, "active"));
        // A friendship is known by its conversation: one id names both.
        entry["connectionId"] = id;
    }
    entry["members"] = std::move(members);
    return entry;
}
}  // namespace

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
        for (const auto& friendship : store.friendshipsOf(who.person)) {
            nlohmann::json entry = nlohmann::json::object();
            entry["id"] = friendship.conversationId;
            entry["status"] = "accepted";
            entry["person"] = {{"id", friendship.friendId}};
            list.push_back(std::move(entry));
        }
        return ServerResponse::json(finished("/v1/connections", who.person, {{"connections", list}}));
    });

    router.get("/v1/conversations", [this, &store](const ServerRequest& request) {
        const auto who = callerOf(request);
        auto list = nlohmann::json::array();
        for (const auto& membership : store.conversationsOf(who.person)) {
            if (membership.invited) continue;   // an invitation is listed under /v1/group-invites
            const auto c = store.conversation(membership.conversationId);
            if (c) list.push_back(conversationEntry(store, membership.conversationId, *c));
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
