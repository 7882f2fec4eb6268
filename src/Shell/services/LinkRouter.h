#pragma once
// Where each link handed to the application goes. One fixed list of tests, the first that knows the
// link decides: the features' own recognisers first (access codes, friends, broadcasts, creator
// claims, calendars), then the quillory:// hosts the application decodes itself. The features that
// act on a link reach the router through `Hooks`; an empty hook is a feature this build lacks, and
// a link for it stops there, logged like any other and told to the person as opening nothing.
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

class LinkRouter {
public:
    struct Hooks {
        // The blocking update window is up: no link is acted on; bring it forward.
        std::function<bool()> versionGateUp;
        std::function<void()> bringGateForward;
        // Recognisers of the features: each answers its token or code when the link is one of theirs.
        std::function<std::optional<std::string>(const QUrl&)> accessCode;
        std::function<void(const std::string& code)> accessArrived;
        std::function<bool()> messagingLocked;
        std::function<void(const std::string& link)> offerLocked;
        std::function<std::optional<std::string>(const QUrl&)> friendToken;
        std::function<void(const std::string& token)> openFriend;
        std::function<std::optional<std::string>(const QUrl&)> broadcastSlug;
        std::function<void(const std::string& slug)> openBroadcast;
        struct Purchase { std::string id; bool cancelled = false; bool manage = false; };
        std::function<std::optional<Purchase>(const QUrl&)> broadcastPurchase;
        std::function<void(const Purchase&)> handOverPurchase;
        std::function<std::optional<std::string>(const QUrl&)> creatorClaimToken;
        std::function<void(const QUrl&)> openCreatorClaim;
        std::function<std::optional<std::string>(const QUrl&)> adventToken;
        std::function<void(const std::string& token)> openAdvent;
        // The quillory:// hosts.
        std::function<void(const std::string& code, const std::optional<std::string>& token)> redeem;
        std::function<void(const std::string& token, const std::optional<std::string>& venueCode)> confirmClaim;
        std::function<void(const std::optional<std::string>& id)> add;
        std::function<void(const std::string& bidId)> bidReturned;
        std::function<bool(const std::string& stickerId, bool cancelled)> makeFinishReturned;
        std::function<void(const std::string& stickerId, bool cancelled, const std::string& finish)> holoReturned;
        std::function<void()> openMake;
        std::function<std::optional<std::string>(const QUrl&)> giftToken;
        std::function<bool()> askToAddPostcard;
        std::function<void(const std::string& token)> collectPostcard;
        std::function<bool()> livingOpen;
        std::function<void(const std::string& livingId, bool cancelled)> livingReturned;
        std::function<bool(const std::string& purchaseId)> isKitchenPurchase;
        std::function<void(const std::string& purchaseId, bool cancelled)> kitchenReturned;
        std::function<void()> openKitchenPantry;
        std::function<void(const std::optional<std::string>& purchaseId)> makeCheckNow;
        // The person handed over a link that opens nothing here: refused, for no place this build
        // knows, or for a feature it does not have. They are told so (the application's toast).
        std::function<void()> opensNothing;
    };

    explicit LinkRouter(Hooks hooks) : hooks_(std::move(hooks)) {}

    // A link as it was handed over (still percent-encoded). Hostile text (see LinkRules::refusal) is
    // refused with a trace line before anything parses it.
    void route(const QString& link);
    // A link already parsed; the same routing.
    void route(const QUrl& url);

    // The share token of a quillory://claim link: the "token" item, else the first path segment.
    static std::optional<std::string> claimToken(const QUrl& url);
    // The loggable form of a link: scheme, host, a mark for a path and the names of query items;
    // tokens never reach a log.
    static QString logLine(const QUrl& url);

private:
    // `ownScheme`: the link's scheme is written exactly "quillory" (the parsed form lower-cases it).
    void route(const QUrl& url, bool ownScheme);
    void opensNothing() const;

    Hooks hooks_;
};
