#pragma once
// A copy of a sticker removed on another of the user's devices, as the server reports it, and
// whether that removal may take the sticker off this computer too.
#include <optional>
#include <set>
#include <string>

struct CopyRemoval {
    std::string kind, ref;
    std::string removedAt;   // internet date-time
};

// A copy's kind ("claim", "board", "popular", "season", "starter", "starter_pet") and its key: the
// claim token for a claim, the sticker id for every other kind.
struct CopyKey {
    std::string kind, key;
    bool operator==(const CopyKey&) const = default;
};

namespace CopyRemovals {
// The kind and key under which a sticker counts as a copy: its copy mark when it has one, else the
// first of its facts that makes it one (a season wins over a starter, a board copy over a popular
// one), else the claim token it came with; nothing when it is no copy.
std::optional<CopyKey> copyKey(const std::string& stickerId, const std::optional<CopyKey>& mark, bool starterPet,
                               bool season, bool starter, bool popular, bool board,
                               const std::optional<std::string>& claimToken);
// Whether one of the owner's copies was uninstalled here before: a starter pet never; a starter when
// its ref is among the removed starters; any other copy when its sticker is among the removed made
// stickers.
bool uninstalledBefore(const std::string& kind, const std::string& ref, const std::string& stickerId,
                       const std::set<std::string>& removedMade, const std::set<std::string>& removedStarters);

// A removal applies when this computer holds no take of the copy, or took it before the removal. A
// removal whose date cannot be read never applies: a damaged or forged answer must not delete the
// user's stickers. A take whose own date cannot be read does not stand in the way.
bool honours(const CopyRemoval& removal, const std::optional<std::string>& takenAt);
}
