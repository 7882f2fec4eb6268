#include "Messages/Store/core/KeptMedia.h"

#include <string_view>

#include "Base/core/Base64.h"
#include "Base/core/Hex.h"
#include "Base/core/Text.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/RandomSource.h"

namespace KeptMedia {
namespace {

// MIME types arrive in whatever case the sender's system wrote them.
bool typeBegins(std::string_view type, std::string_view family) {
    return Text::asciiLowered(type.substr(0, family.size())) == family;
}

bool fileMarked(const ChatMessage& message, std::string_view media, std::string_view family) {
    if (!message.file) return false;
    return message.file->media == media || typeBegins(message.file->type, family);
}

}

bool carries(const ChatMessage& message) {
    const bool hasMedia = message.kind == ChatMessage::Kind::voice || message.kind == ChatMessage::Kind::file;
    return hasMedia && message.keptMedia && message.keptMedia->starts_with("kb_");
}

std::string kindName(const ChatMessage& message) {
    if (message.kind == ChatMessage::Kind::voice) return "voice";
    if (fileMarked(message, "photo", "image/")) return "photo";
    if (fileMarked(message, "video", "video/")) return "video";
    return "file";
}

namespace {
std::string blobId(std::string_view personId, std::string_view keptId) {
    return "kept:" + std::string(personId) + ":" + std::string(keptId);
}
}

std::string newId() { return "kb_" + Hex::encode(E2E::random(16)); }

Bytes seal(ByteView media, std::string_view personId, std::string_view keptId, ByteView key) {
    return E2E::sealBlob(media, key, blobId(personId, keptId));
}

Bytes open(ByteView sealed, std::string_view personId, const Ref& ref) {
    const auto key = Base64::decode(ref.key);
    if (!key || key->size() != E2E::kKeyBytes) throw E2E::Failure::badKey();
    if (ref.sha256) {
        const auto digest = E2E::data(Hex::sha256(sealed));
        if (!digest || Base64::encode(*digest) != *ref.sha256) throw E2E::Failure::malformed("kept media hash");
    }
    return E2E::openBlob(sealed, *key, blobId(personId, ref.media));
}
}
