#include "routes/MessagingRoutes.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <QUrl>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Messages/E2E/core/E2EWrap.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/RandomSource.h"
#include "Messages/Store/core/GroupChain.h"
#include "http/HostSignedVerifier.h"
#include "http/ServerRouter.h"
#include "http/SignedRequestVerifier.h"
#include "store/DeviceRegistry.h"

namespace {
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr std::size_t kMaxEnvelopeBytes = 8 << 20;
constexpr std::size_t kMaxAckIds = 200;
constexpr std::size_t kMaxBlobBytes = 64 << 20;   // a sealed voice message or file   // the most one acknowledgement frame carries

std::string text(const nlohmann::json& body, std::string_view key) {
    auto value = Decode::lenient<std::string>(body, key);
    if (!value) throw HttpError::badRequest("\"" + std::string(key) + "\" must be a string.");
    return *value;
}

std::int64_t integer(const nlohmann::json& body, std::string_view key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer())
        throw HttpError::badRequest("\"" + std::string(key) + "\" must be an integer.");
    return it->get<std::int64_t>();
}

Bytes base64(const std::string& value, std::string_view what) {
    auto raw = Base64::decode(value);
    if (!raw) throw HttpError::badRequest(std::string(what) + " must be standard Base64.");
    return *raw;
}

DeviceTrust::Device::Signed signedKeyOf(const nlohmann::json& j) {
    if (!j.is_object()) throw HttpError::badRequest("\"signedKey\" must be an object.");
    return {integer(j, "id"), text(j, "key"), integer(j, "createdAt"), text(j, "sig")};
}

// A signed prekey whose statement the device itself signed over a 32-byte key.
void checkSignedKey(const DeviceTrust::Device::Signed& key, const std::string& deviceId, const Bytes& publicKey) {
    const auto raw = base64(key.key, "\"signedKey.key\"");
    const auto sig = base64(key.sig, "\"signedKey.sig\"");
    if (raw.size() != E2E::kKeyBytes ||
        !E2E::verify(sig, E2E::signedKeyStatement(deviceId, key.id, key.createdAt, raw), publicKey))
        throw HttpError(400, "bad_key", "The signed key does not verify.");
}

// "?after=N" of the changes read; anything but a whole number is a bad request, not a crash.
std::int64_t afterOf(const ServerRequest& request) {
    const auto after = request.query("after").value_or("0");
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(after.data(), after.data() + after.size(), value);
    if (error != std::errc() || end != after.data() + after.size() || value < 0)
        throw HttpError::badRequest("\"after\" must be a whole number.");
    return value;
}

// Members and invitations of a conversation as it stood.
std::set<std::string, std::less<>> everyoneIn(const std::optional<RelayStore::Conversation>& c) {
    std::set<std::string, std::less<>> out;
    if (!c) return out;
    out.insert(c->members.begin(), c->members.end());
    out.insert(c->invited.begin(), c->invited.end());
    return out;
}

nlohmann::json recipientOf(const std::string& id, const RelayStore::DeviceKeys& d) {
    return {{"personId", d.personId},   {"deviceId", id},           {"publicKey", d.publicKey},
            {"encryptionKey", d.encryptionKey}, {"encryptionSig", d.encryptionSig},
            {"signedKey", *d.signedKey}, {"features", {"group-admins", "todos", "todo-status", "e2e-v2"}}};
}
}

MessagingRoutes::MessagingRoutes(ServerDatabase& database, DeviceRegistry& devices, SignedRequestVerifier& signatures,
                                 std::function<std::uint16_t()> port)
    : devices_(devices), signatures_(signatures),
      verifier_(std::make_unique<HostSignedVerifier>(
          devices, [port = std::move(port)] { return HostSignedVerifier::loopbackHosts(port()); },
          [&signatures] { return signatures.now(); })),
      store_(database), artKey_(E2E::random(32)) {}

MessagingRoutes::~MessagingRoutes() = default;

std::string MessagingRoutes::isoNow() const {
    const std::time_t now = signatures_.now();
    std::tm utc{};
    gmtime_r(&now, &utc);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
    return out;
}

void MessagingRoutes::applyChange(const std::string& person, const std::string& device, const std::string& groupId,
                                  const nlohmann::json& body) {
    if (!body.is_object()) throw HttpError::badRequest("A change must be an object.");
    const auto word = text(body, "change"), memberId = text(body, "member"), sig = text(body, "sig");
    const auto epoch = integer(body, "epoch");
    auto c = store_.conversation(groupId);
    const bool creating = !c && word == "create";
    if (creating) {
        c.emplace();
        c->group = true;
    } else if (!c || !c->group || !(c->members.contains(person) || c->invited.contains(person))) {
        throw HttpError(kNotFound, "not_found", "There is no such group.");
    }
    if (epoch != c->epoch + 1) throw HttpError(kConflict, "epoch_changed", "The group changed.");
    const auto d = store_.device(device);
    const auto signature = base64(sig, "\"sig\"");
    if (!E2E::verify(signature, E2E::groupChangeStatement(groupId, word, memberId, epoch),
                     base64(d->publicKey, "the device key")))
        throw HttpError(400, "bad_signature", "The change does not verify.");

    // The relay replays what every member will, so it never keeps a chain they would refuse.
    auto state = replay(groupId);
    const nlohmann::json record = {{"change", word},
                                   {"member", memberId},
                                   {"epoch", epoch},
                                   {"sig", sig},
                                   {"actor", {{"personId", person}, {"deviceId", device}}},
                                   {"at", isoNow()},
                                   {"trustSeq", store_.person(person)->log.size()}};
    const auto change = GroupChain::change(record);
    if (const auto refused = GroupChain::step(*change, state))
        throw HttpError(kForbidden, "not_allowed", "The group's rules refuse that change (" + *refused + ").");
    c->members = {state.active.begin(), state.active.end()};
    c->invited = {state.invited.begin(), state.invited.end()};
    c->epoch = epoch;
    store_.recordChange(groupId, *c, record);
}

GroupChain::Result MessagingRoutes::replay(const std::string& groupId) const {
    GroupChain::Result state;
    for (const auto& earlier : GroupChain::changes(nlohmann::json(store_.changes(groupId, 0)))) {
        GroupChain::step(earlier, state);
        state.epoch = earlier.epoch;
    }
    return state;
}

MessagingRoutes::Caller MessagingRoutes::callerOf(const ServerRequest& request) {
    auto device = verifier_->verify(request);
    auto person = store_.personOf(device);
    if (!person) throw HttpError(kForbidden, "no_access", "Messages are not open to this device yet.");
    return Caller{std::move(device), std::move(*person)};
}

void MessagingRoutes::forwardRead(const std::string& device, const std::string& person,
                                  const std::string& conversationId, std::int64_t seq) {
    const auto c = store_.conversation(conversationId);
    if (!c || !c->members.contains(person) || !push_) return;
    const nlohmann::json frame = {{"t", "read"}, {"conversationId", conversationId}, {"personId", person}, {"seq", seq}};
    for (const auto& [id, d] : store_.devicesOf(c->members))
        if (id != device) push_(id, frame);
}

std::optional<nlohmann::json> MessagingRoutes::liveFrame(const std::string& device, const nlohmann::json& frame) {
    const auto refusal = [](const char* code) { return nlohmann::json{{"t", "error"}, {"code", code}}; };
    const auto person = store_.personOf(device);
    if (!person) return refusal("no_access");
    const auto type = frame.value("t", nlohmann::json()).is_string() ? frame["t"].get<std::string>() : std::string();
    if (type == "ack") {
        const auto ids = frame.value("ids", nlohmann::json());
        if (!ids.is_array() || ids.size() > kMaxAckIds) return refusal("bad_ack");
        std::vector<std::string> taken;
        for (const auto& id : ids) {
            if (!id.is_string()) return refusal("bad_ack");
            taken.push_back(id.get<std::string>());
        }
        store_.acknowledge(device, taken);
        return std::nullopt;
    }
    if (type == "read") {
        const auto conversation = frame.value("conversationId", nlohmann::json());
        const auto seq = frame.value("seq", nlohmann::json());
        if (!conversation.is_string() || !seq.is_number_integer()) return refusal("bad_read");
        forwardRead(device, *person, conversation.get<std::string>(), seq.get<std::int64_t>());
        return std::nullopt;
    }
    return refusal("unknown_frame");
}

void MessagingRoutes::addTo(ServerRouter& router) {
    auto caller = [this](const ServerRequest& request) { return callerOf(request); };
    auto member = [this](const Caller& who, const std::string& conversationId) {
        auto c = store_.conversation(conversationId);
        if (!c || !c->members.contains(who.person))
            throw HttpError(kNotFound, "not_found", "There is no such conversation.");
        return *c;
    };

    router.post("/v1/messages/access/code", [this](const ServerRequest& request) {
        const auto device = verifier_->verify(request);
        const auto key = devices_.publicKey(device);
        const auto person = store_.redeem(text(request.object(), "code"), device,
                                          Base64::encode(std::span<const std::uint8_t>(key->data(), key->size())));
        if (!person) throw HttpError(kNotFound, "bad_code", "That code doesn’t work.");
        pushDevices(*person);
        return ServerResponse::json({{"personId", *person}, {"access", {{"unlocked", true}, {"via", "code"}}}});
    });

    router.put("/v1/keys", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto& body = request.object();
        auto d = *store_.device(who.device);
        const auto publicKey = base64(d.publicKey, "the device key");
        const auto encryptionKey = base64(text(body, "encryptionKey"), "\"encryptionKey\"");
        const auto encryptionSig = base64(text(body, "encryptionSig"), "\"encryptionSig\"");
        if (encryptionKey.size() != E2E::kKeyBytes ||
            !E2E::verify(encryptionSig, E2E::identityStatement(who.device, encryptionKey), publicKey))
            throw HttpError(400, "bad_key", "The encryption key does not verify.");
        const auto signedKey = signedKeyOf(body.value("signedKey", nlohmann::json()));
        checkSignedKey(signedKey, who.device, publicKey);
        d.encryptionKey = Base64::encode(encryptionKey);
        d.encryptionSig = Base64::encode(encryptionSig);
        d.signedKey = signedKey;
        d.published = true;
        store_.saveDevice(who.device, d);
        if (store_.person(who.person)->log.empty()) {
            // The first device of a person plants the log's anchor.
            DeviceTrust::Record root;
            root.kind = std::string(DeviceTrust::kRoot);
            root.deviceId = who.device;
            root.publicKey = d.publicKey;
            store_.append(who.person, root, isoNow());
        } else {
            store_.bump(who.person);
        }
        const auto now = *store_.device(who.device);
        pushDevices(who.person);
        return ServerResponse::json({{"personId", who.person}, {"device", {{"status", now.pending ? "pending" : "active"}}}});
    });

    router.put("/v1/keys/signed", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        auto d = *store_.device(who.device);
        const auto signedKey = signedKeyOf(request.object());
        checkSignedKey(signedKey, who.device, base64(d.publicKey, "the device key"));
        d.signedKey = signedKey;
        store_.saveDevice(who.device, d);
        store_.bump(who.person);
        return ServerResponse::json({{"ok", true}});
    });

    // An accepted device of the person endorses a pending one: the record is the client's, signed over
    // the log's current head; the relay numbers and chains it.
    router.post("/v1/keys/endorsements", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        auto record = request.object().get<DeviceTrust::Record>();
        const auto p = store_.person(who.person);
        const auto signer = store_.device(who.device);
        const auto endorsed = record.deviceId ? store_.device(*record.deviceId) : std::nullopt;
        const std::string head = p->log.empty() ? std::string(DeviceTrust::zeroHead) : *p->log.back().head;
        if (record.kind != DeviceTrust::kEndorse || record.v != 2 || record.by != who.device || signer->pending)
            throw HttpError(kForbidden, "not_allowed", "Only an accepted device of the person endorses.");
        if (!endorsed || endorsed->personId != who.person || record.publicKey != endorsed->publicKey)
            throw HttpError(kNotFound, "not_found", "There is no such device of this person.");
        if (record.prev != head) throw HttpError(kConflict, "trust_changed", "The device log moved on.");
        const auto statement = DeviceTrust::statement(who.person, record);
        if (!statement || !DeviceTrust::verify(signer->publicKey, *statement, record.sig))
            throw HttpError(400, "bad_signature", "The endorsement does not verify.");
        const auto stored = store_.append(who.person, record, isoNow());
        pushDevices(who.person);
        return ServerResponse::json({{"seq", *stored.seq}, {"head", *stored.head}});
    });

    router.get("/v1/people/:person/keys", [this, caller](const ServerRequest& request) {
        caller(request);
        const auto& personId = request.param("person");
        if (!store_.person(personId)) throw HttpError(kNotFound, "not_found", "There is no such person.");
        return ServerResponse::json(store_.personKeys(personId));
    });

    router.get("/v1/conversations/:id/recipients", [this, caller, member](const ServerRequest& request) {
        const auto who = caller(request);
        const auto c = member(who, request.param("id"));
        nlohmann::json recipients = nlohmann::json::array(), versions = nlohmann::json::object();
        for (const auto& [id, d] : store_.devicesOf(c.members)) recipients.push_back(recipientOf(id, d));
        for (const auto& personId : c.members)
            if (const auto p = store_.person(personId)) versions[personId] = p->devicesVersion;
        nlohmann::json answer = {{"recipients", recipients}, {"devicesVersions", versions}};
        if (c.group) answer["epoch"] = c.epoch;
        return ServerResponse::json(answer);
    });

    router.post("/v1/conversations/:id/messages", [this, caller, member](const ServerRequest& request) {
        const auto who = caller(request);
        const auto& conversationId = request.param("id");
        const auto c = member(who, conversationId);
        const auto& body = request.object();
        const auto ref = text(body, "ref");
        if (!ref.empty())
            if (auto again = store_.sentAnswer(who.device, ref)) return ServerResponse::json(*again);
        const auto ciphertext = base64(text(body, "ciphertext"), "\"ciphertext\"");
        if (ciphertext.empty()) throw HttpError::badRequest("\"ciphertext\" is empty.");
        if (ciphertext[0] == E2E::kVersion1)
            throw HttpError(kConflict, "envelope_outdated", "Envelopes of format 1 are no longer taken.");
        const auto epoch = integer(body, "epoch");
        if (c.group && epoch != c.epoch) throw HttpError(kConflict, "epoch_changed", "The group changed.");
        const auto wraps = body.value("wraps", nlohmann::json());
        if (!wraps.is_object()) throw HttpError::badRequest("\"wraps\" must be an object.");
        // One wrap for each current device but the sender's, and no other.
        std::set<std::string, std::less<>> expected;
        for (const auto& [id, d] : store_.devicesOf(c.members))
            if (id != who.device) expected.insert(id);
        std::set<std::string, std::less<>> given;
        std::vector<std::pair<std::string, std::string>> waiting;
        for (const auto& [id, wrap] : wraps.items()) {
            if (!wrap.is_string() || base64(wrap.get<std::string>(), "a wrap").size() != E2E::kWrappedKeyBytes)
                throw HttpError::badRequest("Every wrap must be 85 bytes in standard Base64.");
            given.insert(id);
            waiting.emplace_back(id, wrap.get<std::string>());
        }
        if (given != expected)
            throw HttpError(kConflict, "recipients_changed", "The conversation's devices changed.");
        const auto sentAt = isoNow();
        nlohmann::json envelope = {{"conversationId", conversationId},
                                   {"senderPersonId", who.person},
                                   {"senderDeviceId", who.device},
                                   {"ref", ref},
                                   {"epoch", epoch},
                                   {"class", text(body, "class")},
                                   {"commitment", body.value("commitment", std::string())},
                                   {"ciphertext", text(body, "ciphertext")},
                                   {"sentAt", sentAt},
                                   {"sentAtMs", signatures_.now() * 1000}};
        // A voice message or file names its blob in the clear; the envelope tells the readers where it
        // lies. Only a blob of this conversation is named.
        if (const auto blobId = Decode::lenient<std::string>(body, "blobId"))
            if (const auto blob = store_.blob(*blobId); blob && blob->conversationId == conversationId)
                envelope["blob"] = {{"id", *blobId},
                                    {"url", "/v1/blobs/" + QUrl::toPercentEncoding(QString::fromStdString(*blobId)).toStdString()}};
        auto live = envelope;
        std::string id;
        std::int64_t seq = 0;
        nlohmann::json answer;
        store_.atomically([&] {
            id = store_.deliver(std::move(envelope), waiting);
            // An envelope's id is "env_" and its place in the relay's one sequence, which only grows:
            // read marks name it.
            seq = std::stoll(id.substr(4));
            answer = {{"message", {{"id", id}, {"seq", seq}, {"sentAt", sentAt}, {"epoch", epoch}}}};
            if (!ref.empty()) store_.rememberSent({who.device, ref, id, conversationId, who.person}, answer);
        });
        if (push_) {
            // The same envelope the pending list hands out, each device with its own wrap.
            live["id"] = id;
            live["seq"] = seq;
            for (const auto& [device, wrap] : waiting) {
                live["wrapped"] = wrap;
                push_(device, nlohmann::json{{"t", "message"}, {"message", live}});
            }
        }
        return ServerResponse::json(answer);
    }, RouteOptions{kMaxEnvelopeBytes});

    router.get("/v1/messages/pending", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        nlohmann::json messages = nlohmann::json::array();
        const auto limit = request.query("limit");
        std::size_t most = std::numeric_limits<std::size_t>::max();
        if (limit) {
            const auto n = std::strtoll(limit->c_str(), nullptr, 10);
            if (n < 1) throw HttpError::badRequest("\"limit\" must be a whole number above 0.");
            most = static_cast<std::size_t>(n);
        }
        for (auto& envelope : store_.pending(who.device)) {
            if (messages.size() >= most) break;
            messages.push_back(std::move(envelope));
        }
        return ServerResponse::json({{"messages", messages}});
    });

    router.post("/v1/messages/ack", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto ids = request.object().value("ids", nlohmann::json::array());
        if (!ids.is_array()) throw HttpError::badRequest("\"ids\" must be an array of strings.");
        std::vector<std::string> taken;
        for (const auto& id : ids) {
            if (!id.is_string()) throw HttpError::badRequest("\"ids\" must be an array of strings.");
            taken.push_back(id.get<std::string>());
        }
        store_.acknowledge(who.device, taken);
        return ServerResponse::json({{"ok", true}});
    });

    // A message taken back by its sender: every other device of the members hears of it live, and
    // finds the marker in its pending list until it acknowledges it.
    router.del("/v1/messages/:id", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto& id = request.param("id");
        const auto conversationId = store_.sentIn(id, who.person);
        if (!conversationId) throw HttpError(kNotFound, "not_found", "There is no such message of yours.");
        std::vector<std::string> waiting;
        if (const auto c = store_.conversation(*conversationId))
            for (const auto& [device, d] : store_.devicesOf(c->members))
                if (device != who.device) waiting.push_back(device);
        store_.unsend(id, who.person, waiting);
        if (push_)
            for (const auto& device : waiting)
                push_(device, nlohmann::json{{"t", "removed"}, {"id", id}, {"conversationId", *conversationId}});
        return ServerResponse::json({{"ok", true}});
    });

    // Sealed blobs: stored as posted (the relay cannot open one) and handed to members only.
    router.post("/v1/conversations/:id/blobs", [this, caller, member](const ServerRequest& request) {
        const auto who = caller(request);
        const auto& conversationId = request.param("id");
        member(who, conversationId);
        const auto kind = request.query("class");
        if (!kind || (*kind != "voice" && *kind != "file"))
            throw HttpError::badRequest("\"class\" must be voice or file.");
        const auto& body = request.body();
        if (body.empty()) throw HttpError::badRequest("The blob is empty.");
        const auto id = store_.storeBlob(conversationId, std::as_bytes(std::span(body.data(), body.size())));
        return ServerResponse::json({{"blob", {{"id", id}}}});
    }, RouteOptions{kMaxBlobBytes});

    router.get("/v1/blobs/:id", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto blob = store_.blob(request.param("id"));
        const auto c = blob ? store_.conversation(blob->conversationId) : std::nullopt;
        if (!c || !c->members.contains(who.person)) throw HttpError(kNotFound, "not_found", "There is no such blob.");
        return ServerResponse::text(std::string(reinterpret_cast<const char*>(blob->sealed.data()), blob->sealed.size()),
                                    "application/octet-stream");
    });

    // A read mark by request, for a client whose socket is not up: the same as the live "read" frame.
    router.post("/v1/conversations/:id/read", [this, caller, member](const ServerRequest& request) {
        const auto who = caller(request);
        const auto& conversationId = request.param("id");
        member(who, conversationId);
        const auto seq = request.object().value("seq", nlohmann::json());
        if (!seq.is_number_integer()) throw HttpError::badRequest("\"seq\" must be a whole number.");
        forwardRead(who.device, who.person, conversationId, seq.get<std::int64_t>());
        return ServerResponse::json({{"ok", true}});
    });

    // Group change chains: each change is signed by the posting device over the group statement and
    // must follow the chain rules every member replays; the relay keeps the chain whole and the member
    // list in step with it. A group is made by its "create" change (several changes go in at once or
    // not at all); later changes come one by one, "join" also through the changes path until sealed
    // invitations land.
    router.post("/v1/groups", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto& body = request.object();
        const auto groupId = text(body, "id");
        const auto records = body.value("changes", nlohmann::json());
        if (!records.is_array() || records.empty()) throw HttpError::badRequest("\"changes\" must be a list of changes.");
        if (store_.conversation(groupId)) throw HttpError(kConflict, "exists", "That group exists.");
        store_.atomically([&] {
            for (const auto& record : records) applyChange(who.person, who.device, groupId, record);
        });
        pushMembers(groupId, {});
        return ServerResponse::json({{"id", groupId}, {"epoch", store_.conversation(groupId)->epoch}});
    });
    router.add("PATCH", "/v1/groups/:id", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto records = request.object().value("changes", nlohmann::json());
        if (!records.is_array() || records.empty()) throw HttpError::badRequest("\"changes\" must be a list of changes.");
        const auto before = store_.conversation(request.param("id"));
        store_.atomically([&] {
            for (const auto& record : records) applyChange(who.person, who.device, request.param("id"), record);
        });
        pushMembers(request.param("id"), everyoneIn(before));
        return ServerResponse::json({{"epoch", store_.conversation(request.param("id"))->epoch}});
    });
    router.post("/v1/groups/:id/changes", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto before = store_.conversation(request.param("id"));
        applyChange(who.person, who.device, request.param("id"), request.object());
        pushMembers(request.param("id"), everyoneIn(before));
        return ServerResponse::json({{"epoch", store_.conversation(request.param("id"))->epoch}});
    });
    router.post("/v1/groups/:id/leave", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        auto record = request.object();
        record["change"] = "leave";
        record["member"] = who.person;
        const auto before = store_.conversation(request.param("id"));
        applyChange(who.person, who.device, request.param("id"), record);
        pushMembers(request.param("id"), everyoneIn(before));
        return ServerResponse::json({{"ok", true}});
    });

    router.get("/v1/groups/:id/changes", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto& groupId = request.param("id");
        const auto c = store_.conversation(groupId);
        if (!c || !c->group || !(c->members.contains(who.person) || c->invited.contains(who.person)))
            throw HttpError(kNotFound, "not_found", "There is no such group.");
        nlohmann::json changes = nlohmann::json::array();
        for (auto& change : store_.changes(groupId, afterOf(request))) changes.push_back(std::move(change));
        return ServerResponse::json({{"epoch", c->epoch}, {"changes", changes}});
    });

    // The sealed own state: the person's own devices are its recipients; versions only go up by one.
    router.get("/v1/me/sealed-state/recipients", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        nlohmann::json recipients = nlohmann::json::array();
        for (const auto& [id, d] : store_.devicesOf({who.person})) recipients.push_back(recipientOf(id, d));
        return ServerResponse::json(
            {{"recipients", recipients}, {"devicesVersion", store_.person(who.person)->devicesVersion}});
    });

    // A reader gets only its own wrap, and is told to write the state again when one of the person's
    // current devices has none.
    router.get("/v1/me/sealed-state/:name", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto stored = store_.sealed(who.person, request.param("name"));
        if (!stored) throw HttpError(kNotFound, "not_found", "Nothing is stored under that name.");
        const auto& wraps = stored->body["wraps"];
        nlohmann::json state = {{"version", stored->version},
                                {"writer", stored->body["writer"]},
                                {"ciphertext", stored->body["ciphertext"]},
                                {"updatedAt", stored->body["updatedAt"]},
                                {"resealNeeded", false}};
        if (wraps.contains(who.device)) state["wrappedKey"] = wraps[who.device];
        for (const auto& [id, d] : store_.devicesOf({who.person}))
            if (!wraps.contains(id)) state["resealNeeded"] = true;
        return ServerResponse::json({{"state", state}});
    });

    addPeopleRoutes(router);

    // A write names the version it replaces and carries one wrap for every current device of the
    // person, the writer's own included.
    router.put("/v1/me/sealed-state/:name", [this, caller](const ServerRequest& request) {
        const auto who = caller(request);
        const auto& body = request.object();
        const auto baseVersion = integer(body, "baseVersion");
        if (base64(text(body, "ciphertext"), "\"ciphertext\"").empty())
            throw HttpError::badRequest("\"ciphertext\" is empty.");
        const auto wraps = body.value("wraps", nlohmann::json());
        if (!wraps.is_object()) throw HttpError::badRequest("\"wraps\" must be an object.");
        std::set<std::string, std::less<>> given, expected;
        for (const auto& [id, wrap] : wraps.items()) {
            if (!wrap.is_string() || base64(wrap.get<std::string>(), "a wrap").size() != E2E::kWrappedKeyBytes)
                throw HttpError::badRequest("Every wrap must be 85 bytes in standard Base64.");
            given.insert(id);
        }
        for (const auto& [id, d] : store_.devicesOf({who.person})) expected.insert(id);
        if (given != expected)
            throw HttpError(kConflict, "recipients_changed", "Your devices changed.");
        const nlohmann::json state = {{"ciphertext", body["ciphertext"]}, {"wraps", wraps},
                                      {"writer", who.device}, {"updatedAt", isoNow()}};
        if (const auto stored = store_.putSealed(who.person, request.param("name"), baseVersion + 1, state))
            throw HttpError(kConflict, "version_conflict", "Version " + std::to_string(*stored) + " is stored.");
        return ServerResponse::json({{"version", baseVersion + 1}});
    }, RouteOptions{kMaxEnvelopeBytes});
}
