#pragma once
// The one object through which this computer talks to the messaging relay. Every outgoing message is
// sealed here once under a fresh content key with one wrap for each accepted device of each recipient;
// every incoming envelope is opened here only after the sender's keys have been checked against what
// this computer pinned of that person.
//
// Main thread only, no locks: operations suspend only at server calls and read the store, the ring and
// the caches again after each one.
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include "Base/core/Bytes.h"
#include "Messages/Backend/core/PendingIntake.h"
#include "Messages/E2E/core/E2EKeyRing.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/EnvelopeOpening.h"
#include "Messages/E2E/core/PersonKeyCheck.h"
#include "Messages/E2E/core/SendDecision.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/Store/core/AgeStep.h"
#include "Messages/Store/core/GroupChain.h"
#include "Messages/Store/core/Incoming.h"
#include "Messages/Store/core/OutgoingMessage.h"
#include "Messages/Store/core/PersonTrust.h"
#include "platform/Clock.h"

class ApiClient;
class Keychain;
class QWebSocket;
class MessageStore;
class MessagesHTTP;
class UserDefaults;

// One device of a recipients answer.
struct RecipientDevice {
    std::string personId, deviceId, publicKey, encryptionKey, encryptionSig;
    std::optional<DeviceTrust::Device::Signed> signedKey;
    std::vector<std::string> features;
    bool operator==(const RecipientDevice&) const = default;
};

struct RecipientsAnswer {
    std::vector<RecipientDevice> recipients;
    std::map<std::string, std::int64_t> devicesVersions;
    std::optional<std::int64_t> epoch;
    bool operator==(const RecipientsAnswer&) const = default;
    // Lenient: what does not read is left out (a device without an id, a person, ...).
    static RecipientsAnswer parse(const nlohmann::json& answer, const std::optional<std::string>& person = std::nullopt);
};

// Why a send was refused by the trust checks; what() is the sentence for the user.
class TrustRefusal : public std::runtime_error {
public:
    enum class Kind { waitsForAccept, thirdPerson, keysDontCheckOut };
    static TrustRefusal waitsForAccept(std::string person, std::string name);
    static TrustRefusal thirdPerson();
    static TrustRefusal keysDontCheckOut();
    // The sentence of a changed code: the refusal's text and the quiet line in the conversations.
    static std::string codeChangedLine(const std::string& name);
    Kind kind() const { return kind_; }
    const std::string& person() const { return person_; }

private:
    TrustRefusal(Kind kind, std::string person, const std::string& sentence)
        : std::runtime_error(sentence), kind_(kind), person_(std::move(person)) {}
    Kind kind_;
    std::string person_;
};

class HTTPBackend {
public:
    static constexpr std::chrono::milliseconds kRecipientCacheLife{30'000};
    static constexpr int kMaxPostRetries = 2;

    struct Posted {
        nlohmann::json json;
        std::int64_t epoch = 0;
        std::optional<std::int64_t> ts;
        std::optional<std::string> fk;
        std::string commitment;
    };
    struct Sealed {
        E2E::SealedV2 sealed;
        std::optional<std::int64_t> ts;
        std::optional<Bytes> fk;
    };
    // What became of one received envelope.
    struct EnvelopeOpen {
        enum class Kind { opened, refused, codeChanged, unknownVersion, notNow };
        Kind kind = Kind::refused;
        int version = 0;           // opened: 1 or 2; unknownVersion: the body's first byte
        Bytes plaintext;
        std::string why;           // refused: the step in digits, a blank and the word ("3 speaker")
        std::string person;        // codeChanged
    };
    using ContentBuilder = std::function<nlohmann::json(std::int64_t epoch)>;
    using DeviceFilter = std::function<bool(const RecipientDevice&)>;
    // Everything learnt for the app goes to the messages service in batches.
    using IncomingHandler = std::function<void(std::vector<Incoming>)>;
    // Sends a held message again (the messages service's retry).
    using RetryHandler = std::function<void(const std::string& messageId)>;

    // `defaults` holds what the devices centre expects of this device's own person; none in tests
    // that do not pin it.
    HTTPBackend(ApiClient& api, MessagesHTTP& http, MessageStore& store, Keychain& keychain, Clock& clock,
                UserDefaults* defaults = nullptr);
    ~HTTPBackend();
    HTTPBackend(const HTTPBackend&) = delete;
    HTTPBackend& operator=(const HTTPBackend&) = delete;

    // ---- Lifecycle and the live socket
    // Tells the messages service whether the live channel is up.
    using LiveHandler = std::function<void(bool up)>;
    // Makes the web socket of a connect; tests give one that trusts their own authority.
    using SocketFactory = std::function<std::unique_ptr<QWebSocket>()>;
    static constexpr Clock::Duration kPingEvery{25'000};
    static constexpr Clock::Duration kPollEvery{30'000};
    static constexpr Clock::Duration kStartRetry{60'000};
    static constexpr double kFirstBackoff = 1.0;
    static constexpr double kMaxBackoff = 60.0;
    static constexpr int kCloseRemoved = 4003;
    static constexpr int kStatusUpdateRequired = 426;
    static constexpr int kPendingPage = 100;
    static constexpr int kMaxPendingPages = 20;
    // The largest frame the live socket handles: a message frame with the largest envelope the relay
    // takes, in Base64, and room to spare. A larger one is skipped and the socket stays up.
    static constexpr qsizetype kMaxFrameBytes = 16 << 20;

    // Publishes the keys, syncs, opens the live socket and starts the poll; returns at once. A second
    // call does nothing.
    void start();
    // Closes the socket and ends every timer; tells the service the channel is down.
    void stop();
    // Key publishing again when the signed key is due, then the waiting messages. One at a time.
    QCoro::Task<void> syncNow();
    // Opens the live socket when running, keys are ready, no socket is open and the build is not refused.
    void connect();
    // Sends one text frame on the ready socket; false when none is ready or the send failed.
    QCoro::Task<bool> socketSend(std::string text);
    // One frame the server pushed; frames are handled one after another in arrival order.
    QCoro::Task<void> handle(nlohmann::json frame);
    // Opens received envelopes (from the pending list or a live frame), hands what opened to the
    // service, and acknowledges what was judged for good, over the socket when it is ready. Answers what
    // the opening said of each envelope it opened.
    QCoro::Task<std::vector<EnvelopeOpen>> take(nlohmann::json envelopes);
    // What one opened envelope gives the service: one value, or nothing for content that is refused.
    // Throws only for a voice or file blob that cannot be had or opened now, so the envelope is tried
    // again or parked.
    QCoro::Task<std::optional<std::vector<Incoming>>> take(nlohmann::json envelope, Bytes plain, int version, std::string id,
                                                          std::string cid, std::string ref, std::string cls,
                                                          std::pair<std::string, std::string> sender, MessageDate sentAt);
    // ---- Sending
    // The sealed content of a message, with "replyTo" as the reply object (none for kinds that never
    // carry one); throws MessagesError for a kind whose payload is missing.
    static nlohmann::json messageContent(const OutgoingMessage& message, const std::optional<nlohmann::json>& replyTo);
    static std::string messageClass(const OutgoingMessage& message);
    // The content of a file, photo or video message once its blob is uploaded.
    static nlohmann::json fileContent(const OutgoingMessage& message, const std::string& blobId, ByteView key,
                                      const std::string& blobHash);
    // The content of a voice message once its recording is uploaded; its words, when it has any, as an
    // exact transcript.
    static nlohmann::json voiceContent(const OutgoingMessage& message, const std::string& blobId, ByteView key,
                                       const std::string& blobHash);
    // Seals a blob under its own key and uploads it; the relay's id and the hash of the sealed bytes.
    struct UploadedBlob {
        std::string id, hash;
    };
    QCoro::Task<UploadedBlob> uploadBlob(Bytes plaintext, Bytes key, std::string ref, std::string conversation,
                                         std::string kind);
    // "bl_" and the reference without "-", lower-cased: the id the blob is sealed under.
    static std::string blobSealingId(std::string_view ref);
    // Seals and posts one message (a voice message or file after its blob) and writes what the relay
    // answered into the stored message.
    QCoro::Task<void> send(OutgoingMessage message);
    // Carries a signal to the other side of a conversation: reactions and kept marks sealed, read marks
    // over the socket (else by request), a message taken back by request; the rest sends nothing.
    QCoro::Task<void> sendSignal(MessageSignal signal, std::string conversation);
    // A message its sender took back: delivered as an unsend signal when this computer may still let it
    // go (not its own, not kept, not read).
    void removeUnsent(const std::string& serverId, const std::string& conversation);
    // Tells the conversation's other devices how far this person read it: over the socket when it is
    // ready, else by request.
    QCoro::Task<void> sendRead(std::string conversation, std::int64_t seq);
    // The outbox: messages wait here, in order, until the relay has them. A send that fails for want of
    // a connection stays at the head and goes again after the next hello; any other failure takes the
    // message out and is told to the failure handler. The relay recognises a message it already has by
    // its id, so a send whose answer was lost does not make a second copy.
    using SendFailedHandler = std::function<void(const std::string& messageId, const std::string& error)>;
    void enqueue(OutgoingMessage message);
    QCoro::Task<void> flushOutbox();
    std::vector<std::string> outbox() const;
    void setSendFailedHandler(SendFailedHandler handler) { onSendFailed_ = std::move(handler); }
    void setLiveHandler(LiveHandler handler) { onLive_ = std::move(handler); }
    void setSocketFactory(SocketFactory factory) { socketFactory_ = std::move(factory); }
    struct LiveState {
        bool running = false, socketOpen = false, socketReady = false, outdated = false, serverTellsDevices = false,
             syncing = false, locked = false;
        double backoff = kFirstBackoff;
    };
    LiveState liveState() const;
    // The highest sequence this person read on any of its devices, per conversation.
    std::optional<std::int64_t> ownReadSeq(const std::string& conversation) const;

    // Loads or makes this device's key ring and publishes it the first time ("PUT /v1/keys"). Every
    // caller waits on the one run under way; a failed run is forgotten so the next call tries again.
    QCoro::Task<void> prepare();
    // Lets this device into messaging with an access code; the person id it now belongs to.
    QCoro::Task<std::string> redeemAccessCode(std::string code);

    // Sealing and posting.
    static Sealed seal(ByteView content, bool message, const std::string& conversation, const std::string& person,
                       const std::string& device, const std::string& ref, std::int64_t epoch, const std::string& cls,
                       ByteView senderPrivate, const std::vector<E2E::WrapTarget>& to,
                       std::chrono::system_clock::time_point now);
    QCoro::Task<std::optional<Posted>> postEnvelope(ContentBuilder content, std::string cls, std::string conversation,
                                                    std::string ref, nlohmann::json fields = nlohmann::json::object(),
                                                    std::optional<std::string> notice = std::nullopt,
                                                    DeviceFilter only = {});
    std::optional<E2E::WrapTarget> ownWrapTarget() const;

    // Recipients and the send decision.
    QCoro::Task<RecipientsAnswer> recipientsAnswer(std::string conversation, bool fresh);
    struct Scope {
        DeviceTrust::SendKind kind;
        std::set<std::string, std::less<>> allowed;
    };
    QCoro::Task<Scope> sendScope(std::string conversation, std::optional<std::int64_t> epoch);
    QCoro::Task<std::vector<E2E::WrapTarget>> trustedRecipients(RecipientsAnswer answer, DeviceTrust::SendKind kind,
                                                                std::set<std::string, std::less<>> allowed);
    static std::optional<DeviceTrust::Check> heldCheck(const std::optional<PersonTrust>& trust,
                                                       const std::vector<RecipientDevice>& listed,
                                                       std::optional<std::int64_t> version);
    static std::vector<E2E::WrapTarget> decide(DeviceTrust::SendKind kind, const std::set<std::string, std::less<>>& allowed,
                                               const std::vector<RecipientDevice>& list,
                                               const std::map<std::string, DeviceTrust::Check>& checks,
                                               const std::optional<std::string>& me,
                                               const std::function<std::string(const std::string&)>& name);
    void noteHeld(const std::exception_ptr& error, const std::string& messageId);
    const std::map<std::string, std::set<std::string>>& held() const { return held_; }

    // Person key trust.
    QCoro::Task<DeviceTrust::PersonKeys> trustKeys(std::string person);
    static DeviceTrust::PersonKeys personKeys(nlohmann::json answer, const std::string& personId);
    DeviceTrust::Check record(const std::string& person, const DeviceTrust::PersonKeys& keys,
                              const std::optional<std::string>& expectAnchors = std::nullopt);
    // Pins the person's current keys after the user accepted the changed code, and hands back the
    // messages held for that person (ascending) for sending again.
    QCoro::Task<bool> acceptCodeChange(std::string person, std::optional<DeviceTrust::PersonKeys> keys = std::nullopt);
    std::vector<std::string> releaseHeld(const std::string& person);
    DeviceTrust::AcceptedDevices acceptedEncryptionKeys() const;
    // Person id to device id to Base64 Ed25519 key, this device's own key included.
    std::map<std::string, std::map<std::string, std::string>> acceptedSigningKeys() const;
    std::optional<Bytes> acceptedSigningKey(const std::string& person, const std::string& device) const;
    // The own person is pinned at first contact only once its log accepts this device.
    static bool mayPinOwnPerson(const std::string& person, const std::optional<std::string>& me,
                                const std::optional<std::string>& myDevice,
                                const std::map<std::string, std::string>& accepted);
    // Whether a verification recorded as a fingerprint still stands for these keys.
    static bool keepsVerify(const std::string& recorded, const DeviceTrust::PersonKeys& keys,
                            const std::map<std::string, std::string>& accepted);
    void recordVerifiedAnchors(const std::string& person);
    bool verifyHolds(const std::string& person) const;
    // The anchors this device expects of its own person, as the devices centre keeps them.
    std::optional<std::string> expectedOwnAnchors() const;
    // The person of a code-changed line's id.
    static std::optional<std::string> codeChangedPerson(std::string_view lineId);

    // Safety fingerprints of a friend conversation: over the user's devices and over the friend's.
    struct Fingerprints {
        std::string mine, theirs;
        bool operator==(const Fingerprints&) const = default;
    };
    QCoro::Task<std::optional<Fingerprints>> fingerprints(std::string conversation);
    static std::optional<Fingerprints> safetyFingerprints(const std::vector<RecipientDevice>& listed,
                                                          const std::map<std::string, std::map<std::string, std::string>>& accepted,
                                                          const std::string& me, const std::string& friendPerson,
                                                          const E2E::DeviceKeys& thisDevice);
    // The user compared the code shown and found it equal; false when what was shown no longer holds.
    QCoro::Task<bool> markVerified(std::string conversation, std::string fingerprint);
    // Accepts a changed code and sends what waited for it.
    QCoro::Task<bool> accept(std::string person, std::optional<DeviceTrust::PersonKeys> keys = std::nullopt);
    std::optional<Bytes> acceptedEncryptionKey(const std::string& person, const std::string& device) const;
    std::string displayName(const std::string& person) const;

    // Group change chains.
    struct GroupChanges {
        std::int64_t epoch = 0;
        std::vector<GroupChain::Change> changes;
    };
    QCoro::Task<GroupChanges> groupChanges(std::string group, std::int64_t after);
    struct VerifiedGroup {
        GroupChain::Result result;
        std::vector<GroupChain::Change> changes;   // in chain order
    };
    // Fetches the whole chain, checks every signature against the key the acting device had at its
    // trust position, replays the rules and keeps the chain's head; a later chain must extend it.
    QCoro::Task<GroupChain::Result> verifyGroup(std::string group);
    // The verified chain, served from memory when it verified without a problem and reaches atLeast.
    QCoro::Task<VerifiedGroup> verifiedGroup(std::string group, std::optional<std::int64_t> atLeast);
    // The raw Ed25519 key the device had at that point of its person's log; nothing when the log kept
    // here cannot be replayed up to it.
    std::optional<Bytes> signerKey(const std::string& person, const std::string& device,
                                   std::optional<std::int64_t> trustSeq) const;

    // The sealed own state: small documents the person's own accepted devices share through the relay.
    struct SealedHeld {
        std::int64_t version = 0;
        std::optional<std::string> writer;
        std::optional<Bytes> ciphertext;
        std::optional<Bytes> wrappedKey;   // the wrap made for this device
        bool resealNeeded = false;
        std::optional<std::int64_t> updatedAtMs;
        bool operator==(const SealedHeld&) const = default;
    };
    // Nothing when the relay holds no state of that name (or absent says so already).
    QCoro::Task<std::optional<SealedHeld>> readSealed(std::string name, bool absent);
    // The content, when an accepted own device wrote it for this one, under this name and version, and
    // it is not older than what was read here before.
    std::optional<Bytes> openSealed(const std::optional<SealedHeld>& held, const std::string& name);
    // Seals for every accepted own device and writes over baseVersion; answers the new version.
    QCoro::Task<std::int64_t> putSealed(std::string name, Bytes content, std::int64_t baseVersion);
    void noteSealedRead(const std::string& name, std::int64_t version);
    static bool sealedIsV1(const std::optional<SealedHeld>& held);
    // The opening itself, with everything it depends on given: this person and device, the signed-key
    // lookup, the person's accepted encryption keys by device, the highest version read and the cut.
    static std::optional<Bytes> openSealedState(const SealedHeld& held, const std::string& key, const std::string& me,
                                                const std::string& myDevice,
                                                const DeviceTrust::PrivateSignedKey& privateSignedKey,
                                                const DeviceTrust::AcceptedDevices::mapped_type& mine, std::int64_t highest,
                                                std::int64_t nowMs, std::optional<std::int64_t> cut);
    // Whether this device's own person is checked and accepts this device, reading the person's keys
    // when it is not.
    QCoro::Task<bool> ensureOwnTrust();

    // Opening.
    // Who may speak in a conversation at an epoch; nothing when that cannot be told now.
    QCoro::Task<std::optional<std::set<std::string, std::less<>>>> speakers(std::string conversation, std::int64_t epoch);
    // Judges one envelope: who may speak at its epoch, the sender's accepted key (read once more when
    // it is missing), then the opening rules.
    QCoro::Task<EnvelopeOpen> openEnvelope(DeviceTrust::Received received);
    // Takes the envelopes waiting for this device, opens each, and tells the relay they were taken.
    QCoro::Task<std::vector<EnvelopeOpen>> takePending();

    // ---- People frames
    // The waiting friend requests as the messages service holds them; read afresh each time.
    using RequestsSource = std::function<std::vector<FriendRequest>()>;
    void setRequestsSource(RequestsSource source) { requests_ = std::move(source); }
    // Whether the messages service shows this computer waiting for approval itself; read afresh.
    using SelfPendingSource = std::function<bool()>;
    void setSelfPendingSource(SelfPendingSource source) { selfPending_ = std::move(source); }
    static constexpr qint64 kMaxPictureBytes = 33'554'432;
    // A "connection" frame: an ended friendship leaves the contacts and the waiting requests, a new
    // request joins the list (in the place of an older one of the same id). Never fails outward.
    QCoro::Task<void> patchConnection(nlohmann::json frame);
    // The server's connection object as a waiting request, its picture taken from the cache or
    // downloaded; nothing without a text "id".
    QCoro::Task<std::optional<FriendRequest>> friendRequest(nlohmann::json connection);
    // The request with its picture fields filled from a selfie object with a whole-number "version";
    // a failed download leaves the picture as it was.
    QCoro::Task<FriendRequest> setRequestSelfie(FriendRequest request, std::optional<nlohmann::json> selfie);

    // A "selfie" frame: the person's friend contact, every group drawing on their face and their
    // waiting request are brought up to date in one batch; a null selfie comes as an empty object.
    QCoro::Task<void> patchSelfie(std::string person, nlohmann::json selfie);
    // Stores a group member's sticker picture (and its bare form) for the selfie's version unless it
    // is stored already; a placeholder has none. Failures are dropped.
    QCoro::Task<void> fetchMemberArt(std::string person, std::optional<nlohmann::json> selfie);

    // A "conversation" frame about a held group's members: the group is rebuilt from the frame and
    // the group's whole change chain (without it when the chain cannot be read) and handed on.
    QCoro::Task<void> patchMembers(std::string conversation, nlohmann::json frame);
    // The group contact from the server's conversation object, with the pictures of its active
    // members other than the user fetched one after another before it is returned.
    QCoro::Task<Contact> groupContact(Contact base, nlohmann::json conversation, std::vector<GroupChain::Change> changes,
                                      std::string me);
    // Sends the group's name and look again in the background when the user owns it and someone joined
    // since it last went out; one send per group and epoch at a time.
    void resendGroupInfo(const nlohmann::json& conversation, std::optional<std::int64_t> lastJoin, const std::string& me);

    // Seals the group's name and look for every member device as a "groupinfo" control message and
    // records on the group the epoch it went out for; nothing is recorded when nobody was sealed for.
    QCoro::Task<void> sendGroupInfo(std::string conversation, std::string name, std::optional<GroupSettings> style);

    // ---- People
    // Rebuilds what the app knows of the user's people from the server: the own record, friends,
    // groups, requests and invitations, with the group change lines not yet shown, then checks the
    // devices of everyone not pinned yet. False when the user's messaging access is closed. Throws
    // the error of a failed read of the four lists; the own record is delivered before the rest.
    QCoro::Task<bool> refreshPeople();
    // Reads the user's access; a closed one locks the backend (the poll then asks again), an open one
    // refreshes the people. Never fails outward.
    QCoro::Task<void> refreshAccess();
    // The devices waiting for approval in a "/v1/me" answer (or a devices frame's list under
    // "devices"), and this computer's own waiting entry. Never fails: every failure reads as nothing.
    struct DevicesReading {
        std::vector<PendingDevice> waiting;
        std::optional<PendingDevice> selfPending;
    };
    QCoro::Task<DevicesReading> readDevices(nlohmann::json me);
    // One look at the account's devices while the server does not push their changes.
    QCoro::Task<void> looksForNewDevices();
    // Reads a person's published keys into their trust record; a failure is logged and swallowed.
    QCoro::Task<void> checkDevices(std::string person);
    // The quiet lines of a group's changes above its notice epoch, and the stored group's notice epoch
    // raised to `epoch`.
    std::vector<Incoming> groupNotices(const Contact& group, const std::vector<GroupChain::Change>& changes,
                                       std::int64_t epoch, const std::vector<nlohmann::json>& members);
    // The group name a sealed invitation carries; throws when it cannot be opened.
    QCoro::Task<std::string> openInvite(nlohmann::json invite, std::string group);

    // Told what each people refresh learns of the age step (the access gate keeps it).
    using AgeHandler = std::function<void(AgeStep::Known)>;
    void setAgeHandler(AgeHandler handler) { onAge_ = std::move(handler); }

    void setIncomingHandler(IncomingHandler handler) { onIncoming_ = std::move(handler); }
    void setRetryHandler(RetryHandler handler) { onRetry_ = std::move(handler); }
    const std::optional<E2EKeyRing>& ring() const { return ring_; }
    std::optional<std::string> myDeviceId() const;
    std::optional<std::string> myPersonId() const;
    void forgetRecipients() { recipientCache_.clear(); }

private:
    class ReadyFlight;
    static DeviceTrust::Received receivedOf(const nlohmann::json& envelope);
    // What the intake does with one judged envelope: logs it, counts a try, parks it, and says whether
    // it is acknowledged and what reaches the service.
    struct Intake {
        bool acknowledge = false;
        std::vector<Incoming> batch;
    };
    // One envelope checked, opened and taken in; an error for one that could not be read now or ever.
    struct Decoded {
        bool stored = false;   // a message of this ref is stored already: nothing was opened
        EnvelopeOpen opened;
        std::optional<std::vector<Incoming>> items;
        std::exception_ptr error;
    };
    QCoro::Task<Decoded> decode(nlohmann::json envelope);
    struct Taken {
        std::vector<EnvelopeOpen> opened;
        std::size_t acknowledged = 0;
    };
    QCoro::Task<Taken> takeList(nlohmann::json envelopes);
    Intake judge(const std::string& id, const nlohmann::json& envelope, Decoded decoded);
    // The sealed bytes of a received blob: a signed request when the address is on the relay's own
    // server, a plain download elsewhere; at most maxBytes.
    QCoro::Task<QByteArray> downloadBlob(std::string url, std::int64_t maxBytes);
    // Tries the parked envelopes again when what kept them may have passed.
    QCoro::Task<void> retryParked();
    std::string currentBuild() const;
    QCoro::Task<void> publishKeys();
    QCoro::Task<void> startNow();
    void scheduleStartRetry();
    void startPolling();
    void pollTick();
    void armPing(QWebSocket* task);
    void received(QWebSocket* task, QString text);
    QCoro::Task<void> drain(QWebSocket* task);
    void failed(QWebSocket* task);
    void dropped(QWebSocket* task, const std::string& reason);
    void deliver(std::vector<Incoming> batch);
    // The poll's access refresh, one at a time.
    QCoro::Task<void> pollAccess();
    // This computer's own device code while it waits for approval, over the anchors of its person's
    // log as read now; nothing when the log does not check out or a key is missing.
    QCoro::Task<std::optional<std::string>> ownPendingCode();
    // The people refresh of a frame or poll: its answer and any error are dropped.
    QCoro::Task<void> refreshQuietly();
    QCoro::Task<void> acknowledge(std::vector<std::string> ids);
    void noteOwnRead(const std::string& conversation, std::int64_t seq);
    // A picture of a person from a server path (resolved against the API base), at most
    // kMaxPictureBytes; nothing when the path makes no address or the download fails.
    QCoro::Task<std::optional<QByteArray>> picture(std::string path);

    struct CachedAnswer {
        Clock::WallTime at;
        RecipientsAnswer answer;
    };
    std::int64_t nowMs() const;
    std::optional<std::int64_t> formatOneCut() const;
    // The code as last shown for a conversation, so a confirmation can tell it still holds.
    struct ShownCode {
        std::string theirs;
        bool changed = false;
        std::optional<DeviceTrust::PersonKeys> keys;   // changed: the keys the code stood for
        std::optional<std::string> anchors;            // unchanged: the pin's anchors then
    };
    void trustSaidCodeChanged(const std::string& person);
    void addTrustLine(const std::string& conversation, const std::string& text, const std::string& id);
    void markConversationVerified(const std::string& conversation, const std::string& person,
                                  const std::string& fingerprint);
    void trustSaidDeviceAdded(const std::string& person, const std::vector<DeviceTrust::Event>& events);

    ApiClient& api_;
    MessagesHTTP& http_;
    MessageStore& store_;
    Keychain& keychain_;
    Clock& clock_;
    std::optional<E2EKeyRing> ring_;
    std::map<std::string, CachedAnswer, std::less<>> recipientCache_;
    std::map<std::string, std::set<std::string>> held_;
    std::map<std::string, VerifiedGroup, std::less<>> groups_;   // the last verification of each group
    std::map<std::string, ShownCode, std::less<>> shown_;
    IncomingHandler onIncoming_;
    AgeHandler onAge_;
    RetryHandler onRetry_;
    RequestsSource requests_;
    SelfPendingSource selfPending_;
    std::map<std::string, std::string, std::less<>> invitedGroupNames_;
    std::map<std::string, std::string, std::less<>> inviteNames_;          // invitation id to the name shown
    std::map<std::string, std::string, std::less<>> inviteConversation_;   // invitation id to conversation id
    std::set<std::pair<std::string, std::int64_t>> groupInfoSending_;   // group and epoch of a send under way
    std::map<std::string, Bytes, std::less<>> requestArt_;   // request pictures by person and version
    UserDefaults* defaults_ = nullptr;

    // Lifecycle and the live socket.
    std::deque<OutgoingMessage> outbox_;
    bool flushing_ = false;
    SendFailedHandler onSendFailed_;
    std::shared_ptr<ReadyFlight> ready_;
    LiveHandler onLive_;
    SocketFactory socketFactory_;
    QWebSocket* socket_ = nullptr;   // deleted later: it may be the sender of the signal being handled
    std::deque<QString> frames_;     // received, not yet handled
    bool draining_ = false;
    bool running_ = false, socketReady_ = false, serverTellsDevices_ = false, outdated_ = false, syncing_ = false;
    bool locked_ = false;   // the user's messaging access is closed
    bool looking_ = false;  // a look at the devices is on its way
    bool askingAccess_ = false;   // the poll's access refresh is on its way
    double backoff_ = kFirstBackoff;
    Clock::TimerId reconnect_ = 0, ping_ = 0, poll_ = 0, retry_ = 0;
    std::map<std::string, std::int64_t, std::less<>> ownReadSeq_;
    std::map<std::string, int, std::less<>> intakeTries_;
    // Work that resumes after a suspension checks this still lives before it touches the backend.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
