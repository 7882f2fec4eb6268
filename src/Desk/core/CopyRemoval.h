#pragma once
// A copy of a sticker removed on another of the user's devices, as the server reports it, and
// whether that removal may take the sticker off this computer too.
#include <optional>
#include <string>

struct CopyRemoval {
    std::string kind, ref;
    std::string removedAt;   // internet date-time
};

namespace CopyRemovals {
// A removal applies when this computer holds no take of the copy, or took it before the removal. A
// removal whose date cannot be read never applies: a damaged or forged answer must not delete the
// user's stickers. A take whose own date cannot be read does not stand in the way.
bool honours(const CopyRemoval& removal, const std::optional<std::string>& takenAt);
}
