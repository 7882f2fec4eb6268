#include "platform/linux/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "Base/core/Localized.h"
#include "Base/core/Uuid.h"

namespace {
// The primary screen's top-left corner and bottom edge in Qt's coordinates: the desk's origin sits at
// that screen's lower-left corner. Without screens the flip is about y = 0.
struct Origin {
    double left = 0;
    double bottom = 0;
};

std::string readableName(const QScreen& screen) {
    if (!screen.model().isEmpty()) return screen.model().toStdString();
    if (!screen.name().isEmpty()) return screen.name().toStdString();
    const auto number = QGuiApplication::screens().indexOf(&screen) + 1;
    return Localized::format(LOCALIZED("QtScreens", "Display %1"), {std::to_string(number)});
}

Origin origin() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return {};
    const QRect g = primary->geometry();
    return {double(g.x()), double(g.y()) + g.height()};
}
}

std::vector<DeskDisplay> QtScreens::displays() const {
    std::vector<DeskDisplay> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return out;
    out.push_back(display(*primary));
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) out.push_back(display(*screen));
    return out;
}

Point QtScreens::mouseLocation() const {
    if (!QGuiApplication::primaryScreen()) return {};
    return fromQt(QPointF(QCursor::pos()));
}

DeskDisplay QtScreens::display(const QScreen& screen) {
    DeskDisplay out;
    out.uuid = uuid(screen);
    out.frame = fromQt(QRectF(screen.geometry()));
    // The work area the window manager leaves free of panels and docks (_NET_WORKAREA on X11).
    if (const QRect available = screen.availableGeometry(); available.isValid() && available != screen.geometry())
        out.visibleFrame = fromQt(QRectF(available));
    out.scale = screen.devicePixelRatio();
    out.name = readableName(screen);
    return out;
}

std::optional<std::string> QtScreens::uuid(const QScreen& screen) {
    // X11 gives no per-display UUID; the EDID identity and the output name survive unplugging, so a
    // UUID made from them brings stickers back to the same display.
    const QString manufacturer = screen.manufacturer(), model = screen.model(),
                  serial = screen.serialNumber(), name = screen.name();
    if (!(manufacturer.isEmpty() && model.isEmpty() && serial.isEmpty() && name.isEmpty()))
        return Uuid::named((manufacturer + u'|' + model + u'|' + serial + u'|' + name).toStdString());
    // Headless and virtual platforms name nothing; their screens are told apart by their place in
    // the list, which is all that stays the same from one run to the next there.
    const auto index = QGuiApplication::screens().indexOf(&screen);
    if (index < 0) return std::nullopt;
    return Uuid::named((QGuiApplication::platformName() + u'|' + QString::number(index)).toStdString());
}

Point QtScreens::fromQt(QPointF point) {
    const Origin o = origin();
    return {point.x() - o.left, o.bottom - point.y()};
}

QPointF QtScreens::toQt(Point point) {
    const Origin o = origin();
    return {point.x + o.left, o.bottom - point.y};
}

Rect QtScreens::fromQt(const QRectF& rect) {
    const Origin o = origin();
    return {rect.x() - o.left, o.bottom - rect.y() - rect.height(), rect.width(), rect.height()};
}

QRectF QtScreens::toQt(const Rect& rect) {
    const Origin o = origin();
    return {rect.x + o.left, o.bottom - rect.y - rect.height, rect.width, rect.height};
}
