// Sticker windows and views offscreen: sizes, the render key, the display link's easing and rest,
// the press-drag-glue state machine, peel-off, hit testing and the sounds.
#include <cmath>
#include <numbers>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "StickerViewSupport.h"
#include "platform/testing/MemoryBundle.h"
#include "support/SystemLogRecorder.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TraceCapture.h"
#include "platform/MainBundle.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/LazySoundPlayer.h"
#include "platform/linux/QtSoundPlayer.h"
#include "Base/core/SystemLog.h"
#include "Desk/core/Settings.h"

namespace {
constexpr double kDegree = std::numbers::pi / 180;

using StickerWindowTest = StickerViewFixture;

TEST_F(StickerWindowTest, WindowHoldsThePaddedFaceAtAnyTiltCentredWithoutRounding) {
    auto& window = panel({300, 200}, 150, 2, {100.3, 200.7});
    ASSERT_EQ(window.art()->face.size(), QSize(300, 200));
    ASSERT_EQ(window.art()->pad, 33);
    EXPECT_EQ(window.frame().size(), (Size{273, 273}));
    EXPECT_DOUBLE_EQ(window.frame().midX(), 100.3);
    EXPECT_DOUBLE_EQ(window.frame().midY(), 200.7);
    EXPECT_TRUE(desk.isPanel(window.winId()));
    EXPECT_EQ(window.view().geometry(), window.rect());
}

TEST_F(StickerWindowTest, PeelOffMakesRoomForTheCurlAroundWhereTheWindowWas) {
    auto& window = panel({100, 60}, 100, 1, {300, 300});
    ASSERT_EQ(window.art()->pad, 22);
    window.peelOff();
    EXPECT_EQ(window.mode(), StickerMode::peelingOff);
    EXPECT_EQ(window.view().motion().room, 100);
    EXPECT_EQ(window.frame().size(), (Size{460, 460}));
    EXPECT_EQ(window.frame().center(), (Point{300, 300}));
    EXPECT_TRUE(desk.isFloating(window.winId()));
    EXPECT_EQ(desk.inputShape(window.winId()), nullptr) << "a peeling sticker takes its whole square";
}

TEST_F(StickerWindowTest, PeelOffRunsTheCurlToItsEndAndTellsTheDelegateOnce) {
    auto& window = panel({100, 60}, 100, 1);
    auto& view = window.view();
    window.peelOff();
    run(view, 5);
    EXPECT_EQ(delegate.peeledOff, 1);
    EXPECT_FALSE(view.isRunning());
    EXPECT_GE(view.motion().curl, 0.995);
    EXPECT_LE(view.motion().curlSpeed, 9);
}

// ---- drawing --------------------------------------------------------------------------------------

TEST_F(StickerWindowTest, APlainStickerDrawsOnceUntilItsKeyChanges) {
    auto& view = panel().view();
    EXPECT_EQ(view.renderedKey(), "0.000|0.000|2.36|g0.000");
    EXPECT_FALSE(view.faceImage().isNull());
    EXPECT_FALSE(view.render(false));
    view.motion().lift = 0.0004;   // below the key's rounding
    EXPECT_FALSE(view.render(false));
    view.motion().lift = 0.5;
    EXPECT_TRUE(view.render(false));
    EXPECT_EQ(view.renderedKey(), "0.000|0.500|2.36|g0.000");
    EXPECT_TRUE(view.render(true));
}

TEST_F(StickerWindowTest, TheShineJoinsTheKeyOnlyWhileItShows) {
    auto& view = panel().view();
    ASSERT_TRUE(view.art()->gloss);
    view.motion().shinePos = {0.25, -0.5};
    EXPECT_EQ(view.renderKey(), "0.000|0.000|2.36|g0.000");
    view.motion().shineAmount = 0.5;
    EXPECT_EQ(view.renderKey(), "0.000|0.000|2.36|g0.000|s0.250|-0.500|0.50");
}

TEST_F(StickerWindowTest, TiltTurnsCounterClockwiseAndTheBumpSquashesTowardTheBottom) {
    auto& view = panel({300, 200}, 150, 2).view();
    const QPointF centre(view.width() / 2.0, view.height() / 2.0);
    view.setTilt(0.3);
    EXPECT_LT(view.faceTransform().map(QPointF(50, 0)).y(), centre.y()) << "the right side rises";
    view.setTilt(0);
    view.motion().pressDepth = 0.5;
    view.motion().press = 0.5;   // the deepest point of the bump
    const QTransform squashed = view.faceTransform();
    EXPECT_GT(squashed.map(QPointF(0, 0)).y(), centre.y()) << "the face sinks toward its bottom edge";
    const double wide = squashed.map(QPointF(10, 0)).x() - squashed.map(QPointF(0, 0)).x();
    const double tall = squashed.map(QPointF(0, 10)).y() - squashed.map(QPointF(0, 0)).y();
    EXPECT_GT(wide, tall * 1.1) << "wider than tall while squashed";
    view.motion().press = 1;
    EXPECT_EQ(view.faceTransform(), QTransform().translate(centre.x(), centre.y())) << "no bump once it ends";
}

// ---- the display link -----------------------------------------------------------------------------

TEST_F(StickerWindowTest, AStalledFrameAdvancesNoFurtherThanAThirtiethOfASecond) {
    auto& view = panel().view();
    view.motion().liftTarget = 1;
    view.start();
    ASSERT_EQ(view.lastTick(), now());
    view.tick(now() + 0.5);
    EXPECT_NEAR(view.motion().lift, 1 - std::exp(-12.0 / 30), 1e-12);
    EXPECT_EQ(view.lastTick(), now() + 0.5);
}

TEST_F(StickerWindowTest, AClickWithNothingToOpenWigglesForHalfASecondThenTheLinkStops) {
    auto& window = panel();
    auto& view = window.view();
    view.press(mouse, 10);
    view.release(mouse, 10.1);
    ASSERT_TRUE(view.motion().wiggleStart);
    const double started = *view.motion().wiggleStart;
    EXPECT_EQ(started, now());
    double largest = 0;
    while (now() + 1.0 / 60 < started + 0.5) {
        clock.advance(Clock::Duration(1));
        largest = std::max(largest, std::abs(view.motion().wiggle));
        ASSERT_TRUE(view.isRunning());
    }
    EXPECT_GT(largest, 0.03);
    view.tick(started + 0.5);
    EXPECT_EQ(view.motion().wiggle, 0);
    EXPECT_FALSE(view.motion().wiggleStart);
    run(view, 2);
    EXPECT_FALSE(view.isRunning()) << "everything rests once the curl and lift settle";
    EXPECT_TRUE(opened.empty());
}

TEST_F(StickerWindowTest, AHeldStickerFollowsThePointerAndNeverRests) {
    auto& window = panel();   // side 273: half a point in every centred origin
    auto& view = window.view();
    setMouse({0, 1});
    window.beginHeld();
    EXPECT_EQ(window.frame(), (Rect{-137, -136, 273, 273})) << "origins round halves away from zero";
    EXPECT_TRUE(desk.isFloating(window.winId()));
    auto& m = view.motion();
    m.curl = m.curlTarget;
    m.lift = m.liftTarget;
    setMouse({20, -40});
    clock.advance(Clock::Duration(500));
    EXPECT_TRUE(view.isRunning());
    EXPECT_EQ(window.frame(), (Rect{-117, -177, 273, 273}));
}

// ---- press, click, drag and glue ------------------------------------------------------------------

struct ClickCase {
    double seconds, distance;
    const char* line;
};

TEST_F(StickerWindowTest, AReleaseIsAClickWithinAThirdOfASecondAndFourPointsInclusive) {
    const ClickCase cases[] = {
        {0.35, 0, "click"},     {0.36, 0, "not a click"}, {0, 4, "click"},
        {0, 4.5, "not a click"}, {0.35, 4, "click"},       {-0.01, 0, "not a click"},
    };
    auto& window = panel();
    auto& view = window.view();
    double at = 20;
    for (const auto& c : cases) {
        TraceCapture trace;
        at += 10;   // far apart, so no press is the second of a double click
        view.press(mouse, at);
        view.release({mouse.x + c.distance * 0.6, mouse.y - c.distance * 0.8}, at + c.seconds);
        EXPECT_EQ(trace.linesStartingWith("sticker "),
                  std::vector<std::string>{"sticker " + window.sticker().id + " released: " + c.line})
            << c.seconds << " s, " << c.distance << " points";
        EXPECT_EQ(view.mode(), StickerMode::stuck);
    }
}

TEST_F(StickerWindowTest, AClickOnALinkOpensItOnlyAfterTheDoubleClickInterval) {
    QApplication::setDoubleClickInterval(60);
    auto& window = panel({300, 200}, 150, 2, mouse, QUrl("https://example.com/"));
    auto& view = window.view();
    view.press(mouse, 10);
    view.release(mouse, 10.1);
    EXPECT_TRUE(view.hasPendingOpen());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(view.motion().wiggleStart) << "a sticker with something to open does not wiggle";
    clock.advance(Clock::Duration(59));
    EXPECT_TRUE(opened.empty()) << "not before the double-click interval is over";
    clock.advance(Clock::Duration(1));
    EXPECT_FALSE(view.hasPendingOpen());
    EXPECT_EQ(opened, std::vector{window.sticker().id});
    EXPECT_EQ(didOpen, std::vector{window.sticker().id});
}

TEST_F(StickerWindowTest, AClickOnANewsDotAsksForTheNewsAndOpensNothing) {
    QApplication::setDoubleClickInterval(60);
    auto& window = panel({300, 200}, 150, 2, mouse, QUrl("https://example.com/"));
    auto& view = window.view();
    view.setHasNewsDot(true);
    std::vector<StickerWindow*> asked;
    QObject::connect(&view, &StickerView::newsClicked, [&](StickerWindow& w) { asked.push_back(&w); });
    view.press(mouse, 10);
    view.release(mouse, 10.1);
    EXPECT_EQ(asked, std::vector<StickerWindow*>{&window});
    EXPECT_FALSE(view.hasPendingOpen());
    clock.advance(Clock::Duration(200));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(view.motion().wiggleStart);
}

TEST_F(StickerWindowTest, ADoubleClickOpensNothingAndSaysSoInTheTrace) {
    QApplication::setDoubleClickInterval(60);
    auto& window = panel({300, 200}, 150, 2, mouse, QUrl("https://example.com/"));
    auto& view = window.view();
    TraceCapture trace;
    view.press(mouse, 10);
    view.release(mouse, 10.05);
    view.press(mouse, 10.1, 2);
    EXPECT_FALSE(view.hasPendingOpen());
    view.release(mouse, 10.15);
    clock.advance(Clock::Duration(200));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(didOpen.empty());
    const std::string id = window.sticker().id;
    EXPECT_EQ(trace.linesStartingWith("sticker "),
              (std::vector<std::string>{"sticker " + id + " released: click",
                                        "sticker " + id + " released: click (second of a double-click)"}));
}

TEST_F(StickerWindowTest, ADragStartsBeyondFourPointsKeepsItsGripAndGluesOnRelease) {
    auto& window = panel({300, 200}, 150, 2, {500, 400});
    auto& view = window.view();
    const Point grip{520, 390};
    setMouse(mouse = grip);
    view.press(grip, 10);
    view.drag({grip.x + 4, grip.y});
    EXPECT_EQ(view.mode(), StickerMode::pressing);
    EXPECT_EQ(window.frame().center(), (Point{500, 400}));
    setMouse(mouse = {grip.x + 30.25, grip.y - 11});
    view.drag(mouse);
    EXPECT_EQ(view.mode(), StickerMode::dragging);
    EXPECT_TRUE(desk.isFloating(window.winId()));
    EXPECT_EQ(desk.inputShape(window.winId()), nullptr);
    EXPECT_EQ(window.frame(), (Rect{std::round(530.25 - 136.5), std::round(389 - 136.5), 273, 273}));
    view.release(mouse, 11);
    EXPECT_EQ(view.mode(), StickerMode::stuck);
    EXPECT_FALSE(desk.isFloating(window.winId()));
    EXPECT_EQ(delegate.glued, std::vector{window.frame().center()});
    EXPECT_NE(desk.inputShape(window.winId()), nullptr);
}

TEST_F(StickerWindowTest, EveryGlueTiltsWithinThreeAndAHalfDegreesWithSoundAndHaptic) {
    auto& window = panel();
    std::vector<double> tilts;
    for (int i = 0; i < 100; ++i) {
        window.beginHeld();
        window.glue();
        tilts.push_back(window.tilt());
    }
    for (double tilt : tilts) ASSERT_LE(std::abs(tilt), 3.5 * kDegree + 1e-12);
    const auto [low, high] = std::minmax_element(tilts.begin(), tilts.end());
    EXPECT_GT(*high - *low, 5 * kDegree) << "the tilts spread over the range";
    EXPECT_EQ(delegate.glued.size(), 100u);
    EXPECT_EQ(delegate.glued.back(), window.frame().center());
    EXPECT_EQ(haptics, std::vector<HapticPattern>(100, HapticPattern::alignment));
    EXPECT_EQ(window.view().motion().press, 0) << "the glue starts a press bump";
}

TEST_F(StickerWindowTest, APressWhileHeldGluesAndAPressWhileCarriedStartsNothing) {
    auto& window = panel();
    auto& view = window.view();
    window.beginHeld();
    view.press(mouse, 10);
    EXPECT_EQ(view.mode(), StickerMode::stuck);
    EXPECT_EQ(delegate.glued.size(), 1u);
    window.peelOff();
    view.press(mouse, 11);
    EXPECT_EQ(view.mode(), StickerMode::peelingOff);
}

// ---- hit testing ----------------------------------------------------------------------------------

TEST_F(StickerWindowTest, ATiltedStickerTakesClicksWhereItIsDrawnAndNowhereElse) {
    auto& window = panel({300, 200}, 150, 2);   // 150 × 100 points
    auto& view = window.view();
    const QPointF middle(view.width() / 2.0, view.height() / 2.0);
    const QPointF right = middle + QPointF(70, 0);
    EXPECT_TRUE(view.onSticker(middle));
    EXPECT_TRUE(view.onSticker(right));
    EXPECT_FALSE(view.onSticker({2, 2}));
    view.setTilt(std::numbers::pi / 2);
    EXPECT_FALSE(view.onSticker(right)) << "turned upright, the art is 50 points wide";
    EXPECT_TRUE(view.onSticker(middle + QPointF(0, -70)));

    // The hit test agrees with the picture: solid where it takes clicks, at most a shadow elsewhere.
    view.setTilt(0.5);
    view.render(true);
    const QImage picture = view.grab().toImage();
    const double ratio = picture.devicePixelRatio();
    int on = 0, off = 0;
    for (int y = 3; y < view.height() - 3; y += 6) {
        for (int x = 3; x < view.width() - 3; x += 6) {
            bool all = true, none = true;
            for (QPointF d : {QPointF(0, 0), QPointF(3, 0), QPointF(-3, 0), QPointF(0, 3), QPointF(0, -3)}) {
                const bool hit = view.onSticker(QPointF(x, y) + d);
                all = all && hit;
                none = none && !hit;
            }
            const int alpha = qAlpha(picture.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
            if (all) {
                ++on;
                EXPECT_GT(alpha, 200) << x << "," << y;
            }
            if (none) {
                ++off;
                EXPECT_LT(alpha, 200) << x << "," << y;
            }
        }
    }
    EXPECT_GT(on, 100);
    EXPECT_GT(off, 100);

    const auto* shape = desk.inputShape(window.winId());
    ASSERT_NE(shape, nullptr);
    auto covers = [&](QPointF p) {
        const double r = window.devicePixelRatioF();
        return std::any_of(shape->begin(), shape->end(), [&](const DeskPanels::Span& s) {
            return p.x() * r >= s.x && p.x() * r < s.x + s.width && p.y() * r >= s.y && p.y() * r < s.y + s.height;
        });
    };
    EXPECT_TRUE(covers(middle));
    EXPECT_FALSE(covers({2, 2}));
    EXPECT_EQ(covers(right), view.onSticker(right));
}

// The input shape is worked out only where the art or the news dot can reach; pixel for pixel it
// must still take exactly the points a click is taken at.
TEST_F(StickerWindowTest, TheInputShapeTakesExactlyThePointsThatTakeClicks) {
    struct Case { double tilt; bool dot; double scale; };
    for (const auto [tilt, dot, scale] : {Case{0, false, 2}, Case{0.3, true, 2}, Case{-std::numbers::pi / 2, true, 1},
                                          Case{2.5, false, 1}, Case{std::numbers::pi / 4, true, 1}}) {
        auto& window = panel({300, 200}, 150, scale);
        auto& view = window.view();
        view.setTilt(tilt);
        view.setHasNewsDot(dot);
        const auto* shape = desk.inputShape(window.winId());
        ASSERT_NE(shape, nullptr);
        const double ratio = window.devicePixelRatioF();
        const int columns = static_cast<int>(std::lround(view.width() * ratio));
        const int rows = static_cast<int>(std::lround(view.height() * ratio));
        std::vector<char> taken(static_cast<std::size_t>(columns * rows), 0);
        for (const auto& span : *shape)
            for (int y = span.y; y < span.y + span.height; ++y)
                for (int x = span.x; x < span.x + span.width; ++x) taken[static_cast<std::size_t>(y * columns + x)] = 1;
        int mismatches = 0, inside = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const bool takes = view.takesPoint({(x + 0.5) / ratio, (y + 0.5) / ratio});
                inside += takes;
                mismatches += takes != (taken[static_cast<std::size_t>(y * columns + x)] != 0);
            }
        EXPECT_EQ(mismatches, 0) << "tilt " << tilt << (dot ? " with the dot" : "");
        EXPECT_GT(inside, 1000) << "tilt " << tilt;
    }
}

TEST_F(StickerWindowTest, TheInputShapeIsWorkedOutOnChangesNotOnEveryFrame) {
    auto& window = panel();
    auto& view = window.view();
    auto shapes = [&] { return std::count(desk.calls.begin(), desk.calls.end(), MemoryDeskPanels::Call{"setInputShape", window.winId()}); };
    const auto before = shapes();
    view.motion().liftTarget = 1;
    view.start();
    run(view, 1);
    EXPECT_EQ(shapes(), before);
    view.setHasNewsDot(true);
    EXPECT_EQ(shapes(), before + 1);
    // The news dot takes clicks a little beyond its edge, even off the art.
    const QPointF dot = view.faceTransform().map(QPointF(75 - 17 * 0.35, -50 + 17 * 0.35));
    EXPECT_FALSE(view.onSticker(dot + QPointF(9, 0)));
    EXPECT_TRUE(view.takesPoint(dot + QPointF(9, 0)));
    EXPECT_FALSE(view.takesPoint(dot + QPointF(10, 0)));
}

// ---- the pointer ----------------------------------------------------------------------------------

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A pointer parked on a shiny sticker aims the shine once; when it has caught up, the display link
// stops and nothing is drawn again until the pointer moves. Only the hover watch's check stays on
// the clock.
TEST_F(StickerWindowTest, APointerRestingOnAShinyStickerSettlesThenNothingTicksOrRepaints) {
    for (const char* finish : {"gloss", "holo"}) {
        SCOPED_TRACE(finish);
        auto& window = panel({300, 200}, 150, 2, {500, 400}, std::nullopt, finish);
        auto& view = window.view();
        const bool holo = std::string(finish) == "holo";
        ASSERT_TRUE(holo || view.art()->gloss);
        window.orderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        surroundings.onWindowAt = [&window](Point, DeskVisibility::WindowNumber) {
            return DeskVisibility::windowNumber(window);
        };
        PaintCounter counter;
        view.installEventFilter(&counter);

        setMouse({530, 420});
        view.mouseEntered();
        ASSERT_TRUE(view.pointerNear());
        run(view, 5);
        EXPECT_FALSE(view.isRunning()) << "the shine settles on a resting pointer";
        if (holo) {
            EXPECT_EQ(view.motion().holoTilt, view.pointerTilt());
        }
        if (view.art()->gloss) {
            EXPECT_EQ(view.motion().shinePos, view.pointerTilt());
            EXPECT_EQ(view.motion().shineAmount, 1);
        }
        EXPECT_TRUE(visibility.timerRunning());
        EXPECT_EQ(clock.pendingTimers(), 1u) << "only the hover watch's check is left";
        QCoreApplication::processEvents();
        EXPECT_GT(counter.paints, 0) << "the shine was drawn while it moved";

        counter.paints = 0;
        const std::string key = view.renderedKey();
        for (int i = 0; i < 50; ++i) {
            clock.advance(Clock::Duration(20));
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(view.isRunning());
        EXPECT_EQ(clock.pendingTimers(), 1u);
        EXPECT_EQ(counter.paints, 0) << "a second of rest draws nothing";
        EXPECT_EQ(view.renderedKey(), key);

        // The pointer moves on the sticker: the shine follows it and settles again. The window system
        // tells of moves without a button only to a view that tracks the mouse.
        EXPECT_TRUE(view.hasMouseTracking());
        setMouse({470, 385});
        const QPointF local = view.mapFromGlobal(QtScreens::toQt(Point{470, 385}));
        QMouseEvent move(QEvent::MouseMove, local, QtScreens::toQt(Point{470, 385}), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        EXPECT_TRUE(view.isRunning());
        run(view, 5);
        EXPECT_FALSE(view.isRunning());
        if (holo) {
            EXPECT_EQ(view.motion().holoTilt, view.pointerTilt());
        }
        if (view.art()->gloss) {
            EXPECT_EQ(view.motion().shinePos, view.pointerTilt());
        }
        QCoreApplication::processEvents();
        EXPECT_GT(counter.paints, 0);

        view.mouseExited();
        run(view, 5);
        EXPECT_EQ(view.motion().shineAmount, 0) << "the shine fades once the pointer leaves";
        EXPECT_EQ(clock.pendingTimers(), 0u);
        view.removeEventFilter(&counter);
        closeAll();
    }
}


TEST_F(StickerWindowTest, ThePointerTiltIsInHalfSizesClampedAndTurnedWithTheSticker) {
    auto& window = panel({300, 200}, 150, 2, {500, 400});
    auto& view = window.view();
    const struct {
        Point mouse;
        double tilt;
        QPointF want;
    } cases[] = {
        {{500, 400}, 0, {0, 0}},
        {{575, 400}, 0, {1, 0}},
        {{650, 400}, 0, {1.6, 0}},
        {{500, 300}, 0, {0, -1.6}},
        {{500, 450}, std::numbers::pi / 2, {1, 0}},
    };
    for (const auto& c : cases) {
        setMouse(c.mouse);
        view.setTilt(c.tilt);
        const QPointF t = view.pointerTilt();
        EXPECT_NEAR(t.x(), c.want.x(), 1e-9) << c.mouse.x << "," << c.mouse.y;
        EXPECT_NEAR(t.y(), c.want.y(), 1e-9) << c.mouse.x << "," << c.mouse.y;
    }
}

// ---- sounds ---------------------------------------------------------------------------------------

// A bundle whose resources hold both sounds (a few milliseconds of silence each).
class SoundTest : public StickerViewFixture {
protected:
    SoundTest() {
        std::filesystem::create_directories(dir / "resources");
        for (const char* name : {"sticker-press", "sticker-peel"}) writeFile(dir / "resources" / (std::string(name) + ".wav"), silence());
        auto bundle = std::make_shared<MemoryBundle>();
        bundle->setExecutablePath((dir / "quillory").string());
        previous_ = MainBundle::install(bundle);
    }
    ~SoundTest() override { MainBundle::install(previous_); }

    static std::string silence() {
        const std::uint32_t samples = 441, dataBytes = samples * 2;
        std::string wav = "RIFF";
        auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        };
        put(36 + dataBytes, 4);
        wav += "WAVEfmt ";
        put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
        wav += "data";
        put(dataBytes, 4);
        wav.append(dataBytes, '\0');
        return wav;
    }

    TempDir dir;

private:
    std::shared_ptr<const BundleInfo> previous_;
};

TEST_F(StickerWindowTest, GlueAndPeelPlayAtHalfVolumeOnlyWhileSoundsAreOn) {
    using Effect = SoundPlayer::Effect;
    auto& window = panel();
    window.beginHeld();
    window.glue();
    window.peelOff();
    EXPECT_EQ(sounds.played, (std::vector<std::pair<Effect, double>>{{Effect::press, 0.5}, {Effect::peel, 0.5}}));

    sounds.played.clear();
    Settings::setSounds(false, defaults);
    auto& quiet = panel();
    quiet.beginHeld();
    quiet.glue();
    quiet.peelOff();
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(haptics.size(), 2u) << "the haptic steps go on without sound";
}

// The sound stack comes in with the first play, from its module, and finds the sounds in the bundle the
// application installed; a module that cannot be loaded costs one system-log line and the sounds.
TEST_F(SoundTest, TheSoundModuleLoadsOnTheFirstPlay) {
    SystemLogRecorder log;
    LazySoundPlayer player(QUILLORY_SOUND_MODULE);
    EXPECT_FALSE(player.loaded());
    player.play(SoundPlayer::Effect::press, 0.5);
    EXPECT_TRUE(player.loaded());
    player.play(SoundPlayer::Effect::peel, 0.5);
    EXPECT_TRUE(log.lines().empty()) << "the module found both sounds in the installed bundle";

    LazySoundPlayer missing(dir / "no-such-module.so");
    missing.play(SoundPlayer::Effect::press, 0.5);
    missing.play(SoundPlayer::Effect::peel, 0.5);
    EXPECT_FALSE(missing.loaded());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("Quillory: no sounds in this run, the sound module did not load: "))
        << log.lines()[0];
}

TEST_F(SoundTest, AMissingSoundIsLoggedEveryTimeAndFoundOnceItIsThere) {
    const auto file = dir / "resources" / "sticker-peel.wav";
    const std::string bytes = readFile(file);
    std::filesystem::remove(file);
    QtSoundPlayer player({MainBundle::resourceDir, SystemLog::write});
    SystemLogRecorder log;
    EXPECT_EQ(player.sound(SoundPlayer::Effect::peel), nullptr);
    EXPECT_EQ(player.sound(SoundPlayer::Effect::peel), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>(2, "Quillory: the sound sticker-peel.wav is missing from the app"));
    writeFile(file, bytes);
    EXPECT_NE(player.sound(SoundPlayer::Effect::peel), nullptr);
    EXPECT_NE(player.sound(SoundPlayer::Effect::press), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
}
}

namespace {
// At rest, lifted and mid-peel the picture differs: the lift grows the sticker and its shadow, the
// curl shows the paper back. Set QUILLORY_UI_PNG_DIR to keep the pictures for a look.
TEST_F(StickerWindowTest, RestLiftAndPeelDrawDifferentPictures) {
    auto& window = panel({300, 200}, 150, 2);
    auto& view = window.view();
    view.setTilt(0.06);
    auto picture = [&](const char* name) {
        view.render(false);
        QImage image = view.grab().toImage();
        if (auto dir = qEnvironmentVariable("QUILLORY_UI_PNG_DIR"); !dir.isEmpty()) image.save(dir + "/" + name + ".png");
        return image;
    };
    const QImage rest = picture("rest");
    view.motion().lift = 1;
    const QImage lifted = picture("lifted");
    window.peelOff();
    view.motion().curl = 0.45;
    view.motion().lift = 0.6;
    const QImage peeling = picture("peeling");
    EXPECT_NE(rest, lifted);
    EXPECT_GT(peeling.width(), rest.width());
    auto opaque = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) count += qAlpha(image.pixel(x, y)) > 200;
        return count;
    };
    EXPECT_GT(opaque(lifted), opaque(rest)) << "the lifted sticker is drawn larger";
    EXPECT_LT(opaque(peeling), opaque(rest)) << "half curled away, less of it lies on the desk";
}
}

// ---- decorations ---------------------------------------------------------------------------------

// Badges and rings are drawn once per change into their own layer: setting what is already shown,
// or a frame of the face, never draws them again, and nothing starts running for them.
TEST_F(StickerWindowTest, DecorationsDrawOncePerChangeAndNeverWakeARestingSticker) {
    auto& view = panel().view();
    const std::string key = view.renderedKey();
    EXPECT_TRUE(view.overlayImage().isNull());
    view.setBadge(3, false, false);
    EXPECT_EQ(view.overlayDraws(), 1);
    EXPECT_FALSE(view.overlayImage().isNull());
    view.setBadge(3, false, false);
    view.setRing(std::nullopt);
    view.setConnected(false);
    EXPECT_EQ(view.overlayDraws(), 1) << "nothing changed";
    EXPECT_FALSE(view.render(false)) << "the face is not drawn again for a badge";
    EXPECT_EQ(view.renderedKey(), key);
    EXPECT_FALSE(view.isRunning());

    view.setRing(HabitRing{2, 5, 6});
    clock.advance(Clock::Duration(500));   // the fill of the new ring runs, then stops
    EXPECT_FALSE(view.isRunning());
    view.setRing(HabitRing{3, 5, 7});
    EXPECT_TRUE(view.lastRingChange().animated);
    EXPECT_TRUE(view.lastRingChange().rolled);
    EXPECT_TRUE(view.isRunning()) << "the arc fills over a third of a second";
    clock.advance(Clock::Duration(500));
    EXPECT_FALSE(view.isRunning()) << "and then nothing runs";
    const int settled = view.overlayDraws();
    view.setRing(HabitRing{2, 5, 7});
    EXPECT_FALSE(view.lastRingChange().animated) << "an undone tap is set without the fill";
    EXPECT_FALSE(view.isRunning());
    EXPECT_EQ(view.overlayDraws(), settled + 1);
    view.setRing(HabitRing{2, 5, 7});
    EXPECT_EQ(view.overlayDraws(), settled + 1);

    view.setOverlays({});
    EXPECT_TRUE(view.overlayImage().isNull());
}

// The arc grows from where it was to the new count with an ease-out, and lands exactly there.
TEST_F(StickerWindowTest, TheRingFillsFromItsOldCountToItsNew) {
    auto& view = panel().view();
    const QSizeF art = view.art()->size();
    const auto disc = Overlays::ringDisc(art);
    const double w = std::max(0.13 * disc.diameter, 3.0);
    // Half way round the ring, at its bottom: between 2/5 and 3/5.
    const QPointF half = disc.centre - QPointF(0, (disc.diameter - w) / 2);
    const double margin = Overlays::layerMargin(art), scale = view.art()->scale;
    auto arcAtHalf = [&] {
        const QImage& layer = view.overlayImage();
        return QColor::fromRgba(layer.pixel(static_cast<int>((margin + half.x()) * scale),
                                            static_cast<int>((margin + art.height() - half.y()) * scale)));
    };
    view.setRing(HabitRing{2, 5, 0});
    clock.advance(Clock::Duration(500));
    const QColor track = arcAtHalf();
    view.setRing(HabitRing{3, 5, 0});
    clock.advance(Clock::Duration(30));
    EXPECT_EQ(arcAtHalf(), track) << "early in the fill the arc has not reached half way";
    clock.advance(Clock::Duration(500));
    EXPECT_NE(arcAtHalf(), track) << "at its end it has";
    EXPECT_EQ(view.overlayImage(), Overlays::draw(view.overlays(), art, scale, {}));
}

TEST_F(StickerWindowTest, AHabitStickerIsReadAsItsTitleAndCount) {
    auto& view = panel().view();
    ASSERT_FALSE(view.owner().sticker().title.empty());
    EXPECT_TRUE(view.accessibleName().isEmpty());
    view.setRing(HabitRing{3, 5, 1});
    EXPECT_EQ(view.accessibleName().toStdString(), view.owner().sticker().title);
    EXPECT_EQ(view.accessibleDescription(), "3 of 5");
    view.setRing(HabitRing{3, 5, 4});
    EXPECT_EQ(view.accessibleDescription(), "3 of 5, 4 in a row");
    view.setRing(std::nullopt);
    EXPECT_TRUE(view.accessibleName().isEmpty());
    EXPECT_TRUE(view.accessibleDescription().isEmpty());
}

// Other windows sit beside the muted bell: its frame on screen is at the sticker's lower right.
TEST_F(StickerWindowTest, TheMutedBadgeTellsWhereItIsOnScreen) {
    auto& window = panel();
    window.orderFront();
    auto& view = window.view();
    EXPECT_TRUE(view.badgeScreenFrames().empty());
    view.setMuted(true);
    const auto frames = view.badgeScreenFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_DOUBLE_EQ(frames[0].width, Overlays::kMutedBadgeSide);
    const Point centre = window.frame().center();
    EXPECT_GT(frames[0].center().x, centre.x) << "right of the middle";
    EXPECT_LT(frames[0].center().y, centre.y) << "below the middle (y up)";
    window.orderOut();
    EXPECT_TRUE(view.badgeScreenFrames().empty()) << "a hidden sticker has no badge on screen";
}
