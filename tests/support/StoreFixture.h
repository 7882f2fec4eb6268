#pragma once
// A message store over a scratch folder, a fake clock and in-memory keychain and notifications, with
// small makers of messages and contacts for store tests.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Messages/Store/core/MessageNotifier.h"
#include "Messages/Store/core/MessageStore.h"
#include "Messages/Store/core/TouchOverrides.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/MemoryKeychain.h"
#include "platform/testing/MemoryNotifications.h"
#include "support/TempDir.h"
#include "support/TestMessages.h"

struct StoreFixture {
    // 2026-10-20 10:00:00 UTC.
    static inline const Clock::WallTime kStart = Clock::WallTime{std::chrono::seconds{1'792'490'400}};

    TempDir dir;
    FakeClock clock{kStart};
    MemoryKeychain keychain;
    MemoryNotifications center;
    MessageNotifier notifier{&center};
    UserDefaults defaults{dir / "config", "test"};
    TouchOverrides overrides{defaults};
    Bytes key = Bytes(32, 0x42);

    MessageStore::Services services() { return {clock, keychain, notifier, overrides, dir / "tmp"}; }
    std::filesystem::path folder() const { return dir / "messages"; }
    // A store on the scratch folder, with the fixed key unless told otherwise.
    std::unique_ptr<MessageStore> make(std::optional<Bytes> withKey = std::nullopt) {
        auto store = std::make_unique<MessageStore>(services(), folder(), withKey ? withKey : key);
        store->setOpenedRoot(dir / "support");
        return store;
    }
    std::unique_ptr<MessageStore> makeKeyless() {
        auto store = std::make_unique<MessageStore>(services(), folder());
        store->setOpenedRoot(dir / "support");
        return store;
    }

    static MessageDate at(Clock::WallTime time) { return MessageDates::of(time); }

    // A delivered text message from "pe_friend" (or the user's own when `mine`), sent at `sentAt`.
    static ChatMessage text(std::string id, std::string conversation, Clock::WallTime sentAt, bool mine = false,
                            nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json j = {{"id", std::move(id)}, {"conversation", std::move(conversation)}, {"mine", mine},
                            {"sentAt", MessageDates::json(at(sentAt))}, {"text", "hello"},
                            {"state", mine ? "sent" : "delivered"}};
        if (!mine) j["from"] = "pe_friend";
        if (!extra.is_null()) j.update(extra);   // a table's {} is null
        return TestMessages::make(j);
    }
    static Contact friendContact(std::string id, std::optional<std::string> personId, std::string name = "Ada") {
        Contact c = Contact::fresh(std::move(id), MessageDates::fromMs(0));
        c.kind = Contact::Kind::friend_;
        c.personId = std::move(personId);
        c.name = std::move(name);
        return c;
    }
    static Contact groupContact(std::string id, std::string name = "Hikers") {
        Contact c = Contact::fresh(std::move(id), MessageDates::fromMs(0));
        c.kind = Contact::Kind::group;
        c.name = std::move(name);
        return c;
    }
};
