#include "Shell/services/LinkRouter.h"

#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "Shell/core/LinkRules.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// The query items as written; a value is absent when its item has no "=".
struct Query {
    struct Item { QString name; std::optional<QString> value; };
    std::vector<Item> items;

    explicit Query(const QUrl& url) {
        if (!url.hasQuery()) return;
        for (const QString& part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const auto eq = part.indexOf(QLatin1Char('='));
            auto decode = [](const QString& s) {
                return QUrl::fromPercentEncoding(QString(s).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
            };
            if (eq < 0)
                items.push_back({decode(part), std::nullopt});
            else
                items.push_back({decode(part.left(eq)), decode(part.mid(eq + 1))});
        }
    }
    const Item* first(QStringView name) const {
        for (const auto& item : items)
            if (item.name == name) return &item;
        return nullptr;
    }
    std::optional<std::string> value(QStringView name) const {
        const Item* item = first(name);
        if (!item || !item->value) return std::nullopt;
        return item->value->toStdString();
    }
    bool cancelled() const {
        for (const auto& item : items)
            if (item.name == QLatin1String("cancelled") && (!item.value || *item.value != QLatin1String("0"))) return true;
        return false;
    }
};

std::optional<std::string> firstPathSegment(const QUrl& url) {
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    if (parts.isEmpty() || (parts.size() == 1 && parts[0].isEmpty())) return std::nullopt;
    return parts[0].toStdString();
}

// Letters and digits of any script, "-" and "_".
bool isBidId(const std::string& id) {
    static const QRegularExpression shape(QStringLiteral("^[\\p{L}\\p{Nd}_-]{1,100}$"));
    const QString text = QString::fromStdString(id);
    return text.size() <= 100 && shape.match(text).hasMatch();
}

bool isLivingId(const std::string& id) {
    static const QRegularExpression shape(QStringLiteral("^lv_[\\p{L}\\p{Nd}_]*$"));
    const QString text = QString::fromStdString(id);
    return text.size() <= 60 && shape.match(text).hasMatch();
}

template <class F, class... A>
auto ask(const F& hook, A&&... args) -> decltype(hook(std::forward<A>(args)...)) {
    if (!hook) return {};
    return hook(std::forward<A>(args)...);
}
}

void LinkRouter::route(const QString& link) {
    if (auto why = LinkRules::refusal(link.toStdString())) {
        Trace::log("link refused: " + *why);
        opensNothing();
        return;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) {
        Trace::log("link refused: not a link");
        opensNothing();
        return;
    }
    route(url, link.startsWith(QLatin1String("quillory:")));
}

void LinkRouter::route(const QUrl& url) { route(url, url.scheme() == QLatin1String("quillory")); }

void LinkRouter::route(const QUrl& url, bool ownScheme) {
    const std::string logged = logLine(url).toStdString();
    if (ask(hooks_.versionGateUp)) {
        Trace::log("link ignored while this build must update: " + logged);
        if (hooks_.bringGateForward) hooks_.bringGateForward();
        return;
    }
    if (auto code = ask(hooks_.accessCode, url)) {
        SystemLog::write("Quillory: opened by an access code link");
        if (hooks_.accessArrived) hooks_.accessArrived(*code);
        return;
    }
    const auto friendToken = ask(hooks_.friendToken, url);
    if (friendToken && ask(hooks_.messagingLocked) && hooks_.offerLocked)
        hooks_.offerLocked(url.toString(QUrl::FullyEncoded).toStdString());
    if (friendToken) {
        SystemLog::write("Quillory: opened by a friend link");
        if (hooks_.openFriend) hooks_.openFriend(*friendToken);
        return;
    }
    if (auto slug = ask(hooks_.broadcastSlug, url)) {
        SystemLog::write("Quillory: opened by a broadcast link");
        if (hooks_.openBroadcast) hooks_.openBroadcast(*slug);
        return;
    }
    if (auto purchase = ask(hooks_.broadcastPurchase, url)) {
        SystemLog::write("Quillory: opened by a broadcast purchase link");
        if (hooks_.handOverPurchase) hooks_.handOverPurchase(*purchase);
        return;
    }
    if (ask(hooks_.creatorClaimToken, url)) {
        SystemLog::write("Quillory: opened by a creator claim link");
        if (hooks_.openCreatorClaim) hooks_.openCreatorClaim(url);
        return;
    }
    if (auto token = ask(hooks_.adventToken, url)) {
        SystemLog::write("Quillory: opened by a calendar link");
        if (hooks_.openAdvent) hooks_.openAdvent(*token);
        return;
    }
    if (!ownScheme) {
        opensNothing();
        return;
    }

    const Query query(url);
    SystemLog::write("Quillory: opened by " + logged);
    const QString host = url.host(QUrl::FullyEncoded);

    if (host == QLatin1String("claim")) {
        const auto token = claimToken(url);
        const auto code = query.first(u"code") ? query.value(u"code") : query.value(u"receipt");
        if (code && !code->empty()) {
            if (!hooks_.redeem) return opensNothing();
            hooks_.redeem(*code, token);
        } else if (token && LinkRules::isTokenShaped(*token)) {
            if (!hooks_.confirmClaim) return opensNothing();
            hooks_.confirmClaim(*token, query.value(u"v"));
        } else {
            Trace::log("claim link refused: no token in the shape of one");
            opensNothing();
        }
    } else if (host == QLatin1String("add")) {
        if (!hooks_.add) return opensNothing();
        hooks_.add(query.value(u"id"));
    } else if (host == QLatin1String("bid")) {
        auto id = firstPathSegment(url);
        if (!id) id = query.value(u"id");
        if (id && isBidId(*id)) {
            if (!hooks_.bidReturned) return opensNothing();
            hooks_.bidReturned(*id);
        } else {
            Trace::log("bid link refused: " + logged);
            opensNothing();
        }
    } else if (host == QLatin1String("finish")) {
        auto id = firstPathSegment(url);
        if (!id) id = query.value(u"sticker");
        if (!id || !LinkRules::isMadeId(*id)) {
            Trace::log("finish link refused: " + logged);
            return opensNothing();
        }
        const bool cancelled = query.cancelled();
        if (ask(hooks_.makeFinishReturned, *id, cancelled)) {
            if (hooks_.openMake) hooks_.openMake();
        } else if (hooks_.holoReturned) {
            hooks_.holoReturned(*id, cancelled, query.value(u"f").value_or("holo"));
        } else {
            opensNothing();
        }
    } else if (host == QLatin1String("gift")) {
        auto token = ask(hooks_.giftToken, url);
        if (!token) {
            // Without the postcards' own rule, a gift token has the shape of every other token.
            if (!hooks_.giftToken) {
                token = query.value(u"token");
                if (!token) token = firstPathSegment(url);
                if (token && !LinkRules::isTokenShaped(*token)) token.reset();
            }
        }
        if (!token) {
            Trace::log("postcard link refused: no token in the shape of one");
            return opensNothing();
        }
        if (!hooks_.askToAddPostcard) return opensNothing();
        if (ask(hooks_.askToAddPostcard)) {
            Trace::log("postcard: collecting");
            if (hooks_.collectPostcard) hooks_.collectPostcard(*token);
        } else {
            Trace::log("postcard link: not now");
        }
    } else if (host == QLatin1String("living")) {
        if (!ask(hooks_.livingOpen)) {
            Trace::log("living link ignored: living is closed");
            return;
        }
        const std::string id = firstPathSegment(url).value_or("");
        if (!isLivingId(id)) {
            Trace::log("living link refused: " + logged);
            return opensNothing();
        }
        if (!hooks_.livingReturned) return opensNothing();
        hooks_.livingReturned(id, query.cancelled());
    } else if (host == QLatin1String("paid") || host == QLatin1String("cancelled")) {
        const bool paid = host == QLatin1String("paid");
        const auto purchase = query.value(u"purchase");
        if (purchase && ask(hooks_.isKitchenPurchase, *purchase)) {
            if (hooks_.kitchenReturned) hooks_.kitchenReturned(*purchase, !paid);
            if (paid && hooks_.openKitchenPantry) hooks_.openKitchenPantry();
        } else if (paid) {
            if (!hooks_.openMake && !hooks_.makeCheckNow) return opensNothing();
            if (hooks_.openMake) hooks_.openMake();
            if (hooks_.makeCheckNow) hooks_.makeCheckNow(purchase);
        }
    } else {
        Trace::log("link ignored: no route for its host");
        opensNothing();
    }
}

void LinkRouter::opensNothing() const {
    if (hooks_.opensNothing) hooks_.opensNothing();
}

std::optional<std::string> LinkRouter::claimToken(const QUrl& url) {
    if (url.scheme() != QLatin1String("quillory") || url.host(QUrl::FullyEncoded) != QLatin1String("claim"))
        return std::nullopt;
    if (auto token = Query(url).value(u"token")) return token;
    return firstPathSegment(url);
}

QString LinkRouter::logLine(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) return QStringLiteral("a link that is not a URL");
    QString line = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower();
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/")) line += QStringLiteral("/…");

    static const QRegularExpression nameShape(QStringLiteral("^[a-z_]{1,12}$"));
    QStringList names;
    for (const auto& item : QUrlQuery(url).queryItems()) {
        if (nameShape.match(item.first).hasMatch()) names << item.first;
    }
    if (!names.isEmpty()) line += QLatin1Char('?') + names.join(QLatin1Char('&'));
    return line;
}
