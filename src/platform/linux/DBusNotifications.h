#pragma once
// Notifications on the desktop's notification server (org.freedesktop.Notifications on the session
// bus). The server knows nothing of scheduling, so timed requests wait on our own clock and are shown
// when they fall due, while the application runs. Buttons of a category become the notification's
// actions; a click comes back as the ActionInvoked signal and reaches the responder.
#include "platform/Clock.h"
#include "platform/Notifications.h"

#include <QObject>

#include <map>

class DBusNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    explicit DBusNotifications(Clock& clock, QObject* parent = nullptr);
    ~DBusNotifications() override;

    // Whether a notification server answers on the session bus.
    static bool serverAvailable();

    std::vector<std::string> pendingIdentifiers() const override;
    std::vector<std::string> deliveredIdentifiers() const override;
    std::vector<Shown> delivered() const override;
    void removePending(const std::vector<std::string>& identifiers) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;
    void setCategories(std::vector<Category> categories) override;
    void add(Request request) override;
    void setResponder(Responder responder) override;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    void show(Request request);

    Clock& clock_;
    std::map<std::string, Category> categories_;
    std::map<std::string, std::pair<Clock::TimerId, Request>> pending_;   // by identifier
    std::map<uint, Request> shown_;                                        // by the server's id
    Responder responder_;
};
