#pragma once
// The media a kept message brings along to the user's other devices: which messages carry it, and the
// kind name their keep entries and media references are filed under.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/ChatMessage.h"

namespace KeptMedia {
// A voice or file message whose kept media was uploaded (its kept id begins with "kb_").
bool carries(const ChatMessage& message);
// "voice", "photo", "video" or "file".
std::string kindName(const ChatMessage& message);

// A new kept-media id: "kb_" and 16 random bytes in hexadecimal.
std::string newId();

// One kept media item as the keep entries name it.
struct Ref {
    std::string id, cv, from;
    MessageDate at;
    std::optional<std::int64_t> seq;
    std::string kind;
    std::optional<std::string> type, name;
    std::optional<std::int64_t> ms, w, h;
    std::optional<std::string> words;
    std::string media;                    // the kept id
    std::string key;                      // Base64 of the 32-byte key
    std::optional<std::int64_t> bytes;
    std::optional<std::string> sha256;    // Base64 of the SHA-256 of the sealed bytes
};

// Sealed under the key and bound to "kept:<person>:<kept id>", so a copy opens only as what it was kept as.
Bytes seal(ByteView media, std::string_view personId, std::string_view keptId, ByteView key);
// Throws E2E::Failure for a key that is not 32 bytes, sealed bytes that are not the ones the reference
// names, or a box that does not open under its binding.
Bytes open(ByteView sealed, std::string_view personId, const Ref& ref);
}
