#include "Messages/Backend/services/HTTPBackend.h"

#include <QCoreApplication>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <algorithm>

#include "Api/core/ApiError.h"
#include "Api/services/Api.h"
#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Messages/E2E/core/GroupChainSigners.h"
#include "Base/core/UserDefaults.h"
#include "Base/core/Hex.h"
#include "Base/core/InternetDate.h"
#include "Base/core/Trace.h"
#include "Base/core/JsonReader.h"
#include "platform/BundleInfo.h"
#include "platform/MainBundle.h"
#include "Messages/Backend/core/MessageIntake.h"
#include "Messages/Backend/core/ReceiveChecks.h"
#include "Messages/Backend/render/InboundImage.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "Messages/Store/core/SafePath.h"
#include "Messages/E2E/core/E2EStatements.h"
#include "Messages/E2E/core/Hpke.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/RandomSource.h"
#include "Messages/Store/core/MessageDate.h"
#include "Messages/Store/core/MessageStore.h"
#include "Messages/Store/core/MessagesError.h"

namespace {
using People = std::set<std::string, std::less<>>;

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string textOr(const nlohmann::json& object, std::string_view key, std::string fallback = {}) {
    const auto* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

std::optional<std::int64_t> integerOf(const nlohmann::json& object, std::string_view key) {
    const auto* value = member(object, key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    return value->get<std::int64_t>();
}

nlohmann::json signedKeyObject(const E2EKeyRing::Signed& key) {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = key.id;
    out["key"] = Base64::encode(Hpke::publicKeyOf(key.privateKey));
    out["createdAt"] = key.createdAtMs;
    out["sig"] = Base64::encode(key.sig);
    return out;
}

nlohmann::json keysBody(const E2EKeyRing& ring, const E2EKeyRing::Signed& newest) {
    nlohmann::json out = nlohmann::json::object();
    out["encryptionKey"] = Base64::encode(ring.encryptionPublic());
    out["encryptionSig"] = Base64::encode(ring.encryptionSig);
    out["signedKey"] = signedKeyObject(newest);
    return out;
}

std::string normalised(std::string_view key) { return E2E::canonicalBase64(key).value_or(std::string()); }

std::int64_t recordsKept(const std::optional<PersonTrust>& trust) {
    return trust && trust->records ? static_cast<std::int64_t>(trust->records->size()) : 0;
}

QString q(const std::string& text) { return QString::fromStdString(text); }
QString segment(const std::string& id) { return ApiClient::escape(q(id)); }
}

// ---- Recipients answer

RecipientsAnswer RecipientsAnswer::parse(const nlohmann::json& answer, const std::optional<std::string>& person) {
    RecipientsAnswer out;
    if (const auto* list = member(answer, "recipients"); list && list->is_array() &&
        std::all_of(list->begin(), list->end(), [](const nlohmann::json& j) { return j.is_object(); })) {
        for (const auto& j : *list) {
            const auto* deviceId = member(j, "deviceId");
            if (!deviceId || !deviceId->is_string()) continue;
            const auto* personId = member(j, "personId");
            RecipientDevice d;
            if (personId && personId->is_string()) d.personId = personId->get<std::string>();
            else if (person) d.personId = *person;
            else continue;
            d.deviceId = deviceId->get<std::string>();
            d.publicKey = textOr(j, "publicKey");
            d.encryptionKey = textOr(j, "encryptionKey");
            d.encryptionSig = textOr(j, "encryptionSig");
            if (const auto* key = member(j, "signedKey"); key && key->is_object()) {
                const auto id = integerOf(*key, "id");
                const auto* created = member(*key, "createdAt");
                const auto* k = member(*key, "key");
                const auto* sig = member(*key, "sig");
                if (id && created && created->is_number() && k && k->is_string() && sig && sig->is_string())
                    d.signedKey = DeviceTrust::Device::Signed{*id, k->get<std::string>(),
                                                              static_cast<std::int64_t>(created->get<double>()),
                                                              sig->get<std::string>()};
            }
            if (const auto* features = member(j, "features"); features && features->is_array() &&
                std::all_of(features->begin(), features->end(), [](const auto& f) { return f.is_string(); }))
                d.features = features->get<std::vector<std::string>>();
            out.recipients.push_back(std::move(d));
        }
    }
    if (const auto* versions = member(answer, "devicesVersions"); versions && versions->is_object()) {
        for (const auto& [personId, v] : versions->items()) {
            if (!v.is_number_integer()) {
                out.devicesVersions.clear();
                break;
            }
            out.devicesVersions[personId] = v.get<std::int64_t>();
        }
    }
    if (person)
        if (const auto version = integerOf(answer, "devicesVersion")) out.devicesVersions[*person] = *version;
    out.epoch = integerOf(answer, "epoch");
    return out;
}

// ---- Refusals

std::string TrustRefusal::codeChangedLine(const std::string& name) {
    //: The name stands twice; the sentence is both the refused send's error and the line in the chat.
    return QCoreApplication::translate("TrustRefusal", "%1’s safety code changed. Messages to %1 wait until you accept.")
        .arg(QString::fromStdString(name))
        .toStdString();
}

TrustRefusal TrustRefusal::waitsForAccept(std::string person, std::string name) {
    return {Kind::waitsForAccept, std::move(person), codeChangedLine(name)};
}

TrustRefusal TrustRefusal::thirdPerson() {
    //: The server listed a device of someone who is not in this chat, so nothing was sent.
    return {Kind::thirdPerson, {}, QCoreApplication::translate("TrustRefusal", "This chat’s devices don’t check out.").toStdString()};
}

TrustRefusal TrustRefusal::keysDontCheckOut() {
    //: A recipient's encryption key signature fails to verify.
    return {Kind::keysDontCheckOut, {},
            QCoreApplication::translate("TrustRefusal",
                                        "A key for one of this conversation’s devices doesn’t check out, so nothing was sent.")
                .toStdString()};
}

// ---- The object

HTTPBackend::HTTPBackend(ApiClient& api, MessagesHTTP& http, MessageStore& store, Keychain& keychain, Clock& clock,
                         UserDefaults* defaults)
    : api_(api), http_(http), store_(store), keychain_(keychain), clock_(clock), defaults_(defaults) {}

std::int64_t HTTPBackend::nowMs() const { return MessageDates::roundedMs(clock_.now()); }

std::optional<std::int64_t> HTTPBackend::formatOneCut() const {
    // Format 1 is refused: a cut-over whose grace ended now.
    return nowMs() - DeviceTrust::kFormatOneGraceMs;
}

std::optional<std::string> HTTPBackend::myDeviceId() const { return api_.identity().deviceId(); }

std::optional<std::string> HTTPBackend::myPersonId() const { return store_.state().personId; }

QCoro::Task<void> HTTPBackend::publishKeys() {
    api_.identity().key();
    if (!myDeviceId()) co_await api_.registerDevice();
    const auto deviceId = myDeviceId();
    if (!deviceId) throw MessagesError::unavailable("no device id");
    const E2EKeyRing::Signer sign = [this](const Bytes& statement) {
        const auto sig = api_.identity().key().sign(statement);
        return Bytes(sig.begin(), sig.end());
    };
    auto ring = E2EKeyChain::load(keychain_);
    if (!ring || ring->deviceId != *deviceId) ring = E2EKeyRing::make(*deviceId, sign, clock_.now());
    if (ring->published && ring->needsRotation(clock_.now())) {
        const auto fresh = ring->rotate(sign, clock_.now());
        // Kept before it is sent: a key the server may have taken must not be lost with a failed answer.
        E2EKeyChain::save(keychain_, *ring);
        co_await http_.messageJSON(QStringLiteral("PUT"), QStringLiteral("/v1/keys/signed"), signedKeyObject(fresh));
    }
    if (!ring->published) {
        const auto newest = ring->newest();
        if (!newest) throw MessagesError::unavailable("no signed key");
        const auto body = keysBody(*ring, *newest);
        const auto answer = co_await http_.messageJSON(QStringLiteral("PUT"), QStringLiteral("/v1/keys"), body);
        if (const auto* person = member(answer, "personId"); person && person->is_string())
            store_.edit([&](MessageState& s) { s.personId = person->get<std::string>(); });
        if (const auto* device = member(answer, "device"); device && textOr(*device, "status") == "pending")
            Trace::log("messages: this device is pending an endorsement from the person's other device");
        ring->published = true;
    }
    if (ring->prune(clock_.now())) Trace::log("messages: deleted old private keys");
    E2EKeyChain::save(keychain_, *ring);
    ring_ = std::move(ring);
}

QCoro::Task<std::string> HTTPBackend::redeemAccessCode(std::string code) {
    nlohmann::json body = nlohmann::json::object();
    body["code"] = code;
    const auto answer = co_await http_.messageJSON(QStringLiteral("POST"), QStringLiteral("/v1/messages/access/code"), body);
    const auto person = textOr(answer, "personId");
    if (person.empty()) throw ApiError::badResponse("the access code answered without a person");
    store_.edit([&](MessageState& s) { s.personId = person; });
    co_return person;
}

// ---- Sealing and posting

HTTPBackend::Sealed HTTPBackend::seal(ByteView content, bool message, const std::string& conversation,
                                      const std::string& person, const std::string& device, const std::string& ref,
                                      std::int64_t epoch, const std::string& cls, ByteView senderPrivate,
                                      const std::vector<E2E::WrapTarget>& to, std::chrono::system_clock::time_point now) {
    if (senderPrivate.size() != E2E::kKeyBytes) throw E2E::Failure::badKey();
    for (const auto& target : to)
        if (target.signedKey.size() != E2E::kKeyBytes) throw E2E::Failure::badKey();
    const Bytes fk = message ? E2E::random(E2E::kCommitmentKeyBytes) : Bytes{};
    // sealV2 draws the franking key first; it is drawn here so the answer can name it.
    struct FrankingFirst : E2E::RandomSource {
        const Bytes& first;
        bool given = false;
        explicit FrankingFirst(const Bytes& f) : first(f), given(f.empty()) {}
        void fill(std::span<std::uint8_t> out) override {
            if (!given && out.size() == first.size()) {
                std::copy(first.begin(), first.end(), out.begin());
                given = true;
            } else {
                E2E::systemRandom().fill(out);
            }
        }
    } chained(fk);
    E2E::SealRequest request{content, message, now,
                             [&](std::string_view commitment) {
                                 return E2E::messageAADV2(conversation, person, device, ref, epoch, cls, commitment);
                             },
                             senderPrivate, {}, to};
    Sealed out;
    out.sealed = E2E::sealV2(request, chained);
    if (message) {
        out.ts = MessageDates::roundedMs(now);
        out.fk = fk;
    }
    return out;
}

std::optional<E2E::WrapTarget> HTTPBackend::ownWrapTarget() const {
    const auto deviceId = myDeviceId();
    if (!deviceId || !ring_) return std::nullopt;
    const auto newest = ring_->newest();
    if (!newest) return std::nullopt;
    auto key = Hpke::publicKeyOf(newest->privateKey);
    if (key.empty()) return std::nullopt;
    return E2E::WrapTarget{*deviceId, std::move(key), static_cast<std::uint32_t>(newest->id)};
}

QCoro::Task<std::optional<HTTPBackend::Posted>> HTTPBackend::postEnvelope(ContentBuilder content, std::string cls,
                                                                         std::string conversation, std::string ref,
                                                                         nlohmann::json fields,
                                                                         std::optional<std::string> notice,
                                                                         DeviceFilter only) {
    const auto person = myPersonId();
    const auto device = myDeviceId();
    if (!person || !device || !ring_) throw MessagesError::unavailable("no keys yet");
    int retries = 0;
    auto answer = co_await recipientsAnswer(conversation, false);
    for (;;) {
        const std::int64_t epoch = answer.epoch.value_or(0);
        std::vector<E2E::WrapTarget> targets;
        if (notice) {
            RecipientsAnswer candidates;
            candidates.devicesVersions = answer.devicesVersions;
            candidates.epoch = answer.epoch;
            for (const auto& d : answer.recipients)
                if (d.personId == *notice && (!only || only(d))) candidates.recipients.push_back(d);
            if (candidates.recipients.empty()) co_return std::nullopt;
            const auto scope = co_await sendScope(conversation, answer.epoch);
            if (!scope.allowed.contains(*notice)) co_return std::nullopt;
            People onlyNotice;
            onlyNotice.insert(*notice);
            targets = co_await trustedRecipients(candidates, scope.kind, onlyNotice);
        } else {
            const auto scope = co_await sendScope(conversation, answer.epoch);
            targets = co_await trustedRecipients(answer, scope.kind, scope.allowed);
        }
        if (targets.empty()) co_return std::nullopt;
        if (!ring_) throw MessagesError::unavailable("no keys yet");   // the ring may have gone while we waited
        const auto text = content(epoch).dump();
        const auto sealed = seal(E2E::bytes(text), true, conversation, *person, *device, ref, epoch, cls,
                                 ring_->encryptionPrivate, targets, clock_.now());
        nlohmann::json wraps = nlohmann::json::object();
        for (const auto& [id, wrap] : sealed.sealed.wraps) wraps[id] = Base64::encode(wrap);
        nlohmann::json body = nlohmann::json::object();
        body["ref"] = ref;
        body["class"] = cls;
        body["epoch"] = epoch;
        body["ciphertext"] = Base64::encode(sealed.sealed.body);
        body["wraps"] = wraps;
        if (!sealed.sealed.commitment.empty()) body["commitment"] = sealed.sealed.commitment;
        if (notice) body["to"] = *notice;
        for (const auto& [key, value] : fields.items()) body[key] = value;
        try {
            auto posted = co_await http_.messageJSON(QStringLiteral("POST"), QStringLiteral("/v1/conversations/") + segment(conversation) + QStringLiteral("/messages"), body);
            co_return Posted{std::move(posted), epoch, sealed.ts,
                             sealed.fk ? std::optional(Base64::encode(*sealed.fk)) : std::nullopt,
                             sealed.sealed.commitment};
        } catch (const ApiError& error) {
            if ((error.code != "recipients_changed" && error.code != "epoch_changed") || retries >= kMaxPostRetries)
                throw;
        }
        recipientCache_.erase(conversation);
        groups_.erase(conversation);
        ++retries;
        answer = co_await recipientsAnswer(conversation, true);
    }
}

// ---- Recipients and the send decision

QCoro::Task<RecipientsAnswer> HTTPBackend::recipientsAnswer(std::string conversation, bool fresh) {
    if (!fresh) {
        // A plain variable, not an if-initialiser: GCC 12 loses those across a coroutine's return.
        const auto cached = recipientCache_.find(conversation);
        if (cached != recipientCache_.end() && clock_.now() - cached->second.at < kRecipientCacheLife) {
            RecipientsAnswer out = cached->second.answer;
            co_return out;
        }
    }
    const auto json = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/conversations/") + segment(conversation) + QStringLiteral("/recipients"));
    auto answer = RecipientsAnswer::parse(json);
    recipientCache_[conversation] = {clock_.now(), answer};
    co_return answer;
}

QCoro::Task<HTTPBackend::Scope> HTTPBackend::sendScope(std::string conversation, std::optional<std::int64_t> epoch) {
    const auto me = myPersonId();
    const auto* contact = store_.contact(conversation);
    if (!me || !contact) throw MessagesError::unavailable("no such conversation yet");
    if (contact->kind == Contact::Kind::group) {
        const auto verified = co_await verifiedGroup(conversation, epoch);
        if (verified.result.problem) {
            Trace::log("messages: group " + conversation + " does not verify: " + *verified.result.problem);
            if (onIncoming_)
                //: Notice in a group when the signed membership changes do not verify.
                onIncoming_({Incoming::notice(
                    conversation, QCoreApplication::translate(
                                      "TrustRefusal", "This group’s member list doesn’t check out, so nothing was sent to it.")
                                      .toStdString())});
            //: Error when a group's membership chain fails to verify.
            throw MessagesError::refused(
                QCoreApplication::translate("TrustRefusal", "This group’s member list doesn’t check out.").toStdString());
        }
        Scope scope{DeviceTrust::SendKind::group, {}};
        scope.allowed.insert(verified.result.active.begin(), verified.result.active.end());
        scope.allowed.insert(*me);
        co_return scope;
    }
    if (!contact->personId) throw MessagesError::unavailable("no friend in " + conversation);
    Scope scope{DeviceTrust::SendKind::friend_, {}};
    scope.allowed.insert(*me);
    scope.allowed.insert(*contact->personId);
    co_return scope;
}

QCoro::Task<std::vector<E2E::WrapTarget>> HTTPBackend::trustedRecipients(RecipientsAnswer answer,
                                                                          DeviceTrust::SendKind kind, People allowed) {
    const auto device = myDeviceId();
    std::vector<RecipientDevice> list;
    for (auto& d : answer.recipients)
        if (!device || d.deviceId != *device) list.push_back(std::move(d));
    People people;
    for (const auto& d : list) people.insert(d.personId);
    std::map<std::string, DeviceTrust::Check> checks;
    for (const auto& person : people) {
        if (!allowed.contains(person)) continue;
        std::vector<RecipientDevice> theirs;
        for (const auto& d : list)
            if (d.personId == person) theirs.push_back(d);
        const auto version = answer.devicesVersions.contains(person) ? std::optional(answer.devicesVersions.at(person))
                                                                     : std::nullopt;
        auto check = heldCheck(store_.trust(person), theirs, version);
        if (!check) {
            const auto keys = co_await trustKeys(person);
            check = record(person, keys);
        }
        checks.emplace(person, std::move(*check));
    }
    co_return decide(kind, allowed, list, checks, myPersonId(), [this](const std::string& p) { return displayName(p); });
}

std::optional<DeviceTrust::Check> HTTPBackend::heldCheck(const std::optional<PersonTrust>& trust,
                                                         const std::vector<RecipientDevice>& listed,
                                                         std::optional<std::int64_t> version) {
    if (!trust || !trust->pin) return std::nullopt;
    const bool moved = version && trust->devicesVersion != version;
    const bool allAccepted = std::all_of(listed.begin(), listed.end(), [&](const RecipientDevice& d) {
        const auto it = trust->devices.find(d.deviceId);
        return it != trust->devices.end() && normalised(it->second.publicKey) == normalised(d.publicKey);
    });
    DeviceTrust::Check check;
    if (allAccepted) {
        if (moved) return std::nullopt;
        check.result = trust->codeChanged ? DeviceTrust::Result::codeChanged : DeviceTrust::Result::ok;
    } else {
        if (moved || !trust->codeChanged) return std::nullopt;
        check.result = DeviceTrust::Result::codeChanged;
    }
    check.pin = trust->pin;
    for (const auto& [id, d] : trust->devices) check.accepted[id] = d.publicKey;
    return check;
}

std::vector<E2E::WrapTarget> HTTPBackend::decide(DeviceTrust::SendKind kind, const People& allowed,
                                                 const std::vector<RecipientDevice>& list,
                                                 const std::map<std::string, DeviceTrust::Check>& checks,
                                                 const std::optional<std::string>& me,
                                                 const std::function<std::string(const std::string&)>& name) {
    std::vector<DeviceTrust::Recipient> recipients;
    for (const auto& d : list)
        recipients.push_back({d.personId, d.deviceId, d.publicKey, d.encryptionKey, d.encryptionSig, d.signedKey});
    const auto decision = DeviceTrust::sendDecision(kind, allowed, recipients, checks);
    if (decision.kind == DeviceTrust::Decision::Kind::send) {
        std::vector<E2E::WrapTarget> targets;
        for (const auto& id : decision.wraps) {
            const auto it = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.deviceId == id; });
            if (it == list.end() || !it->signedKey) throw TrustRefusal::keysDontCheckOut();
            auto key = Base64::decode(it->signedKey->key);
            if (!key || key->size() != E2E::kKeyBytes) throw TrustRefusal::keysDontCheckOut();
            targets.push_back({id, std::move(*key), static_cast<std::uint32_t>(it->signedKey->id)});
        }
        return targets;
    }
    if (decision.reason == "third-person") throw TrustRefusal::thirdPerson();
    if (decision.reason == "code-changed") {
        for (const auto& d : list) {
            const auto check = checks.find(d.personId);
            bool about = check == checks.end() || check->second.result == DeviceTrust::Result::codeChanged;
            if (!about) {
                const auto key = check->second.accepted.find(d.deviceId);
                about = key == check->second.accepted.end() || key->second != normalised(d.publicKey);
            }
            if (!about) continue;
            if (me && d.personId == *me) throw TrustRefusal::keysDontCheckOut();
            throw TrustRefusal::waitsForAccept(d.personId, name(d.personId));
        }
    }
    throw TrustRefusal::keysDontCheckOut();
}

void HTTPBackend::noteHeld(const std::exception_ptr& error, const std::string& messageId) {
    try {
        std::rethrow_exception(error);
    } catch (const TrustRefusal& refusal) {
        if (refusal.kind() == TrustRefusal::Kind::waitsForAccept) held_[refusal.person()].insert(messageId);
    } catch (...) {
    }
}

std::vector<std::string> HTTPBackend::releaseHeld(const std::string& person) {
    const auto it = held_.find(person);
    if (it == held_.end()) return {};
    std::vector<std::string> ids(it->second.begin(), it->second.end());   // a set keeps them ascending
    held_.erase(it);
    return ids;
}

std::string HTTPBackend::displayName(const std::string& person) const {
    if (const auto* c = store_.contactOfPerson(person); c && !c->name.empty()) return c->name;
    for (const auto& c : store_.contacts())
        for (const auto& m : c.members)
            if (m.personId == person && !m.name.empty()) return m.name;
    //: Stands in for a person's name when they have not given one.
    return QCoreApplication::translate("TrustRefusal", "Someone").toStdString();
}

// ---- Person key trust

QCoro::Task<DeviceTrust::PersonKeys> HTTPBackend::trustKeys(std::string person) {
    auto answer = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/people/") + segment(person) + "/keys");
    co_return personKeys(std::move(answer), person);
}

DeviceTrust::PersonKeys HTTPBackend::personKeys(nlohmann::json answer, const std::string& personId) {
    if (!answer.is_object()) answer = nlohmann::json::object();
    if (!answer.contains("personId")) answer["personId"] = personId;
    try {
        return answer.get<DeviceTrust::PersonKeys>();
    } catch (const std::exception&) {
        throw E2E::Failure::malformed("the keys of " + personId);
    }
}

DeviceTrust::Check HTTPBackend::record(const std::string& person, const DeviceTrust::PersonKeys& keys,
                                       const std::optional<std::string>& given) {
    const auto me = myPersonId();
    auto expectAnchors = given;
    if (!expectAnchors && me && person == *me) expectAnchors = expectedOwnAnchors();
    const auto old = store_.trust(person).value_or(PersonTrust{});
    auto check = DeviceTrust::checkPerson(old.pin, keys, nowMs());
    const auto logBad = [&](const DeviceTrust::Check& c) {
        Trace::log("messages: the keys of " + person + " don't check out (" + c.reason.value_or("?") + ")");
        return c;
    };
    if (check.result == DeviceTrust::Result::keysBad) return logBad(check);
    const auto now = MessageDates::of(clock_.now());
    if (check.result == DeviceTrust::Result::codeChanged) {
        store_.edit([&](MessageState& s) {
            auto& trust = (*(s.trust ? &s.trust : &(s.trust = std::map<std::string, PersonTrust>{})))->operator[](person);
            trust.codeChanged = true;
            trust.pin = check.pin;
            trust.checkedAt = now;
        });
        if (!old.codeChanged) trustSaidCodeChanged(person);
        return check;
    }
    if (!old.pin) {
        std::optional<std::string> refusal;
        if (expectAnchors && (!check.pin || check.pin->anchors != *expectAnchors)) refusal = "anchors";
        else if (!mayPinOwnPerson(person, me, myDeviceId(), check.accepted)) refusal = "self-not-accepted";
        if (refusal) {
            check.result = DeviceTrust::Result::keysBad;
            check.reason = refusal;
            check.events.clear();
            check.verify.reset();
            check.pin.reset();
            return logBad(check);
        }
    }
    std::map<std::string, PersonTrust::Device> devices;
    for (const auto& [id, publicKey] : check.accepted) {
        PersonTrust::Device d{publicKey, std::nullopt};
        const auto listed = std::find_if(keys.devices.begin(), keys.devices.end(), [&id = id](const auto& device) {
            return device.deviceId == id && device.status != DeviceTrust::kPending;
        });
        if (listed != keys.devices.end() && listed->encryptionKey) d.encryptionKey = normalised(*listed->encryptionKey);
        else if (const auto kept = old.devices.find(id); kept != old.devices.end()) d.encryptionKey = kept->second.encryptionKey;
        devices.emplace(id, std::move(d));
    }
    // A first pin of someone the user verified before (say, on another install) keeps that verification
    // only when the devices are still the ones the recorded fingerprint stood for.
    if (!old.pin && !(me && person == *me) && check.pin)
        if (const auto* friendChat = store_.contactOfPerson(person); friendChat && friendChat->verifiedFingerprint) {
            if (keepsVerify(*friendChat->verifiedFingerprint, keys, check.accepted)) {
                check.pin->verifiedAnchors = check.pin->anchors;
            } else {
                const auto id = friendChat->id;
                store_.edit([&](MessageState& s) {
                    for (auto& c : s.contacts)
                        if (c.id == id) {
                            c.verifiedFingerprint.reset();
                            c.verified = false;
                        }
                });
            }
        }
    store_.edit([&](MessageState& s) {
        if (!s.trust) s.trust.emplace();
        auto& trust = (*s.trust)[person];
        trust.pin = check.pin;
        trust.codeChanged = false;
        trust.devices = devices;
        trust.records = keys.trust.value_or(std::vector<DeviceTrust::Record>{});
        trust.devicesVersion = keys.devicesVersion;
        trust.checkedAt = now;
    });
    if (!check.events.empty() && !old.codeChanged) trustSaidDeviceAdded(person, check.events);
    return check;
}

QCoro::Task<bool> HTTPBackend::acceptCodeChange(std::string person, std::optional<DeviceTrust::PersonKeys> keys) {
    if (!keys) {
        try {
            keys = co_await trustKeys(person);
        } catch (...) {
            co_return false;
        }
    }
    const auto check = DeviceTrust::checkPerson(std::nullopt, *keys, nowMs());
    if (check.result != DeviceTrust::Result::ok) co_return false;
    store_.edit([&](MessageState& s) {
        if (!s.trust) s.trust.emplace();
        auto& trust = (*s.trust)[person];
        trust.pin = check.pin;
        trust.codeChanged = false;
        trust.devices.clear();
    });
    record(person, *keys);
    recipientCache_.clear();
    co_return true;
}

DeviceTrust::AcceptedDevices HTTPBackend::acceptedEncryptionKeys() const {
    DeviceTrust::AcceptedDevices out;
    for (auto& [person, devices] : store_.acceptedKeys())
        for (auto& [id, key] : devices) out[person][id] = key;
    const auto me = myPersonId();
    const auto device = myDeviceId();
    if (me && device && ring_)
        if (auto key = ring_->encryptionPublic(); !key.empty()) out[*me][*device] = std::move(key);
    return out;
}

std::optional<Bytes> HTTPBackend::acceptedEncryptionKey(const std::string& person, const std::string& device) const {
    const auto me = myPersonId();
    const auto mine = myDeviceId();
    if (me && mine && person == *me && device == *mine) {
        if (!ring_) return std::nullopt;
        return ring_->encryptionPublic();
    }
    const auto keys = store_.acceptedKeys();
    const auto theirs = keys.find(person);
    if (theirs == keys.end()) return std::nullopt;
    const auto key = theirs->second.find(device);
    if (key == theirs->second.end()) return std::nullopt;
    return key->second;
}

void HTTPBackend::trustSaidCodeChanged(const std::string& person) {
    Trace::log("messages: the safety code of " + person + " changed");
    const auto me = myPersonId();
    if (me && *me == person) return;
    recipientCache_.clear();
    const auto sentence = TrustRefusal::codeChangedLine(displayName(person));
    const auto ms = std::to_string(nowMs());
    if (const auto* friendChat = store_.contactOfPerson(person)) {
        const auto id = friendChat->id;
        store_.edit([&](MessageState& s) {
            for (auto& c : s.contacts)
                if (c.id == id) {
                    c.verified = false;
                    c.verifiedFingerprint.reset();
                }
        });
        addTrustLine(id, sentence, "sys-code-changed-" + person + "-" + ms);
    }
    std::vector<std::string> groups;
    for (const auto& c : store_.contacts())
        if (c.kind == Contact::Kind::group && !c.invited &&
            std::any_of(c.members.begin(), c.members.end(), [&](const auto& m) { return m.personId == person; }))
            groups.push_back(c.id);
    for (const auto& id : groups) addTrustLine(id, sentence, "sys-code-changed-" + person + "-" + ms + "-" + id);
}

void HTTPBackend::trustSaidDeviceAdded(const std::string& person, const std::vector<DeviceTrust::Event>& events) {
    Trace::log("messages: " + person + " added " + std::to_string(events.size()) + " device(s) through the chain");
    recipientCache_.clear();
    const auto me = myPersonId();
    if (me && *me == person) return;
    const auto* friendChat = store_.contactOfPerson(person);
    if (!friendChat || friendChat->invited) return;
    const auto id = friendChat->id;
    //: A quiet line in a friend chat: the friend linked a new device, which their own devices approved.
    const auto sentence = QCoreApplication::translate("TrustRefusal", "%1 added a device.")
                              .arg(QString::fromStdString(displayName(person)))
                              .toStdString();
    for (const auto& e : events) addTrustLine(id, sentence, "sys-device-added-" + person + "-" + std::to_string(e.seq));
}

void HTTPBackend::addTrustLine(const std::string& conversation, const std::string& text, const std::string& id) {
    if (store_.message(id)) return;
    const auto now = MessageDates::of(clock_.now());
    ChatMessage line{};
    line.id = id;
    line.conversation = conversation;
    line.kind = ChatMessage::Kind::system;
    line.mine = false;
    line.sentAt = now;
    line.text = text;
    line.readAt = now;
    line.state = ChatMessage::State::sent;
    store_.add(std::move(line));   // refuses an id that is taken
}

std::optional<std::string> HTTPBackend::codeChangedPerson(std::string_view lineId) {
    constexpr std::string_view prefix = "sys-code-changed-";
    if (!lineId.starts_with(prefix)) return std::nullopt;
    auto rest = lineId.substr(prefix.size());
    while (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    return std::string(rest.substr(0, rest.find('-')));
}

// ---- Accepted signing keys and verification

std::map<std::string, std::map<std::string, std::string>> HTTPBackend::acceptedSigningKeys() const {
    std::map<std::string, std::map<std::string, std::string>> out;
    if (const auto& trust = store_.state().trust)
        for (const auto& [person, record] : *trust)
            for (const auto& [id, d] : record.devices) out[person][id] = d.publicKey;
    const auto me = myPersonId();
    const auto device = myDeviceId();
    if (me && device) {
        try {
            const auto key = api_.identity().key().publicKey();
            out[*me][*device] = Base64::encode(std::span<const std::uint8_t>(key.data(), key.size()));
        } catch (const std::exception&) {
        }
    }
    return out;
}

std::optional<Bytes> HTTPBackend::acceptedSigningKey(const std::string& person, const std::string& device) const {
    const auto me = myPersonId();
    const auto mine = myDeviceId();
    if (me && mine && person == *me && device == *mine) {
        try {
            const auto key = api_.identity().key().publicKey();
            return Bytes(key.begin(), key.end());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    const auto trust = store_.trust(person);
    if (!trust) return std::nullopt;
    const auto it = trust->devices.find(device);
    if (it == trust->devices.end()) return std::nullopt;
    return Base64::decode(it->second.publicKey);
}

bool HTTPBackend::mayPinOwnPerson(const std::string& person, const std::optional<std::string>& me,
                                  const std::optional<std::string>& myDevice,
                                  const std::map<std::string, std::string>& accepted) {
    if (!me || *me != person) return true;
    return myDevice && accepted.contains(*myDevice);
}

bool HTTPBackend::keepsVerify(const std::string& recorded, const DeviceTrust::PersonKeys& keys,
                              const std::map<std::string, std::string>& accepted) {
    std::vector<E2E::DeviceKeys> devices;
    for (const auto& d : keys.devices) {
        if (d.status == DeviceTrust::kPending || !accepted.contains(d.deviceId)) continue;
        auto publicKey = Base64::decode(d.publicKey);
        auto encryptionKey = d.encryptionKey ? Base64::decode(*d.encryptionKey) : std::nullopt;
        if (publicKey && encryptionKey) devices.push_back({d.deviceId, std::move(*publicKey), std::move(*encryptionKey)});
    }
    if (devices.empty()) return false;
    const auto digest = E2E::fingerprint(devices);
    return Hex::encode(digest) == recorded;
}

void HTTPBackend::recordVerifiedAnchors(const std::string& person) {
    store_.edit([&](MessageState& s) {
        if (!s.trust) s.trust.emplace();
        auto& trust = (*s.trust)[person];
        if (trust.pin) trust.pin->verifiedAnchors = trust.pin->anchors;
    });
}

bool HTTPBackend::verifyHolds(const std::string& person) const {
    const auto trust = store_.trust(person);
    return trust && !trust->codeChanged && trust->pin && trust->pin->verifiedAnchors == trust->pin->anchors;
}

std::optional<std::string> HTTPBackend::expectedOwnAnchors() const {
    const auto device = myDeviceId();
    if (!defaults_ || !device) return std::nullopt;
    return defaults_->string("devices.expectAnchors." + *device);
}

// ---- Safety fingerprints

std::optional<HTTPBackend::Fingerprints> HTTPBackend::safetyFingerprints(
    const std::vector<RecipientDevice>& listed, const std::map<std::string, std::map<std::string, std::string>>& accepted,
    const std::string& me, const std::string& friendPerson, const E2E::DeviceKeys& thisDevice) {
    for (const auto& d : listed)
        if (d.personId != me && d.personId != friendPerson) return std::nullopt;
    const auto self = std::find_if(listed.begin(), listed.end(), [&](const auto& d) { return d.deviceId == thisDevice.deviceId; });
    if (self != listed.end() && (Base64::decode(self->publicKey) != std::optional(thisDevice.publicKey) ||
                                 Base64::decode(self->encryptionKey) != std::optional(thisDevice.encryptionKey)))
        return std::nullopt;
    // Every listed device of the person must be one their log accepts, with the same key, or no code.
    const auto devicesOf = [&](const std::string& person) -> std::optional<std::vector<E2E::DeviceKeys>> {
        std::vector<E2E::DeviceKeys> out;
        const auto theirs = accepted.find(person);
        for (const auto& d : listed) {
            if (d.personId != person || d.deviceId == thisDevice.deviceId) continue;
            if (!DeviceTrust::deviceSelfCheck(d.deviceId, d.publicKey, d.encryptionKey, d.encryptionSig, d.signedKey))
                return std::nullopt;
            if (theirs == accepted.end()) return std::nullopt;
            const auto key = theirs->second.find(d.deviceId);
            if (key == theirs->second.end() || key->second != normalised(d.publicKey)) return std::nullopt;
            auto publicKey = Base64::decode(d.publicKey);
            auto encryptionKey = Base64::decode(d.encryptionKey);
            if (!publicKey || !encryptionKey) return std::nullopt;
            out.push_back({d.deviceId, std::move(*publicKey), std::move(*encryptionKey)});
        }
        return out;
    };
    const auto theirs = devicesOf(friendPerson);
    if (!theirs || theirs->empty()) return std::nullopt;
    auto mine = devicesOf(me);
    if (!mine) return std::nullopt;
    mine->insert(mine->begin(), thisDevice);
    Fingerprints out;
    out.mine = Hex::encode(E2E::fingerprint(*mine));
    out.theirs = Hex::encode(E2E::fingerprint(*theirs));
    return out;
}

QCoro::Task<std::optional<HTTPBackend::Fingerprints>> HTTPBackend::fingerprints(std::string conversation) {
    const std::optional<Fingerprints> none;
    const auto* contact = store_.contact(conversation);
    if (!contact || contact->kind != Contact::Kind::friend_ || !contact->personId) co_return none;
    const auto friendPerson = *contact->personId;
    const auto me = myPersonId();
    const auto device = myDeviceId();
    if (!me || !device || !ring_) co_return none;
    E2E::DeviceKeys thisDevice;
    thisDevice.deviceId = *device;
    try {
        const auto key = api_.identity().key().publicKey();
        thisDevice.publicKey.assign(key.begin(), key.end());
    } catch (const std::exception&) {
        co_return none;
    }
    thisDevice.encryptionKey = ring_->encryptionPublic();
    if (thisDevice.encryptionKey.empty()) co_return none;

    RecipientsAnswer answer;
    try {
        answer = co_await recipientsAnswer(conversation, true);
    } catch (const std::exception&) {
        co_return none;
    }
    std::map<std::string, std::map<std::string, std::string>> accepted;
    ShownCode shown;
    const auto before = store_.trust(friendPerson);
    if (before && before->codeChanged) {
        DeviceTrust::PersonKeys keys;
        try {
            keys = co_await trustKeys(friendPerson);
        } catch (const std::exception&) {
            co_return none;
        }
        const auto check = DeviceTrust::checkPerson(std::nullopt, keys, nowMs());
        if (check.result != DeviceTrust::Result::ok) co_return none;
        accepted[friendPerson] = check.accepted;
        const auto now = store_.trust(friendPerson);
        if (!now || !now->pin) {
            try {
                const auto again = co_await trustKeys(friendPerson);
                record(friendPerson, again);
            } catch (const std::exception&) {
            }
        }
        shown.changed = true;
        shown.keys = keys;
    } else {
        People allowed;
        allowed.insert(*me);
        allowed.insert(friendPerson);
        try {
            co_await trustedRecipients(answer, DeviceTrust::SendKind::friend_, allowed);
        } catch (const std::exception&) {
            co_return none;
        }
        auto& theirs = accepted[friendPerson];
        if (const auto trust = store_.trust(friendPerson))
            for (const auto& [id, d] : trust->devices) theirs[id] = d.publicKey;
    }
    auto& mine = accepted[*me];
    if (const auto trust = store_.trust(*me))
        for (const auto& [id, d] : trust->devices) mine[id] = d.publicKey;
    const auto computed = safetyFingerprints(answer.recipients, accepted, *me, friendPerson, thisDevice);
    if (!computed) co_return none;
    const auto* now = store_.contact(conversation);
    if (now && now->fingerprint != computed->theirs)
        store_.edit([&](MessageState& s) {
            for (auto& c : s.contacts)
                if (c.id == conversation) c.fingerprint = computed->theirs;
        });
    shown.theirs = computed->theirs;
    if (!shown.changed)
        if (const auto trust = store_.trust(friendPerson); trust && trust->pin) shown.anchors = trust->pin->anchors;
    shown_[conversation] = shown;
    std::optional<Fingerprints> out = computed;
    co_return out;
}

void HTTPBackend::markConversationVerified(const std::string& conversation, const std::string& person,
                                           const std::string& fingerprint) {
    shown_.erase(conversation);
    store_.edit([&](MessageState& s) {
        for (auto& c : s.contacts)
            if (c.id == conversation) {
                c.verifiedFingerprint = fingerprint;
                c.verified = true;
            }
    });
    recordVerifiedAnchors(person);
}

QCoro::Task<bool> HTTPBackend::markVerified(std::string conversation, std::string fingerprint) {
    const auto* contact = store_.contact(conversation);
    if (!contact || !contact->personId || contact->fingerprint != fingerprint) co_return false;
    const auto person = *contact->personId;
    const auto shownAt = shown_.find(conversation);
    if (shownAt == shown_.end() || shownAt->second.theirs != fingerprint) co_return false;
    const auto shown = shownAt->second;
    const auto trust = store_.trust(person);
    if (!trust || shown.changed != trust->codeChanged) co_return false;
    if (!shown.changed) {
        if (!shown.anchors || !trust->pin || trust->pin->anchors != *shown.anchors) co_return false;
        markConversationVerified(conversation, person, fingerprint);
        co_return true;
    }
    if (!shown.keys) co_return false;
    try {
        const auto now = co_await trustKeys(person);
        if (!DeviceTrust::sameAnswer(now, *shown.keys)) co_return false;
    } catch (const std::exception&) {
        // The relay cannot be reached: the keys the user looked at are the ones accepted.
    }
    const bool accepted = co_await accept(person, shown.keys);
    if (!accepted) co_return false;
    markConversationVerified(conversation, person, fingerprint);
    co_return true;
}

QCoro::Task<bool> HTTPBackend::accept(std::string person, std::optional<DeviceTrust::PersonKeys> keys) {
    const bool accepted = co_await acceptCodeChange(person, std::move(keys));
    if (!accepted) co_return false;
    groups_.clear();   // chains judged with the old keys are judged again
    for (const auto& id : releaseHeld(person))
        if (onRetry_) onRetry_(id);
    // What this person sent while the code was changed waits parked; it can be read now.
    co_await retryParked();
    co_return true;
}

// ---- Group change chains

QCoro::Task<HTTPBackend::GroupChanges> HTTPBackend::groupChanges(std::string group, std::int64_t after) {
    const auto answer = co_await http_.messageJSON(
        QStringLiteral("GET"),
        QStringLiteral("/v1/groups/") + segment(group) + QStringLiteral("/changes?after=") + QString::number(after));
    GroupChanges out;
    const auto* list = member(answer, "changes");
    out.changes = GroupChain::changes(list ? *list : nlohmann::json());
    if (const auto epoch = integerOf(answer, "epoch")) out.epoch = *epoch;
    else
        for (const auto& c : out.changes) out.epoch = std::max(out.epoch, c.epoch);
    co_return out;
}

std::optional<Bytes> HTTPBackend::signerKey(const std::string& person, const std::string& device,
                                            std::optional<std::int64_t> trustSeq) const {
    const auto trust = store_.trust(person);
    if (!trust || !trust->records || !trustSeq || *trustSeq < 1) return std::nullopt;
    std::vector<DeviceTrust::Record> upTo;
    for (const auto& r : *trust->records)
        if (r.seq && *r.seq <= *trustSeq) upTo.push_back(r);
    // A gap, a repeat or a shorter log cannot stand for the log at that point.
    if (static_cast<std::int64_t>(upTo.size()) != *trustSeq) return std::nullopt;
    const auto at = InternetDate::millis(upTo.back().at).value_or(0);
    const auto replayed = DeviceTrust::replay(person, upTo, at);
    const auto key = replayed.accepted.find(device);
    if (key == replayed.accepted.end()) return std::nullopt;
    return Base64::decode(key->second);
}

QCoro::Task<GroupChain::Result> HTTPBackend::verifyGroup(std::string group) {
    const auto fetched = co_await groupChanges(group, 0);
    auto changes = GroupChain::sorted(fetched.changes);

    // Each actor's log must reach the furthest position any of their changes was signed at.
    std::map<std::string, std::int64_t> needed;
    for (const auto& c : changes) {
        auto& n = needed[c.actorPerson];
        n = std::max(n, c.trustSeq.value_or(0));
    }
    for (const auto& [person, seq] : needed) {
        const auto held = recordsKept(store_.trust(person));
        if (held >= std::max<std::int64_t>(seq, 1)) continue;
        try {
            const auto keys = co_await trustKeys(person);
            record(person, keys, std::nullopt);
        } catch (...) {
            if (PendingIntake::isPassing(std::current_exception())) throw;
        }
        const auto now = store_.trust(person);
        if (now && now->codeChanged && recordsKept(now) < seq) throw PendingIntake::NotNow();
    }

    std::optional<std::set<std::string>> listed;
    if (const auto* contact = store_.contact(group); contact && !contact->members.empty()) {
        listed.emplace();
        for (const auto& m : contact->members) listed->insert(m.personId);
        for (const auto& m : contact->invitedMembers) listed->insert(m.personId);
    }
    std::map<std::string, std::optional<Bytes>> asked;
    auto result = GroupChain::verify(group, changes, listed,
                                     [&](const std::string& person, const std::string& device,
                                         std::optional<std::int64_t> seq) {
                                         auto key = person + '\0' + device + '\0' +
                                                    (seq ? std::to_string(*seq) : std::string("-"));
                                         const auto it = asked.find(key);
                                         if (it != asked.end()) return it->second;
                                         return asked.emplace(std::move(key), signerKey(person, device, seq))
                                             .first->second;
                                     });

    if (!result.problem) {
        const auto& heads = store_.state().groupChainHeads;
        std::optional<GroupChain::Head> held;
        if (heads)
            if (const auto it = heads->find(group); it != heads->end()) held = it->second;
        if (GroupChain::extends(changes, held)) {
            const auto now = GroupChain::head(changes);
            if (held != now)
                store_.edit([&](MessageState& s) {
                    if (!s.groupChainHeads) s.groupChainHeads.emplace();
                    (*s.groupChainHeads)[group] = now;
                });
        } else {
            result.problem = "the chain does not extend the one verified before";
        }
    }
    // Field by field: GCC 12 miscompiles a braced aggregate inside a coroutine.
    auto& cached = groups_[group];
    cached.result = result;
    cached.changes = std::move(changes);
    co_return result;
}

QCoro::Task<HTTPBackend::VerifiedGroup> HTTPBackend::verifiedGroup(std::string group,
                                                                  std::optional<std::int64_t> atLeast) {
    // No if-with-initialiser here: GCC 12 loses such a variable's value across a coroutine's return.
    VerifiedGroup out;
    auto cached = groups_.find(group);
    if (cached != groups_.end() && !cached->second.result.problem && atLeast &&
        cached->second.result.epoch >= *atLeast) {
        out = cached->second;
        co_return out;
    }
    out.result = co_await verifyGroup(group);
    cached = groups_.find(group);
    if (cached != groups_.end()) out = cached->second;
    co_return out;
}

// ---- The sealed own state

namespace {
std::string stateConversation(const std::string& person, const std::string& name) {
    return "state:" + person + ":" + name;
}

bool ownTrustHolds(const MessageStore& store, const std::optional<std::string>& me,
                   const std::optional<std::string>& device) {
    if (!me || !device) return false;
    const auto trust = store.trust(*me);
    return trust && trust->pin && !trust->codeChanged && trust->devices.contains(*device);
}

std::string ownTrustMissing() { return "this computer's own devices are not checked yet"; }
}

QCoro::Task<bool> HTTPBackend::ensureOwnTrust() {
    if (ownTrustHolds(store_, myPersonId(), myDeviceId())) co_return true;
    const auto me = myPersonId();
    if (!me) co_return false;
    try {
        const auto keys = co_await trustKeys(*me);
        record(*me, keys);
    } catch (const std::exception& error) {
        Trace::log(std::string("messages: could not check this computer's own devices: ") + error.what());
        co_return false;
    }
    co_return ownTrustHolds(store_, myPersonId(), myDeviceId());
}

QCoro::Task<std::optional<HTTPBackend::SealedHeld>> HTTPBackend::readSealed(std::string name, bool absent) {
    const bool trusted = co_await ensureOwnTrust();
    if (!trusted) throw MessagesError::unavailable(ownTrustMissing());
    const auto me = myPersonId();
    if (absent || !me) co_return std::nullopt;
    nlohmann::json answer;
    try {
        answer = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/me/sealed-state/") + segment(name));
    } catch (const ApiError& error) {
        if (error.code == "not_found" || error.status == 404) co_return std::nullopt;
        throw;
    }
    const auto* state = member(answer, "state");
    if (!state || !state->is_object()) co_return std::nullopt;
    const auto version = integerOf(*state, "version");
    if (!version) co_return std::nullopt;
    SealedHeld held;
    held.version = *version;
    if (const auto* writer = member(*state, "writer"); writer && writer->is_string()) held.writer = writer->get<std::string>();
    if (const auto* text = member(*state, "ciphertext"); text && text->is_string())
        held.ciphertext = Base64::decode(text->get<std::string>());
    if (const auto* text = member(*state, "wrappedKey"); text && text->is_string())
        held.wrappedKey = Base64::decode(text->get<std::string>());
    if (const auto* flag = member(*state, "resealNeeded"); flag && flag->is_boolean()) held.resealNeeded = flag->get<bool>();
    if (const auto* at = member(*state, "updatedAt"); at && at->is_string())
        held.updatedAtMs = InternetDate::millis(at->get<std::string>());
    // A writer this computer has no key for yet: read the person's own keys once, quietly.
    const auto own = store_.trust(*me);
    if (held.writer && !acceptedEncryptionKey(*me, *held.writer) && !(own && own->codeChanged)) {
        try {
            const auto keys = co_await trustKeys(*me);
            record(*me, keys);
        } catch (const std::exception&) {
        }
    }
    co_return held;
}

std::optional<Bytes> HTTPBackend::openSealedState(const SealedHeld& held, const std::string& key,
                                                  const std::string& me, const std::string& myDevice,
                                                  const DeviceTrust::PrivateSignedKey& privateSignedKey,
                                                  const DeviceTrust::AcceptedDevices::mapped_type& mine, std::int64_t highest,
                                                  std::int64_t nowMs, std::optional<std::int64_t> cut) {
    if (held.version < highest || !held.ciphertext || !held.wrappedKey || !held.writer) return std::nullopt;
    DeviceTrust::Received r;
    r.conversationId = stateConversation(me, key);
    r.senderPersonId = me;
    r.senderDeviceId = *held.writer;
    r.ref = std::to_string(held.version);
    r.epoch = 0;
    r.cls = "state";
    r.sentAtMs = held.updatedAtMs.value_or(nowMs);
    r.body = *held.ciphertext;
    r.wrapped = *held.wrappedKey;
    DeviceTrust::AcceptedDevices accepted;
    accepted[me] = mine;
    const auto opened = DeviceTrust::open(r, myDevice, privateSignedKey, accepted, People{me},
                                          [](std::string_view, std::string_view) { return false; }, nowMs, cut,
                                          std::nullopt);
    const auto* content = opened.accepted();
    if (!content) return std::nullopt;
    return content->plaintext;
}

std::optional<Bytes> HTTPBackend::openSealed(const std::optional<SealedHeld>& held, const std::string& name) {
    const auto me = myPersonId();
    const auto device = myDeviceId();
    if (!held || !me || !device || !ring_) return std::nullopt;
    const auto& highest = store_.state().sealedHighest;
    std::int64_t seen = 0;
    if (highest)
        if (const auto it = highest->find(name); it != highest->end()) seen = it->second;
    auto content = openSealedState(*held, name, *me, *device, [this](std::uint32_t id) { return ring_->privateKey(id); },
                                   acceptedEncryptionKeys()[*me], seen, nowMs(), formatOneCut());
    if (content) noteSealedRead(name, held->version);
    return content;
}

QCoro::Task<std::int64_t> HTTPBackend::putSealed(std::string name, Bytes content, std::int64_t baseVersion) {
    const auto own = ownWrapTarget();
    if (!myPersonId() || !myDeviceId() || !ring_ || !own) throw MessagesError::unavailable("no keys yet");
    const bool ownTrusted = co_await ensureOwnTrust();
    if (!ownTrusted) throw MessagesError::unavailable(ownTrustMissing());
    const auto me = *myPersonId();
    const auto answer = co_await http_.messageJSON(QStringLiteral("GET"), QStringLiteral("/v1/me/sealed-state/recipients"));
    People onlyMe;
    onlyMe.insert(me);
    auto trusted = co_await trustedRecipients(RecipientsAnswer::parse(answer, me), DeviceTrust::SendKind::sealed, onlyMe);
    // The ring or this device may have gone while the keys were read.
    const auto device = myDeviceId();
    const auto target = ownWrapTarget();
    if (!device || !ring_ || !target) throw MessagesError::unavailable("no keys yet");
    std::vector<E2E::WrapTarget> targets;
    targets.push_back(*target);
    targets.insert(targets.end(), trusted.begin(), trusted.end());
    const std::int64_t version = baseVersion + 1;
    const auto sealed = seal(content, false, stateConversation(me, name), me, *device, std::to_string(version), 0,
                             "state", ring_->encryptionPrivate, targets, clock_.now());
    nlohmann::json wraps = nlohmann::json::object();
    for (const auto& [id, wrap] : sealed.sealed.wraps) wraps[id] = Base64::encode(wrap);
    nlohmann::json body = nlohmann::json::object();
    body["baseVersion"] = baseVersion;
    body["ciphertext"] = Base64::encode(sealed.sealed.body);
    body["wraps"] = wraps;
    co_await http_.messageJSON(QStringLiteral("PUT"), QStringLiteral("/v1/me/sealed-state/") + segment(name), body);
    noteSealedRead(name, version);
    co_return version;
}

void HTTPBackend::noteSealedRead(const std::string& name, std::int64_t version) {
    const auto& highest = store_.state().sealedHighest;
    if (highest) {
        const auto it = highest->find(name);
        if (it != highest->end() && it->second >= version) return;
        if (it == highest->end() && version < 1) return;
    } else if (version < 1) {
        return;
    }
    store_.edit([&](MessageState& s) {
        if (!s.sealedHighest) s.sealedHighest.emplace();
        (*s.sealedHighest)[name] = version;
    });
}

bool HTTPBackend::sealedIsV1(const std::optional<SealedHeld>& held) {
    return held && held->ciphertext && !held->ciphertext->empty() && held->ciphertext->front() == E2E::kVersion1;
}

// ---- Opening

QCoro::Task<std::optional<People>> HTTPBackend::speakers(std::string conversation, std::int64_t epoch) {
    const auto me = myPersonId();
    if (!me) co_return std::nullopt;
    const auto* contact = store_.contact(conversation);
    if (!contact) co_return std::nullopt;
    if (contact->kind == Contact::Kind::group) {
        std::optional<VerifiedGroup> verified;
        try {
            verified = co_await verifiedGroup(conversation, epoch);
        } catch (...) {
            co_return std::nullopt;
        }
        if (verified->result.problem) co_return People{};
        const auto active = GroupChain::activeAt(verified->changes, epoch, verified->result);
        People out(active.begin(), active.end());
        out.insert(*myPersonId());
        co_return out;
    }
    if (!contact->personId) co_return std::nullopt;
    co_return People{*me, *contact->personId};
}

QCoro::Task<HTTPBackend::EnvelopeOpen> HTTPBackend::openEnvelope(DeviceTrust::Received received) {
    EnvelopeOpen out;
    out.kind = EnvelopeOpen::Kind::notNow;
    if (!ring_ || !myDeviceId()) co_return out;
    if (!received.body.empty() && received.body[0] != E2E::kVersion1 && received.body[0] != E2E::kVersion2) {
        out.kind = EnvelopeOpen::Kind::unknownVersion;
        out.version = received.body[0];
        co_return out;
    }
    const auto who = co_await speakers(received.conversationId, received.epoch);
    if (!who) co_return out;
    const auto& sender = received.senderPersonId;
    const auto knows = [&] { return acceptedEncryptionKeys()[sender].contains(received.senderDeviceId); };
    const auto codeChangedOf = [&] {
        const auto trust = store_.trust(sender);
        return trust && trust->codeChanged;
    };
    if (!knows()) {
        if (codeChangedOf()) {
            out.kind = EnvelopeOpen::Kind::codeChanged;
            out.person = sender;
            co_return out;
        }
        // The sender's device may be new: their keys are read once more.
        std::exception_ptr failure;
        try {
            const auto keys = co_await trustKeys(sender);
            record(sender, keys);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (PendingIntake::isPassing(failure)) co_return out;
            out.kind = EnvelopeOpen::Kind::refused;
            out.why = "2 sender keys";
            co_return out;
        }
        if (!knows()) {
            if (codeChangedOf()) {
                out.kind = EnvelopeOpen::Kind::codeChanged;
                out.person = sender;
            } else {
                out.kind = EnvelopeOpen::Kind::refused;
                out.why = "2 sender";
            }
            co_return out;
        }
    }
    // The ring or this device may have gone while the keys were read.
    const auto device = myDeviceId();
    if (!ring_ || !device) co_return out;
    const auto now = clock_.now();
    const auto opened = DeviceTrust::open(
        received, *device, [this](std::uint32_t id) { return ring_->privateKey(id); }, acceptedEncryptionKeys(), *who,
        [&](std::string_view d, std::string_view ref) { return store_.seen(d, ref, now); }, nowMs(), formatOneCut(),
        std::nullopt);
    if (const auto* refused = opened.refused()) {
        out.kind = EnvelopeOpen::Kind::refused;
        out.why = std::to_string(refused->step) + " " + refused->why;
        co_return out;
    }
    const auto* accepted = opened.accepted();
    out.kind = EnvelopeOpen::Kind::opened;
    out.version = accepted->version;
    out.plaintext = accepted->plaintext;
    co_return out;
}

QCoro::Task<std::vector<HTTPBackend::EnvelopeOpen>> HTTPBackend::takePending() {
    co_await retryParked();
    std::vector<EnvelopeOpen> out;
    // Pages until one comes back short or nothing on a page could be acknowledged, at most 20 pages.
    for (int pages = 0; pages < kMaxPendingPages; ++pages) {
        const auto answer = co_await http_.messageJSON(
            QStringLiteral("GET"), QStringLiteral("/v1/messages/pending?limit=%1").arg(kPendingPage));
        const auto* list = member(answer, "messages");
        if (!list || !list->is_array() || list->empty()) break;
        const auto page = list->size();
        auto taken = co_await takeList(*list);
        for (auto& e : taken.opened) out.push_back(std::move(e));
        // A page on which nothing could be acknowledged would only come back the same.
        if (page < static_cast<std::size_t>(kPendingPage) || taken.acknowledged == 0) break;
    }
    co_return out;
}

DeviceTrust::Received HTTPBackend::receivedOf(const nlohmann::json& e) {
    DeviceTrust::Received r;
    r.conversationId = textOr(e, "conversationId");
    r.senderPersonId = textOr(e, "senderPersonId");
    r.senderDeviceId = textOr(e, "senderDeviceId");
    r.ref = textOr(e, "ref");
    r.epoch = integerOf(e, "epoch").value_or(0);
    r.cls = textOr(e, "class");
    r.commitment = textOr(e, "commitment");
    r.sentAtMs = integerOf(e, "sentAtMs").value_or(0);
    r.body = Base64::decode(textOr(e, "ciphertext")).value_or(Bytes{});
    r.wrapped = Base64::decode(textOr(e, "wrapped")).value_or(Bytes{});
    return r;
}

namespace {
constexpr std::size_t kMaxCiphertextText = 87'388;
constexpr std::size_t kMaxWrappedText = 1'024;

// The envelope's shape, tested before anything is opened: the lengths before any Base64 is decoded.
bool wellFormed(const nlohmann::json& e) {
    const auto has = [&](std::string_view key) {
        const auto* value = member(e, key);
        return value && value->is_string();
    };
    if (!has("id") || !has("conversationId") || !has("senderPersonId") || !has("senderDeviceId") || !has("ref"))
        return false;
    if (!SafePath::isRef(textOr(e, "ref"))) return false;
    const auto ciphertext = textOr(e, "ciphertext");
    const auto wrapped = textOr(e, "wrapped");
    return has("ciphertext") && has("wrapped") && ciphertext.size() <= kMaxCiphertextText &&
           wrapped.size() <= kMaxWrappedText && Base64::decode(ciphertext) && Base64::decode(wrapped);
}

std::string described(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const E2E::Failure& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::optional<std::pair<int, int>> pictureSize(ByteView bytes) {
    const auto info = InboundImage::info(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    if (!info) return std::nullopt;
    return std::make_pair(info->width, info->height);
}

MessageIntake::Arrival arrivalOf(nlohmann::json envelope, Bytes plain, int version, std::string id, std::string cid,
                                 std::string ref, std::string cls, std::pair<std::string, std::string> sender,
                                 MessageDate sentAt) {
    MessageIntake::Arrival a;
    a.envelope = std::move(envelope);
    a.plain = std::move(plain);
    a.version = version;
    a.id = std::move(id);
    a.cid = std::move(cid);
    a.ref = std::move(ref);
    a.cls = std::move(cls);
    a.person = std::move(sender.first);
    a.device = std::move(sender.second);
    a.sentAt = sentAt;
    return a;
}

// What an envelope that did not open says to the parking rules; none for a refusal, which is dropped.
std::exception_ptr openingError(const HTTPBackend::EnvelopeOpen& opened) {
    using Kind = HTTPBackend::EnvelopeOpen::Kind;
    switch (opened.kind) {
    case Kind::codeChanged: return std::make_exception_ptr(PendingIntake::HoldForAccept(opened.person));
    case Kind::unknownVersion: return std::make_exception_ptr(E2E::Failure::unknownVersion(static_cast<std::uint8_t>(opened.version)));
    case Kind::notNow: return std::make_exception_ptr(PendingIntake::NotNow());
    case Kind::opened:
    case Kind::refused: break;
    }
    return nullptr;
}

std::vector<Incoming> one(Incoming item) {
    std::vector<Incoming> out;
    out.push_back(std::move(item));
    return out;
}

// The hash check and the opening of a received blob, on a worker: a file may be tens of megabytes.
struct OpenedBlob {
    bool matches = false;
    Bytes plain;
    std::exception_ptr failure;
};
// Outside the coroutines on purpose: GCC 12 mis-copies lambda captures made inside one.
QFuture<OpenedBlob> openInBackground(QByteArray sealed, Bytes key, std::string sealingId, std::optional<std::string> hash,
                                     int version) {
    return QtConcurrent::run([sealed = std::move(sealed), key = std::move(key), sealingId = std::move(sealingId),
                              hash = std::move(hash), version] {
        OpenedBlob out;
        try {
            const ByteView bytes(reinterpret_cast<const std::uint8_t*>(sealed.constData()), static_cast<std::size_t>(sealed.size()));
            out.matches = ReceiveChecks::blobMatches(bytes, hash, version);
            if (out.matches) out.plain = E2E::openBlob(bytes, key, sealingId);
        } catch (...) {
            out.failure = std::current_exception();
        }
        return out;
    });
}

std::vector<Incoming> groupName(std::string conversation, std::string name, std::optional<GroupSettings> style) {
    return one(Incoming{Incoming::GroupName{std::move(conversation), std::move(name), std::move(style)}});
}
}  // namespace

QCoro::Task<std::optional<std::vector<Incoming>>> HTTPBackend::take(nlohmann::json envelope, Bytes plain, int version,
                                                                    std::string id, std::string cid, std::string ref,
                                                                    std::string cls,
                                                                    std::pair<std::string, std::string> sender,
                                                                    MessageDate sentAt) {
    const auto arrival = arrivalOf(std::move(envelope), std::move(plain), version, std::move(id), std::move(cid),
                                   std::move(ref), std::move(cls), std::move(sender), sentAt);
    const auto now = MessageDates::of(clock_.now());
    auto read = MessageIntake::read(arrival, store_.state(), ownReadSeq(arrival.cid), now, pictureSize);
    if (read.log) Trace::log(*read.log);
    using Next = MessageIntake::Read::Next;
    if (read.next == Next::done) {
        if (read.ownTouch) {
            const auto mark = *read.ownTouch;
            store_.edit([&](MessageState& s) {
                s.touchMarks = MessageIntake::addingTouch(mark, s.touchMarks.value_or(std::vector<TouchMark>{}), now);
            });
        }
        if (!read.item) co_return std::nullopt;
        co_return one(std::move(*read.item));
    }
    if (read.next == Next::groupInfo) {
        std::optional<GroupChain::Result> group;
        try {
            const auto verified = co_await verifiedGroup(arrival.cid, read.atLeast);
            group = verified.result;
        } catch (const std::exception&) {
            // A chain that cannot be had or verified leaves the name unconfirmed: it is not taken.
        }
        if (!group || !MessageIntake::mayNameGroup(*group, arrival.person)) co_return std::nullopt;
        if (read.ownEpoch && store_.contact(arrival.cid)) {
            const auto epoch = *read.ownEpoch;
            store_.edit([&](MessageState& s) {
                for (auto& c : s.contacts)
                    if (c.id == arrival.cid) c.groupInfoEpoch = std::max(c.groupInfoEpoch.value_or(0), epoch);
            });
        }
        co_return groupName(arrival.cid, read.groupName, read.style);
    }
    // Voice and file: the bytes travel in a blob of their own, fetched, checked against the hash the
    // sealed content named, and opened under the key it carried.
    const bool voice = read.next == Next::voice;
    const auto place = MessageIntake::blobPlace(arrival.envelope, read.content, voice);
    auto sealed = co_await downloadBlob(place.url, voice ? MessageIntake::kMaxVoiceBlobBytes : MessageIntake::kMaxFileBlobBytes);
    auto opened = co_await openInBackground(std::move(sealed), place.key, blobSealingId(arrival.ref), read.blobHash,
                                            arrival.version);
    if (opened.failure) std::rethrow_exception(opened.failure);
    if (!opened.matches) {
        Trace::log("messages: " + arrival.id + "'s blob didn't match its hash; dropped");
        co_return std::nullopt;
    }
    if (voice) co_return one(MessageIntake::voice(std::move(read.message), read.content, std::move(opened.plain)));
    co_return one(MessageIntake::file(std::move(read.message), read.content, std::move(opened.plain), pictureSize));
}

QCoro::Task<HTTPBackend::Decoded> HTTPBackend::decode(nlohmann::json envelope) {
    Decoded out;
    if (!wellFormed(envelope)) {
        out.error = std::make_exception_ptr(E2E::Failure::malformed("a message"));
        co_return out;
    }
    const auto id = textOr(envelope, "id");
    const auto received = receivedOf(envelope);
    // Already stored (the relay handed it again before our acknowledgement reached it): nothing to open.
    if (store_.message(received.ref)) {
        out.stored = true;
        co_return out;
    }
    out.opened = co_await openEnvelope(received);
    if (out.opened.kind == EnvelopeOpen::Kind::opened) {
        const auto sentAtMs = integerOf(envelope, "sentAtMs");
        const auto sentAt = sentAtMs ? MessageDates::fromMs(static_cast<double>(*sentAtMs)) : MessageDates::of(clock_.now());
        auto sender = std::make_pair(received.senderPersonId, received.senderDeviceId);
        const auto cls = received.cls.empty() ? std::string("message") : received.cls;
        try {
            auto items = co_await take(envelope, out.opened.plaintext, out.opened.version, id, received.conversationId,
                                       received.ref, cls, std::move(sender), sentAt);
            out.items = std::move(items);
        } catch (...) {
            out.error = std::current_exception();
        }
        // Only what was taken counts as seen: an envelope whose blob did not come opens again later.
        if (!out.error) store_.noteSeen(received.senderDeviceId, received.ref, clock_.now());
        co_return out;
    }
    out.error = openingError(out.opened);
    if (out.opened.kind == EnvelopeOpen::Kind::refused)
        Trace::log("messages: " + id + " refused (" + out.opened.why + "); dropped");
    co_return out;
}

std::string HTTPBackend::currentBuild() const {
    const auto& info = MainBundle::info();
    return PendingIntake::currentBuild(info.string(InfoKey::version), info.string(InfoKey::build));
}

HTTPBackend::Intake HTTPBackend::judge(const std::string& id, const nlohmann::json& envelope, Decoded decoded) {
    Intake out;
    if (!decoded.error) {
        intakeTries_.erase(id);
        out.acknowledge = true;
        if (decoded.items) out.batch = std::move(*decoded.items);
        return out;
    }
    const auto& error = decoded.error;
    const int tries = intakeTries_[id] + 1;
    const auto verdict = PendingIntake::verdict(error, tries);
    const std::string word = verdict.kind == PendingIntake::Verdict::Kind::drop    ? "drop"
                             : verdict.kind == PendingIntake::Verdict::Kind::retry ? "retry"
                                                                                   : "park (" + std::string(PendingIntake::text(verdict.reason)) + ")";
    Trace::log("messages: could not read " + id + " (" + word + "): " + described(error));
    if (verdict.kind == PendingIntake::Verdict::Kind::retry) {
        intakeTries_[id] = tries;
        return out;
    }
    intakeTries_.erase(id);
    out.acknowledge = true;
    if (verdict.kind == PendingIntake::Verdict::Kind::drop) return out;
    PendingIntake::Parked parked;
    parked.id = id;
    const auto raw = envelope.dump();
    parked.raw = Bytes(raw.begin(), raw.end());
    parked.at = clock_.now();
    parked.build = currentBuild();
    parked.reason = verdict.reason;
    try {
        std::rethrow_exception(error);
    } catch (const PendingIntake::HoldForAccept& hold) {
        if (!hold.person().empty()) parked.person = hold.person();
    } catch (...) {
    }
    const auto now = MessageDates::of(clock_.now());
    store_.edit([&](MessageState& state) {
        state.parked = PendingIntake::adding(parked, state.parked.value_or(std::vector<PendingIntake::Parked>{}), now);
    });
    const auto conversation = textOr(envelope, "conversationId");
    if (verdict.reason == PendingIntake::Reason::newerVersion && !conversation.empty())
        out.batch.push_back(Incoming::notice(conversation, "Update Quillory to read this message"));
    return out;
}

QCoro::Task<void> HTTPBackend::retryParked() {
    const std::weak_ptr<int> alive = life_;
    const auto build = currentBuild();
    const auto list = PendingIntake::pruned(store_.state().parked.value_or(std::vector<PendingIntake::Parked>{}),
                                            MessageDates::of(clock_.now()));
    // What the pass decided about each record it looked at; records parked meanwhile are left as they are.
    std::set<std::string> gone;
    std::map<std::string, PendingIntake::Parked> again;
    for (const auto& p : list) {
        bool due = true;
        if (p.reason == PendingIntake::Reason::newerVersion) due = p.build != build;
        if (p.reason == PendingIntake::Reason::codeChanged && p.person) {
            const auto trust = store_.trust(*p.person);
            due = !(trust && trust->codeChanged);
        }
        if (!due) continue;
        const auto raw = JsonReader::tryParse(std::span<const std::uint8_t>(p.raw.data(), p.raw.size()));
        if (!raw || !raw->is_object()) continue;
        auto decoded = co_await decode(*raw);
        if (alive.expired()) co_return;
        if (!decoded.error) {
            if (decoded.items) deliver(std::move(*decoded.items));
            Trace::log("messages: parked " + p.id + " read");
            gone.insert(p.id);
            continue;
        }
        const auto verdict = PendingIntake::verdict(decoded.error, 3);
        if (verdict.kind == PendingIntake::Verdict::Kind::drop) {
            Trace::log("messages: parked " + p.id + " can never be read here; dropped");
            gone.insert(p.id);
            continue;
        }
        auto kept = p;
        kept.build = build;
        kept.reason = verdict.reason;
        again[p.id] = std::move(kept);
    }
    const auto now = MessageDates::of(clock_.now());
    const auto current = store_.state().parked.value_or(std::vector<PendingIntake::Parked>{});
    std::vector<PendingIntake::Parked> next;
    for (const auto& p : PendingIntake::pruned(current, now)) {
        if (gone.contains(p.id)) continue;
        const auto it = again.find(p.id);
        // A record the intake parked afresh while the pass waited keeps the intake's values.
        next.push_back(it != again.end() && it->second.at == p.at && it->second.raw == p.raw ? it->second : p);
    }
    if (next == current) co_return;
    store_.edit([&](MessageState& state) {
        state.parked = next.empty() ? std::nullopt : std::optional(next);
    });
}

QCoro::Task<std::vector<HTTPBackend::EnvelopeOpen>> HTTPBackend::take(nlohmann::json envelopes) {
    auto taken = co_await takeList(std::move(envelopes));
    co_return std::move(taken.opened);
}

QCoro::Task<HTTPBackend::Taken> HTTPBackend::takeList(nlohmann::json envelopes) {
    Taken out;
    std::vector<std::string> taken;
    std::vector<Incoming> batch;
    for (const auto& e : envelopes.is_array() ? envelopes : nlohmann::json::array()) {
        const auto id = textOr(e, "id");
        if (id.empty() || !e.is_object()) continue;
        if (const auto* unsent = member(e, "unsent"); unsent && unsent->is_boolean() && unsent->get<bool>()) {
            // Never opened: it only says that a message was taken back.
            removeUnsent(id, textOr(e, "conversationId"));
            taken.push_back(id);
            continue;
        }
        auto decoded = co_await decode(e);
        const bool stored = decoded.stored;
        auto opened = decoded.opened;
        auto intake = judge(id, e, std::move(decoded));
        for (auto& item : intake.batch) batch.push_back(std::move(item));
        if (intake.acknowledge) taken.push_back(id);
        if (!stored) out.opened.push_back(std::move(opened));
    }
    // The service keeps what it is handed before it returns, and the received state reaches the disk
    // before any acknowledgement leaves.
    if (!batch.empty()) deliver(std::move(batch));
    out.acknowledged = taken.size();
    if (!taken.empty()) {
        store_.saveNow();
        co_await acknowledge(std::move(taken));
    }
    co_return out;
}
