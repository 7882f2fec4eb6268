#pragma once
// The small tag above a sticker under a resting pointer: where a click goes and the copy's edition
// line. It only informs: it takes no clicks and no focus, so nothing on it can be opened.
#include <QLabel>

#include "Base/core/Geometry.h"
#include "Desk/services/StickerLinks.h"

class LinkTag final : public QLabel {
public:
    explicit LinkTag(TagInfo info);

    const TagInfo& info() const { return info_; }
    // Shows the tag centred above `topCenter` (global, y up).
    void showAbove(Point topCenter);

private:
    TagInfo info_;
};
