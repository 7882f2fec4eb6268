#include "Api/services/DeviceIdentity.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <cstdint>
#include <exception>
#include <type_traits>

#include "Api/services/DamagedKey.h"
#include "Api/services/KeyringTrouble.h"
#include "Api/services/SharedFlight.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "Base/core/UserDefaults.h"
#include "platform/Keychain.h"
#include "platform/linux/SecretServiceKeychain.h"

namespace {
// What one read of the keychain item gave.
struct KeychainRead {
    enum class Kind { found, failed, notFound };
    Kind kind;
    Bytes bytes;
    std::string failure;   // why, for the log line; never the item's bytes
};

KeychainRead readItem(Keychain& keychain) {
    try {
        auto bytes = keychain.read(DeviceIdentity::kKeychainService, DeviceIdentity::kKeychainAccount);
        if (!bytes) return {KeychainRead::Kind::notFound, {}, {}};
        return {KeychainRead::Kind::found, std::move(*bytes), {}};
    } catch (const KeychainError& error) {
        return {KeychainRead::Kind::failed, {}, error.what()};
    }
}

void wipe(Bytes& bytes) {
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    bytes.clear();
}

// Only the keyring's own refusal is the person's to fix; the identity fails no other way here.
void tellKeyringTrouble(const ApiError& error) {
    if (error.code == "keychain") KeyringTrouble::failed(QString::fromStdString(error.message));
}

Keychain& desktopKeychain() {
    // Never destroyed: a worker may still be waiting on the keyring while the process exits.
    static auto* keychain = new SecretServiceKeychain;
    return *keychain;
}

// What a keychain step on a worker gave: its value, or the exception it ended with, to be thrown on
// the thread that awaits it.
template <class T>
struct Attempt {
    std::optional<T> value;
    std::exception_ptr failure;

    T take() {
        if (failure) std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <class Work>
QFuture<Attempt<std::invoke_result_t<Work>>> inBackground(Work work) {
    using T = std::invoke_result_t<Work>;
    return QtConcurrent::run([work = std::move(work)]() -> Attempt<T> {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
}

// Outside the coroutines on purpose: GCC 12 mis-copies lambda captures made inside a co_await.
QFuture<Attempt<std::optional<Ed25519::PrivateKey>>> readInBackground(Keychain& keychain) {
    return inBackground([&keychain] { return KeychainKey::readStored(keychain); });
}

QFuture<Attempt<Ed25519::PrivateKey>> storeInBackground(Keychain& keychain) {
    return inBackground([&keychain] { return KeychainKey::storeNew(keychain); });
}
}

// ---- DeviceIdentity

struct DeviceIdentity::State {
    KeyLoader loadKey;
    UserDefaults* defaults = nullptr;   // stores the id under kDefaultsKey when set
    Keychain* keychain = nullptr;       // where a damaged key would be deleted; none for ephemeral ones
    std::shared_ptr<const Ed25519::PrivateKey> cachedKey;
    std::shared_ptr<KeyFlight> loading;   // the keychain load under way on a worker, if any
    std::uint64_t forgotten = 0;          // counts forgetKey(), so a load begun before one is not cached
    std::optional<std::string> memoryId;
};

// One load of the key that every caller in the meantime waits for.
class DeviceIdentity::KeyFlight : public SharedFlight<std::shared_ptr<const Ed25519::PrivateKey>> {};

DeviceIdentity DeviceIdentity::keychain() { return keychain(desktopKeychain(), UserDefaults::standard()); }

DeviceIdentity DeviceIdentity::keychain(Keychain& keychain, UserDefaults& defaults) {
    DeviceIdentity identity([&keychain, &defaults] { return KeychainKey(keychain, defaults).loadOrCreate(); },
                            &defaults);
    identity.state_->keychain = &keychain;
    return identity;
}

DeviceIdentity DeviceIdentity::ephemeral() {
    return DeviceIdentity([] { return Ed25519::PrivateKey::generate(); }, nullptr);
}

DeviceIdentity::DeviceIdentity(KeyLoader loadKey, UserDefaults* defaults) : state_(std::make_shared<State>()) {
    state_->loadKey = std::move(loadKey);
    state_->defaults = defaults;
}

DeviceIdentity::DeviceIdentity(DeviceIdentity&&) noexcept = default;
DeviceIdentity& DeviceIdentity::operator=(DeviceIdentity&&) noexcept = default;
DeviceIdentity::~DeviceIdentity() = default;

const Ed25519::PrivateKey& DeviceIdentity::key() {
    auto& s = *state_;
    if (s.cachedKey) return *s.cachedKey;
    try {
        s.cachedKey = std::make_shared<const Ed25519::PrivateKey>(s.loadKey());
    } catch (const KeychainKeyFailure& failure) {
        if (failure.keychainStatus == KeychainKeyFailure::kUndecodable) offerResetOfDamagedKey(state_);
        throw;
    } catch (const ApiError& error) {
        tellKeyringTrouble(error);
        throw;
    }
    KeyringTrouble::recovered();
    return *s.cachedKey;
}

QCoro::Task<std::shared_ptr<const Ed25519::PrivateKey>> DeviceIdentity::loadKey() {
    // Copies on purpose: QCoro's co_return moves out of a named value it is given, which would empty
    // the cache.
    using Shared = std::shared_ptr<const Ed25519::PrivateKey>;
    if (state_->cachedKey) co_return Shared(state_->cachedKey);
    // An identity without a keychain makes its key in memory: nothing there can keep us waiting.
    if (!state_->keychain) {
        key();
        co_return Shared(state_->cachedKey);
    }
    co_return co_await loadInBackground(state_);
}

// Runs on the main thread between the worker's steps, so the defaults and the cache are only ever
// touched here; the worker does the keychain's I/O and nothing else.
QCoro::Task<std::shared_ptr<const Ed25519::PrivateKey>> DeviceIdentity::loadInBackground(std::shared_ptr<State> state) {
    if (state->loading) {
        KeyFlight::Join join{state->loading};
        co_return co_await join;
    }
    auto flight = std::make_shared<KeyFlight>();
    state->loading = flight;
    const auto forgotten = state->forgotten;
    std::shared_ptr<const Ed25519::PrivateKey> key;
    std::exception_ptr failure;
    try {
        auto stored = (co_await readInBackground(*state->keychain)).take();
        if (!stored) {
            // The id belonged to whatever key came before; keeping it would sign for another device.
            if (state->defaults) state->defaults->remove(kDefaultsKey);
            stored = (co_await storeInBackground(*state->keychain)).take();
        }
        key = std::make_shared<const Ed25519::PrivateKey>(std::move(*stored));
    } catch (const KeychainKeyFailure& damaged) {
        if (damaged.keychainStatus == KeychainKeyFailure::kUndecodable) offerResetOfDamagedKey(state);
        failure = std::current_exception();
    } catch (const ApiError& error) {
        tellKeyringTrouble(error);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (state->loading == flight) state->loading.reset();
    if (failure) {
        flight->fail(failure);
        std::rethrow_exception(failure);
    }
    if (state->forgotten == forgotten && !state->cachedKey) state->cachedKey = key;
    KeyringTrouble::recovered();
    flight->succeed(key);
    co_return key;
}

void DeviceIdentity::offerResetOfDamagedKey(const std::shared_ptr<State>& damaged) {
    if (!damaged->defaults || !damaged->keychain) return;
    DamagedKey::offerReset([weak = std::weak_ptr<State>(damaged)] {
        auto state = weak.lock();
        if (!state) return;
        deleteKey(*state->keychain, kKeychainService);
        state->defaults->remove(kDefaultsKey);
        state->cachedKey.reset();
        ++state->forgotten;
        Trace::log("identity: the damaged key was deleted; a new one is made on the next call");
    });
}

std::optional<std::string> DeviceIdentity::deviceId() const {
    if (state_->defaults)
        if (auto stored = state_->defaults->string(kDefaultsKey)) return stored;
    return state_->memoryId;
}

void DeviceIdentity::setDeviceId(const std::string& id) {
    state_->memoryId = id;
    if (state_->defaults) state_->defaults->set(kDefaultsKey, id);
}

void DeviceIdentity::forgetDeviceId() {
    state_->memoryId.reset();
    if (state_->defaults) state_->defaults->remove(kDefaultsKey);
}

void DeviceIdentity::forgetKey() {
    state_->cachedKey.reset();
    ++state_->forgotten;
}

bool DeviceIdentity::deleteKey(Keychain& keychain, std::string_view service) {
    try {
        keychain.remove(service, kKeychainAccount);
        return true;
    } catch (const KeychainError& error) {
        SystemLog::write(std::string("Quillory: could not delete the device key from the keyring (") + error.what() +
                         ")");
        return false;
    }
}

// ---- KeychainKey

std::optional<Ed25519::PrivateKey> KeychainKey::readStored(Keychain& keychain) {
    bool damaged = false;
    for (int attempt = 1; attempt <= DeviceIdentity::kKeychainAttempts; ++attempt) {
        auto read = readItem(keychain);
        if (read.kind == KeychainRead::Kind::notFound) return std::nullopt;
        if (read.kind == KeychainRead::Kind::found) {
            auto key = Ed25519::PrivateKey::fromRaw(read.bytes);
            wipe(read.bytes);
            if (key) return key;
            read.failure = std::to_string(KeychainKeyFailure::kUndecodable);
        }
        damaged = read.kind == KeychainRead::Kind::found;
        SystemLog::write("Quillory: could not read the device key from the keyring (" + read.failure + "), attempt " +
                         std::to_string(attempt) + " of " + std::to_string(DeviceIdentity::kKeychainAttempts));
    }
    if (damaged) throw KeychainKeyFailure(KeychainKeyFailure::kUndecodable);
    throw ApiError::keychain();
}

Ed25519::PrivateKey KeychainKey::storeNew(Keychain& keychain) {
    auto key = Ed25519::PrivateKey::generate();
    auto raw = key.raw();
    Bytes secret(raw.begin(), raw.end());
    raw.fill(0);
    try {
        keychain.write(DeviceIdentity::kKeychainService, DeviceIdentity::kKeychainAccount, secret);
    } catch (const KeychainError& error) {
        wipe(secret);
        SystemLog::write(std::string("Quillory: could not save the device key to the keyring (") + error.what() + ")");
        throw ApiError::keychain();
    }
    wipe(secret);
    return key;
}

Ed25519::PrivateKey KeychainKey::loadOrCreate() {
    if (auto stored = readStored(keychain_)) return std::move(*stored);
    return create();
}

Ed25519::PrivateKey KeychainKey::create() {
    // The id belonged to whatever key came before; keeping it would sign for another device.
    defaults_.remove(DeviceIdentity::kDefaultsKey);
    return storeNew(keychain_);
}
