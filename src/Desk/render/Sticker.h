#pragma once
// The one value every part of the application passes around when it speaks of a sticker. It has
// no stored form of its own: stores keep ids, manifests and art files and rebuild stickers on load.
// Two stickers are the same sticker when their ids are equal, whatever else they hold.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QUrl>

#include "Desk/render/ArtImage.h"
#include "Market/core/EditionMark.h"
#include "Live/core/KitchenMark.h"
#include "Live/core/RecipeMark.h"
#include "Market/core/SeasonMark.h"
#include "Market/core/SellerMark.h"
#include "Desk/core/StickerLabel.h"
#include "Desk/core/StickerPlace.h"

struct Sticker {
    std::string id;
    std::string slug;
    std::string title;
    std::string finish;
    std::optional<QUrl> givenLink;
    ArtImage art;
    std::optional<std::string> emoji;
    std::optional<SeasonMark> season;
    std::optional<std::string> group;
    std::optional<std::string> fan;
    std::optional<EditionMark> edition;
    std::optional<SellerMark> seller;
    std::optional<std::string> live;
    std::optional<KitchenMark> kitchen;
    std::optional<RecipeMark> recipe;
    bool yoursOnly = false;
    bool privateCutout = false;
    std::optional<std::string> receivedFrom;
    std::optional<StickerPlace> place;
    std::vector<StickerLabel> labels;
    std::optional<std::string> habitId;
    std::optional<std::string> destinationDomain;

    // The one constructor; every field it does not take starts empty and is filled by the code that
    // makes that kind of sticker.
    Sticker(std::string id, std::string slug, std::string title, std::string finish,
            std::optional<QUrl> link, ArtImage art, std::optional<std::string> emoji = std::nullopt,
            std::optional<SeasonMark> season = std::nullopt, std::optional<std::string> group = std::nullopt,
            std::optional<std::string> fan = std::nullopt,
            std::optional<std::string> destinationDomain = std::nullopt);

    bool operator==(const Sticker& other) const { return id == other.id; }

    // The domain shown for the sticker's link: nothing without a link; the signed manifest's
    // destination domain when set; else the link's host (nothing when it has none).
    std::optional<std::string> givenLinkDomain() const;
    // "Fan sticker · not made or endorsed by <company>", localised.
    static std::string fanLine(const std::string& company);
};

template <>
struct std::hash<Sticker> {
    std::size_t operator()(const Sticker& s) const noexcept { return std::hash<std::string>{}(s.id); }
};
