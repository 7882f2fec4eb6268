#include "Desk/core/CopyRemoval.h"

#include "Base/core/InternetDate.h"

namespace CopyRemovals {
std::optional<CopyKey> copyKey(const std::string& stickerId, const std::optional<CopyKey>& mark, bool starterPet,
                               bool season, bool starter, bool popular, bool board,
                               const std::optional<std::string>& claimToken) {
    if (mark) return mark;
    if (starterPet) return CopyKey{"starter_pet", stickerId};
    if (season) return CopyKey{"season", stickerId};
    if (starter) return CopyKey{"starter", stickerId};
    if (board) return CopyKey{"board", stickerId};
    if (popular) return CopyKey{"popular", stickerId};
    if (claimToken) return CopyKey{"claim", *claimToken};
    return std::nullopt;
}

bool uninstalledBefore(const std::string& kind, const std::string& ref, const std::string& stickerId,
                       const std::set<std::string>& removedMade, const std::set<std::string>& removedStarters) {
    if (kind == "starter_pet") return false;
    if (kind == "starter") return removedStarters.contains(ref);
    return removedMade.contains(stickerId);
}

bool honours(const CopyRemoval& removal, const std::optional<std::string>& takenAt) {
    const auto removed = InternetDate::millis(removal.removedAt);
    if (!removed) return false;
    const auto taken = takenAt ? InternetDate::millis(*takenAt) : std::nullopt;
    return !taken || *removed > *taken;
}
}
