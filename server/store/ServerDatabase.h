#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Any failure of the server's database, with SQLite's own words in the message.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One step of the schema. Versions run in increasing order, each once, in its own transaction.
struct Migration {
    int version;
    std::string_view sql;   // one or more statements
};

// A prepared statement. Values go in only through bind(): text from clients never becomes SQL.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as in SQL's "?".
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::span<const std::byte> blob);
    Statement& bind(int index, std::nullopt_t);
    template <class T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, std::nullopt);
    }
    template <class... Values>
    Statement& bindAll(const Values&... values) {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // True while there is a row to read; false once the statement is done.
    bool step();
    void reset();

    // Columns are numbered from 0.
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::vector<std::byte> blob(int column) const;

private:
    void check(int code, std::string_view doing) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The server's SQLite file: WAL with synchronous=NORMAL (a commit survives the process dying, not
// necessarily a power cut before the next checkpoint), foreign keys on, a busy timeout, and the schema
// brought up to date on opening. Single-threaded, like the server's event loop.
class ServerDatabase {
public:
    // The migrations of the server, in order. Later work appends; a shipped step is never edited.
    static std::span<const Migration> migrations();

    explicit ServerDatabase(const std::filesystem::path& file, std::span<const Migration> steps = migrations());
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    // Runs one statement with bound values; answers the number of rows it changed.
    template <class... Values>
    int execute(std::string_view sql, const Values&... values) {
        auto statement = prepare(sql);
        statement.bindAll(values...);
        while (statement.step()) {
        }
        return changes();
    }
    int changes() const;
    std::int64_t lastInsertId() const;
    int schemaVersion();

    // Runs body in a transaction: committed when it returns, rolled back when it throws. Nested calls
    // become savepoints, so a helper that needs a transaction may be called from inside another one.
    template <class Body>
    auto transaction(Body&& body) {
        Scope scope(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            scope.commit();
        } else {
            auto result = body();
            scope.commit();
            return result;
        }
    }

private:
    class Scope {
    public:
        explicit Scope(ServerDatabase& db);
        ~Scope();
        void commit();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ServerDatabase& db_;
        std::string name_;
        bool done_ = false;
    };

    void exec(std::string_view sql);
    void useWriteAheadLog(const std::filesystem::path& file);
    void migrate(std::span<const Migration> steps);

    sqlite3* db_ = nullptr;
    int depth_ = 0;
};
