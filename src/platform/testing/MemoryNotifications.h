#pragma once
// The notifications double: requests and shown notifications kept in memory, in the order added.
#include "platform/Notifications.h"

#include <cstddef>
#include <utility>

class MemoryNotifications final : public Notifications {
public:
    std::vector<std::string> pendingIdentifiers() const override { return pending_; }
    std::vector<std::string> deliveredIdentifiers() const override;
    std::vector<Shown> delivered() const override { return delivered_; }
    void removePending(const std::vector<std::string>& identifiers) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;

    void addPending(std::string identifier) { pending_.push_back(std::move(identifier)); }
    void addDelivered(std::string identifier) { delivered_.push_back({std::move(identifier), {}, {}}); }
    void addDelivered(Shown shown) { delivered_.push_back(std::move(shown)); }
    // How many removal calls came in, so tests can tell "nothing asked" from "asked to remove nothing".
    std::size_t removalCalls() const { return removalCalls_; }

private:
    std::vector<std::string> pending_;
    std::vector<Shown> delivered_;
    std::size_t removalCalls_ = 0;
};
