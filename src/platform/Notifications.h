#pragma once
// What the features expect of the desktop's user notifications: the requests still waiting to fire
// and the notifications already shown, each known by the identifier its feature gave it, and their
// removal. Areas build their identifiers with fixed prefixes so that whole areas can be withdrawn.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class Notifications {
public:
    // The action of a plain click on the notification itself, as opposed to one of its buttons.
    static constexpr const char* kDefaultAction = "default";

    // A button a category offers; a text-input button asks for a typed reply.
    struct Action {
        std::string identifier;
        std::string title;
        bool textInput = false;
    };
    // A set of buttons, registered once by the feature that posts notifications of that kind.
    struct Category {
        std::string identifier;
        std::vector<Action> actions;
    };
    struct Request {
        std::string identifier;        // its prefix names the feature that posted it
        std::string title;
        std::string body;
        std::string category;          // empty: no buttons
        std::string thread;
        std::map<std::string, std::string> userInfo;
        std::map<std::string, std::vector<std::string>> userLists;   // list values of the user information
        std::optional<std::chrono::milliseconds> delay;              // none: show at once
    };
    // What the user did with a shown notification.
    struct Response {
        std::string identifier;
        std::string action;                     // kDefaultAction or a button's identifier
        std::optional<std::string> typedText;
        std::string title;
        std::string body;
        std::map<std::string, std::string> userInfo;
        std::map<std::string, std::vector<std::string>> userLists;
    };
    using Responder = std::function<void(const Response&)>;

    virtual ~Notifications() = default;
    // Replaces the registered categories.
    virtual void setCategories(std::vector<Category> categories) = 0;
    // Schedules or shows a notification; a request with the identifier of one still waiting replaces it.
    virtual void add(Request request) = 0;
    // Who hears the responses; called on the main thread.
    virtual void setResponder(Responder responder) = 0;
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
