#include "Messages/Service/services/MessagesService.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

#include "Base/core/Trace.h"
#include "Base/core/Uuid.h"
#include "Messages/Backend/core/MessageIntake.h"
#include "Messages/Backend/services/HTTPBackend.h"
#include "Messages/Store/core/FileGuard.h"
#include "Messages/Store/core/GroupTitle.h"
#include "Messages/Store/core/MessageStore.h"
#include "platform/Clock.h"

namespace {
constexpr std::size_t kFileHeadBytes = 4'096;
constexpr std::size_t kFileTailBytes = 512;

MessageDate dateOf(Clock& clock) { return MessageDates::of(clock.now()); }

std::optional<std::string> myPerson(const MessageStore& store) { return store.state().personId; }

// A stored message may go when its sender takes it back: not the user's own, not kept, not read here.
bool takesUnsend(const std::string& conversation, const ChatMessage& message) {
    return (conversation.empty() || conversation == message.conversation) && !message.mine && !message.kept &&
           !message.readAt;
}
}  // namespace

struct MessagesService::Applier {
    MessagesService& s;
    std::vector<std::string>& fresh;

    MessageStore& store() const { return s.store_; }
    MessageDate now() const { return dateOf(s.clock_); }

    void operator()(Incoming::Message& item) const {
        auto& m = item.message;
        const auto* contact = store().contact(m.conversation);
        if (!contact || (contact->invited && m.kind != ChatMessage::Kind::system)) {
            if (m.kind == ChatMessage::Kind::touch)
                Trace::log("messages: touch " + m.id + " dropped: " +
                           (contact ? "conversation still an invitation" : "no such conversation here"));
            return;
        }
        const auto contactId = contact->id;
        const auto addedAt = contact->addedAt;
        // A copy that came from the kept list gives way to the delivered message, which keeps it.
        const auto& messages = store().state().messages;
        const auto copy = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& stored) {
            return stored.fromKeep.value_or(false) &&
                   (stored.id == m.id || (stored.serverId && m.serverId && *stored.serverId == *m.serverId));
        });
        if (copy != messages.end()) {
            m.kept = true;
            m.keptAt = copy->keptAt;
            m.keptMedia = copy->keptMedia;
            m.keptMediaKey = copy->keptMediaKey;
            m.keptMediaHash = copy->keptMediaHash;
            const auto copyId = copy->id;
            store().deleteMessage(copyId);
        }
        if (store().message(m.id)) return;
        if (m.kind == ChatMessage::Kind::touch) {
            const auto taps = m.taps.value_or(std::vector<std::int64_t>{});
            Trace::log("messages: touch " + m.id + " fetched in " + contactId + ", " + std::to_string(taps.size()) + " taps");
            const TouchMark mark{m.id, contactId, m.sentAt, false};
            const auto at = now();
            store().edit([&](MessageState& state) {
                state.touchMarks = MessageIntake::addingTouch(mark, state.touchMarks.value_or(std::vector<TouchMark>{}), at);
            });
            Q_EMIT s.touched(m.conversation, taps);
            return;
        }
        if (item.audio && m.voice && m.voice->audio) store().putBlob(*m.voice->audio, *item.audio);
        if (item.file && m.file) {
            const auto& bytes = *item.file;
            const ByteView all(bytes.data(), bytes.size());
            const auto head = all.first(std::min(bytes.size(), kFileHeadBytes));
            const auto tail = all.last(std::min(bytes.size(), kFileTailBytes));
            if (FileGuard::judge(m.file->name, head, tail, bytes.size()).kind != FileGuard::Verdict::Kind::ok) return;
            const auto name = "file-" + m.id;
            store().putBlob(name, bytes);
            m.file->stored = name;
            m.file->listing = FileGuard::zipListing(all, kZipListingLimit);
            const bool media = m.file->type.starts_with("image/") || m.file->type.starts_with("video/");
            const auto known = std::chrono::duration_cast<std::chrono::seconds>(now() - addedAt).count();
            m.file->blurred = media && known < kBlurNewContactSeconds;
        }
        const auto id = m.id;
        if (store().add(std::move(m))) fresh.push_back(id);
    }

    void operator()(Incoming::Signal& item) const {
        std::visit([&](auto& signal) { apply(signal, item.conversation, item.from); }, item.signal);
    }

    void apply(const MessageSignals::Reaction& r, const std::string& conversation, const std::string& from) const {
        store().react(r.message, from, r.emoji);
        if (myPerson(store()) == from) return;
        const auto* m = store().message(r.message);
        if (!m || m->conversation != conversation) return;
        store().logReaction(conversation, r.message, from, r.emoji, s.clock_.now());
    }
    void apply(const MessageSignals::Read& r, const std::string&, const std::string&) const {
        if (store().state().seenReceipts) store().peerRead(r.messages, s.clock_.now());
    }
    void apply(const MessageSignals::ReadUpTo& r, const std::string& conversation, const std::string&) const {
        if (!store().state().seenReceipts) return;
        std::vector<std::string> ids;
        for (const auto& m : store().state().messages)
            if (m.conversation == conversation && m.mine && !m.readAt &&
                (m.seq ? *m.seq <= r.seq : r.seq == std::numeric_limits<std::int64_t>::max()))
                ids.push_back(m.id);
        store().peerRead(ids, s.clock_.now());
    }
    void apply(const MessageSignals::ReadElsewhere& r, const std::string& conversation, const std::string&) const {
        const auto ids = store().markReadElsewhere(conversation, r.upTo, s.clock_.now());
        if (!ids.empty())
            Trace::log("messages: " + std::to_string(ids.size()) + " read on another device in " + conversation);
    }
    void apply(const MessageSignals::Kept& k, const std::string& conversation, const std::string&) const {
        if (!store().message(k.message)) return;
        store().update(k.message, [&](ChatMessage& m) { m.keptByOther = k.kept; });
        const auto* m = store().message(k.message);
        const auto* contact = store().contact(conversation);
        if (!k.kept || !m || !m->mine || !contact) return;
        //: Notice inside a conversation: the friend pinned one of the user's messages on their devices; %1 is the friend's name
        const auto line = QCoreApplication::translate("MessagesService", "%1 kept this").arg(QString::fromStdString(contact->name));
        s.addLine(conversation, line.toStdString(), k.message);
    }
    void apply(const MessageSignals::Unsend& u, const std::string& conversation, const std::string&) const {
        const auto* m = store().message(u.message);
        if (!m || !takesUnsend(conversation, *m)) return;
        store().deleteMessage(u.message);
    }

    void operator()(Incoming::Edit& e) const {
        const auto* m = store().message(e.original);
        if (!m || m->conversation != e.conversation || m->kind != ChatMessage::Kind::text) return;
        const auto author = m->mine ? myPerson(store()) : m->from;
        if (!author || *author != e.from || m->text == e.text || e.text.empty()) return;
        const auto at = now();
        store().update(e.original, [&](ChatMessage& stored) {
            stored.text = e.text;
            stored.edited = true;
            stored.editedAt = at;
            stored.editHighlighted = false;
        });
    }

    void operator()(Incoming::ContactItem& item) const {
        auto c = item.contact;
        const auto* before = store().contact(c.id);
        if (before) {
            c.display = before->display;
            c.x = before->x;
            c.y = before->y;
            c.size = before->size;
            c.tilt = before->tilt;
            c.inDrawer = before->inDrawer;
            c.placedAt = before->placedAt;
            c.verifiedFingerprint = before->verifiedFingerprint;
            c.addedAt = before->addedAt;
            c.verified = before->verifiedFingerprint && c.fingerprint && *before->verifiedFingerprint == *c.fingerprint;
            if (!c.number) c.number = before->number;
            if (c.kind == Contact::Kind::group) c = GroupTitle::merged(std::move(c), *before, myPerson(store()));
        }
        if (item.art) store().putArt(c.id + "-" + std::to_string(c.selfieVersion),
                                     std::string_view(reinterpret_cast<const char*>(item.art->data()), item.art->size()));
        const auto old = before ? before->artVersion : 0;
        // A new friend's first picture waits until their selfie sticker is read, unless told to show it.
        if (item.apply || old > 0 || c.selfieVersion >= 2) c.artVersion = c.selfieVersion;
        else c.artVersion = old;
        store().upsert(std::move(c));
    }
    void operator()(Incoming::ContactRemoved& item) const { store().removeContact(item.conversation); }
    void operator()(Incoming::Requests& item) const {
        s.requests_ = std::move(item.list);
        Q_EMIT s.requestsChanged();
    }
    void operator()(Incoming::GroupName& item) const {
        if (!store().contact(item.conversation)) return;
        store().edit([&](MessageState& state) {
            for (auto& c : state.contacts)
                if (c.id == item.conversation) {
                    // The sticker's label follows the new name only while it still shows the old one.
                    c.groupStyle = GroupTitle::restyled(item.style ? item.style : c.groupStyle, GroupTitle::sealed(c), item.name);
                    c.sealedName = item.name;
                    c.name = item.name;
                    break;
                }
        });
    }
    void operator()(Incoming::Access& item) const {
        s.access_ = item.access;
        Q_EMIT s.accessChanged();
    }
    void operator()(Incoming::Invites& item) const { s.invites_ = item.info; }
    // The devices centre and the invitation views read these when they exist; until then the service
    // holds the latest reading of each.
    void operator()(Incoming::Devices& item) const {
        s.waitingDevices_ = std::move(item.waiting);
        s.selfPending_ = std::move(item.selfPending);
        Q_EMIT s.devicesChanged();
    }
    void operator()(Incoming::GroupInvites& item) const {
        s.groupInvites_ = std::move(item.list);
        Q_EMIT s.groupInvitesChanged();
    }
    void operator()(Incoming::OwnSelfieItem& item) const { s.ownSelfie_ = std::move(item.selfie); }
    void operator()(Incoming::Notice& item) const {
        if (store().contact(item.conversation)) s.addLine(item.conversation, item.text);
    }
    void operator()(Incoming::Todo& item) const { Q_EMIT s.todoArrived(item); }
    void operator()(Incoming::TodoNotice& item) const { Q_EMIT s.todoNoticeArrived(item); }
};

MessagesService::MessagesService(MessageStore& store, Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock) {}

MessagesService::~MessagesService() = default;

void MessagesService::start(const BackendFactory& make) {
    if (backend_) return;
    backend_ = make();
    if (!backend_) return;
    // The backend belongs to this service and goes before it, so its callbacks may hold `this`.
    backend_->setIncomingHandler([this](std::vector<Incoming> batch) { receive(std::move(batch)); });
    backend_->setLiveHandler([this](bool up) {
        if (live_ == up) return;
        live_ = up;
        Q_EMIT liveChanged(up);
    });
    backend_->setRequestsSource([this] { return requests_; });
    backend_->start();
}

void MessagesService::stop() {
    if (backend_) backend_->stop();
    backend_.reset();
    Trace::log("messages: stopped");
}

void MessagesService::receive(std::vector<Incoming> batch) {
    std::vector<std::string> fresh;
    const Applier applier{*this, fresh};
    for (auto& item : batch) std::visit(applier, item.item);
    if (!fresh.empty()) Q_EMIT arrived(fresh);
}

void MessagesService::addLine(const std::string& conversation, std::string text, std::optional<std::string> replyTo) {
    ChatMessage line{};
    line.id = Uuid::random();
    line.conversation = conversation;
    line.kind = ChatMessage::Kind::system;
    line.mine = false;
    line.sentAt = dateOf(clock_);
    line.text = std::move(text);
    line.replyTo = std::move(replyTo);
    line.readAt = line.sentAt;   // a line the conversation writes never counts as unread
    line.kept = false;
    line.keptByOther = false;
    line.state = ChatMessage::State::sent;
    store_.add(std::move(line));
}
