#include "platform/testing/MemoryNotifications.h"

#include <algorithm>

namespace {
bool listed(const std::vector<std::string>& identifiers, const std::string& id) {
    return std::find(identifiers.begin(), identifiers.end(), id) != identifiers.end();
}
}

std::vector<std::string> MemoryNotifications::deliveredIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& shown : delivered_) ids.push_back(shown.identifier);
    return ids;
}

void MemoryNotifications::removePending(const std::vector<std::string>& identifiers) {
    ++removalCalls_;
    std::erase_if(pending_, [&](const std::string& id) { return listed(identifiers, id); });
}

void MemoryNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    ++removalCalls_;
    std::erase_if(delivered_, [&](const Shown& shown) { return listed(identifiers, shown.identifier); });
}

void MemoryNotifications::add(Request request) {
    if (request.delay)
        pending_.push_back(request.identifier);
    else
        delivered_.push_back({request.identifier, request.thread, request.userInfo});
    requests_.push_back(std::move(request));
}
