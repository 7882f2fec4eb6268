#pragma once
// Who this installation is towards the server: an Ed25519 key whose private half never leaves this
// machine, and the device id the server handed out when the key was registered. The application's
// identity keeps the key in the keychain and the id in the user defaults; self-tests and offline
// tools use an ephemeral identity that lives in memory only.
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Api/core/ApiError.h"
#include "Api/core/Ed25519.h"

class Keychain;
class UserDefaults;

// The keychain would not give the device key. It is an ApiError with the code "keychain", so every
// caller of a server call catches it with the rest; `keychainStatus` tells a damaged item apart.
class KeychainKeyFailure : public ApiError {
public:
    static constexpr int kUndecodable = -26275;   // the item is there but holds no key

    explicit KeychainKeyFailure(int keychainCode) : ApiError(ApiError::keychain()), keychainStatus(keychainCode) {}
    int keychainStatus;
};

class DeviceIdentity {
public:
    static constexpr std::string_view kKeychainService = "com.quillory.mac.device";
    static constexpr std::string_view kKeychainAccount = "ed25519";
    static constexpr std::string_view kDefaultsKey = "deviceId";
    static constexpr int kKeychainAttempts = 3;

    using KeyLoader = std::function<Ed25519::PrivateKey()>;

    // The application's identity: the key in the desktop's keychain, the id in the standard defaults.
    static DeviceIdentity keychain();
    // The same over a given keychain and defaults (tests, scratch data).
    static DeviceIdentity keychain(Keychain& keychain, UserDefaults& defaults);
    // A fresh key made on first use and an id kept in memory; nothing is stored anywhere.
    static DeviceIdentity ephemeral();

    // `defaults` must outlive the identity when given; without it the id lives in memory only.
    DeviceIdentity(KeyLoader loadKey, UserDefaults* defaults);
    DeviceIdentity(DeviceIdentity&&) noexcept;
    DeviceIdentity& operator=(DeviceIdentity&&) noexcept;
    ~DeviceIdentity();

    // The private key, loaded once. Throws ApiError ("keychain") when the keychain cannot be read, or
    // KeychainKeyFailure(kUndecodable) for an item that holds no key (after offering the reset once).
    // Failures are not remembered: the next call asks again. Asks the keychain on the calling thread:
    // the main thread's services await loadKey() instead.
    const Ed25519::PrivateKey& key();
    // The same key with the same failures, for the main thread: a keychain identity asks the keychain
    // on a worker thread while the event loop goes on (a locked keyring may keep the call for a
    // minute). Callers in the meantime share that one load, so two first calls never make two keys;
    // a loaded key answers at once, without leaving the thread.
    QCoro::Task<std::shared_ptr<const Ed25519::PrivateKey>> loadKey();
    // The stored id when the identity stores one, else the one in memory, else nothing.
    std::optional<std::string> deviceId() const;
    void setDeviceId(const std::string& id);
    void forgetDeviceId();
    // Drops the loaded key, so the next key() loads (or makes) it again.
    void forgetKey();

    // Removes the device key of `service` from the keychain; true when no item is left.
    static bool deleteKey(Keychain& keychain, std::string_view service);

private:
    struct State;
    class KeyFlight;
    static QCoro::Task<std::shared_ptr<const Ed25519::PrivateKey>> loadInBackground(std::shared_ptr<State> state);
    static void offerResetOfDamagedKey(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;   // shared with a pending damaged-key reset, which may outlive a move
};

// The keychain side of the application's identity: reads the key, or makes and stores one when there
// is none. A new key is never made while an item exists.
class KeychainKey {
public:
    KeychainKey(Keychain& keychain, UserDefaults& defaults) : keychain_(keychain), defaults_(defaults) {}

    // The keychain's own steps, safe on a worker thread: they touch nothing but the keychain (and the
    // thread-safe system log). The stored key after up to three reads, or nothing when there is no
    // item; throws as loadOrCreate does.
    static std::optional<Ed25519::PrivateKey> readStored(Keychain& keychain);
    // A new key, stored in the keychain; throws as create() does. The caller drops the stored device id.
    static Ed25519::PrivateKey storeNew(Keychain& keychain);

    // Up to three reads in a row. Throws ApiError ("keychain") when the keychain keeps refusing, and
    // KeychainKeyFailure(kUndecodable) when the item holds no key.
    Ed25519::PrivateKey loadOrCreate();
    // A new key, stored in the keychain. The stored device id is removed in every case, since it
    // belonged to another key. Throws ApiError ("keychain") when the keychain does not keep the key:
    // a key that only lives for this run would register a new device at every launch.
    Ed25519::PrivateKey create();

private:
    Keychain& keychain_;
    UserDefaults& defaults_;
};
