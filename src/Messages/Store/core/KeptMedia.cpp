#include "Messages/Store/core/KeptMedia.h"

#include <string_view>

#include "Base/core/Text.h"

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
}
