#include "Messages/Store/core/MessageNotifier.h"

#include <set>

#include "platform/Notifications.h"

void MessageNotifier::forget(const std::vector<std::string>& messageIds) {
    if (!center_ || messageIds.empty()) return;
    std::vector<std::string> identifiers;
    identifiers.reserve(messageIds.size() * 2);
    for (const auto& id : messageIds) {
        identifiers.push_back("msg-" + id);
        identifiers.push_back("edit-" + id);
    }
    center_->removeDelivered(identifiers);
    center_->removePending(identifiers);
}

void MessageNotifier::forgetConversation(std::string_view conversationId) {
    if (!center_) return;
    const std::string thread = "msg-" + std::string(conversationId);
    std::vector<std::string> gone;
    for (const auto& shown : center_->delivered()) {
        const auto named = shown.userInfo.find("conversation");
        const bool ofConversation = named != shown.userInfo.end() && named->second == conversationId;
        if (shown.thread == thread || ofConversation) gone.push_back(shown.identifier);
    }
    if (!gone.empty()) center_->removeDelivered(gone);
}
