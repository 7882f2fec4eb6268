#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Base/core/Hex.h"
#include "Messages/E2E/core/CryptoError.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/E2E/core/MessageCrypto.h"

namespace {
// The published vector file: "### <Mode> Setup Information" opens a mode, "#### Encryptions" and
// "#### Exported Values" its lists; records are "name: hex" lines separated by blank lines, and a long
// value goes on over following lines of bare hex.
using Record = std::map<std::string, std::string>;

struct ModeVectors {
    std::string title;
    Record setup;
    std::vector<Record> encryptions;
    std::vector<Record> exports;
};

class VectorReader {
public:
    std::vector<ModeVectors> read(std::istream& in) {
        for (std::string line; std::getline(in, line);) take(line);
        close();
        return modes_;
    }

private:
    enum class Section { none, setup, encryptions, exports };

    void take(const std::string& line) {
        if (line.starts_with("### ")) {
            close();
            modes_.push_back({line.substr(4), {}, {}, {}});
            section_ = Section::setup;
        } else if (line == "#### Encryptions") {
            close();
            section_ = Section::encryptions;
        } else if (line == "#### Exported Values") {
            close();
            section_ = Section::exports;
        } else if (line.empty() || line == "~~~") {
            close();
        } else if (section_ != Section::none) {
            field(line);
        }
    }

    void field(const std::string& line) {
        auto colon = line.find(':');
        if (colon == std::string::npos) {   // the rest of the previous value
            current_[lastKey_] += line;
            return;
        }
        lastKey_ = line.substr(0, colon);
        auto value = line.substr(colon + 1);
        current_[lastKey_] = value.starts_with(" ") ? value.substr(1) : value;
    }

    void close() {
        if (current_.empty()) return;
        auto& mode = modes_.back();
        if (section_ == Section::setup) mode.setup = current_;
        if (section_ == Section::encryptions) mode.encryptions.push_back(current_);
        if (section_ == Section::exports) mode.exports.push_back(current_);
        current_.clear();
    }

    std::vector<ModeVectors> modes_;
    Section section_ = Section::none;
    Record current_;
    std::string lastKey_;
};

std::vector<ModeVectors> publishedVectors() {
    std::ifstream file(std::string(QUILLORY_VECTORS_DIR) + "/hpke-rfc9180-x25519-sha256-chacha20poly1305.txt");
    return VectorReader().read(file);
}

Bytes hex(const Record& record, const std::string& key) {
    auto at = record.find(key);
    if (at == record.end()) throw std::runtime_error("the vector has no " + key);
    return E2E::data(at->second).value();
}

Hpke::KeyPair derivedAndChecked(const Record& setup, const std::string& who) {
    auto pair = Hpke::deriveKeyPair(hex(setup, "ikm" + who));
    EXPECT_EQ(pair.privateKey, hex(setup, "sk" + who + "m")) << who;
    EXPECT_EQ(pair.publicKey, hex(setup, "pk" + who + "m")) << who;
    return pair;
}

class PublishedVectors : public ::testing::TestWithParam<int> {
protected:
    static const std::vector<ModeVectors>& all() {
        static const auto vectors = publishedVectors();
        return vectors;
    }
    const ModeVectors& vectors() const { return all().at(static_cast<std::size_t>(GetParam())); }
};

TEST(HpkeVectorFile, HoldsAllFourModesInOrder) {
    auto modes = publishedVectors();
    ASSERT_EQ(modes.size(), 4u);
    for (int mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(modes[static_cast<std::size_t>(mode)].setup.at("mode"), std::to_string(mode));
        EXPECT_EQ(modes[static_cast<std::size_t>(mode)].encryptions.size(), 6u);
        EXPECT_EQ(modes[static_cast<std::size_t>(mode)].exports.size(), 3u);
    }
}

TEST_P(PublishedVectors, ReproducesKeysScheduleEncryptionsAndExports) {
    const auto& v = vectors();
    SCOPED_TRACE(v.title);
    const auto& setup = v.setup;
    auto mode = static_cast<Hpke::Mode>(std::stoi(setup.at("mode")));
    auto info = hex(setup, "info");
    auto ephemeral = derivedAndChecked(setup, "E");
    auto recipient = derivedAndChecked(setup, "R");
    std::optional<Hpke::KeyPair> sender;
    if (setup.contains("ikmS")) sender = derivedAndChecked(setup, "S");
    std::optional<Hpke::PresharedKey> psk;
    if (setup.contains("psk")) psk = Hpke::PresharedKey{hex(setup, "psk"), hex(setup, "psk_id")};

    auto encapsulation = sender ? Hpke::authEncap(recipient.publicKey, *sender, ephemeral)
                                : Hpke::encap(recipient.publicKey, ephemeral);
    EXPECT_EQ(encapsulation.enc, hex(setup, "enc"));
    EXPECT_EQ(encapsulation.sharedSecret, hex(setup, "shared_secret"));
    auto decapsulated = sender ? Hpke::authDecap(encapsulation.enc, recipient.privateKey, sender->publicKey)
                               : Hpke::decap(encapsulation.enc, recipient.privateKey);
    EXPECT_EQ(decapsulated, hex(setup, "shared_secret"));

    auto seal = Hpke::setupSender(mode, recipient.publicKey, info, ephemeral, sender ? &*sender : nullptr, psk);
    auto open = Hpke::setupRecipient(mode, seal.enc, recipient.privateKey, info,
                                     sender ? ByteView(sender->publicKey) : ByteView{}, psk);
    EXPECT_EQ(seal.enc, hex(setup, "enc"));
    for (const auto* context : {&seal.context, &open}) {
        EXPECT_EQ(context->keyScheduleContext(), hex(setup, "key_schedule_context"));
        EXPECT_EQ(context->secret(), hex(setup, "secret"));
        EXPECT_EQ(context->key(), hex(setup, "key"));
        EXPECT_EQ(context->baseNonce(), hex(setup, "base_nonce"));
        EXPECT_EQ(context->exporterSecret(), hex(setup, "exporter_secret"));
    }

    // The lists skip sequence numbers; both sides go through the skipped ones with a filler message.
    for (const auto& e : v.encryptions) {
        auto sequence = std::stoull(e.at("sequence number"));
        const Bytes filler = {0x2a};
        while (seal.context.sequence() < sequence) ASSERT_EQ(open.open({}, seal.context.seal({}, filler)), filler);
        EXPECT_EQ(seal.context.nonce(), hex(e, "nonce")) << sequence;
        auto ct = seal.context.seal(hex(e, "aad"), hex(e, "pt"));
        EXPECT_EQ(ct, hex(e, "ct")) << sequence;
        EXPECT_EQ(open.open(hex(e, "aad"), ct), hex(e, "pt")) << sequence;
    }

    for (const auto& x : v.exports) {
        auto length = std::stoul(x.at("L"));
        EXPECT_EQ(seal.context.exportSecret(hex(x, "exporter_context"), length), hex(x, "exported_value"));
        EXPECT_EQ(open.exportSecret(hex(x, "exporter_context"), length), hex(x, "exported_value"));
    }
}

constexpr const char* kModeNames[] = {"Base", "Psk", "Auth", "AuthPsk"};
INSTANTIATE_TEST_SUITE_P(AllModes, PublishedVectors, ::testing::Values(0, 1, 2, 3),
                         [](const auto& param) { return std::string(kModeNames[param.param]); });

Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }

class HpkeRoundTrip : public ::testing::Test {
protected:
    Hpke::KeyPair recipient = Hpke::generateKeyPair();
    Hpke::KeyPair sender = Hpke::generateKeyPair();
    Bytes info = text("info"), aad = text("aad"), message = text("a message");
};

TEST_F(HpkeRoundTrip, EachSealDrawsAFreshEphemeralKey) {
    auto first = Hpke::sealBase(recipient.publicKey, info, aad, message);
    auto second = Hpke::sealBase(recipient.publicKey, info, aad, message);
    EXPECT_NE(first.enc, second.enc);
    EXPECT_NE(first.ciphertext, second.ciphertext);
    EXPECT_EQ(first.ciphertext.size(), message.size() + Hpke::kTagBytes);
    EXPECT_EQ(Hpke::openBase(first.enc, recipient.privateKey, info, aad, first.ciphertext), message);
    EXPECT_EQ(Hpke::openBase(second.enc, recipient.privateKey, info, aad, second.ciphertext), message);
}

TEST_F(HpkeRoundTrip, TheEphemeralKeyComesFromTheGivenSource) {
    const auto base = publishedVectors().at(0).setup;
    E2E::FixedRandom random(hex(base, "ikmE"));
    auto setup = Hpke::setupBaseSender(hex(base, "pkRm"), hex(base, "info"), random);
    EXPECT_EQ(setup.enc, hex(base, "enc"));
    EXPECT_EQ(setup.context.key(), hex(base, "key"));
    EXPECT_EQ(random.remaining(), 0u);
}

TEST_F(HpkeRoundTrip, BaseOpenRefusesAnyOtherInput) {
    auto sealed = Hpke::sealBase(recipient.publicKey, info, aad, message);
    auto tampered = sealed.ciphertext;
    tampered[0] ^= 0x01;
    auto otherEnc = Hpke::generateKeyPair().publicKey;
    struct Case { const char* name; Bytes enc, privateKey, info, aad, ciphertext; };
    const Case cases[] = {
        {"other recipient", sealed.enc, sender.privateKey, info, aad, sealed.ciphertext},
        {"other info", sealed.enc, recipient.privateKey, text("infO"), aad, sealed.ciphertext},
        {"other aad", sealed.enc, recipient.privateKey, info, text("aaD"), sealed.ciphertext},
        {"changed ciphertext", sealed.enc, recipient.privateKey, info, aad, tampered},
        {"other encapsulated key", otherEnc, recipient.privateKey, info, aad, sealed.ciphertext},
        {"shortened ciphertext", sealed.enc, recipient.privateKey, info, aad, Bytes(sealed.ciphertext.begin(), sealed.ciphertext.end() - 1)},
        {"short private key", sealed.enc, Bytes(31, 1), info, aad, sealed.ciphertext},
        {"short encapsulated key", Bytes(sealed.enc.begin(), sealed.enc.end() - 1), recipient.privateKey, info, aad, sealed.ciphertext},
        {"low-order encapsulated key", Bytes(32, 0), recipient.privateKey, info, aad, sealed.ciphertext},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Hpke::openBase(c.enc, c.privateKey, c.info, c.aad, c.ciphertext), E2E::CryptoError) << c.name;
}

TEST_F(HpkeRoundTrip, AuthModeBindsTheSender) {
    auto sealed = Hpke::sealAuth(recipient.publicKey, info, aad, message, sender);
    EXPECT_EQ(Hpke::openAuth(sealed.enc, recipient.privateKey, info, aad, sealed.ciphertext, sender.publicKey), message);
    auto impostor = Hpke::generateKeyPair();
    EXPECT_THROW(Hpke::openAuth(sealed.enc, recipient.privateKey, info, aad, sealed.ciphertext, impostor.publicKey),
                 E2E::CryptoError);
    EXPECT_THROW(Hpke::openBase(sealed.enc, recipient.privateKey, info, aad, sealed.ciphertext), E2E::CryptoError);
}

TEST_F(HpkeRoundTrip, AFailedOpenDoesNotUseUpASequenceNumber) {
    auto setup = Hpke::setupBaseSender(recipient.publicKey, info);
    auto receiver = Hpke::setupBaseRecipient(setup.enc, recipient.privateKey, info);
    auto first = setup.context.seal(aad, message);
    auto second = setup.context.seal(aad, message);
    EXPECT_NE(first, second);
    EXPECT_THROW(receiver.open(aad, second), E2E::CryptoError);
    EXPECT_EQ(receiver.sequence(), 0u);
    EXPECT_EQ(receiver.open(aad, first), message);
    EXPECT_EQ(receiver.open(aad, second), message);
}

TEST_F(HpkeRoundTrip, ModesAndTheirInputsMustAgree) {
    auto ephemeral = Hpke::generateKeyPair();
    Hpke::PresharedKey psk{text("secret"), text("id")};
    Hpke::PresharedKey halfPsk{text("secret"), {}};
    EXPECT_THROW(Hpke::setupSender(Hpke::Mode::psk, recipient.publicKey, info, ephemeral), E2E::CryptoError);
    EXPECT_THROW(Hpke::setupSender(Hpke::Mode::psk, recipient.publicKey, info, ephemeral, nullptr, halfPsk), E2E::CryptoError);
    EXPECT_THROW(Hpke::setupSender(Hpke::Mode::base, recipient.publicKey, info, ephemeral, nullptr, psk), E2E::CryptoError);
    EXPECT_THROW(Hpke::setupSender(Hpke::Mode::auth, recipient.publicKey, info, ephemeral), E2E::CryptoError);
    EXPECT_THROW(Hpke::setupSender(Hpke::Mode::base, Bytes(33, 9), info, ephemeral), E2E::CryptoError);
    EXPECT_NO_THROW(Hpke::setupSender(Hpke::Mode::authPsk, recipient.publicKey, info, ephemeral, &sender, psk));
}
}
