// What a click or a tag may open: only web links, their real host on the tag, the edition line, and
// the tag's life on a sticker view.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <QUrl>
#include <gtest/gtest.h>

#include "Base/core/Trace.h"
#include "Desk/core/StickerLines.h"
#include "Desk/services/StickerLinks.h"
#include "Desk/ui/StickerServices.h"
#include "Market/services/Toast.h"
#include "StickerViewSupport.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

namespace {
Sticker withLink(const QString& link, std::optional<std::string> destination = std::nullopt) {
    return Sticker("st_link", "link", "Link", "gloss", QUrl(link), QImage(), std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::move(destination));
}

TEST(StickerLinks, OnlyWebLinksWithAHostOpenFromAClick) {
    const QString huge = "https://example.com/" + QString(50 * 1024, QLatin1Char('a'));
    struct Case { QString link; bool opens; };
    for (const auto& [link, opens] : {
             Case{"https://example.com/shop?x=1", true},
             Case{"http://example.com", true},
             Case{"HTTPS://Example.COM/", true},
             Case{"javascript:alert(1)", false},
             Case{"JavaScript:alert(document.cookie)", false},
             Case{"file:///etc/passwd", false},
             Case{"data:text/html,<script>alert(1)</script>", false},
             Case{"ftp://example.com/file", false},
             Case{"mailto:someone@example.com", false},
             Case{"https:///no-host", false},
             Case{"example.com", false},
             Case{huge, false},
         }) {
        SCOPED_TRACE(link.left(60).toStdString());
        std::vector<QUrl> launched;
        LinkOpener opener([&](const QUrl& url) { launched.push_back(url); return true; });
        const Sticker sticker = withLink(link);
        EXPECT_EQ(opener.hasSomethingToOpen(sticker), opens);
        opener.open(sticker);
        EXPECT_EQ(launched.size(), opens ? 1u : 0u);
        EXPECT_EQ(StickerLinks::host(sticker).has_value(), opens) << "a link that may not open shows no host";
    }
}

TEST(StickerLinks, ARefusedLinkLeavesATraceLineNamingOnlyItsScheme) {
    TraceCapture trace;
    LinkOpener opener([](const QUrl&) { return true; });
    opener.open(withLink("javascript:alert('secret-token')"));
    opener.open(withLink("https://example.com/" + QString(50 * 1024, QLatin1Char('b'))));
    Trace::flush();
    const auto lines = trace.linesStartingWith("links: ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "links: sticker st_link has a javascript: link; not opened");
    EXPECT_NE(lines[1].find("characters; not opened"), std::string::npos) << lines[1];
    EXPECT_LT(lines[1].size(), 200u) << "the giant link is not copied into the log";
}

// A web link that no browser takes is said on screen, not only in the log; a refused link is the
// desk's own rule and shows nothing.
TEST(StickerLinks, NoBrowserForTheLinkIsToldInAToast) {
    std::vector<Toast::Message> toasts;
    Toast::setPresenter([&toasts](const Toast::Message& m) { toasts.push_back(m); });
    struct Case { const char* name; QString link; bool launches; std::size_t toasts; };
    for (const auto& c : {Case{"no browser", "https://example.com/", false, 1}, Case{"opened", "https://example.com/", true, 0},
                          Case{"refused", "javascript:alert(1)", false, 0}}) {
        toasts.clear();
        LinkOpener opener([&c](const QUrl&) { return c.launches; });
        opener.open(withLink(c.link));
        ASSERT_EQ(toasts.size(), c.toasts) << c.name;
        if (c.toasts) {
            EXPECT_EQ(toasts[0].title, QStringLiteral("No web browser opened the link")) << c.name;
        }
    }
    Toast::setPresenter({});
}

// The desktop's own opener: xdg-open's answer is heard, so a link no browser took is told even though
// the program started. The stand-in xdg-open answers as the real one does without a browser (3).
TEST(StickerLinks, TheDesktopsOpenerTellsWhenXdgOpenFindsNoBrowser) {
    TempDir bin;
    std::vector<Toast::Message> toasts;
    Toast::setPresenter([&toasts](const Toast::Message& m) { toasts.push_back(m); });
    const ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    for (const auto& [status, told] : {std::pair{3, 1u}, std::pair{0, 0u}}) {
        toasts.clear();
        {
            std::ofstream script(bin / "xdg-open");
            script << "#!/bin/sh\nexit " << status << "\n";
        }
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        LinkOpener opener;
        opener.open(withLink("https://example.com/"));
        const auto finished = [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return QCoreApplication::instance()->findChildren<QProcess*>().isEmpty();
        };
        EXPECT_TRUE(QTest::qWaitFor(finished, 10000)) << "xdg-open " << status << " never ended";
        EXPECT_EQ(toasts.size(), told) << "xdg-open " << status;
    }
    Toast::setPresenter({});
}

TEST(StickerLinks, TheTagNamesTheHostTheClickReallyOpens) {
    struct Case { QString link; std::optional<std::string> destination; std::string host; };
    for (const auto& [link, destination, host] : {
             Case{"https://WWW.Example.com/path", std::nullopt, "www.example.com"},
             // A manifest's domain that differs from the link would hide where the click goes.
             Case{"https://evil.example/login", "bank.example", "evil.example"},
             // Look-alike letters show in their ASCII form.
             Case{"https://bücher.de/", std::nullopt, "xn--bcher-kva.de"},
             Case{"http://user:pw@shop.example:8080/x", std::nullopt, "shop.example"},
         }) {
        SCOPED_TRACE(link.toStdString());
        auto info = StickerLinks::tagInfo(withLink(link, destination));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->opens, host);
        EXPECT_FALSE(info->edition);
    }
}

TEST(StickerLinks, ANumberedCopyWithoutAnOpenableLinkShowsOnlyItsEdition) {
    Sticker sticker = withLink("javascript:alert(1)");
    EXPECT_FALSE(StickerLinks::tagInfo(sticker)) << "no link to open and no edition: no tag";
    sticker.edition = EditionMark{7, 50, true};
    auto info = StickerLinks::tagInfo(sticker);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->opens);
    EXPECT_EQ(info->edition, "No. 7 of 50 · Bought");
}

TEST(StickerLines, EditionAndSellerLines) {
    struct Case { EditionMark mark; std::optional<std::string> line; };
    for (const auto& [mark, line] : {
             Case{{3, 50, false}, "No. 3 of 50"},
             Case{{3, std::nullopt, false}, "No. 3"},
             Case{{12, std::nullopt, true}, "No. 12 · Bought"},
             Case{{0, 50, false}, std::nullopt},
         })
        EXPECT_EQ(StickerLines::edition(mark), line) << mark.number;
    EXPECT_EQ(StickerLines::seller({"Kite Co", "kite.example", std::nullopt}), "From Kite Co · kite.example");
}

using StickerTagTest = StickerViewFixture;

TEST_F(StickerTagTest, TheTagShowsWhileThePointerRestsAndGoesWithItOrAPress) {
    auto& window = panel({300, 200}, 150, 2, {500, 400}, QUrl("https://shop.example/a"));
    auto& view = window.view();
    surroundings.onWindowAt = [&window](Point, DeskVisibility::WindowNumber) {
        return DeskVisibility::windowNumber(window);
    };
    window.orderFront();
    setMouse({520, 410});
    view.mouseEntered();
    ASSERT_TRUE(view.pointerNear());
    ASSERT_TRUE(view.linkTag());
    EXPECT_EQ(view.linkTag()->opens, "shop.example");
    view.mouseExited();
    EXPECT_FALSE(view.linkTag()) << "the tag goes when the pointer leaves";

    view.mouseEntered();
    ASSERT_TRUE(view.linkTag());
    view.press({520, 410}, 1);
    EXPECT_FALSE(view.linkTag()) << "a press hides the tag";
}

TEST_F(StickerTagTest, AWindowOverTheStickerHidesTheTagAndDropsTheLift) {
    auto& window = panel({300, 200}, 150, 2, {500, 400}, QUrl("https://shop.example/a"));
    auto& view = window.view();
    DeskVisibility::WindowNumber above = DeskVisibility::windowNumber(window);
    surroundings.onWindowAt = [&above](Point, DeskVisibility::WindowNumber) { return above; };
    window.orderFront();
    view.mouseEntered();
    ASSERT_TRUE(view.linkTag());
    EXPECT_EQ(view.motion().liftTarget, 0.12);
    above = DeskVisibility::windowNumber(window) + 1000;   // an ordinary window now lies on top
    surroundings.onLevelOf = [](DeskVisibility::WindowNumber) { return std::optional<int>(1000); };
    view.refreshHover();
    EXPECT_FALSE(view.pointerNear());
    EXPECT_FALSE(view.linkTag());
    EXPECT_EQ(view.motion().liftTarget, 0);
}

TEST_F(StickerTagTest, TheTagSitsAboveTheArtAndRisesWithTheLift) {
    auto& window = panel({300, 200}, 150, 2, {500, 400});
    auto& view = window.view();
    const double halfHeight = 100.0 / 2;   // 150 × 100 points of art
    EXPECT_DOUBLE_EQ(view.topCenter().x, 500);
    EXPECT_DOUBLE_EQ(view.topCenter().y, 400 + halfHeight);
    view.motion().lift = 1;
    EXPECT_DOUBLE_EQ(view.topCenter().y, 400 + halfHeight * 1.045);
}

TEST_F(StickerTagTest, ADraggedStickerCountsThePointerAsRestingButShowsNoTag) {
    auto& window = panel({300, 200}, 150, 2, {500, 400}, QUrl("https://shop.example/a"));
    auto& view = window.view();
    view.press({500, 400}, 1);
    view.drag({540, 400});
    ASSERT_EQ(view.mode(), StickerMode::dragging);
    view.mouseEntered();
    EXPECT_TRUE(view.pointerNear());
    EXPECT_FALSE(view.linkTag());
    EXPECT_NE(view.motion().liftTarget, 0.12);
}
}
