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
    void setCategories(std::vector<Category> categories) override { categories_ = std::move(categories); }
    // Keeps the request: a delayed one as pending, one without delay as shown.
    void add(Request request) override;
    void setResponder(Responder responder) override { responder_ = std::move(responder); }

    // The user acts on a notification.
    void respond(const Response& response) const {
        if (responder_) responder_(response);
    }
    const std::vector<Request>& requests() const { return requests_; }
    const std::vector<Category>& categories() const { return categories_; }

    void addPending(std::string identifier) { pending_.push_back(std::move(identifier)); }
    void addDelivered(std::string identifier) { delivered_.push_back({std::move(identifier), {}, {}}); }
    void addDelivered(Shown shown) { delivered_.push_back(std::move(shown)); }
    // How many removal calls came in, so tests can tell "nothing asked" from "asked to remove nothing".
    std::size_t removalCalls() const { return removalCalls_; }

private:
    std::vector<std::string> pending_;
    std::vector<Shown> delivered_;
    std::size_t removalCalls_ = 0;
    std::vector<Request> requests_;
    std::vector<Category> categories_;
    Responder responder_;
};
