#include "store/ManifestSigner.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Base/core/AtomicFile.h"
#include "Base/core/JsonReader.h"
#include "Base/core/Base64.h"
#include "Base/core/CanonicalJSON.h"
#include "Base/core/Decode.h"
#include "http/ServerRouter.h"
#include "Api/core/StickerSignature.h"

namespace {
// The file: {"keys": [Base64 of each 32-byte private seed, oldest first]}.
std::vector<Ed25519::PrivateKey> readKeys(const std::filesystem::path& file, const std::string& bytes) {
    std::vector<Ed25519::PrivateKey> keys;
    try {
        for (const auto& text : Decode::required<std::vector<std::string>>(JsonReader::parse(bytes), "keys")) {
            const auto seed = Base64::decode(text);
            auto key = seed ? Ed25519::PrivateKey::fromRaw(*seed) : std::nullopt;
            if (!key) throw DecodeError("keys", "an entry is not 32 bytes of Base64");
            keys.push_back(*key);
        }
    } catch (const std::exception& error) {
        throw std::runtime_error("the manifest signing keys in " + file.string() + " cannot be read: " + error.what());
    }
    if (keys.empty()) throw std::runtime_error("the manifest signing keys in " + file.string() + " are empty");
    return keys;
}
}

ManifestSigner::ManifestSigner(std::filesystem::path dataDir) : file_(std::move(dataDir) / kFileName) {
    if (auto bytes = AtomicFile::read(file_)) {
        keys_ = readKeys(file_, *bytes);
        return;
    }
    keys_.push_back(Ed25519::PrivateKey::generate());
    save();
}

void ManifestSigner::addTo(ServerRouter& router) {
    router.get("/v1/signing-key", [this](const ServerRequest&) {
        return ServerResponse::json(SigningKeyResponse{Base64::encode(publicKey())});
    });
}

Ed25519::PublicKey ManifestSigner::publicKey() const { return keys_.back().publicKey(); }

std::vector<Ed25519::PublicKey> ManifestSigner::publicKeys() const {
    std::vector<Ed25519::PublicKey> out;
    for (const auto& key : keys_) out.push_back(key.publicKey());
    return out;
}

void ManifestSigner::rotate() {
    keys_.push_back(Ed25519::PrivateKey::generate());
    try {
        save();
    } catch (...) {
        keys_.pop_back();   // signing on with a key that is not on disk would outlive no restart
        throw;
    }
}

ManifestSigner::Signed ManifestSigner::sign(const nlohmann::json& manifest, std::span<const std::uint8_t> art) const {
    if (!manifest.is_object()) throw std::invalid_argument("a manifest must be a JSON object");
    Signed out{CanonicalJSON::string(manifest), {}};
    const Bytes message = StickerSignature::message(Bytes(art.begin(), art.end()),
                                                    Bytes(out.canonicalManifest.begin(), out.canonicalManifest.end()));
    out.sig = keys_.back().sign(message);
    return out;
}

nlohmann::json ManifestSigner::sticker(const nlohmann::json& manifest, std::span<const std::uint8_t> art,
                                       const std::string& artUrl) const {
    const auto made = sign(manifest, art);
    return {{"manifest", manifest}, {"sig", Base64::encode(made.sig)}, {"artUrl", artUrl}};
}

void ManifestSigner::save() const {
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& key : keys_) keys.push_back(Base64::encode(key.raw()));
    AtomicFile::write(file_, nlohmann::json{{"keys", keys}}.dump(), AtomicFile::Mode::Private);
}
