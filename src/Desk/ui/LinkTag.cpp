#include "Desk/ui/LinkTag.h"

#include <cmath>

#include <QStringList>

#include "platform/linux/QtScreens.h"

namespace {
constexpr double kGap = 6;   // points between the art's top edge and the tag
}

LinkTag::LinkTag(TagInfo info)
    : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), info_(std::move(info)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Plain text: a host or an edition line is never markup, whatever characters it holds.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setMargin(4);
    QStringList lines;
    if (info_.opens) lines << QString::fromStdString(*info_.opens);
    if (info_.edition) lines << QString::fromStdString(*info_.edition);
    setText(lines.join(QLatin1Char('\n')));
    adjustSize();
}

void LinkTag::showAbove(Point topCenter) {
    const QPointF anchor = QtScreens::toQt(Point{topCenter.x, topCenter.y + kGap});
    move(static_cast<int>(std::round(anchor.x() - width() / 2.0)), static_cast<int>(std::round(anchor.y() - height())));
    show();
}
