#pragma once
// One computer on the local server's relay, as the messaging tests and the relay benchmark set it up:
// its own client and keychain, message store and messaging backend.
#include <memory>
#include <string>

#include "Api/services/Api.h"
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
        : api(server), http(api.api()), store(files.make()), backend(api.api(), http, *store, api.keychain, clock) {}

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
