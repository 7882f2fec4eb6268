#include "MemoryNotifications.h"

#include <algorithm>

namespace {
void eraseAll(std::vector<std::string>& from, const std::vector<std::string>& identifiers) {
    std::erase_if(from, [&](const std::string& id) {
        return std::find(identifiers.begin(), identifiers.end(), id) != identifiers.end();
    });
}
}

void MemoryNotifications::removePending(const std::vector<std::string>& identifiers) {
    ++removalCalls_;
    eraseAll(pending_, identifiers);
}

void MemoryNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    ++removalCalls_;
    eraseAll(delivered_, identifiers);
}
