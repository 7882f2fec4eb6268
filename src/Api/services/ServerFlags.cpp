#include "Api/services/ServerFlags.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Api/services/Api.h"
#include "Api/core/ApiError.h"
#include "Api/core/BroadcastPaid.h"
#include "Api/core/Finishes.h"
#include "Desk/core/Glow.h"
#include "Api/core/LaunchScope.h"
#include "Base/core/Trace.h"
#include "Base/core/JsonReader.h"
#include "Base/core/UserDefaults.h"
#include "platform/MainBundle.h"
#include "platform/linux/SystemClock.h"

namespace {
using namespace std::chrono_literals;

std::string descriptionOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown error";
    }
}

std::string joinedOrNone(const std::set<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ",") + name;
    return out.empty() ? "none" : out;
}

std::string versionText(const std::optional<AppVersion>& version) { return version ? version->shortText() : "none"; }

// How the price trace line shows money: the currency's sign in the American way for both tables.
std::string money(std::int64_t cents, Currency currency) {
    static const QLocale kMoneyLocale(QLocale::English, QLocale::UnitedStates);
    const QString sign = currency == Currency::eur ? QStringLiteral("€") : QStringLiteral("$");
    return kMoneyLocale.toCurrencyString(static_cast<double>(cents) / 100.0, sign, 2).toStdString();
}

std::string priceLine(const Prices& prices) {
    return "prices: " + std::string(currencyCode(prices.currency)) + (prices.eurOpen ? " (euros sold)" : "") +
           ", a sticker " + money(prices.stickerCents, prices.currency);
}

bool isDirty(std::string_view finish) { return Finishes::contains(Finishes::dirty, finish); }

// A full disk must not stop an answer from taking effect now; it only goes unremembered.
template <class Write>
void rememberForNextLaunch(std::string_view what, Write&& write) {
    try {
        write();
    } catch (const std::exception& error) {
        Trace::log("flags: could not keep the " + std::string(what) + " for the next launch: " + error.what());
    }
}

// GET /v1/sellers/me as the seller endpoints read it. A device the server has never met belongs to no
// seller, so it is not registered just to ask.
QCoro::Task<ServerFlags::SellerState> askAboutSeller() {
    auto& api = ApiClient::shared();
    if (!api.identity().deviceId()) co_return ServerFlags::SellerState{};
    QByteArray answer;
    try {
        answer = co_await api.signedRequest(QStringLiteral("GET"), QStringLiteral("/v1/sellers/me"));
    } catch (const ApiError& error) {
        if (error.code == "no_seller") co_return ServerFlags::SellerState{};
        throw;
    }
    const auto json = JsonReader::tryParse(std::string_view(answer.begin(), answer.end())).value_or(nullptr);
    const auto seller = json.is_object() ? json.find("seller") : json.end();
    if (!json.is_object() || seller == json.end() || !seller->is_object())
        throw ApiError::badResponse("GET /v1/sellers/me answered without a seller");
    co_return ServerFlags::SellerState{true, Decode::lenient<bool>(*seller, "creator").value_or(false)};
}
}  // namespace

ServerFlags& ServerFlags::shared() {
    // Never destroyed: observers may still read it while the application winds down.
    static auto* instance = new ServerFlags(Environment{
        SystemClock::shared(),
        UserDefaults::standard(),
        ApiClient::base().toString().toStdString(),
        [](QString method, QString path) { return ApiClient::shared().send(std::move(method), std::move(path)); },
        &askAboutSeller,
        AppVersion::fromInfo(MainBundle::info()),
        nullptr,   // no notification center yet: nothing scheduled can be stale
        QCoreApplication::arguments().contains(QStringLiteral("--eur")),
    });
    return *instance;
}

ServerFlags::ServerFlags(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {
    // Switches whose areas schedule notifications wait for the server; the rest hold from the start.
    flags_.features = FeatureSwitches::restored(env_.defaults, env_.apiBase);
    BroadcastPaid::gate.set(flags_.features.contains(Feature::broadcastPaid));
    Prices::gate().set(prices_);
    // A build below the minimum is stopped at launch even offline.
    versionGate_ = SavedVersionGate::load(env_.apiBase, env_.defaults);
}

ServerFlags::~ServerFlags() { cancelRetry(); }

void ServerFlags::refresh(bool force) {
    if (demo_ || fetching_) return;
    const auto now = env_.clock.monotonic();
    if (!force) {
        if (fetchedAt_ && now - *fetchedAt_ < kFreshFor) return;
        if (triedAt_ && now - *triedAt_ < kTryAgainAfter) return;
    }
    fetching_ = true;
    triedAt_ = now;
    fetch();   // runs on by itself; the model's guard inside ends it quietly if the model goes first
}

QCoro::Task<> ServerFlags::fetch() {
    QPointer<ServerFlags> self(this);
    QByteArray answer;
    std::exception_ptr failure;
    try {
        answer = co_await env_.fetch(QStringLiteral("GET"), QStringLiteral("/v1/flags"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    std::optional<Flags> flags;
    if (!failure) flags = Flags::read(std::string_view(answer.constData(), static_cast<std::size_t>(answer.size())));
    if (!failure && !flags) {
        // A captive portal's page, say: as good as no answer.
        failure = std::make_exception_ptr(
            ApiError::badResponse("GET /v1/flags answered with something that is not its JSON"));
    }
    if (failure) {
        fail(descriptionOf(failure));
        co_return;
    }
    takeAnswer(answer, std::move(*flags));
    co_await refreshPrices();
    if (!self) co_return;
    co_await refreshSeller();
    if (!self) co_return;
    fetching_ = false;
}

void ServerFlags::takeAnswer(const QByteArray& answer, Flags flags) {
    fetchedAt_ = env_.clock.monotonic();
    noteVersionGate(answer);
    failures_ = 0;
    cancelRetry();
    Glow::gate.set(flags.finishes.contains("glow"));
    if (FeatureSwitches::isStaging(env_.apiBase)) flags.features.insert(Feature::messages);
    if (flags.features != flags_.features) {
        rememberForNextLaunch("features", [&] { FeatureSwitches::store(env_.defaults, env_.apiBase, flags.features); });
        Trace::log("flags: features " + FeatureSwitches::listed(flags.features));
    }
    if (flags.features.contains(Feature::recipes)) Q_EMIT recipesAnswered();
    withdrawClosedNotifications(flags.features);
    if (flags != flags_) {
        Trace::log(std::string("flags: selling ") + (flags.sellingOpen ? "open" : "closed") + ", finishes " +
                   joinedOrNone(flags.finishes));
        setFlags(std::move(flags));
    }
    if (!answered_) {
        answered_ = true;
        Q_EMIT answeredChanged();
    }
    Q_EMIT flagsAnswered();
}

void ServerFlags::fail(const std::string& description) {
    ++failures_;
    const auto index = static_cast<std::size_t>(std::min(failures_, static_cast<int>(std::size(kRetryDelays))) - 1);
    const auto delay = kRetryDelays[index];
    Trace::log("flags: fetch failed, keeping the last answer and asking again in " + std::to_string(delay.count()) +
               " s: " + description);
    scheduleRetry(delay);
    fetching_ = false;
}

void ServerFlags::scheduleRetry(std::chrono::seconds delay) {
    cancelRetry();
    retry_ = env_.clock.after(delay, [this] {
        retry_.reset();
        refresh(true);
    });
}

void ServerFlags::cancelRetry() {
    if (retry_) env_.clock.cancel(*retry_);
    retry_.reset();
}

void ServerFlags::noteVersionGate(const QByteArray& answer) {
    auto json = JsonReader::tryParse(std::string_view(answer.begin(), answer.end())).value_or(nullptr);
    if (!json.is_object()) json = nlohmann::json::object();
    auto gate = AppVersionGate::fromFlags(json, env_.apiBase);
    if (gate == versionGate_) return;
    rememberForNextLaunch("version gate", [&] { SavedVersionGate::save(gate, env_.apiBase, env_.defaults); });
    versionGate_ = std::move(gate);
    Q_EMIT versionGateChanged();
    const auto decision = decide(versionGate_, env_.running);
    Trace::log("version gate: latest " + versionText(versionGate_ ? versionGate_->latest : std::nullopt) +
               ", minimum " + versionText(versionGate_ ? versionGate_->minimum : std::nullopt) + "; this build " +
               versionText(env_.running) + ": " + decision.description());
}

void ServerFlags::setFlags(Flags flags) {
    flags_ = std::move(flags);
    BroadcastPaid::gate.set(flags_.features.contains(Feature::broadcastPaid));
    Q_EMIT flagsChanged();
}

void ServerFlags::setPrices(const Prices& prices) {
    prices_ = prices;
    Prices::gate().set(prices_);
    Q_EMIT pricesChanged();
}

void ServerFlags::withdrawClosedNotifications(const FeatureSet& open) {
    if (!env_.notifications) return;   // no bundle identifier: no notification center to ask
    QMetaObject::invokeMethod(
        this, [this, open] { LaunchScope::removeClosed(*env_.notifications, open); }, Qt::QueuedConnection);
}

QCoro::Task<> ServerFlags::refreshPrices() {
    QPointer<ServerFlags> self(this);
    std::optional<QByteArray> answer;
    bool noPrices = false;
    std::string failure;
    try {
        answer = co_await env_.fetch(QStringLiteral("GET"), QStringLiteral("/v1/prices"));
    } catch (const ApiError& error) {
        noPrices = error.status == 404;
        failure = error.what();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self) co_return;
    const auto current = std::string(currencyCode(prices_.currency));
    std::optional<Prices> table;
    if (noPrices) {
        table = Prices::usd();   // a server without prices charges the default ones
    } else if (!answer) {
        Trace::log("prices: fetch failed, keeping " + current + ": " + failure);
        co_return;
    } else {
        table = Prices::read(std::string_view(answer->constData(), static_cast<std::size_t>(answer->size())));
    }
    if (!table) {
        Trace::log("prices: the answer is not the server's JSON; keeping " + current);
        co_return;
    }
    if (*table == prices_) co_return;
    setPrices(*table);
    Trace::log(priceLine(prices_));
}

QCoro::Task<> ServerFlags::refreshSeller() {
    if (!env_.sellerStatus) co_return;
    if (sellerCheckedAt_ && env_.clock.monotonic() - *sellerCheckedAt_ < kSellerFreshFor) co_return;
    QPointer<ServerFlags> self(this);
    std::optional<SellerState> state;
    std::string failure;
    try {
        state = co_await env_.sellerStatus();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an unknown error";
    }
    if (!self) co_return;
    if (!state) {
        // sellerCheckedAt stays, so the next flags answer asks again.
        Trace::log("finishes: couldn't learn whether this computer is a seller's, keeping the last answer: " + failure);
        co_return;
    }
    sellerCheckedAt_ = env_.clock.monotonic();
    if (state->creator != sellerIsCreator_) {
        sellerIsCreator_ = state->creator;
        Q_EMIT sellerIsCreatorChanged();
    }
    if (state->seller != signedInToSeller_) {
        signedInToSeller_ = state->seller;
        Q_EMIT signedInToSellerChanged();
        Trace::log(std::string("finishes: this computer is ") +
                   (state->seller ? "signed in to a seller; worn, grunge and rust not offered"
                                  : "not signed in to a seller"));
    }
}

bool ServerFlags::offersForMaking(std::string_view finish) const {
    return flags_.finishes.contains(std::string(finish)) && !(signedInToSeller_ && isDirty(finish));
}

std::vector<std::string> ServerFlags::moreOffered() const {
    std::vector<std::string> out;
    for (auto finish : Finishes::more)
        if (offersForMaking(finish)) out.emplace_back(finish);
    return out;
}

bool ServerFlags::offersDirty(const std::string& stickerId, bool hasSellerMark, bool hasEditionNumber) const {
    return !signedInToSeller_ && !hasSellerMark && !hasEditionNumber && !companyStickers_.contains(stickerId);
}

void ServerFlags::noteNotForSellers(const std::optional<std::string>& stickerId) {
    if (stickerId) {
        if (companyStickers_.insert(*stickerId).second) Q_EMIT companyStickersChanged();
    } else if (!signedInToSeller_) {
        signedInToSeller_ = true;
        Q_EMIT signedInToSellerChanged();
    }
    Trace::log("finishes: the server says " + stickerId.value_or("this computer") +
               " is a seller's; worn, grunge and rust no longer offered there");
}

void ServerFlags::showAllForDemo() {
    demo_ = true;
    cancelRetry();
    setFlags(Flags::everything());
    Glow::gate.set(true);
    if (env_.euroDemo) {
        auto euros = Prices::usd();
        euros.currency = Currency::eur;
        euros.eurOpen = true;
        setPrices(euros);
    }
}
