#pragma once
// A sticker as the server hands it out: its manifest, the exact bytes the server signed, the
// signature, where its art is, and the owner's place and labels, which lie beside the manifest and
// are not signed. Building one does not verify it; StickerSignature does that before it is trusted.
#include <optional>
#include <vector>

#include <QUrl>
#include <nlohmann/json_fwd.hpp>

#include "Api/core/Manifest.h"
#include "Desk/core/StickerLabel.h"
#include "Desk/core/StickerPlace.h"
#include "Base/core/Bytes.h"

struct SignedSticker {
    Manifest manifest;
    Bytes canonicalManifest;   // what the made-sticker store writes as manifest.json
    Bytes sig;                 // as received; its length is the verifier's business
    QUrl artUrl;               // absolute
    std::optional<StickerPlace> place;
    std::vector<StickerLabel> labels;

    // From one sticker object of a server answer; a relative "artUrl" is resolved against `base` (the
    // API base). Checks, in this order: "manifest" must be an object (ApiError::badResponse "sticker
    // without a manifest"); "sig" must be Base64 (ApiError "unsigned"); "artUrl" must be an address
    // (ApiError::badResponse "sticker without an artUrl"); the manifest must decode (DecodeError).
    static SignedSticker from(const nlohmann::json& json, const QUrl& base);
};
