#include "store/RelayStore.h"

#include "Base/core/Hex.h"
#include "Messages/E2E/core/RandomSource.h"
#include "store/ServerDatabase.h"

namespace {
std::string randomHex(std::size_t bytes) { return Hex::encode(E2E::random(bytes)); }

// JSON columns hold only what this store wrote.
nlohmann::json jsonColumn(const Statement& row, int column) { return nlohmann::json::parse(row.text(column)); }

std::string headOf(const std::vector<DeviceTrust::Record>& log) {
    return log.empty() ? std::string(DeviceTrust::zeroHead) : *log.back().head;
}
}  // namespace

RelayStore::RelayStore(ServerDatabase& database) : database_(database) {}

std::string RelayStore::mintCode(std::optional<std::string> personId) {
    auto code = randomHex(10);
    database_.execute("INSERT INTO relay_codes (digest, person_id) VALUES (?, ?)", Hex::sha256(code), personId);
    return code;
}

std::optional<std::string> RelayStore::redeem(std::string_view code, std::string_view deviceId,
                                              std::string_view publicKey) {
    return database_.transaction([&]() -> std::optional<std::string> {
        const auto digest = Hex::sha256(code);
        auto query = database_.prepare("SELECT person_id FROM relay_codes WHERE digest = ?");
        query.bind(1, digest);
        if (!query.step()) return std::nullopt;
        const auto minted = query.isNull(0) ? std::nullopt : std::optional(query.text(0));
        query.reset();
        if (auto known = personOf(deviceId)) return known;   // a device belongs to one person for good
        std::string personId = minted ? *minted : "pe_" + randomHex(16);
        database_.execute("DELETE FROM relay_codes WHERE digest = ?", digest);
        database_.execute("INSERT INTO relay_people (id) VALUES (?) ON CONFLICT (id) DO NOTHING", personId);
        database_.execute("INSERT INTO relay_devices (id, person_id, public_key) VALUES (?, ?, ?)", deviceId,
                          personId, publicKey);
        return personId;
    });
}

std::optional<std::string> RelayStore::personOf(std::string_view deviceId) const {
    auto query = database_.prepare("SELECT person_id FROM relay_devices WHERE id = ?");
    query.bind(1, deviceId);
    if (!query.step()) return std::nullopt;
    return query.text(0);
}

std::vector<std::string> RelayStore::devicesIn(std::string_view personId) const {
    auto query = database_.prepare("SELECT id FROM relay_devices WHERE person_id = ? ORDER BY joined");
    query.bind(1, personId);
    std::vector<std::string> out;
    while (query.step()) out.push_back(query.text(0));
    return out;
}

std::optional<RelayStore::Person> RelayStore::person(std::string_view personId) const {
    auto query = database_.prepare("SELECT devices_version FROM relay_people WHERE id = ?");
    query.bind(1, personId);
    if (!query.step()) return std::nullopt;
    Person p;
    p.devicesVersion = query.integer(0);
    p.devices = devicesIn(personId);
    auto log = database_.prepare("SELECT record FROM relay_log WHERE person_id = ? ORDER BY seq");
    log.bind(1, personId);
    while (log.step()) p.log.push_back(jsonColumn(log, 0).get<DeviceTrust::Record>());
    return p;
}

std::optional<RelayStore::DeviceKeys> RelayStore::device(std::string_view deviceId) const {
    auto query = database_.prepare(
        "SELECT person_id, pending, public_key, encryption_key, encryption_sig, signed_key, published "
        "FROM relay_devices WHERE id = ?");
    query.bind(1, deviceId);
    if (!query.step()) return std::nullopt;
    DeviceKeys d;
    d.personId = query.text(0);
    d.pending = query.integer(1) != 0;
    d.publicKey = query.text(2);
    d.encryptionKey = query.text(3);
    d.encryptionSig = query.text(4);
    if (!query.isNull(5)) d.signedKey = jsonColumn(query, 5).get<DeviceTrust::Device::Signed>();
    d.published = query.integer(6) != 0;
    return d;
}

void RelayStore::saveDevice(std::string_view deviceId, const DeviceKeys& d) {
    const std::optional<std::string> signedKey =
        d.signedKey ? std::optional(nlohmann::json(*d.signedKey).dump()) : std::nullopt;
    database_.execute("UPDATE relay_devices SET pending = ?, public_key = ?, encryption_key = ?, encryption_sig = ?, "
                      "signed_key = ?, published = ? WHERE id = ?",
                      d.pending ? 1 : 0, d.publicKey, d.encryptionKey, d.encryptionSig, signedKey,
                      d.published ? 1 : 0, deviceId);
}

nlohmann::json RelayStore::personKeys(std::string_view personId) const {
    nlohmann::json devices = nlohmann::json::array();
    nlohmann::json out = {{"personId", personId}};
    const auto p = person(personId);
    if (!p) {
        out["devices"] = devices;
        out["trust"] = nlohmann::json::array();
        return out;
    }
    for (const auto& id : p->devices) {
        const auto d = device(id);
        if (!d->published) continue;
        nlohmann::json j = {{"deviceId", id}, {"publicKey", d->publicKey}, {"encryptionKey", d->encryptionKey},
                            {"encryptionSig", d->encryptionSig}, {"platform", "linux"}};
        if (d->pending) j["status"] = "pending";
        if (d->signedKey) j["signedKeys"] = nlohmann::json::array({*d->signedKey});
        devices.push_back(std::move(j));
    }
    out["devices"] = devices;
    out["devicesVersion"] = p->devicesVersion;
    out["trust"] = p->log;
    out["head"] = headOf(p->log);
    return out;
}

std::vector<std::pair<std::string, RelayStore::DeviceKeys>>
RelayStore::devicesOf(const std::set<std::string, std::less<>>& people) const {
    std::vector<std::pair<std::string, DeviceKeys>> out;
    for (const auto& personId : people)
        for (auto& id : devicesIn(personId))
            if (auto d = device(id); d->published && !d->pending && d->signedKey) out.emplace_back(std::move(id), *d);
    return out;
}

DeviceTrust::Record RelayStore::append(std::string_view personId, DeviceTrust::Record record, std::string at) {
    return database_.transaction([&] {
        database_.execute("INSERT INTO relay_people (id) VALUES (?) ON CONFLICT (id) DO NOTHING", personId);
        auto last = database_.prepare("SELECT seq, record FROM relay_log WHERE person_id = ? ORDER BY seq DESC LIMIT 1");
        last.bind(1, personId);
        std::int64_t seq = 1;
        std::string previous(DeviceTrust::zeroHead);
        if (last.step()) {
            seq = last.integer(0) + 1;
            previous = *jsonColumn(last, 1).get<DeviceTrust::Record>().head;
        }
        record.seq = seq;
        record.at = std::move(at);
        record.head = DeviceTrust::recordHead(previous, record);
        database_.execute("INSERT INTO relay_log (person_id, seq, record) VALUES (?, ?, ?)", personId, seq,
                          nlohmann::json(record).dump());
        if ((record.kind == DeviceTrust::kRoot || record.kind == DeviceTrust::kEndorse) && record.deviceId)
            database_.execute("UPDATE relay_devices SET pending = 0 WHERE id = ?", *record.deviceId);
        bump(personId);
        return record;
    });
}

void RelayStore::bump(std::string_view personId) {
    database_.execute("UPDATE relay_people SET devices_version = devices_version + 1 WHERE id = ?", personId);
}

std::string RelayStore::befriend(std::string_view a, std::string_view b) {
    // Plain names, not a structured binding: clang 14 cannot capture a binding in the lambda below.
    const std::string_view first = std::min(a, b);
    const std::string_view second = std::max(a, b);
    return database_.transaction([&] {
        auto known = database_.prepare("SELECT conversation_id FROM relay_friendships WHERE a = ? AND b = ?");
        known.bindAll(first, second);
        if (known.step()) return known.text(0);
        auto id = "cv_" + randomHex(16);
        database_.execute("INSERT INTO relay_conversations (id, is_group) VALUES (?, 0)", id);
        database_.execute("INSERT INTO relay_members (conversation_id, person_id, invited) VALUES (?, ?, 0), (?, ?, 0)",
                          id, first, id, second);
        database_.execute("INSERT INTO relay_friendships (a, b, conversation_id) VALUES (?, ?, ?)", first, second, id);
        // A friendship stands under a connection; a request being approved already is one.
        database_.execute("INSERT INTO relay_connections (id, requester, addressee, status, conversation_id) "
                          "SELECT ?1, ?2, ?3, 'active', ?4 WHERE NOT EXISTS (SELECT 1 FROM relay_connections "
                          "WHERE status != 'ended' AND ((requester = ?2 AND addressee = ?3) OR "
                          "(requester = ?3 AND addressee = ?2)))",
                          "cn_" + randomHex(16), first, second, id);
        return id;
    });
}

std::optional<RelayStore::Conversation> RelayStore::conversation(std::string_view id) const {
    auto query = database_.prepare("SELECT is_group, epoch FROM relay_conversations WHERE id = ?");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    Conversation c;
    c.group = query.integer(0) != 0;
    c.epoch = query.integer(1);
    auto members = database_.prepare("SELECT person_id, invited FROM relay_members WHERE conversation_id = ?");
    members.bind(1, id);
    while (members.step()) (members.integer(1) ? c.invited : c.members).insert(members.text(0));
    return c;
}

void RelayStore::atomically(const std::function<void()>& body) { database_.transaction(body); }

void RelayStore::recordChange(std::string_view groupId, const Conversation& after, const nlohmann::json& change) {
    database_.transaction([&] {
        database_.execute("INSERT INTO relay_conversations (id, is_group, epoch) VALUES (?, 1, ?) "
                          "ON CONFLICT (id) DO UPDATE SET epoch = excluded.epoch",
                          groupId, after.epoch);
        database_.execute("DELETE FROM relay_members WHERE conversation_id = ?", groupId);
        for (const auto& [people, invited] : {std::pair(&after.members, 0), std::pair(&after.invited, 1)})
            for (const auto& personId : *people)
                database_.execute("INSERT INTO relay_members (conversation_id, person_id, invited) VALUES (?, ?, ?) "
                                  "ON CONFLICT DO NOTHING",
                                  groupId, personId, invited);
        database_.execute("INSERT INTO relay_changes (conversation_id, epoch, change) VALUES (?, ?, ?)", groupId,
                          after.epoch, change.dump());
    });
}

std::vector<nlohmann::json> RelayStore::changes(std::string_view groupId, std::int64_t after) const {
    auto query = database_.prepare(
        "SELECT change FROM relay_changes WHERE conversation_id = ? AND epoch > ? ORDER BY epoch");
    query.bindAll(groupId, after);
    std::vector<nlohmann::json> out;
    while (query.step()) out.push_back(jsonColumn(query, 0));
    return out;
}

std::string RelayStore::deliver(nlohmann::json envelope, const std::vector<std::pair<std::string, std::string>>& wraps) {
    envelope.erase("id");
    envelope.erase("wrapped");
    envelope.erase("seq");
    return database_.transaction([&] {
        database_.execute("INSERT INTO relay_envelopes (body) VALUES (?)", envelope.dump());
        const auto seq = database_.lastInsertId();
        auto id = "env_" + std::to_string(seq);
        database_.execute("UPDATE relay_envelopes SET id = ? WHERE seq = ?", id, seq);
        auto put = database_.prepare("INSERT INTO relay_mailbox (device_id, envelope, wrap) VALUES (?, ?, ?)");
        for (const auto& [deviceId, wrap] : wraps) {
            put.bindAll(deviceId, seq, wrap);
            while (put.step()) {
            }
            put.reset();
        }
        return id;
    });
}

std::string RelayStore::storeBlob(std::string_view conversationId, std::span<const std::byte> sealed) {
    return database_.transaction([&] {
        database_.execute("INSERT INTO relay_blobs (conversation_id, body) VALUES (?, ?)", conversationId, sealed);
        auto id = "blob_" + std::to_string(database_.lastInsertId());
        database_.execute("UPDATE relay_blobs SET id = ? WHERE seq = ?", id, database_.lastInsertId());
        return id;
    });
}

std::optional<RelayStore::Blob> RelayStore::blob(std::string_view id) const {
    auto query = database_.prepare("SELECT conversation_id, body FROM relay_blobs WHERE id = ?");
    query.bindAll(id);
    if (!query.step()) return std::nullopt;
    return Blob{query.text(0), query.blob(1)};
}

std::optional<nlohmann::json> RelayStore::sentAnswer(std::string_view deviceId, std::string_view ref) const {
    auto query = database_.prepare("SELECT answer FROM relay_sent WHERE device_id = ? AND ref = ?");
    query.bindAll(deviceId, ref);
    if (!query.step()) return std::nullopt;
    return nlohmann::json::parse(query.text(0));
}

void RelayStore::rememberSent(const Sent& sent, const nlohmann::json& answer) {
    database_.execute("INSERT OR IGNORE INTO relay_sent (device_id, ref, answer, envelope_id, conversation_id, person_id) "
                      "VALUES (?, ?, ?, ?, ?, ?)",
                      sent.deviceId, sent.ref, answer.dump(), sent.envelopeId, sent.conversationId, sent.personId);
}

std::optional<std::string> RelayStore::sentIn(std::string_view envelopeId, std::string_view personId) const {
    auto query = database_.prepare("SELECT conversation_id FROM relay_sent WHERE envelope_id = ? AND person_id = ?");
    query.bindAll(envelopeId, personId);
    if (!query.step()) return std::nullopt;
    return query.text(0);
}

std::optional<std::string> RelayStore::unsend(std::string_view envelopeId, std::string_view personId,
                                              const std::vector<std::string>& waiting) {
    return database_.transaction([&]() -> std::optional<std::string> {
        const auto sent = sentIn(envelopeId, personId);
        if (!sent) return std::nullopt;
        const auto& conversationId = *sent;
        const nlohmann::json marker = {{"conversationId", conversationId}, {"senderPersonId", personId}, {"unsent", true}};
        // Whatever was sealed goes; the marker keeps the id the devices know the message by.
        database_.execute("INSERT INTO relay_envelopes (id, body) VALUES (?, ?) ON CONFLICT (id) DO UPDATE SET body = "
                          "excluded.body",
                          envelopeId, marker.dump());
        auto put = database_.prepare("INSERT OR IGNORE INTO relay_mailbox (device_id, envelope, wrap) "
                                     "SELECT ?, seq, '' FROM relay_envelopes WHERE id = ?");
        for (const auto& device : waiting) {
            put.bindAll(device, envelopeId);
            while (put.step()) {
            }
            put.reset();
        }
        return conversationId;
    });
}

void RelayStore::redeliver(std::string_view deviceId, const nlohmann::json& envelope) {
    const auto id = envelope.at("id").get<std::string>();
    const auto wrap = envelope.at("wrapped").get<std::string>();
    auto body = envelope;
    body.erase("id");
    body.erase("wrapped");
    body.erase("seq");
    database_.transaction([&] {
        database_.execute("INSERT INTO relay_envelopes (id, body) VALUES (?, ?) ON CONFLICT (id) DO UPDATE SET body = "
                          "excluded.body",
                          id, body.dump());
        database_.execute("INSERT INTO relay_mailbox (device_id, envelope, wrap) "
                          "SELECT ?, seq, ? FROM relay_envelopes WHERE id = ? "
                          "ON CONFLICT DO UPDATE SET wrap = excluded.wrap",
                          deviceId, wrap, id);
    });
}

std::vector<nlohmann::json> RelayStore::pending(std::string_view deviceId) const {
    auto query = database_.prepare(
        "SELECT e.id, e.body, m.wrap, e.seq FROM relay_mailbox m JOIN relay_envelopes e ON e.seq = m.envelope "
        "WHERE m.device_id = ? ORDER BY m.envelope");
    query.bind(1, deviceId);
    std::vector<nlohmann::json> out;
    while (query.step()) {
        auto envelope = jsonColumn(query, 1);
        envelope["id"] = query.text(0);
        envelope["wrapped"] = query.text(2);
        envelope["seq"] = query.integer(3);
        out.push_back(std::move(envelope));
    }
    return out;
}

void RelayStore::acknowledge(std::string_view deviceId, const std::vector<std::string>& ids) {
    database_.transaction([&] {
        for (const auto& id : ids) {
            database_.execute("DELETE FROM relay_mailbox WHERE device_id = ? AND envelope = "
                              "(SELECT seq FROM relay_envelopes WHERE id = ?)",
                              deviceId, id);
            // An envelope no device waits for any more is gone for good.
            database_.execute("DELETE FROM relay_envelopes WHERE id = ? AND NOT EXISTS "
                              "(SELECT 1 FROM relay_mailbox WHERE envelope = relay_envelopes.seq)",
                              id);
        }
    });
}

std::optional<RelayStore::SealedState> RelayStore::sealed(std::string_view personId, std::string_view name) const {
    auto query = database_.prepare("SELECT version, body FROM relay_sealed WHERE person_id = ? AND name = ?");
    query.bindAll(personId, name);
    if (!query.step()) return std::nullopt;
    return SealedState{query.integer(0), jsonColumn(query, 1)};
}

std::optional<std::int64_t> RelayStore::putSealed(std::string_view personId, std::string_view name,
                                                  std::int64_t version, const nlohmann::json& body) {
    return database_.transaction([&]() -> std::optional<std::int64_t> {
        const auto stored = sealed(personId, name);
        const std::int64_t current = stored ? stored->version : 0;
        if (version != current + 1) return current;
        database_.execute("INSERT INTO relay_sealed (person_id, name, version, body) VALUES (?, ?, ?, ?) "
                          "ON CONFLICT (person_id, name) DO UPDATE SET version = excluded.version, body = excluded.body",
                          personId, name, version, body.dump());
        return std::nullopt;
    });
}

// ---- Connections, selfies and who hears of whom

namespace {
RelayStore::Connection connectionRow(const Statement& row) {
    return {row.text(0), row.text(1), row.text(2), row.text(3),
            row.isNull(4) ? std::nullopt : std::optional(row.text(4))};
}
constexpr const char* kConnectionColumns = "SELECT id, requester, addressee, status, conversation_id FROM relay_connections ";
}  // namespace

RelayStore::Connection RelayStore::requestConnection(std::string_view requester, std::string_view addressee) {
    return database_.transaction([&] {
        auto open = database_.prepare(std::string(kConnectionColumns) +
                                      "WHERE status != 'ended' AND ((requester = ? AND addressee = ?) OR "
                                      "(requester = ? AND addressee = ?))");
        open.bindAll(requester, addressee, addressee, requester);
        if (open.step()) return connectionRow(open);
        Connection made{"cn_" + randomHex(16), std::string(requester), std::string(addressee), "pending", std::nullopt};
        database_.execute("INSERT INTO relay_connections (id, requester, addressee, status) VALUES (?, ?, ?, 'pending')",
                          made.id, made.requester, made.addressee);
        return made;
    });
}

std::optional<RelayStore::Connection> RelayStore::connection(std::string_view id) const {
    auto query = database_.prepare(std::string(kConnectionColumns) + "WHERE id = ?");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return connectionRow(query);
}

std::vector<RelayStore::Connection> RelayStore::connectionsOf(std::string_view personId) const {
    auto query = database_.prepare(std::string(kConnectionColumns) +
                                   "WHERE status != 'ended' AND (requester = ?1 OR addressee = ?1) ORDER BY rowid");
    query.bind(1, personId);
    std::vector<Connection> out;
    while (query.step()) out.push_back(connectionRow(query));
    return out;
}

RelayStore::Connection RelayStore::approve(const Connection& pending) {
    return database_.transaction([&] {
        auto made = pending;
        made.conversationId = befriend(pending.requester, pending.addressee);
        made.status = "active";
        database_.execute("UPDATE relay_connections SET status = 'active', conversation_id = ? WHERE id = ?",
                          made.conversationId, made.id);
        return made;
    });
}

RelayStore::Connection RelayStore::end(const Connection& open) {
    return database_.transaction([&] {
        auto ended = open;
        ended.status = "ended";
        database_.execute("UPDATE relay_connections SET status = 'ended' WHERE id = ?", open.id);
        const std::string_view first = std::min<std::string_view>(open.requester, open.addressee);
        const std::string_view second = std::max<std::string_view>(open.requester, open.addressee);
        database_.execute("DELETE FROM relay_friendships WHERE a = ? AND b = ?", first, second);
        // Neither may read or post there any more; what waits in their mailboxes stays until taken.
        if (open.conversationId)
            database_.execute("DELETE FROM relay_members WHERE conversation_id = ?", *open.conversationId);
        return ended;
    });
}

std::optional<std::string> RelayStore::connectionOf(std::string_view a, std::string_view b) const {
    auto query = database_.prepare("SELECT id FROM relay_connections WHERE status = 'active' AND "
                                   "((requester = ?1 AND addressee = ?2) OR (requester = ?2 AND addressee = ?1))");
    query.bindAll(a, b);
    if (!query.step()) return std::nullopt;
    return query.text(0);
}

std::vector<std::string> RelayStore::deviceIds(std::string_view personId) const { return devicesIn(personId); }

std::set<std::string, std::less<>> RelayStore::watchers(std::string_view personId) const {
    auto query = database_.prepare(
        "SELECT b FROM relay_friendships WHERE a = ?1 UNION SELECT a FROM relay_friendships WHERE b = ?1 "
        "UNION SELECT other.person_id FROM relay_members mine JOIN relay_conversations c ON c.id = mine.conversation_id "
        "JOIN relay_members other ON other.conversation_id = mine.conversation_id "
        "WHERE mine.person_id = ?1 AND c.is_group = 1 AND other.person_id != ?1");
    query.bind(1, personId);
    std::set<std::string, std::less<>> out;
    while (query.step()) out.insert(query.text(0));
    return out;
}

std::optional<RelayStore::Selfie> RelayStore::selfie(std::string_view personId) const {
    auto query = database_.prepare(
        "SELECT version, kind, labelled, name, ref, bare IS NOT NULL FROM relay_selfies WHERE person_id = ?");
    query.bind(1, personId);
    if (!query.step()) return std::nullopt;
    return Selfie{query.integer(0), query.text(1),
                  query.isNull(2) ? std::nullopt : std::optional(query.integer(2) != 0), query.text(3), query.text(4),
                  query.integer(5) != 0};
}

RelayStore::Selfie RelayStore::putSelfie(std::string_view personId, Selfie next, std::span<const std::byte> art,
                                         std::optional<std::span<const std::byte>> bare) {
    return database_.transaction([&] {
        const auto last = selfie(personId);
        next.version = last ? last->version + 1 : 1;
        next.hasBare = bare.has_value();
        const std::optional<std::int64_t> labelled =
            next.labelled ? std::optional<std::int64_t>(*next.labelled ? 1 : 0) : std::nullopt;
        auto put = database_.prepare(
            "INSERT INTO relay_selfies (person_id, version, kind, labelled, name, ref, art, bare) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (person_id) DO UPDATE SET version = excluded.version, "
            "kind = excluded.kind, labelled = excluded.labelled, name = excluded.name, ref = excluded.ref, "
            "art = excluded.art, bare = excluded.bare");
        put.bindAll(personId, next.version, next.kind, labelled, next.name, next.ref, art);
        put.bind(8, bare);
        while (put.step()) {
        }
        return next;
    });
}

std::optional<std::vector<std::byte>> RelayStore::selfieArt(std::string_view personId, std::int64_t version,
                                                           bool bare) const {
    auto query = database_.prepare(bare ? "SELECT bare FROM relay_selfies WHERE person_id = ? AND version = ?"
                                        : "SELECT art FROM relay_selfies WHERE person_id = ? AND version = ?");
    query.bindAll(personId, version);
    if (!query.step() || query.isNull(0)) return std::nullopt;
    return query.blob(0);
}

// ---- People lists

std::vector<RelayStore::Membership> RelayStore::conversationsOf(std::string_view personId) const {
    auto query = database_.prepare(
        "SELECT conversation_id, invited FROM relay_members WHERE person_id = ? ORDER BY conversation_id");
    query.bind(1, personId);
    std::vector<Membership> out;
    while (query.step()) out.push_back({query.text(0), query.integer(1) != 0});
    return out;
}
