#include "Base/render/Symbols.h"
#include "Market/ui/ToastWindow.h"
#include "platform/testing/FakeClock.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
TEST(ToastWindow, ShowsForItsSecondsAndANewToastReplacesIt) {
    FakeClock clock(std::chrono::system_clock::now());
    ToastWindow::install(clock);
    Toast::show(QStringLiteral("Added"), std::nullopt, QStringLiteral("plus.circle"), 1.8);
    ToastWindow* window = ToastWindow::installed();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Added"));
    clock.advance(std::chrono::milliseconds(1000));
    Toast::show(QStringLiteral("Couldn't get that sticker"), QStringLiteral("Check your connection."),
                QStringLiteral("wifi.exclamationmark"), 1.8);
    EXPECT_EQ(window->detail(), QStringLiteral("Check your connection."));
    clock.advance(std::chrono::milliseconds(1000));   // the first toast's end passes; the second stays
    EXPECT_TRUE(window->isVisible());
    clock.advance(std::chrono::milliseconds(800));
    EXPECT_FALSE(window->isVisible());
    Toast::setPresenter({});
}

TEST(ToastWindow, AClickRunsTheActionOnlyWhenThereIsOne) {
    FakeClock clock(std::chrono::system_clock::now());
    ToastWindow window(clock);
    int clicks = 0;
    window.present({QStringLiteral("No action"), std::nullopt, QStringLiteral("link"), 3, {}, {}});
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.actionButton()->isVisible());
    window.present({QStringLiteral("Open"), std::nullopt, QStringLiteral("link"), 3, [&clicks] { ++clicks; }, {}});
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(window.isVisible());
}

// An action with a title gets its button, and only the button runs it: a click on the toast's text
// (meant for what lies under it, perhaps) undoes nothing.
TEST(ToastWindow, AnActionWithATitleRunsFromItsButtonOnly) {
    FakeClock clock(std::chrono::system_clock::now());
    ToastWindow window(clock);
    int undone = 0;
    window.present({QStringLiteral("Tidied up"), std::nullopt, QStringLiteral("square.grid.3x3"), 5,
                    [&undone] { ++undone; }, QStringLiteral("Undo")});
    QPushButton* button = window.actionButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Undo"));
    EXPECT_GT(button->geometry().left(), window.findChildren<QLabel*>()[1]->geometry().right())
        << "the button stands after the title";
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(4, window.height() / 2));
    EXPECT_EQ(undone, 0);
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(window.isVisible());
    clock.advance(std::chrono::seconds(6));   // its timer went with it
    EXPECT_EQ(undone, 1);

    // The next toast without an action hides the button again.
    window.present({QStringLiteral("Nothing to tidy"), std::nullopt, QStringLiteral("square.grid.3x3"), 1.8, {}, {}});
    EXPECT_FALSE(button->isVisible());
}

// Every symbol a toast of this program names has its own picture in the icon set; a name the set
// lacks is drawn as the general symbol of its kind, never as a letter or nothing.
TEST(ToastWindow, EveryToastDrawsARealSymbol) {
    for (const char* name : {"square.grid.3x3", "exclamationmark.triangle", "exclamationmark.lock",
                             "wifi.exclamationmark", "trash", "exclamationmark.circle", "checkmark.circle"})
        EXPECT_TRUE(Symbols::has(QString::fromLatin1(name))) << name;

    FakeClock clock(std::chrono::system_clock::now());
    ToastWindow window(clock);
    struct Case { const char* asked; const char* drawn; };
    for (auto [asked, drawn] : {Case{"trash", "trash"}, Case{"exclamationmark.lock", "exclamationmark.lock"},
                                Case{"calendar.badge.exclamationmark", "exclamationmark.circle"},
                                Case{"checkmark.seal", "checkmark.circle"}, Case{"bell", "info.circle"},
                                Case{"", "info.circle"}}) {
        window.present({QStringLiteral("Title"), std::nullopt, QString::fromLatin1(asked), 2, {}, {}});
        EXPECT_EQ(window.symbol(), QString::fromLatin1(asked));
        EXPECT_EQ(window.drawnSymbol(), QString::fromLatin1(drawn)) << asked;
        // The symbol's label holds a picture with white ink, not a letter.
        auto* label = window.findChildren<QLabel*>()[0];
        EXPECT_TRUE(label->text().isEmpty()) << asked;
        const QImage picture = label->pixmap().toImage();
        ASSERT_FALSE(picture.isNull()) << asked;
        int ink = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) ink += qAlpha(picture.pixel(x, y)) > 128 && qGray(picture.pixel(x, y)) > 200;
        EXPECT_GT(ink, picture.width() * picture.height() / 20) << asked;
    }
}

// The toast drawn offscreen, kept for a look by eye: the symbol, the title and the Undo button.
TEST(ToastWindow, RendersWithItsSymbolAndUndoButton) {
    FakeClock clock(std::chrono::system_clock::now());
    ToastWindow window(clock);
    window.present({QStringLiteral("Tidied up"), std::nullopt, QStringLiteral("square.grid.3x3"), 5, [] {},
                    QStringLiteral("Undo")});
    QDir().mkpath(QStringLiteral(QUILLORY_TOAST_RENDERS));
    for (const auto& [name, toast] :
         {std::pair{QStringLiteral("toast-tidied"), Toast::Message{}},
          std::pair{QStringLiteral("toast-failed"),
                    Toast::Message{QStringLiteral("Couldn't get that sticker"), QStringLiteral("Check your connection."),
                                   QStringLiteral("wifi.exclamationmark"), 2, {}, {}}}}) {
        if (!toast.title.isEmpty()) window.present(toast);
        QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(200, 200, 205));
        window.render(&image, {}, {}, QWidget::DrawWindowBackground | QWidget::DrawChildren);
        ASSERT_TRUE(image.save(QStringLiteral(QUILLORY_TOAST_RENDERS "/") + name + QStringLiteral("@2x.png")));
        // The panel is dark where the symbol is not.
        EXPECT_LT(qGray(image.pixel(6, image.height() / 2)), 60) << name.toStdString();
    }
    // The toasts' symbols side by side, as the toast draws them.
    const QStringList names{QStringLiteral("square.grid.3x3"), QStringLiteral("exclamationmark.triangle"),
                            QStringLiteral("exclamationmark.lock"), QStringLiteral("wifi.exclamationmark"),
                            QStringLiteral("trash"), QStringLiteral("exclamationmark.circle"),
                            QStringLiteral("checkmark.circle"), QStringLiteral("info.circle")};
    QImage sheet(QSize(names.size() * 40 + 8, 48) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(QColor(30, 30, 34));
    QPainter painter(&sheet);
    for (int i = 0; i < names.size(); ++i)
        painter.drawImage(QPointF(12 + 40 * i, 13), Symbols::image(names[i], 22, QColor(Qt::white), 2));
    painter.end();
    ASSERT_TRUE(sheet.save(QStringLiteral(QUILLORY_TOAST_RENDERS "/toast-symbols@2x.png")));
}
}
