#include "Desk/core/CopyRemoval.h"

#include "Base/core/InternetDate.h"

namespace CopyRemovals {
bool honours(const CopyRemoval& removal, const std::optional<std::string>& takenAt) {
    const auto removed = InternetDate::millis(removal.removedAt);
    if (!removed) return false;
    const auto taken = takenAt ? InternetDate::millis(*takenAt) : std::nullopt;
    return !taken || *removed > *taken;
}
}
