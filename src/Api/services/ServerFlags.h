#pragma once
// The one model of what the server currently allows: selling, business accounts, bidding, the paid
// finishes, the feature switches, the prices, whether this computer belongs to a seller, and the
// version gate. It fetches GET /v1/flags with a throttle and retries, keeps the last good answer when
// a fetch fails, and starts every launch on safe values: everything closed, the cached switches that
// carry no notifications, the default prices and the gate saved for this server.
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Api/core/AppVersionGate.h"
#include "Api/core/Flags.h"
#include "Api/core/Prices.h"
#include "platform/Clock.h"

class Notifications;
class UserDefaults;

class ServerFlags : public QObject {
    Q_OBJECT
public:
    struct SellerState {
        bool seller = false;
        bool creator = false;
    };
    // An unsigned request without a body; answers the bytes of a 2xx answer or throws ApiError.
    using Fetch = std::function<QCoro::Task<QByteArray>(QString method, QString path)>;
    // Whether this computer is signed in to a seller, and whether that seller is an approved creator.
    using SellerCheck = std::function<QCoro::Task<SellerState>()>;

    struct Environment {
        Clock& clock;
        UserDefaults& defaults;
        std::string apiBase;
        Fetch fetch;
        SellerCheck sellerStatus;                  // empty: the seller state is never asked
        std::optional<AppVersion> running;         // this build; none for a development build
        Notifications* notifications = nullptr;    // none when the app has no bundle identifier
        bool euroDemo = false;                     // "--eur": demo mode shows euro prices
    };

    static constexpr std::chrono::seconds kFreshFor{60};         // an answer this young is not asked again
    static constexpr std::chrono::seconds kTryAgainAfter{15};    // nor a failed try
    static constexpr std::chrono::seconds kSellerFreshFor{600};
    // The waits after the first, second, and third and every later failure in a row.
    static constexpr std::chrono::seconds kRetryDelays[] = {std::chrono::seconds(30), std::chrono::seconds(120),
                                                            std::chrono::seconds(600)};

    explicit ServerFlags(Environment environment, QObject* parent = nullptr);
    ~ServerFlags() override;

    // The application's model, over the shared API client, made on first use.
    static ServerFlags& shared();

    const Flags& flags() const { return flags_; }
    bool answered() const { return answered_; }
    const Prices& prices() const { return prices_; }
    bool signedInToSeller() const { return signedInToSeller_; }
    bool sellerIsCreator() const { return sellerIsCreator_; }
    const std::set<std::string>& companyStickers() const { return companyStickers_; }
    const std::optional<AppVersionGate>& versionGate() const { return versionGate_; }
    bool isFetching() const { return fetching_; }
    int failures() const { return failures_; }

    // Starts a fetch unless one runs, demo mode is on, or (without force) the last answer is younger
    // than a minute or the last try younger than 15 seconds. Returns at once.
    void refresh(bool force);

    // The finish questions of the sticker economy. Weathering finishes are never offered to a seller.
    bool offersForMaking(std::string_view finish) const;
    std::vector<std::string> moreOffered() const;
    // Whether the weathering finishes may go on a sticker: not on a seller's, nor on a numbered copy.
    bool offersDirty(const std::string& stickerId, bool hasSellerMark, bool hasEditionNumber) const;
    // The server refused a weathering finish because the sticker (or, without an id, this computer)
    // is a seller's.
    void noteNotForSellers(const std::optional<std::string>& stickerId);

    // Opens everything for the offline render tools; never fetches again in this process.
    void showAllForDemo();

Q_SIGNALS:
    // Published state; each fires once per real change.
    void flagsChanged();
    void answeredChanged();
    void pricesChanged();
    void signedInToSellerChanged();
    void sellerIsCreatorChanged();
    void companyStickersChanged();
    void versionGateChanged();
    // A readable answer opened the kitchen: the combo rules follow without force.
    void recipesAnswered();
    // After every readable answer, once `answered` holds: a waiting invitation link can be decided now.
    void flagsAnswered();

private:
    QCoro::Task<> fetch();
    void takeAnswer(const QByteArray& answer, Flags flags);
    void fail(const std::string& description);
    void scheduleRetry(std::chrono::seconds delay);
    void cancelRetry();
    void noteVersionGate(const QByteArray& answer);
    void setFlags(Flags flags);
    void setPrices(const Prices& prices);
    void withdrawClosedNotifications(const FeatureSet& open);
    QCoro::Task<> refreshPrices();
    QCoro::Task<> refreshSeller();

    Environment env_;
    Flags flags_;
    bool answered_ = false;
    Prices prices_ = Prices::usd();
    bool signedInToSeller_ = false;
    bool sellerIsCreator_ = false;
    std::set<std::string> companyStickers_;
    // Throttles run on the monotonic clock, so a user setting the wall clock back cannot stall them.
    std::optional<std::chrono::steady_clock::time_point> fetchedAt_;
    std::optional<std::chrono::steady_clock::time_point> triedAt_;
    std::optional<std::chrono::steady_clock::time_point> sellerCheckedAt_;
    bool fetching_ = false;
    int failures_ = 0;
    std::optional<Clock::TimerId> retry_;
    bool demo_ = false;
    std::optional<AppVersionGate> versionGate_;
};
