#pragma once
// The desktop's keychain: generic passwords kept by the freedesktop Secret Service (gnome-keyring,
// KeePassXC and kin) over the session bus. Nothing is ever kept on disk by us: without a secret
// service every call throws KeychainError.
#include "platform/Keychain.h"

#include <chrono>

class SecretServiceKeychain final : public Keychain {
public:
    // How long one call may wait for the service before it gives up. Long enough for a person to
    // answer the keyring's unlock prompt, short enough that a stuck service cannot freeze us for good.
    static constexpr std::chrono::milliseconds kDefaultPatience{60'000};

    explicit SecretServiceKeychain(std::chrono::milliseconds patience = kDefaultPatience);

    std::optional<Bytes> read(std::string_view service, std::string_view account) override;
    void write(std::string_view service, std::string_view account, const Bytes& value) override;
    void remove(std::string_view service, std::string_view account) override;
    void removeAll(std::string_view service) override;

private:
    std::chrono::milliseconds patience_;
};
