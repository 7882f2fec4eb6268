#pragma once
// What the features expect of the desktop's user notifications: the requests still waiting to fire
// and the notifications already shown, each known by the identifier its feature gave it, and their
// removal. Areas build their identifiers with fixed prefixes so that whole areas can be withdrawn.
#include <map>
#include <string>
#include <vector>

class Notifications {
public:
    virtual ~Notifications() = default;
    // Identifiers of the scheduled requests that have not fired yet.
    virtual std::vector<std::string> pendingIdentifiers() const = 0;
    // A notification on screen: its identifier, the thread it is grouped in, and the text values of its
    // user information.
    struct Shown {
        std::string identifier;
        std::string thread;
        std::map<std::string, std::string> userInfo;
    };

    // Identifiers of the notifications shown and not yet dismissed.
    virtual std::vector<std::string> deliveredIdentifiers() const = 0;
    // The same notifications with their threads and user information.
    virtual std::vector<Shown> delivered() const = 0;
    // Unknown identifiers are ignored.
    virtual void removePending(const std::vector<std::string>& identifiers) = 0;
    virtual void removeDelivered(const std::vector<std::string>& identifiers) = 0;
};
