#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include "Api/services/DamagedKey.h"
#include "Api/services/DeviceIdentity.h"
#include "Api/services/KeyringTrouble.h"
#include "support/AwaitTask.h"
#include "support/ForeignWords.h"
#include "support/SystemLogRecorder.h"
#include "support/TempDir.h"
#include "Base/core/UserDefaults.h"
#include "platform/testing/MemoryKeychain.h"

namespace {
constexpr auto kService = DeviceIdentity::kKeychainService;
constexpr auto kAccount = DeviceIdentity::kKeychainAccount;

class DeviceIdentityTest : public testing::Test {
protected:
    void TearDown() override {
        DamagedKey::setAsk({});
        KeyringTrouble::setTell({});
    }

    Bytes storedKey() { return keychain.read(kService, kAccount).value_or(Bytes{}); }
    // Runs what the reset offer queued on the main thread.
    static void runQueued() { QCoreApplication::processEvents(); }

    TempDir dir;
    MemoryKeychain keychain;
    UserDefaults defaults{dir / "config", "identity"};
    SystemLogRecorder log;
};
}  // namespace

TEST_F(DeviceIdentityTest, FirstKeyIsMadeStoredAndDropsTheOldIdWithoutComplaint) {
    defaults.set("deviceId", "dev_of_a_lost_key");
    auto identity = DeviceIdentity::keychain(keychain, defaults);

    const auto publicKey = identity.key().publicKey();
    const auto raw = identity.key().raw();
    EXPECT_EQ(storedKey(), Bytes(raw.begin(), raw.end()));
    EXPECT_EQ(identity.deviceId(), std::nullopt);
    EXPECT_TRUE(log.lines().empty());

    // A later launch reads the same key back.
    auto later = DeviceIdentity::keychain(keychain, defaults);
    EXPECT_EQ(later.key().publicKey(), publicKey);
}

TEST_F(DeviceIdentityTest, LockedKeychainFailsAfterThreeAttemptsAndMakesNoKey) {
    keychain.setFailing(true);
    auto identity = DeviceIdentity::keychain(keychain, defaults);
    try {
        identity.key();
        ADD_FAILURE() << "no failure";
    } catch (const KeychainKeyFailure&) {
        ADD_FAILURE() << "a locked keychain is not a damaged key";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code, "keychain");
    }
    const auto attempts = log.containing("Quillory: could not read the device key from the keyring (");
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_NE(attempts[2].find("attempt 3 of 3"), std::string::npos);

    keychain.setFailing(false);
    EXPECT_EQ(keychain.itemCount(), 0u);
    EXPECT_NO_THROW(identity.key());   // failures are not remembered
}

TEST_F(DeviceIdentityTest, DamagedKeyOffersTheResetOncePerProcess) {
    keychain.write(kService, kAccount, Bytes(31, 7));
    defaults.set("deviceId", "dev_1");
    int asked = 0;
    bool makeNew = false;
    DamagedKey::setAsk([&] {
        ++asked;
        return makeNew;
    });
    auto identity = DeviceIdentity::keychain(keychain, defaults);

    for (int call = 0; call < 2; ++call) {
        try {
            identity.key();
            ADD_FAILURE() << "no failure";
        } catch (const KeychainKeyFailure& failure) {
            EXPECT_EQ(failure.keychainStatus, KeychainKeyFailure::kUndecodable);
            EXPECT_EQ(failure.code, "keychain");
        }
        runQueued();
    }
    EXPECT_EQ(asked, 1);   // "Not Now": the item stays and nothing is asked again
    EXPECT_EQ(storedKey(), Bytes(31, 7));
    EXPECT_EQ(log.containing("attempt ").size(), 6u);

    DamagedKey::setAsk([&] {
        ++asked;
        return makeNew = true;
    });
    EXPECT_THROW(identity.key(), KeychainKeyFailure);
    runQueued();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(keychain.itemCount(), 0u);
    EXPECT_EQ(identity.deviceId(), std::nullopt);
    EXPECT_EQ(storedKey(), Bytes{});
    const auto raw = identity.key().raw();
    EXPECT_EQ(storedKey(), Bytes(raw.begin(), raw.end()));
}

TEST_F(DeviceIdentityTest, EphemeralIdentityKeepsOneKeyAndStoresNothing) {
    auto first = DeviceIdentity::ephemeral(), second = DeviceIdentity::ephemeral();
    EXPECT_EQ(first.key().publicKey(), first.key().publicKey());
    EXPECT_NE(first.key().publicKey(), second.key().publicKey());
    first.setDeviceId("dev_mem");
    EXPECT_EQ(first.deviceId(), "dev_mem");
    EXPECT_EQ(second.deviceId(), std::nullopt);
    first.forgetDeviceId();
    EXPECT_EQ(first.deviceId(), std::nullopt);
}

TEST_F(DeviceIdentityTest, IdLivesInTheDefaultsAndIsForgottenThere) {
    auto identity = DeviceIdentity::keychain(keychain, defaults);
    identity.setDeviceId("dev_2");
    EXPECT_EQ(defaults.string("deviceId"), "dev_2");
    defaults.set("deviceId", "dev_3");   // what the defaults say wins over memory
    EXPECT_EQ(identity.deviceId(), "dev_3");
    identity.forgetDeviceId();
    EXPECT_EQ(defaults.object("deviceId"), std::nullopt);
    EXPECT_EQ(identity.deviceId(), std::nullopt);
}

TEST_F(DeviceIdentityTest, DeletingAMissingKeyIsNoFailure) {
    EXPECT_TRUE(DeviceIdentity::deleteKey(keychain, kService));
    keychain.setFailing(true);
    EXPECT_FALSE(DeviceIdentity::deleteKey(keychain, kService));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Quillory: could not delete the device key from the keyring (", 0), 0u);
}

TEST_F(DeviceIdentityTest, LoadedKeyFailsAsTheKeyDoesAndOffersTheResetOfADamagedOne) {
    struct Case {
        const char* name;
        bool damaged;
    };
    for (auto [name, damaged] : {Case{"locked", false}, Case{"damaged", true}}) {
        MemoryKeychain keys;
        if (damaged) keys.write(kService, kAccount, Bytes(31, 7));
        else keys.setFailing(true);
        int asked = 0;
        DamagedKey::setAsk([&asked] {
            ++asked;
            return false;
        });
        auto identity = DeviceIdentity::keychain(keys, defaults);
        try {
            awaitTask(identity.loadKey());
            ADD_FAILURE() << name << ": no failure";
        } catch (const KeychainKeyFailure& failure) {
            EXPECT_TRUE(damaged) << name << ": a locked keychain is not a damaged key";
            EXPECT_EQ(failure.keychainStatus, KeychainKeyFailure::kUndecodable) << name;
        } catch (const ApiError& error) {
            EXPECT_FALSE(damaged) << name << ": a damaged key is a KeychainKeyFailure";
            EXPECT_EQ(error.code, "keychain") << name;
            EXPECT_EQ(error.message, ApiError::keychain().message) << name;
        }
        runQueued();
        EXPECT_EQ(asked, damaged ? 1 : 0) << name;
        EXPECT_EQ(keys.itemCount(), damaged ? 1u : 0u) << name;
    }
}

// What the user reads about the device key names the keyring this desktop keeps it in.
TEST(DamagedKeyWords, TheKeySentencesNameTheKeyring) {
    struct Case { const char* name; QString text; bool namesKeyring; };
    for (const auto& [name, text, namesKeyring] :
         {Case{"damaged alert", DamagedKey::message(), true}, Case{"damaged detail", DamagedKey::informativeText(), false},
          Case{"unreadable key", QString::fromStdString(ApiError::keychain().message), true}}) {
        EXPECT_EQ(ForeignWords::in(text), QString()) << name << ": " << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("keyring")), namesKeyring) << name;
    }
}

// A keyring that will not give the key (locked, its prompt cancelled) is said on screen, once, and
// again only after the key has loaded in between; a damaged key has its own alert instead.
TEST_F(DeviceIdentityTest, AKeyringThatRefusesIsToldOnceUntilTheKeyLoadsAgain) {
    QStringList told;
    KeyringTrouble::setTell([&told](const QString& sentence) { told << sentence; });
    const auto fails = [](DeviceIdentity& identity, bool awaited) {
        try {
            if (awaited) awaitTask(identity.loadKey());
            else identity.key();
        } catch (const ApiError&) {
            return true;
        }
        return false;
    };
    keychain.setFailing(true);
    auto identity = DeviceIdentity::keychain(keychain, defaults);
    EXPECT_TRUE(fails(identity, false));
    EXPECT_TRUE(fails(identity, true));
    runQueued();
    EXPECT_EQ(told, QStringList{QString::fromStdString(ApiError::keychain().message)});

    keychain.setFailing(false);
    EXPECT_FALSE(fails(identity, true));
    keychain.setFailing(true);
    auto later = DeviceIdentity::keychain(keychain, defaults);
    EXPECT_TRUE(fails(later, true));
    runQueued();
    EXPECT_EQ(told.size(), 2) << "after the key loaded, a new refusal is told again";

    keychain.setFailing(false);
    MemoryKeychain damaged;
    damaged.write(kService, kAccount, Bytes(31, 7));
    KeyringTrouble::setTell([&told](const QString& sentence) { told << sentence; });
    auto broken = DeviceIdentity::keychain(damaged, defaults);
    EXPECT_TRUE(fails(broken, true));
    runQueued();
    EXPECT_EQ(told.size(), 2) << "a damaged key is not the keyring refusing";
}
