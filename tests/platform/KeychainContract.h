#pragma once
// What every Keychain must do, written once and run against each implementation. A test file
// instantiates it with a maker type:
//   struct Maker { static bool available(); static std::unique_ptr<Keychain> make(); };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Memory, KeychainContract, Maker);
#include "platform/Keychain.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <unistd.h>

template <class Maker>
class KeychainContract : public testing::Test {
protected:
    void SetUp() override {
        if (!Maker::available()) GTEST_SKIP() << "this keychain cannot be reached here";
        keychain = Maker::make();
    }

    // A real keyring outlives the test, so every test works in services of its own and clears them.
    void TearDown() override {
        if (!keychain) return;
        for (const auto& name : used) {
            try {
                keychain->removeAll(name);
            } catch (const KeychainError&) {
            }
        }
    }

    std::string service(std::string_view suffix = "main") {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "com.quillory.tests." + std::to_string(getpid()) + "." + test->name() + "." +
                           std::string(suffix);
        used.insert(name);
        return name;
    }

    static Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

    std::unique_ptr<Keychain> keychain;
    std::set<std::string> used;
};

TYPED_TEST_SUITE_P(KeychainContract);

TYPED_TEST_P(KeychainContract, MissingItemReadsAsNothing) {
    EXPECT_EQ(this->keychain->read(this->service(), "nobody"), std::nullopt);
}

TYPED_TEST_P(KeychainContract, KeepsAnyBytesExactly) {
    Bytes everyByte(256);
    for (std::size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = static_cast<std::uint8_t>(255 - i);
    Bytes large(16 * 1024);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 131 + 7);
    struct Case { std::string account; Bytes value; };
    const Case cases[] = {
        {"empty", {}},                           // present but empty is not missing
        {"one zero", {0}},
        {"zero inside", {'a', 0, 'b'}},
        {"not text", {0xff, 0xfe, 0x80, 0xc3}},
        {"every byte", everyByte},
        {"large", large},
    };
    const auto s = this->service();
    for (const auto& c : cases) this->keychain->write(s, c.account, c.value);
    for (const auto& c : cases) EXPECT_EQ(this->keychain->read(s, c.account), c.value) << c.account;
}

TYPED_TEST_P(KeychainContract, WriteReplacesTheItem) {
    const auto s = this->service();
    this->keychain->write(s, "device", this->bytes("first"));
    this->keychain->write(s, "device", this->bytes("second"));
    EXPECT_EQ(this->keychain->read(s, "device"), this->bytes("second"));
    // One remove leaves nothing behind: the second write replaced the item rather than adding one.
    this->keychain->remove(s, "device");
    EXPECT_EQ(this->keychain->read(s, "device"), std::nullopt);
}

TYPED_TEST_P(KeychainContract, ItemsAreKeptApartByServiceAndAccountExactly) {
    const auto s = this->service(), other = this->service("other");
    struct Item { std::string service, account, value; };
    const Item items[] = {
        {s, "account", "1"},     {s, "Account", "2"},        {s, "account ", "3"},
        {s, "accoun", "4"},      {s, "ünï cødé *?", "5"},    {other, "account", "6"},
    };
    for (const auto& i : items) this->keychain->write(i.service, i.account, this->bytes(i.value));
    for (const auto& i : items)
        EXPECT_EQ(this->keychain->read(i.service, i.account), this->bytes(i.value)) << i.service << " " << i.account;
}

TYPED_TEST_P(KeychainContract, RemoveTakesOneItemAndToleratesMissingOnes) {
    const auto s = this->service();
    this->keychain->write(s, "a", this->bytes("1"));
    this->keychain->write(s, "b", this->bytes("2"));
    this->keychain->remove(s, "a");
    EXPECT_EQ(this->keychain->read(s, "a"), std::nullopt);
    EXPECT_EQ(this->keychain->read(s, "b"), this->bytes("2"));
    EXPECT_NO_THROW(this->keychain->remove(s, "a"));
    EXPECT_NO_THROW(this->keychain->remove(this->service("never used"), "a"));
}

TYPED_TEST_P(KeychainContract, RemoveAllTakesEveryAccountOfThatServiceOnly) {
    const auto s = this->service("svc");
    // Services that share a prefix with the cleared one, either way round, must survive.
    const auto longer = this->service("svc.more"), shorter = this->service("sv");
    for (const auto* account : {"a", "b", "c"}) this->keychain->write(s, account, this->bytes(account));
    this->keychain->write(longer, "a", this->bytes("longer"));
    this->keychain->write(shorter, "a", this->bytes("shorter"));

    this->keychain->removeAll(s);

    for (const auto* account : {"a", "b", "c"}) EXPECT_EQ(this->keychain->read(s, account), std::nullopt) << account;
    EXPECT_EQ(this->keychain->read(longer, "a"), this->bytes("longer"));
    EXPECT_EQ(this->keychain->read(shorter, "a"), this->bytes("shorter"));
    EXPECT_NO_THROW(this->keychain->removeAll(s));
}

REGISTER_TYPED_TEST_SUITE_P(KeychainContract, MissingItemReadsAsNothing, KeepsAnyBytesExactly, WriteReplacesTheItem,
                            ItemsAreKeptApartByServiceAndAccountExactly, RemoveTakesOneItemAndToleratesMissingOnes,
                            RemoveAllTakesEveryAccountOfThatServiceOnly);
