#include "Api/core/ServerIdFile.h"

#include "Base/core/Hex.h"

namespace ServerIdFile {
namespace {
constexpr std::size_t kMaxPlainLength = 100;
constexpr std::size_t kDigestDigitsKept = 32;   // the first 16 bytes of the digest
constexpr std::string_view kDigestPrefix = "id-";

// In any case, so that even a file system that ignores case keeps the two kinds of name apart.
bool looksLikeDigestName(std::string_view id) {
    return id.size() >= kDigestPrefix.size() && (id[0] == 'i' || id[0] == 'I') && (id[1] == 'd' || id[1] == 'D') &&
           id[2] == '-';
}

bool isPlainCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}
}

// Counting bytes is counting scalars here: any byte outside ASCII already makes the id not plain.
bool isPlain(std::string_view id) {
    if (id.empty() || id.size() > kMaxPlainLength || id.front() == '-') return false;
    if (looksLikeDigestName(id)) return false;
    for (char c : id)
        if (!isPlainCharacter(c)) return false;
    return true;
}

std::string name(std::string_view id) {
    if (isPlain(id)) return std::string(id);
    return std::string(kDigestPrefix) + Hex::sha256(id).substr(0, kDigestDigitsKept);
}
}
