#pragma once
// Which of a sticker's links a click or its tag may open, and what its tag says. A link comes from
// outside (a signed manifest, a friend, a copy), so only a plain web address ever reaches the browser:
// http or https, with a host, of a sane length. Anything else (javascript:, file:, data:, a link with
// no host, a giant text) opens nothing and shows nothing clickable.
#include <optional>
#include <string>

#include <QUrl>

#include "Desk/render/Sticker.h"

// What a sticker's tag shows: where a click goes, and the copy's edition line.
struct TagInfo {
    std::optional<std::string> opens;     // the host the click opens
    std::optional<std::string> edition;   // "No. 3 of 50"

    bool operator==(const TagInfo&) const = default;
};

namespace StickerLinks {
// Longer links are no ordinary web addresses; browsers and servers refuse them too.
constexpr qsizetype kLongestLink = 2048;

// Why the link may not open, for the trace log; nothing when it may.
std::optional<std::string> refusal(const QUrl& link);
// The sticker's link when it may open.
std::optional<QUrl> openable(const Sticker& sticker);
// The host of the link a click would open, as the browser will reach it: lower case, and in its
// ASCII form, so a look-alike letter cannot pass for another site. Nothing when the link may not open.
std::optional<std::string> host(const Sticker& sticker);
// The tag's content; nothing when there is neither a link to open nor an edition line.
std::optional<TagInfo> tagInfo(const Sticker& sticker);
}
