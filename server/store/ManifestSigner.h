#pragma once
// The key the server signs sticker manifests with: Ed25519, made on the first start and kept in the
// data folder, readable by the server's user only. Rotation makes a new key current and keeps the
// old ones, since stickers out there were signed with them and clients keep them in their rings.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Api/core/Ed25519.h"

class ServerRouter;

class ManifestSigner {
public:
    static constexpr std::string_view kFileName = "manifest-signing-keys.json";

    // Reads the keys from `dataDir`, or makes and writes the first one. Throws std::runtime_error
    // (naming the file) when the file exists but cannot be read: a server that quietly made a new
    // key would disown every sticker it signed before.
    explicit ManifestSigner(std::filesystem::path dataDir);

    // GET /v1/signing-key, unsigned: {"publicKey": Base64 of the current key}.
    void addTo(ServerRouter& router);

    Ed25519::PublicKey publicKey() const;
    // Every key the server ever signed with, oldest first; the current one last.
    std::vector<Ed25519::PublicKey> publicKeys() const;
    // Makes a new current key and writes the file; the earlier keys stay.
    void rotate();

    // The signature over SHA-256 of the art in hexadecimal, a line feed and the manifest's canonical
    // text, made with the current key. The manifest must be an object (std::invalid_argument).
    struct Signed {
        std::string canonicalManifest;
        Ed25519::Signature sig;
    };
    Signed sign(const nlohmann::json& manifest, std::span<const std::uint8_t> art) const;
    // A sticker object as the routes hand stickers out: "manifest", "sig" (Base64) and "artUrl".
    nlohmann::json sticker(const nlohmann::json& manifest, std::span<const std::uint8_t> art,
                           const std::string& artUrl) const;

private:
    void save() const;

    std::filesystem::path file_;
    std::vector<Ed25519::PrivateKey> keys_;   // oldest first
};
