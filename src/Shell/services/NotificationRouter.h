#pragma once
// What a click on one of the application's notifications does. The request identifier's prefix names
// the feature that posted it; the feature's own operation acts. A click that arrives while the shell
// is still launching waits for it: news, habit and board clicks try again every half second (at most
// 20 times), a plain click asks for the sheet once the status item exists.
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Notifications.h"

class NotificationRouter : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> shellReady;       // the desktop store and the status item exist
        std::function<bool()> statusItemExists;
        std::function<bool()> sheetShown;
        std::function<void()> toggleSheet;
        std::function<void()> openSheetWhenReady;
        std::function<bool()> habitsOpen;       // the server's features list habits
        // The features: an empty hook is one this build lacks, and the click goes no further.
        std::function<void(const std::string& text, const std::string& conversation,
                           const std::optional<std::string>& replyTo)> sendReply;
        std::function<void(const std::string& emoji, const std::string& message)> react;
        std::function<void(const std::string& conversation)> showConversation;
        std::function<void(const std::string& conversation, const std::optional<std::string>& todo)> openTodo;
        std::function<void(const std::string& action, const std::optional<std::string>& invite)> inviteClicked;
        std::function<void()> showDeviceApproval;
        std::function<void(const std::string& action, const std::optional<std::string>& connection)> requestClicked;
        std::function<void(const std::string& seller)> stopNews;
        std::function<void(const std::string& seller, const std::optional<std::string>& note)> showNewsCard;
        std::function<void(const std::string& action, const std::vector<std::string>& habits,
                           const std::string& title, const std::string& body)> habitAction;
        std::function<void(const std::string& stickerId)> openBid;
    };

    static constexpr Clock::Duration kRetryDelay{500};
    static constexpr int kMaxRetries = 20;

    NotificationRouter(Hooks hooks, Clock& clock, QObject* parent = nullptr);
    ~NotificationRouter() override;

    void route(const Notifications::Response& response);

private:
    void newsClicked(const std::string& action, std::optional<std::string> note, std::optional<std::string> seller, int tries);
    void habitClicked(const std::string& action, std::vector<std::string> habits, const std::string& title,
                      const std::string& body, int tries);
    void clicked(const std::string& identifier);
    void openBid(const std::string& stickerId, int tries);
    // Schedules `again` half a second from now, unless the click has been tried often enough.
    void retry(int tries, std::function<void()> again);

    Hooks hooks_;
    Clock& clock_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
