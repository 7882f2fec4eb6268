#include "KeychainContract.h"
#include "platform/testing/MemoryKeychain.h"

#include <functional>

namespace {
struct MemoryKeychainMaker {
    static bool available() { return true; }
    static std::unique_ptr<Keychain> make() { return std::make_unique<MemoryKeychain>(); }
};
}

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, KeychainContract, MemoryKeychainMaker);

TEST(MemoryKeychain, FailingMakesEveryCallThrowAndChangeNothing) {
    const Bytes kept{1, 2, 3};
    struct Case { const char* name; std::function<void(Keychain&)> call; };
    const Case cases[] = {
        {"read", [](Keychain& k) { k.read("svc", "kept"); }},
        {"write", [](Keychain& k) { k.write("svc", "kept", Bytes{9}); }},
        {"write new", [](Keychain& k) { k.write("svc", "new", Bytes{9}); }},
        {"remove", [](Keychain& k) { k.remove("svc", "kept"); }},
        {"removeAll", [](Keychain& k) { k.removeAll("svc"); }},
    };
    for (const auto& c : cases) {
        MemoryKeychain keychain;
        keychain.write("svc", "kept", kept);
        keychain.setFailing(true);
        EXPECT_THROW(c.call(keychain), KeychainError) << c.name;
        keychain.setFailing(false);
        EXPECT_EQ(keychain.itemCount(), 1u) << c.name;
        EXPECT_EQ(keychain.read("svc", "kept"), kept) << c.name;
    }
}
