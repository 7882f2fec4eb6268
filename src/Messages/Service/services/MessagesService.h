#pragma once
// The app's messaging engine, as far as receiving goes: it makes the backend when messaging starts and
// drops it when it stops, and applies every batch the backend hands over to the message store, whose
// saves follow half a second after the last change (or at once, when the backend is about to
// acknowledge what it handed over).
//
// Each kind of news is one overload of the batch's applier, so a new kind of news is one new overload.
// Main thread only.
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Messages/Store/core/AccessInfo.h"
#include "Messages/Store/core/FriendRecords.h"
#include "Messages/Store/core/Incoming.h"

class Clock;
class HTTPBackend;
class MessageStore;

class MessagesService : public QObject {
    Q_OBJECT

public:
    static constexpr std::int64_t kBlurNewContactSeconds = 86'400;
    static constexpr std::size_t kZipListingLimit = 40;

    MessagesService(MessageStore& store, Clock& clock, QObject* parent = nullptr);
    ~MessagesService() override;

    // Makes a backend (when none is held), gives it this service's callbacks and starts it.
    using BackendFactory = std::function<std::unique_ptr<HTTPBackend>()>;
    void start(const BackendFactory& make);
    // Stops the backend and lets it go.
    void stop();
    HTTPBackend* backend() const { return backend_.get(); }

    // Applies one batch in its order; never fails. The messages it stored are announced afterwards.
    void receive(std::vector<Incoming> batch);

    bool live() const { return live_; }
    const std::vector<FriendRequest>& requests() const { return requests_; }
    const std::optional<AccessInfo>& access() const { return access_; }
    const std::optional<InvitesInfo>& invites() const { return invites_; }
    const std::vector<PendingDevice>& waitingDevices() const { return waitingDevices_; }
    const std::optional<PendingDevice>& selfPending() const { return selfPending_; }
    const std::vector<GroupInvite>& groupInvites() const { return groupInvites_; }
    const std::optional<OwnSelfie>& ownSelfie() const { return ownSelfie_; }

Q_SIGNALS:
    void liveChanged(bool up);
    // The ids of the messages one batch stored, in the order they arrived.
    void arrived(const std::vector<std::string>& ids);
    // A friend's touch to play on their sticker.
    void touched(const std::string& conversation, const std::vector<std::int64_t>& taps);
    // To-do traffic for the to-do service.
    void todoArrived(const Incoming::Todo& todo);
    void todoNoticeArrived(const Incoming::TodoNotice& notice);
    void requestsChanged();
    void devicesChanged();
    void groupInvitesChanged();
    void accessChanged();

private:
    struct Applier;
    void addLine(const std::string& conversation, std::string text, std::optional<std::string> replyTo = std::nullopt);

    MessageStore& store_;
    Clock& clock_;
    std::unique_ptr<HTTPBackend> backend_;
    bool live_ = false;
    std::vector<FriendRequest> requests_;
    std::optional<AccessInfo> access_;
    std::optional<InvitesInfo> invites_;
    std::vector<PendingDevice> waitingDevices_;
    std::optional<PendingDevice> selfPending_;
    std::vector<GroupInvite> groupInvites_;
    std::optional<OwnSelfie> ownSelfie_;
};
