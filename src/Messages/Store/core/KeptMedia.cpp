#include "Messages/Store/core/KeptMedia.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace KeptMedia {
namespace {

// MIME types arrive in whatever case the sender's system wrote them.
bool typeBegins(std::string_view type, std::string_view family) {
    if (type.size() < family.size()) return false;
    return std::equal(family.begin(), family.end(), type.begin(), [](char f, char t) {
        return f == static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
    });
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
