// Runs only under tests/platform/with-secret-service: B keeps its device key and its message key ring
// in a real Secret Service (gnome-keyring on a private bus), A in memory. B opens A's message, and
// after B's messaging starts again from nothing but the keyring, B still opens the next one.
#include <gtest/gtest.h>

#include <memory>

#include "Api/services/Api.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "Messages/Store/core/MessageKeychain.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "routes/MessagingRoutes.h"
#include "support/ApiTestClient.h"
#include "support/AwaitTask.h"
#include "support/LocalServerFixture.h"
#include "support/StoreFixture.h"

namespace {
struct Client {
    ApiTestClient api;
    MessagesHTTP http;
    StoreFixture files;
    std::unique_ptr<MessageStore> store;
    Keychain& keychain;
    std::unique_ptr<HTTPBackend> backend;

    Client(QuilloryServer& server, Keychain& keys)
        : api(server, ApiTestClientOptions{nullptr, &keys, {}}), http(api.api()), store(files.make()), keychain(keys),
          backend(std::make_unique<HTTPBackend>(api.api(), http, *store, keychain, ApiClient::systemClock())) {}
    void join(const std::string& code) {
        awaitTask(backend->redeemAccessCode(code));
        awaitTask(backend->prepare());
    }
    // Messaging starts from what is stored: the keychain and the message store.
    void startAgain() {
        backend = std::make_unique<HTTPBackend>(api.api(), http, *store, keychain, ApiClient::systemClock());
        awaitTask(backend->prepare());
    }
    std::string person() const { return *backend->myPersonId(); }
};

std::string textOf(const HTTPBackend::EnvelopeOpen& opened) {
    return nlohmann::json::parse(opened.plaintext).value("text", std::string());
}
}  // namespace

TEST_F(LocalServerTest, AClientWhoseKeysLiveInTheSecretServiceOpensWhatItIsSentAcrossARestart) {
    MemoryKeychain memory;
    SecretServiceKeychain keyring;
    Client a(server, memory);
    Client b(server, keyring);
    auto& relay = server.messaging().store();
    a.join(relay.mintCode());
    b.join(relay.mintCode());
    const auto chat = relay.befriend(a.person(), b.person());
    a.store->upsert(StoreFixture::friendContact(chat, b.person(), "B"));
    b.store->upsert(StoreFixture::friendContact(chat, a.person(), "A"));
    const auto say = [&](const std::string& text, const std::string& ref) {
        return awaitTask(a.backend->postEnvelope([text](std::int64_t) { return nlohmann::json{{"text", text}}; },
                                                 "message", chat, ref));
    };

    ASSERT_TRUE(say("first", "msg-ref-1"));
    auto opened = awaitTask(b.backend->takePending());
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
    EXPECT_EQ(textOf(opened[0]), "first");

    // The ring is in the keyring, not only in this object: a new keychain object reads it back.
    EXPECT_TRUE(SecretServiceKeychain{}.read(MessageKeychain::service, MessageKeychain::keyRingAccount));
    EXPECT_TRUE(SecretServiceKeychain{}.read(DeviceIdentity::kKeychainService, DeviceIdentity::kKeychainAccount));
    b.startAgain();
    ASSERT_TRUE(say("second", "msg-ref-2"));
    opened = awaitTask(b.backend->takePending());
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].kind, HTTPBackend::EnvelopeOpen::Kind::opened) << opened[0].why;
    EXPECT_EQ(textOf(opened[0]), "second");
}
