#include "Api/services/SignedSticker.h"

#include <nlohmann/json.hpp>

#include "Api/core/ApiError.h"
#include "Base/core/Base64.h"
#include "Base/core/Localized.h"
#include "Api/core/StickerSignature.h"

namespace {
const nlohmann::json* member(const nlohmann::json& json, const char* key) {
    if (!json.is_object()) return nullptr;
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

ApiError unsignedSticker() {
    //: Error shown when a sticker from the server is missing its signature and is refused
    return ApiError(std::nullopt, "unsigned",
                    LOCALIZED("SignedSticker", "That sticker came without a signature, so it was not kept on this computer."));
}

Bytes signatureOf(const nlohmann::json* sig) {
    if (!sig || !sig->is_string()) throw unsignedSticker();
    auto bytes = Base64::decode(sig->get_ref<const std::string&>());
    if (!bytes) throw unsignedSticker();
    return std::move(*bytes);
}

QUrl artUrlOf(const nlohmann::json* artUrl, const QUrl& base) {
    if (!artUrl || !artUrl->is_string()) throw ApiError::badResponse("sticker without an artUrl");
    const QUrl url(QString::fromStdString(artUrl->get<std::string>()), QUrl::StrictMode);
    if (url.isEmpty() || !url.isValid()) throw ApiError::badResponse("sticker without an artUrl");
    return base.resolved(url);
}
}

SignedSticker SignedSticker::from(const nlohmann::json& json, const QUrl& base) {
    const auto* manifest = member(json, "manifest");
    if (!manifest || !manifest->is_object()) throw ApiError::badResponse("sticker without a manifest");
    SignedSticker sticker;
    sticker.sig = signatureOf(member(json, "sig"));
    sticker.artUrl = artUrlOf(member(json, "artUrl"), base);
    sticker.canonicalManifest = StickerSignature::canonicalJSON(*manifest);
    // Decoded from the signed bytes, not from the object: a manifest read back from disk then decodes
    // exactly as the one received did.
    const auto& bytes = sticker.canonicalManifest;
    sticker.manifest = Manifest::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    sticker.place = StickerPlace::from(member(json, "place"));
    sticker.labels = StickerLabel::list(member(json, "labels"));
    return sticker;
}
