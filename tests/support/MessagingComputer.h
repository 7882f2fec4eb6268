#pragma once
// One computer on the local server's relay, as the messaging tests and the relay benchmark set it up:
// its own client and keychain, message store and messaging backend.
#include <memory>
#include <string>

#include "Api/services/Api.h"
#include "Base/core/Base64.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "store/RelayStore.h"
#include "support/ApiTestClient.h"
#include "support/AwaitTask.h"
#include "support/StoreFixture.h"

struct MessagingComputer {
    ApiTestClient api;
    MessagesHTTP http;
    StoreFixture files;
    std::unique_ptr<MessageStore> store;
    HTTPBackend backend;

    explicit MessagingComputer(QuilloryServer& server, Clock& clock = ApiClient::systemClock())
        : api(server), http(api.api()), store(files.make()), backend(api.api(), http, *store, api.keychain, clock) {
        store->load();   // as the app does at start: the store then keeps pictures
    }

    std::string device() const { return *backend.myDeviceId(); }
    std::string person() const { return *backend.myPersonId(); }
    // Redeems an access code and publishes this computer's keys.
    void join(const std::string& code) {
        awaitTask(backend.redeemAccessCode(code));
        awaitTask(backend.prepare());
    }
};

// Makes the people of two computers friends on the relay, each holding the other as a contact ("A"
// and "B"); answers their conversation.
inline std::string befriend(RelayStore& relay, MessagingComputer& a, MessagingComputer& b) {
    const auto chat = relay.befriend(a.person(), b.person());
    a.store->upsert(StoreFixture::friendContact(chat, b.person(), "B"));
    b.store->upsert(StoreFixture::friendContact(chat, a.person(), "A"));
    return chat;
}

// Signs a group's change as the computer's device and posts it the way the relay takes that word: a
// "create" makes the group, a "join" goes to the changes path, any other patches the group.
inline void postGroupChange(MessagingComputer& who, const std::string& group, const std::string& word,
                            const std::string& member, std::int64_t epoch) {
    const auto sig = who.api->identity().key().sign(E2E::groupChangeStatement(group, word, member, epoch));
    const nlohmann::json record = {{"change", word}, {"member", member}, {"epoch", epoch}, {"sig", Base64::encode(sig)}};
    if (word == "create")
        awaitTask(who.http.messageJSON("POST", "/v1/groups", nlohmann::json{{"id", group}, {"changes", {record}}}));
    else if (word == "join")
        awaitTask(who.http.messageJSON("POST", QString::fromStdString("/v1/groups/" + group + "/changes"), record));
    else
        awaitTask(who.http.messageJSON("PATCH", QString::fromStdString("/v1/groups/" + group),
                                       nlohmann::json{{"changes", {record}}}));
}
