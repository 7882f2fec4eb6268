#pragma once
// The connected displays as Qt sees them, in the desk's global coordinates (y up, origin at the main
// display's lower-left corner). The conversion between Qt's y-down virtual desktop and the desk's
// coordinates lives here only; the ui layer converts through the static helpers.
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "platform/Screens.h"

class QScreen;

class QtScreens final : public Screens {
public:
    // Every screen of QGuiApplication, the primary screen first.
    std::vector<DeskDisplay> displays() const override;
    Point mouseLocation() const override;

    // One screen as a display. `uuid` is a stable name-based UUID of the screen's manufacturer, model,
    // serial number and name; a screen without any of them (headless platforms) is named by the
    // platform and its place in the screen list; nothing only for a screen Qt no longer lists.
    static DeskDisplay display(const QScreen& screen);
    static std::optional<std::string> uuid(const QScreen& screen);

    // Between Qt's coordinates and the desk's, about the primary screen's bottom edge. With no screen
    // (no QGuiApplication) the conversion is a plain flip about y = 0.
    static Point fromQt(QPointF point);
    static QPointF toQt(Point point);
    static Rect fromQt(const QRectF& rect);
    static QRectF toQt(const Rect& rect);
};
