#include "Api/services/DeviceIdentity.h"

#include "Api/services/DamagedKey.h"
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

Keychain& desktopKeychain() {
    static SecretServiceKeychain keychain;
    return keychain;
}
}

// ---- DeviceIdentity

struct DeviceIdentity::State {
    KeyLoader loadKey;
    UserDefaults* defaults = nullptr;   // stores the id under kDefaultsKey when set
    Keychain* keychain = nullptr;       // where a damaged key would be deleted; none for ephemeral ones
    std::optional<Ed25519::PrivateKey> cachedKey;
    std::optional<std::string> memoryId;
};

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
        s.cachedKey = s.loadKey();
    } catch (const KeychainKeyFailure& failure) {
        if (failure.keychainStatus == KeychainKeyFailure::kUndecodable && s.defaults && s.keychain) {
            DamagedKey::offerReset([weak = std::weak_ptr<State>(state_)] {
                auto state = weak.lock();
                if (!state) return;
                deleteKey(*state->keychain, kKeychainService);
                state->defaults->remove(kDefaultsKey);
                state->cachedKey.reset();
                Trace::log("identity: the damaged key was deleted; a new one is made on the next call");
            });
        }
        throw;
    }
    return *s.cachedKey;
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

void DeviceIdentity::forgetKey() { state_->cachedKey.reset(); }

bool DeviceIdentity::deleteKey(Keychain& keychain, std::string_view service) {
    try {
        keychain.remove(service, kKeychainAccount);
        return true;
    } catch (const KeychainError& error) {
        SystemLog::write(std::string("Quillory: could not delete the device key from the Keychain (") + error.what() +
                         ")");
        return false;
    }
}

// ---- KeychainKey

Ed25519::PrivateKey KeychainKey::loadOrCreate() {
    bool damaged = false;
    for (int attempt = 1; attempt <= DeviceIdentity::kKeychainAttempts; ++attempt) {
        auto read = readItem(keychain_);
        if (read.kind == KeychainRead::Kind::notFound) return create();
        if (read.kind == KeychainRead::Kind::found) {
            auto key = Ed25519::PrivateKey::fromRaw(read.bytes);
            wipe(read.bytes);
            if (key) return *key;
            read.failure = std::to_string(KeychainKeyFailure::kUndecodable);
        }
        damaged = read.kind == KeychainRead::Kind::found;
        SystemLog::write("Quillory: could not read the device key from the Keychain (" + read.failure + "), attempt " +
                         std::to_string(attempt) + " of " + std::to_string(DeviceIdentity::kKeychainAttempts));
    }
    if (damaged) throw KeychainKeyFailure(KeychainKeyFailure::kUndecodable);
    throw ApiError::keychain();
}

Ed25519::PrivateKey KeychainKey::create() {
    auto key = Ed25519::PrivateKey::generate();
    // The id belonged to whatever key came before; keeping it would sign for another device.
    defaults_.remove(DeviceIdentity::kDefaultsKey);
    auto raw = key.raw();
    Bytes secret(raw.begin(), raw.end());
    raw.fill(0);
    try {
        keychain_.write(DeviceIdentity::kKeychainService, DeviceIdentity::kKeychainAccount, secret);
    } catch (const KeychainError& error) {
        wipe(secret);
        SystemLog::write(std::string("Quillory: could not save the device key to the Keychain (") + error.what() + ")");
        throw ApiError::keychain();
    }
    wipe(secret);
    return key;
}
