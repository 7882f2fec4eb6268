#include "Shell/services/NotificationRouter.h"

#include "Base/core/Trace.h"
#include "Shell/core/LinkRules.h"

#include <utility>

namespace {
std::optional<std::string> value(const Notifications::Response& response, const std::string& key) {
    if (auto it = response.userInfo.find(key); it != response.userInfo.end()) return it->second;
    return std::nullopt;
}

bool ready(const std::function<bool()>& test) { return test && test(); }
}

NotificationRouter::NotificationRouter(Hooks hooks, Clock& clock, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), clock_(clock) {}

NotificationRouter::~NotificationRouter() { *alive_ = false; }

void NotificationRouter::route(const Notifications::Response& r) {
    const std::string& id = r.identifier;
    if (id.starts_with("news-")) {
        newsClicked(r.action, value(r, "news"), value(r, "seller"), 0);
    } else if (id.starts_with("msg-")) {
        const auto conversation = value(r, "conversation");
        if (!conversation) return;
        const auto message = value(r, "message");
        if (r.action == "MSG_REPLY") {
            if (r.typedText && hooks_.sendReply) hooks_.sendReply(*r.typedText, *conversation, message);
        } else if (r.action == "MSG_HEART") {
            if (message && hooks_.react) hooks_.react("\u2764\uFE0F", *message);
        } else if (hooks_.showConversation) {
            hooks_.showConversation(*conversation);
        }
    } else if (id.starts_with("todo-")) {
        if (auto conversation = value(r, "conversation"); conversation && hooks_.openTodo)
            hooks_.openTodo(*conversation, value(r, "todo"));
    } else if (id.starts_with("groupinv-")) {
        if (hooks_.inviteClicked) hooks_.inviteClicked(r.action, value(r, "invite"));
    } else if (id.starts_with("devicewait-")) {
        if (hooks_.showDeviceApproval) hooks_.showDeviceApproval();
    } else if (id.starts_with("friendreq-")) {
        if (hooks_.requestClicked) hooks_.requestClicked(r.action, value(r, "connection"));
    } else if (id.starts_with("habit-reminder-") || id.starts_with("habit-snooze-")) {
        if (ready(hooks_.habitsOpen)) {
            std::vector<std::string> habits;
            if (auto it = r.userLists.find("habits"); it != r.userLists.end()) habits = it->second;
            habitClicked(r.action, std::move(habits), r.title, r.body, 0);
        } else {
            clicked(id);
        }
    } else {
        clicked(id);
    }
}

void NotificationRouter::retry(int tries, std::function<void()> again) {
    if (tries >= kMaxRetries) return;
    clock_.after(kRetryDelay, [alive = std::weak_ptr<bool>(alive_), again = std::move(again)] {
        if (!alive.expired()) again();
    });
}

void NotificationRouter::newsClicked(const std::string& action, std::optional<std::string> note,
                                     std::optional<std::string> seller, int tries) {
    Trace::log("news notification: " + action + " " + note.value_or("-"));
    if (!ready(hooks_.shellReady)) {
        retry(tries, [this, action, note, seller, tries] { newsClicked(action, note, seller, tries + 1); });
        return;
    }
    if (!seller) return;
    if (action == "NEWS_STOP") {
        if (hooks_.stopNews) hooks_.stopNews(*seller);
    } else if (hooks_.showNewsCard) {
        hooks_.showNewsCard(*seller, note);
    }
}

void NotificationRouter::habitClicked(const std::string& action, std::vector<std::string> habits, const std::string& title,
                                      const std::string& body, int tries) {
    if (!ready(hooks_.shellReady)) {
        retry(tries, [this, action, habits, title, body, tries] { habitClicked(action, habits, title, body, tries + 1); });
        return;
    }
    if (action == "HABIT_DONE" || action == "HABIT_SNOOZE") {
        if (action == "HABIT_DONE") Trace::log("habit reminder: done for " + std::to_string(habits.size()) + " habit(s)");
        if (hooks_.habitAction) hooks_.habitAction(action, habits, title, body);
        return;
    }
    if (!ready(hooks_.sheetShown) && hooks_.toggleSheet) hooks_.toggleSheet();
}

void NotificationRouter::clicked(const std::string& identifier) {
    Trace::log("notification clicked: " + identifier);
    if (identifier.starts_with("board-")) {
        const std::string stickerId = identifier.substr(6);
        if (LinkRules::isMadeId(stickerId)) openBid(stickerId, 0);
        return;
    }
    if (ready(hooks_.statusItemExists)) {
        if (!ready(hooks_.sheetShown) && hooks_.toggleSheet) hooks_.toggleSheet();
    } else if (hooks_.openSheetWhenReady) {
        hooks_.openSheetWhenReady();
    }
}

void NotificationRouter::openBid(const std::string& stickerId, int tries) {
    if (!ready(hooks_.shellReady)) {
        retry(tries, [this, stickerId, tries] { openBid(stickerId, tries + 1); });
        return;
    }
    if (hooks_.openBid) hooks_.openBid(stickerId);
}
