#include "Desk/services/StickerLinks.h"

#include "Desk/core/StickerLines.h"

namespace StickerLinks {
std::optional<std::string> refusal(const QUrl& link) {
    const QString text = link.toString(QUrl::FullyEncoded);
    if (text.size() > kLongestLink) return "a link of " + std::to_string(text.size()) + " characters";
    if (!link.isValid()) return std::string("a link that does not read as an address");
    const QString scheme = link.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        if (scheme.isEmpty()) return std::string("a link without a scheme");
        // The scheme alone: the rest may be a script or a private path, which the log has no use for.
        return "a " + scheme.left(32).toStdString() + ": link";
    }
    if (link.host().isEmpty()) return std::string("a web link without a host");
    return std::nullopt;
}

std::optional<QUrl> openable(const Sticker& sticker) {
    if (!sticker.givenLink || refusal(*sticker.givenLink)) return std::nullopt;
    return sticker.givenLink;
}

std::optional<std::string> host(const Sticker& sticker) {
    auto link = openable(sticker);
    if (!link) return std::nullopt;
    return link->host(QUrl::FullyEncoded).toLower().toStdString();
}

std::optional<TagInfo> tagInfo(const Sticker& sticker) {
    TagInfo info{host(sticker), sticker.edition ? StickerLines::edition(*sticker.edition) : std::nullopt};
    if (!info.opens && !info.edition) return std::nullopt;
    return info;
}
}
