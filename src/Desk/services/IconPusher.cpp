#include "Desk/services/IconPusher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "Desk/core/Settings.h"
#include "Market/services/Toast.h"
#include "Base/core/Text.h"
#include "Base/core/Trace.h"
#include "Base/core/UserDefaults.h"
#include "platform/linux/LinuxDesktopIcons.h"
#include "platform/linux/QtScreens.h"

namespace {
constexpr std::size_t kRefusalLength = 120;   // characters of the icon layer's message kept in the trace
//: Toast title: this desktop gives no program a way to move its icons.
constexpr const char* kCannotMoveTitle = QT_TRANSLATE_NOOP("IconPusher", "Quillory can't move the file manager's icons");
//: Toast detail: why the icons stay where they are.
constexpr const char* kCannotMoveDetail = QT_TRANSLATE_NOOP("IconPusher", "This desktop offers no way to move them.");
//: Toast title: the desktop sorts its icons, so none can be moved.
constexpr const char* kSortedTitle = QT_TRANSLATE_NOOP("IconPusher", "Your desktop is kept sorted");
//: Toast detail: how to stop the desktop sorting its icons.
constexpr const char* kSortedDetail =
    QT_TRANSLATE_NOOP("IconPusher", "In the file manager, click the desktop, then View → Sort By → None.");
//: Toast title: no icon lies under a sticker yet.
constexpr const char* kLaterTitle = QT_TRANSLATE_NOOP("IconPusher", "Icons will move out of the way");
//: Toast detail: when icons will be moved.
constexpr const char* kLaterDetail = QT_TRANSLATE_NOOP("IconPusher", "When you place a sticker over them.");
//: Toast title: how many icons were just moved from under stickers.
constexpr const char* kMovedTitle = QT_TRANSLATE_N_NOOP("IconPusher", "Moved %n icons out of the way");
constexpr const char* kSymbolWarning = "exclamationmark.triangle";
constexpr const char* kSymbolGrid = "square.grid.3x3";

// The arrangements that leave icons where they are put, by name and by code.
bool letsIconsMove(const std::string& arrangement) {
    return arrangement == "narr" || arrangement == "grda" || arrangement == "not arranged" ||
           arrangement == "snap to grid";
}

// The first `count` characters of UTF-8 text, never cutting one in half.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && seen++ == count) return text.substr(0, i);
    }
    return text;
}

// The reply's text, or nothing when the icon layer refused (which goes to the trace log).
std::optional<std::string> answered(const DesktopIcons::Reply& reply) {
    if (!reply.error) return reply.text;
    Trace::log("icons: the file manager refused (" + std::to_string(reply.error->number) +
               "): " + firstCharacters(reply.error->message, kRefusalLength));
    return std::nullopt;
}

std::optional<double> decimal(std::string_view text) {
    double value = 0;
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

Point rounded(Point p) { return {roundHalfAway(p.x), roundHalfAway(p.y)}; }

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

Rect usableArea(const Rect& frame) {
    using P = IconPusher;
    return {frame.x + P::kUsableSide, frame.y + P::kUsableTop, frame.width - 2 * P::kUsableSide,
            frame.height - P::kUsableTop - P::kUsableBottom};
}

// How far along `unit` the icon must travel for its box to leave the zone.
double leavingDistance(Point p, Point unit, const Rect& zone) {
    const double halfWidth = IconPusher::kIconBox.width / 2, halfHeight = IconPusher::kIconBox.height / 2;
    const double inf = std::numeric_limits<double>::infinity();
    const double edgeX = unit.x > 0 ? zone.maxX() + halfWidth : zone.minX() - halfWidth;
    const double edgeY = unit.y > 0 ? zone.maxY() + halfHeight : zone.minY() - halfHeight;
    const double alongX = unit.x == 0 ? inf : (edgeX - p.x) / unit.x;
    const double alongY = unit.y == 0 ? inf : (edgeY - p.y) / unit.y;
    return std::min(std::abs(alongX), std::abs(alongY));
}

// Where one icon goes to leave the zone, kept on its display's usable area.
Point pushedOut(Point p, const Rect& zone, const std::vector<Rect>& displays) {
    Point direction{p.x - zone.midX(), p.y - zone.midY()};
    double length = std::hypot(direction.x, direction.y);
    if (length < 1) direction = {1, 0}, length = 1;   // dead centre: to the right
    const Point unit{direction.x / length, direction.y / length};
    const double travel = leavingDistance(p, unit, zone);
    const Point straight = rounded({p.x + unit.x * travel, p.y + unit.y * travel});

    const auto onDisplay = std::ranges::find_if(displays, [&](const Rect& frame) { return frame.contains(p); });
    const Rect usable = usableArea(onDisplay != displays.end() ? *onDisplay : displays.front());
    Point target = straight;
    if (!usable.contains(straight)) {
        const double halfWidth = IconPusher::kIconBox.width / 2, halfHeight = IconPusher::kIconBox.height / 2;
        const Point candidates[] = {{zone.minX() - halfWidth, p.y},
                                    {zone.maxX() + halfWidth, p.y},
                                    {p.x, zone.minY() - halfHeight},
                                    {p.x, zone.maxY() + halfHeight}};
        std::optional<Point> best;
        for (const auto& candidate : candidates)
            if (usable.contains(candidate) && (!best || distance(candidate, p) < distance(*best, p))) best = candidate;
        if (best) target = *best;
    }
    // Lower bound first, then the upper one, so a display too small for any usable area still answers.
    return rounded({std::min(std::max(target.x, usable.minX()), usable.maxX()),
                    std::min(std::max(target.y, usable.minY()), usable.maxY())});
}

void showToast(QString title, std::optional<QString> detail, const char* symbol, std::function<void()> after = {}) {
    auto show = [title = std::move(title), detail = std::move(detail), symbol, after = std::move(after)] {
        Toast::show(title, detail, QString::fromLatin1(symbol), IconPusher::kToastSeconds);
        if (after) after();
    };
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(show), Qt::QueuedConnection);
    else
        show();
}

QString text(const char* source, int n = -1) { return QCoreApplication::translate("IconPusher", source, nullptr, n); }
}  // namespace

IconPusher& IconPusher::shared() {
    static LinuxDesktopIcons icons;
    static QtScreens screens;
    static IconPusher pusher(icons, screens, UserDefaults::standard());
    return pusher;
}

IconPusher::IconPusher(DesktopIcons& icons, const Screens& screens, UserDefaults& defaults)
    : icons_(icons), screens_(screens), defaults_(defaults), worker_([this] { work(); }) {}

IconPusher::~IconPusher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// ---- The worker

void IconPusher::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void IconPusher::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;   // stopping, and nothing left to do
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

void IconPusher::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

// ---- Requests

// The screens are read here, on the calling (main) thread: Qt's screens belong to the GUI thread.
void IconPusher::push(const Rect& rect) {
    if (!Settings::pushIcons(defaults_)) return;
    post([this, rect, displays = screens_.displays()] { pushNow({rect}, displays); });
}

void IconPusher::enable(std::vector<Rect> rects) {
    post([this, rects = std::move(rects), displays = screens_.displays()] { enableNow(rects, displays); });
}

void IconPusher::enableNow(const std::vector<Rect>& rects, const std::vector<DeskDisplay>& displays) {
    Trace::log("icons: turned on; " + std::to_string(rects.size()) + " sticker(s) on the desktop");
    if (!answered(icons_.count())) {
        showToast(text(kCannotMoveTitle), text(kCannotMoveDetail), kSymbolWarning,
                  [this] { icons_.openPermissionSettings(); });
        return;
    }
    const auto arrangement = answered(icons_.arrangement()).value_or(std::string());
    Trace::log("icons: desktop arrangement " + (arrangement.empty() ? std::string("unknown") : arrangement));
    if (!arrangement.empty() && !letsIconsMove(arrangement)) {
        showToast(text(kSortedTitle), text(kSortedDetail), kSymbolGrid);
        return;
    }
    const int moved = pushNow(rects, displays);
    if (moved < 1)
        showToast(text(kLaterTitle), text(kLaterDetail), kSymbolGrid);
    else
        showToast(text(kMovedTitle, moved), std::nullopt, kSymbolGrid);
}

int IconPusher::pushNow(const std::vector<Rect>& rects, const std::vector<DeskDisplay>& displays) {
    if (displays.empty() || rects.empty()) return 0;
    const double mainTop = displays.front().frame.maxY();
    std::vector<Rect> frames, stickers;
    for (const auto& display : displays) frames.push_back(toIconLayer(display.frame, mainTop));
    for (const auto& rect : rects) stickers.push_back(toIconLayer(rect, mainTop));

    auto icons = desktopIcons();
    if (!icons) return 0;
    const auto moves = plan(stickers, *icons, frames);
    if (moves.empty()) {
        Trace::log("icons: none under " + std::to_string(rects.size()) + " sticker(s)");
        return 0;
    }
    std::vector<DesktopIcons::Move> list;
    for (const auto& [name, position] : moves) list.push_back({name, position});
    const bool ran = answered(icons_.move(list)).has_value();
    const auto count = static_cast<int>(moves.size());
    Trace::log(std::string("icons: ") + (ran ? "moved" : "could not move") + " " + std::to_string(count) + " icon(s)");
    return ran ? count : 0;
}

std::optional<std::vector<IconPusher::Icon>> IconPusher::desktopIcons() {
    const auto listing = answered(icons_.listing());
    if (!listing) return std::nullopt;
    return parseListing(*listing);
}

// ---- The rules

Rect IconPusher::toIconLayer(const Rect& global, double mainTop) {
    return {global.minX(), mainTop - global.maxY(), global.width, global.height};
}

IconPusher::Moves IconPusher::plan(const std::vector<Rect>& stickers, std::vector<Icon>& icons,
                                   const std::vector<Rect>& displays) {
    Moves moves;
    if (displays.empty()) return moves;
    for (const auto& sticker : stickers) {
        const Rect zone = sticker.insetBy(-kZoneMargin, -kZoneMargin);
        for (auto& icon : icons) {
            if (!Rect::centered(icon.position, kIconBox).intersects(zone)) continue;
            // Later stickers see the icon where it now stands.
            icon.position = pushedOut(icon.position, zone, displays);
            moves.insert_or_assign(icon.name, icon.position);
        }
    }
    return moves;
}

std::vector<IconPusher::Icon> IconPusher::parseListing(std::string_view listing) {
    std::vector<Icon> icons;
    for (const auto line : Text::split(listing, '\n')) {
        if (line.empty()) continue;
        const auto parts = Text::split(line, '\t');
        if (parts.size() != 3) continue;
        const auto x = decimal(parts[1]), y = decimal(parts[2]);
        if (!x || !y) continue;
        icons.push_back({std::string(parts[0]), {*x, *y}});
    }
    return icons;
}
