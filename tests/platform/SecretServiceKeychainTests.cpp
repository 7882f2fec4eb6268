// Runs only under tests/platform/with-secret-service, which gives the process a private session bus
// and a fresh HOME: with an unlocked gnome-keyring, or (QUILLORY_SECRET_SERVICE=absent) with nothing
// that could answer for the secret service.
#include "KeychainContract.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>

namespace {
bool secretServiceAbsent() {
    const char* mode = std::getenv("QUILLORY_SECRET_SERVICE");
    return mode && std::string_view(mode) == "absent";
}

struct SecretServiceKeychainMaker {
    static bool available() { return !secretServiceAbsent(); }
    static std::unique_ptr<Keychain> make() { return std::make_unique<SecretServiceKeychain>(); }
};
}

INSTANTIATE_TYPED_TEST_SUITE_P(SecretService, KeychainContract, SecretServiceKeychainMaker);

TEST(SecretServiceKeychain, ItemsLiveInTheServiceNotInTheObject) {
    if (secretServiceAbsent()) GTEST_SKIP();
    const std::string service = "com.quillory.tests.lifetime";
    SecretServiceKeychain{}.write(service, "device", Bytes{4, 2});
    SecretServiceKeychain later;
    EXPECT_EQ(later.read(service, "device"), (Bytes{4, 2}));
    later.removeAll(service);
    EXPECT_EQ(SecretServiceKeychain{}.read(service, "device"), std::nullopt);
}

TEST(SecretServiceKeychain, WithoutASecretServiceEveryCallFailsClearlyAndKeepsNothing) {
    if (!secretServiceAbsent()) GTEST_SKIP() << "runs where no secret service can be reached";
    struct Case { const char* name; std::function<void(Keychain&)> call; };
    const Case cases[] = {
        {"read", [](Keychain& k) { k.read("com.quillory.tests", "device"); }},
        {"write", [](Keychain& k) { k.write("com.quillory.tests", "device", Bytes{1, 2, 3}); }},
        {"remove", [](Keychain& k) { k.remove("com.quillory.tests", "device"); }},
        {"removeAll", [](Keychain& k) { k.removeAll("com.quillory.tests"); }},
    };
    SecretServiceKeychain keychain;
    for (const auto& c : cases) {
        try {
            c.call(keychain);
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const KeychainError& e) {
            EXPECT_STREQ(e.what(), "no secret service is running, so Quillory can't keep its keys; start your "
                                   "desktop's keyring (gnome-keyring or KeePassXC) and try again")
                << c.name;
        }
    }
    // No fallback: the scratch HOME the script gave us is still empty.
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        ADD_FAILURE() << "written: " << entry.path();
}
