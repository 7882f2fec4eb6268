#include "Api/services/Api.h"
#include "support/AwaitTask.h"
#include "Base/core/Base64.h"
#include "Base/core/CanonicalJSON.h"
#include "Api/services/DeviceIdentity.h"
#include "support/LocalServerFixture.h"
#include "store/ManifestSigner.h"
#include "Api/services/SignedSticker.h"
#include "Api/services/SigningKeyRing.h"
#include "Api/core/StickerSignature.h"
#include "Base/core/SystemLog.h"
#include "support/TestFiles.h"
#include "Base/core/UserDefaults.h"
#include "platform/MainBundle.h"
#include "platform/testing/MemoryBundle.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
using nlohmann::json;

const std::vector<std::uint8_t> kArt = {'P', 'N', 'G', 0, 1, 2};

// A manifest with what a careless writer gets wrong: number forms, key order, non-ASCII text.
json livingManifest(std::string id) {
    return {{"v", 1},
            {"id", std::move(id)},
            {"title", "“Boo” café 👻"},
            {"link", "https://quillory.app/pets/boo?from=sticker"},
            {"living", {{"frames", {"f1", "f2"}}, {"frameSide", 1024}, {"frameInner", 0.875}, {"_under", 1e-7}}}};
}

Bytes bytesOf(const Ed25519::PublicKey& key) { return Bytes(key.begin(), key.end()); }

std::vector<Bytes> bytesOf(const std::vector<Ed25519::PublicKey>& keys) {
    std::vector<Bytes> out;
    for (const auto& key : keys) out.push_back(bytesOf(key));
    return out;
}

TEST_F(LocalServerTest, SigningKeyAnswersTheCurrentKeyAcrossARotation) {
    const auto first = server.signer().publicKey();
    auto reply = get("/v1/signing-key");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json(), (json{{"publicKey", Base64::encode(first)}}));

    server.signer().rotate();
    const auto second = server.signer().publicKey();
    EXPECT_NE(second, first);
    reply = get("/v1/signing-key");
    EXPECT_EQ(StickerSignature::publicKey(Decode::value<SigningKeyResponse>(reply.json())), bytesOf(second));
    EXPECT_EQ(server.signer().publicKeys(), (std::vector<Ed25519::PublicKey>{first, second}));
}

TEST(ManifestSigner, KeysLiveInAPrivateFileAndOutliveARestart) {
    TempDir dir;
    std::vector<Ed25519::PublicKey> keys;
    {
        ManifestSigner signer(dir.path());
        signer.rotate();
        keys = signer.publicKeys();
    }
    const auto file = dir / std::string(ManifestSigner::kFileName);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ManifestSigner(dir.path()).publicKeys(), keys);

    writeFile(file, R"({"keys":["not a key"]})");
    EXPECT_THROW(ManifestSigner{dir.path()}, std::runtime_error);
    EXPECT_EQ(readFile(file), R"({"keys":["not a key"]})") << "a damaged key file is never replaced";
}

TEST(ManifestSigner, SignsTheCanonicalTextWithTheCurrentKey) {
    TempDir dir;
    ManifestSigner signer(dir.path());
    signer.rotate();
    const auto manifest = livingManifest("st_a");
    const auto made = signer.sign(manifest, kArt);
    EXPECT_EQ(made.canonicalManifest, CanonicalJSON::string(manifest));
    const Bytes canonical(made.canonicalManifest.begin(), made.canonicalManifest.end());
    const Bytes sig(made.sig.begin(), made.sig.end());
    EXPECT_TRUE(StickerSignature::isValid(Bytes(kArt.begin(), kArt.end()), canonical, sig, {bytesOf(signer.publicKey())}));
    EXPECT_FALSE(StickerSignature::isValid(Bytes(kArt.begin(), kArt.end()), canonical, sig, {bytesOf(signer.publicKeys()[0])}));
    EXPECT_THROW(signer.sign(json::array(), kArt), std::invalid_argument);

    // What a route hands out reads back, through its JSON text, as the same signed bytes.
    const auto sticker = SignedSticker::from(json::parse(signer.sticker(manifest, kArt, "/art/a.png").dump()),
                                             QUrl(QStringLiteral("https://127.0.0.1:1")));
    EXPECT_EQ(sticker.canonicalManifest, canonical);
    EXPECT_EQ(sticker.sig, sig);
    EXPECT_EQ(sticker.manifest.living->frameInner, 0.875);
}

// The app's verification against the local server, through the real client.
class SigningKeyEndToEnd : public LocalServerFixture {
protected:
    void SetUp() override {
        LocalServerFixture::SetUp();
        previous_ = MainBundle::install(std::make_shared<MemoryBundle>(MemoryBundle::Values{
            {std::string(InfoKey::apiBase), baseUrl()}, {std::string(InfoKey::serverCA), caCertificatePath().string()}}));
        server.setRequestLog([this](const std::string& line) {
            if (line.find("/v1/signing-key") != std::string::npos) ++keyRequests;
        });
    }
    void TearDown() override {
        MainBundle::install(previous_);
        LocalServerFixture::TearDown();
    }

    SignedSticker handedOut(const json& manifest) {
        return SignedSticker::from(json::parse(server.signer().sticker(manifest, kArt, "/art/x.png").dump()),
                                   ApiClient::base());
    }
    bool verify(SigningKeyRing& ring, const SignedSticker& sticker) {
        return awaitTask(ring.verify(sticker, Bytes(kArt.begin(), kArt.end())));
    }

    int keyRequests = 0;
    TempDir defaultsDir;
    UserDefaults defaults{defaultsDir.path(), "test"};

private:
    std::shared_ptr<const BundleInfo> previous_;
};

TEST_F(SigningKeyEndToEnd, VerifiesAcrossAKeyRotation) {
    ApiClient api(DeviceIdentity::ephemeral());
    auto ring = SigningKeyRing::of(api, defaults);
    const auto before = handedOut(livingManifest("st_before"));
    EXPECT_TRUE(verify(ring, before));
    EXPECT_EQ(keyRequests, 1);

    server.signer().rotate();
    const auto after = handedOut(livingManifest("st_after"));
    EXPECT_TRUE(verify(ring, after)) << "an unknown key refreshes the ring once";
    EXPECT_EQ(keyRequests, 2);
    EXPECT_TRUE(verify(ring, before)) << "the older key is still in the ring";
    EXPECT_EQ(keyRequests, 2);
    EXPECT_EQ(StickerSignature::storedRing(defaults, ApiClient::base().toString().toStdString()),
              bytesOf(server.signer().publicKeys()));

    SystemLog::setSink([](std::string_view) {});
    auto tampered = after;
    tampered.canonicalManifest.back() = ' ';
    EXPECT_FALSE(verify(ring, tampered));
    EXPECT_EQ(keyRequests, 3);
    SystemLog::setSink({});
}
}
