#include "platform/linux/SecretServiceKeychain.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <libsecret/secret.h>

namespace {
// Our items carry the schema name as well, so another program's "service"/"account" items never
// answer for ours.
const SecretSchema* schema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = "com.quillory.Keychain";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

// Cancels the libsecret call it guards when the call outlives its patience: an unlock prompt nobody
// answers, or a service that accepted the call and never replies, would otherwise block forever.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds patience)
        : cancellable_(g_cancellable_new()),
          watcher_([cancellable = cancellable_, patience](std::stop_token finished) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              if (!wake.wait_for(lock, finished, patience, [&] { return finished.stop_requested(); }))
                  g_cancellable_cancel(cancellable);
          }) {}
    ~Deadline() {
        watcher_.request_stop();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::jthread watcher_;
};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// libsecret releases (and wipes) the secure memory a value lives in.
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

bool serviceMissing(const GError& error) {
    // The bus itself could not be reached (no session bus, no way to start one).
    if (error.domain == G_IO_ERROR) return true;
    if (error.domain != G_DBUS_ERROR) return false;
    switch (error.code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:        // nobody owns the name and nothing can be started for it
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:      // the service could be started but failed to
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return true;
    default:
        return false;
    }
}

bool timedOut(const GError& error) {
    return g_error_matches(&error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
           g_error_matches(&error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
           g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
           g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
           g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT);
}

// gnome-keyring answers a store with "Object does not exist at path …/collection/login" (an unknown
// method) when its default keyring could not be made, e.g. when nobody could be asked for a password.
bool lockedOrWithoutCollection(const GError& error) {
    return g_error_matches(&error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
           g_error_matches(&error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
           g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

KeychainError keychainError(const GError& error) {
    if (timedOut(error))
        return KeychainError("the desktop keyring did not answer in time, so Quillory can't use its keys; "
                             "unlock your keyring and try again");
    if (serviceMissing(error))
        return KeychainError("no secret service is running, so Quillory can't keep its keys; start your "
                             "desktop's keyring (gnome-keyring or KeePassXC) and try again");
    if (lockedOrWithoutCollection(error))
        return KeychainError("the desktop keyring is locked or has no default keyring, so Quillory can't keep "
                             "its keys; unlock it and try again");
    return KeychainError(std::string("the desktop keyring refused: ") + error.message);
}

void throwOn(GError* raw) {
    ErrorPtr error(raw);
    if (error) throw keychainError(*error);
}

std::string label(const std::string& service, const std::string& account) {
    return "Quillory: " + service + " (" + account + ")";
}

constexpr const char* kServiceAttribute = "service";
constexpr const char* kAccountAttribute = "account";
}

SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds patience) : patience_(patience) {}

std::optional<Bytes> SecretServiceKeychain::read(std::string_view service, std::string_view account) {
    const std::string s(service), a(account);
    Deadline deadline(patience_);
    GError* error = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(schema(), deadline.cancellable(), &error, kServiceAttribute,
                                                      s.c_str(), kAccountAttribute, a.c_str(), nullptr));
    throwOn(error);
    if (!value) return std::nullopt;
    gsize length = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
    return Bytes(bytes, bytes + length);
}

void SecretServiceKeychain::write(std::string_view service, std::string_view account, const Bytes& value) {
    const std::string s(service), a(account);
    // libsecret copies the secret straight into its own non-pageable memory and wipes it on release;
    // we make no copy of our own.
    static const gchar kNothing[] = "";
    const gchar* secret = value.empty() ? kNothing : reinterpret_cast<const gchar*>(value.data());
    ValuePtr item(secret_value_new(secret, static_cast<gssize>(value.size()), "application/octet-stream"));
    Deadline deadline(patience_);
    GError* error = nullptr;
    // A null collection means the user's default keyring (the login keyring on most desktops).
    secret_password_store_binary_sync(schema(), nullptr, label(s, a).c_str(), item.get(), deadline.cancellable(),
                                      &error, kServiceAttribute, s.c_str(), kAccountAttribute, a.c_str(), nullptr);
    throwOn(error);
}

void SecretServiceKeychain::remove(std::string_view service, std::string_view account) {
    const std::string s(service), a(account);
    Deadline deadline(patience_);
    GError* error = nullptr;
    // Answers false without an error when there was nothing to remove, which is fine.
    secret_password_clear_sync(schema(), deadline.cancellable(), &error, kServiceAttribute, s.c_str(),
                               kAccountAttribute, a.c_str(), nullptr);
    throwOn(error);
}

void SecretServiceKeychain::removeAll(std::string_view service) {
    const std::string s(service);
    Deadline deadline(patience_);
    GError* error = nullptr;
    // Matching on the service alone clears every account of it.
    secret_password_clear_sync(schema(), deadline.cancellable(), &error, kServiceAttribute, s.c_str(), nullptr);
    throwOn(error);
}
