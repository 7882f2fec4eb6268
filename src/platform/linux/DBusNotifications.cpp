#include "platform/linux/DBusNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A call the server does not answer in this time is given up: the notification is lost, the
// application goes on.
constexpr int kCallTimeoutMs = 3000;

QString q(const std::string& s) { return QString::fromStdString(s); }

bool listed(const std::vector<std::string>& identifiers, const std::string& id) {
    return std::find(identifiers.begin(), identifiers.end(), id) != identifiers.end();
}
}

DBusNotifications::DBusNotifications(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    auto bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

DBusNotifications::~DBusNotifications() {
    for (auto& [identifier, waiting] : pending_) clock_.cancel(waiting.first);
}

bool DBusNotifications::serverAvailable() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    auto* names = bus.interface();
    return names && (names->isServiceRegistered(kService).value() || names->activatableServiceNames().value().contains(kService));
}

std::vector<std::string> DBusNotifications::pendingIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& [identifier, waiting] : pending_) ids.push_back(identifier);
    return ids;
}

std::vector<std::string> DBusNotifications::deliveredIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& [id, request] : shown_) ids.push_back(request.identifier);
    return ids;
}

std::vector<Notifications::Shown> DBusNotifications::delivered() const {
    std::vector<Shown> list;
    for (const auto& [id, request] : shown_) list.push_back({request.identifier, request.thread, request.userInfo});
    return list;
}

void DBusNotifications::removePending(const std::vector<std::string>& identifiers) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (listed(identifiers, it->first)) {
            clock_.cancel(it->second.first);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void DBusNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (listed(identifiers, it->second.identifier)) {
            auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
            call << it->first;
            QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
}

void DBusNotifications::setCategories(std::vector<Category> categories) {
    categories_.clear();
    for (auto& category : categories) categories_[category.identifier] = std::move(category);
}

void DBusNotifications::add(Request request) {
    removePending({request.identifier});
    if (!request.delay || request.delay->count() <= 0) {
        show(std::move(request));
        return;
    }
    const std::string identifier = request.identifier;
    const auto delay = *request.delay;
    const auto timer = clock_.after(delay, [this, identifier] {
        auto it = pending_.find(identifier);
        if (it == pending_.end()) return;
        Request due = std::move(it->second.second);
        pending_.erase(it);
        show(std::move(due));
    });
    pending_[identifier] = {timer, std::move(request)};
}

void DBusNotifications::setResponder(Responder responder) { responder_ = std::move(responder); }

void DBusNotifications::show(Request request) {
    // The freedesktop form: key and label in turn; "default" is a click on the notification itself.
    QStringList actions{QString::fromLatin1(kDefaultAction), QString()};
    if (auto it = categories_.find(request.category); it != categories_.end()) {
        for (const Action& action : it->second.actions) actions << q(action.identifier) << q(action.title);
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quillory"));
    if (!request.category.empty()) hints.insert(QStringLiteral("x-quillory-category"), q(request.category));

    // A notification shown again under the same identifier replaces the one on screen.
    uint replaces = 0;
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        if (it->second.identifier == request.identifier) {
            replaces = it->first;
            shown_.erase(it);
            break;
        }
    }
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Quillory") << replaces << QString() << q(request.title) << q(request.body) << actions
         << hints << -1;
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) return;
    shown_[reply.value()] = std::move(request);
}

void DBusNotifications::actionInvoked(uint id, const QString& actionKey) {
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    const Request& request = it->second;
    Response response{request.identifier, actionKey.toStdString(), std::nullopt, request.title, request.body,
                      request.userInfo, request.userLists};
    if (responder_) responder_(response);
}

void DBusNotifications::notificationClosed(uint id, uint) {
    shown_.erase(id);
}
