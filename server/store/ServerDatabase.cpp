#include "store/ServerDatabase.h"

#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 5000;
// SQLite's own default, written out because durability rests on it: at most this many pages of log
// (about 4 MB) wait for a sync.
constexpr int kCheckpointPages = 1000;

// The schema as the server ships it. Append a step with the next version; never edit or reorder one
// that has shipped, since databases out there already ran it.
constexpr Migration kMigrations[] = {
    {1, R"sql(
        CREATE TABLE server_settings (
            key   TEXT PRIMARY KEY NOT NULL,
            value TEXT NOT NULL
        );
    )sql"},
    // Anonymous daily action counts, summed over every app that reported the same day and version.
    {2, R"sql(
        CREATE TABLE usage_counts (
            day      TEXT NOT NULL,
            platform TEXT NOT NULL,
            version  TEXT NOT NULL,
            name     TEXT NOT NULL,
            count    INTEGER NOT NULL CHECK (count >= 0),
            PRIMARY KEY (day, platform, version, name)
        ) WITHOUT ROWID;
    )sql"},
    // Registered devices and the staging server's tester tokens (kept as SHA-256 digests).
    {3, R"sql(
        CREATE TABLE devices (
            id         TEXT PRIMARY KEY NOT NULL,
            public_key BLOB NOT NULL CHECK (length(public_key) = 32),
            created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
        );
        CREATE TABLE tester_tokens (
            digest     TEXT PRIMARY KEY NOT NULL,
            expires_at INTEGER,
            uses_left  INTEGER,
            revoked    INTEGER NOT NULL DEFAULT 0
        );
    )sql"},
    // Popular stickers and board copies put on or peeled off a device's desktop, as the device reported them.
    {4, R"sql(
        CREATE TABLE copy_events (
            id         INTEGER PRIMARY KEY,
            device_id  TEXT NOT NULL,
            sticker_id TEXT NOT NULL,
            kind       TEXT NOT NULL CHECK (kind IN ('placed', 'peeled')),
            at         TEXT NOT NULL,
            place      TEXT NOT NULL,
            received   TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
        );
    )sql"},
    // The messaging relay: access codes (as SHA-256 digests), people and their devices' published keys,
    // each person's signed device log, conversations with their members and a group's change chain,
    // sealed envelopes stored once with one wrap per waiting device, and sealed own states. JSON columns
    // hold what the relay passes on as it was posted.
    {5, R"sql(
        CREATE TABLE relay_codes (
            digest    TEXT PRIMARY KEY NOT NULL,
            person_id TEXT
        ) WITHOUT ROWID;
        CREATE TABLE relay_people (
            id              TEXT PRIMARY KEY NOT NULL,
            devices_version INTEGER NOT NULL DEFAULT 0
        );
        CREATE TABLE relay_devices (
            joined         INTEGER PRIMARY KEY,
            id             TEXT UNIQUE NOT NULL,
            person_id      TEXT NOT NULL REFERENCES relay_people (id),
            public_key     TEXT NOT NULL,
            pending        INTEGER NOT NULL DEFAULT 1,
            published      INTEGER NOT NULL DEFAULT 0,
            encryption_key TEXT NOT NULL DEFAULT '',
            encryption_sig TEXT NOT NULL DEFAULT '',
            signed_key     TEXT
        );
        CREATE INDEX relay_devices_person ON relay_devices (person_id, joined);
        CREATE TABLE relay_log (
            person_id TEXT NOT NULL REFERENCES relay_people (id),
            seq       INTEGER NOT NULL,
            record    TEXT NOT NULL,
            PRIMARY KEY (person_id, seq)
        ) WITHOUT ROWID;
        CREATE TABLE relay_conversations (
            id       TEXT PRIMARY KEY NOT NULL,
            is_group INTEGER NOT NULL,
            epoch    INTEGER NOT NULL DEFAULT 0
        );
        CREATE TABLE relay_members (
            conversation_id TEXT NOT NULL REFERENCES relay_conversations (id),
            person_id       TEXT NOT NULL,
            invited         INTEGER NOT NULL,
            PRIMARY KEY (conversation_id, person_id)
        ) WITHOUT ROWID;
        CREATE TABLE relay_friendships (
            a               TEXT NOT NULL,
            b               TEXT NOT NULL,
            conversation_id TEXT NOT NULL REFERENCES relay_conversations (id),
            PRIMARY KEY (a, b)
        ) WITHOUT ROWID;
        CREATE TABLE relay_changes (
            conversation_id TEXT NOT NULL REFERENCES relay_conversations (id),
            epoch           INTEGER NOT NULL,
            change          TEXT NOT NULL,
            PRIMARY KEY (conversation_id, epoch)
        ) WITHOUT ROWID;
        CREATE TABLE relay_envelopes (
            seq  INTEGER PRIMARY KEY AUTOINCREMENT,
            id   TEXT UNIQUE,
            body TEXT NOT NULL
        );
        CREATE TABLE relay_mailbox (
            device_id TEXT NOT NULL,
            envelope  INTEGER NOT NULL REFERENCES relay_envelopes (seq) ON DELETE CASCADE,
            wrap      TEXT NOT NULL,
            PRIMARY KEY (device_id, envelope)
        ) WITHOUT ROWID;
        CREATE INDEX relay_mailbox_envelope ON relay_mailbox (envelope);
        CREATE TABLE relay_sealed (
            person_id TEXT NOT NULL,
            name      TEXT NOT NULL,
            version   INTEGER NOT NULL,
            body      TEXT NOT NULL,
            PRIMARY KEY (person_id, name)
        ) WITHOUT ROWID;
    )sql"},
    {6, R"sql(
        CREATE TABLE relay_sent (
            device_id       TEXT NOT NULL,
            ref             TEXT NOT NULL,
            answer          TEXT NOT NULL,
            envelope_id     TEXT NOT NULL,
            conversation_id TEXT NOT NULL,
            person_id       TEXT NOT NULL,
            PRIMARY KEY (device_id, ref)
        ) WITHOUT ROWID;
        CREATE INDEX relay_sent_envelope ON relay_sent (envelope_id);
        CREATE TABLE relay_blobs (
            seq             INTEGER PRIMARY KEY AUTOINCREMENT,
            id              TEXT UNIQUE,
            conversation_id TEXT NOT NULL,
            body            BLOB NOT NULL
        );
    )sql"},
    // Friend requests and friendships as connections with their own ids (a friendship's conversation
    // once approved), and each person's current selfie sticker with the name it was saved under.
    {7, R"sql(
        CREATE TABLE relay_connections (
            id              TEXT PRIMARY KEY NOT NULL,
            requester       TEXT NOT NULL,
            addressee       TEXT NOT NULL,
            status          TEXT NOT NULL CHECK (status IN ('pending', 'active', 'ended')),
            conversation_id TEXT
        );
        CREATE INDEX relay_connections_people ON relay_connections (requester, addressee, status);
        CREATE TABLE relay_selfies (
            person_id TEXT PRIMARY KEY NOT NULL,
            version   INTEGER NOT NULL,
            kind      TEXT NOT NULL,
            labelled  INTEGER,
            name      TEXT NOT NULL,
            ref       TEXT NOT NULL,
            art       BLOB NOT NULL,
            bare      BLOB
        ) WITHOUT ROWID;
    )sql"},
    // Every friendship stands under an active connection, those made before connections were kept too.
    {8, R"sql(
        INSERT INTO relay_connections (id, requester, addressee, status, conversation_id)
        SELECT 'cn_' || lower(hex(randomblob(16))), f.a, f.b, 'active', f.conversation_id FROM relay_friendships f
        WHERE NOT EXISTS (SELECT 1 FROM relay_connections c WHERE c.status != 'ended' AND
                          ((c.requester = f.a AND c.addressee = f.b) OR (c.requester = f.b AND c.addressee = f.a)));
    )sql"},
};

std::string messageOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace

// ---- Statement

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const char* tail = nullptr;
    check(sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail), "preparing a statement");
    if (!stmt_) throw DatabaseError("database: an empty statement: " + std::string(sql));
    if (tail && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        sqlite3_finalize(stmt_);
        throw DatabaseError("database: more than one statement given to prepare: " + std::string(sql));
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value), "binding an integer");
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value), "binding a number");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "binding text");
    return *this;
}

Statement& Statement::bind(int index, std::span<const std::byte> blob) {
    // A zero-length blob stays a blob, not NULL, so "empty" and "absent" keep apart.
    if (blob.empty())
        check(sqlite3_bind_zeroblob(stmt_, index, 0), "binding bytes");
    else
        check(sqlite3_bind_blob64(stmt_, index, blob.data(), blob.size(), SQLITE_TRANSIENT), "binding bytes");
    return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
    check(sqlite3_bind_null(stmt_, index), "binding null");
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    const auto message = messageOf(db_);
    sqlite3_reset(stmt_);
    throw DatabaseError("database: " + message + " (in " + sqlite3_sql(stmt_) + ")");
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
    const auto* data = sqlite3_column_text(stmt_, column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

std::vector<std::byte> Statement::blob(int column) const {
    const auto* data = static_cast<const std::byte*>(sqlite3_column_blob(stmt_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return data ? std::vector<std::byte>(data, data + size) : std::vector<std::byte>();
}

void Statement::check(int code, std::string_view doing) const {
    if (code != SQLITE_OK) throw DatabaseError("database: " + std::string(doing) + ": " + messageOf(db_));
}

// ---- ServerDatabase

std::span<const Migration> ServerDatabase::migrations() { return kMigrations; }

ServerDatabase::ServerDatabase(const std::filesystem::path& file, std::span<const Migration> steps) {
    const int code = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        if (code != SQLITE_OK) throw DatabaseError(file.string() + ": " + messageOf(db_));
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        exec("PRAGMA foreign_keys = ON");
        useWriteAheadLog(file);
        migrate(steps);
    } catch (...) {
        sqlite3_close_v2(db_);
        throw;
    }
}

ServerDatabase::~ServerDatabase() { sqlite3_close_v2(db_); }

int ServerDatabase::changes() const { return sqlite3_changes(db_); }

std::int64_t ServerDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int ServerDatabase::schemaVersion() {
    auto query = prepare("SELECT coalesce(max(version), 0) FROM schema_version");
    query.step();
    return static_cast<int>(query.integer(0));
}

void ServerDatabase::useWriteAheadLog(const std::filesystem::path& file) {
    auto mode = prepare("PRAGMA journal_mode = WAL");
    if (!mode.step() || mode.text(0) != "wal")
        throw DatabaseError(file.string() + ": cannot switch to write-ahead logging");
    // With the log, NORMAL syncs at checkpoints instead of at every commit, which took most of the time
    // of every write on the event loop. A commit still survives the server process crashing or being
    // killed (it is in the log, in the system's cache); what a power cut or a system crash can take is
    // the commits since the last checkpoint, and the file stays consistent either way. Checkpoints come
    // every kCheckpointPages pages of log and when the server closes the database.
    exec("PRAGMA synchronous = NORMAL");
    exec("PRAGMA wal_autocheckpoint = " + std::to_string(kCheckpointPages));
}

void ServerDatabase::exec(std::string_view sql) {
    char* message = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : messageOf(db_);
        sqlite3_free(message);
        throw DatabaseError("database: " + why);
    }
}

void ServerDatabase::migrate(std::span<const Migration> steps) {
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (steps[i].version <= steps[i - 1].version)
            throw std::logic_error("migrations must have increasing versions");
    exec("CREATE TABLE IF NOT EXISTS schema_version ("
         " version INTEGER PRIMARY KEY NOT NULL,"
         " applied_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')))");
    const int current = schemaVersion();
    const int known = steps.empty() ? 0 : steps.back().version;
    // An older server must not write into a schema it does not understand.
    if (current > known)
        throw DatabaseError("the database has schema version " + std::to_string(current) +
                            ", newer than this server knows (" + std::to_string(known) + ")");
    for (const auto& step : steps) {
        if (step.version <= current) continue;
        transaction([&] {
            exec(step.sql);
            execute("INSERT INTO schema_version (version) VALUES (?)", step.version);
        });
    }
}

// ---- ServerDatabase::Scope

ServerDatabase::Scope::Scope(ServerDatabase& db) : db_(db) {
    // IMMEDIATE takes the write lock up front, so two writers wait on the busy timeout instead of
    // failing halfway with SQLITE_BUSY.
    if (db_.depth_ == 0)
        db_.exec("BEGIN IMMEDIATE");
    else
        db_.exec("SAVEPOINT " + (name_ = "nested_" + std::to_string(db_.depth_)));
    ++db_.depth_;
}

ServerDatabase::Scope::~Scope() {
    if (done_) return;
    --db_.depth_;
    // Best effort: a destructor must not throw, and SQLite rolls back on its own when this fails.
    const std::string sql = name_.empty() ? "ROLLBACK" : "ROLLBACK TO " + name_ + "; RELEASE " + name_;
    sqlite3_exec(db_.db_, sql.c_str(), nullptr, nullptr, nullptr);
}

void ServerDatabase::Scope::commit() {
    db_.exec(name_.empty() ? "COMMIT" : "RELEASE " + name_);
    --db_.depth_;
    done_ = true;
}
