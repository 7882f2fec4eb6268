#include "Desk/render/Sticker.h"

#include <utility>

#include "Base/core/Localized.h"

// The parameters carry a trailing underscore only because -Wshadow forbids their natural names.
Sticker::Sticker(std::string id_, std::string slug_, std::string title_, std::string finish_,
                 std::optional<QUrl> link_, ArtImage art_, std::optional<std::string> emoji_,
                 std::optional<SeasonMark> season_, std::optional<std::string> group_,
                 std::optional<std::string> fan_, std::optional<std::string> destinationDomain_)
    : id(std::move(id_)), slug(std::move(slug_)), title(std::move(title_)), finish(std::move(finish_)),
      givenLink(std::move(link_)), art(std::move(art_)), emoji(std::move(emoji_)), season(std::move(season_)),
      group(std::move(group_)), fan(std::move(fan_)), destinationDomain(std::move(destinationDomain_)) {}

std::optional<std::string> Sticker::givenLinkDomain() const {
    if (!givenLink) return std::nullopt;
    // A made sticker's manifest names the domain its owner stands behind, which may differ from the
    // host of a shortened or redirecting link.
    if (destinationDomain) return destinationDomain;
    const QString host = givenLink->host();
    if (host.isEmpty()) return std::nullopt;
    return host.toStdString();
}

std::string Sticker::fanLine(const std::string& company) {
    //: Stands on every fan sticker; %1 is the company whose product the sticker celebrates.
    return Localized::format(LOCALIZED("Sticker", "Fan sticker · not made or endorsed by %1"), {company});
}
