// The quote line above a reply offscreen: what it says and how, clicks, tooltip and accessible name,
// following the store when the answered message goes, thumbs good and bad, and the drawn layout.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "Messages/Store/core/MessageStore.h"
#include "Messages/Window/ui/QuoteLine.h"
#include "support/StoreFixture.h"
#include "support/TestMessages.h"

namespace {
const std::string kGone = "The original message is gone";

// A message of a conversation with a friend; `extra` replaces or adds fields of the stored record.
ChatMessage message(std::string id, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json j = {{"id", std::move(id)}, {"conversation", "c1"}, {"from", "pe_friend"},
                        {"sentAt", 1'792'490'400'000}, {"text", "hello"}};
    j.update(extra);
    return TestMessages::make(j);
}

ChatMessage reply(std::optional<std::string> to, std::optional<ReplyQuote> quote = std::nullopt) {
    ChatMessage m = message("r1", {{"mine", true}, {"state", "sent"}, {"text", "sure"}});
    m.from.reset();
    m.replyTo = std::move(to);
    m.replyQuote = std::move(quote);
    return m;
}

ReplyQuote textQuote(std::string text) { return {.text = std::move(text), .label = std::nullopt, .thumb = std::nullopt}; }

Bytes picture(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(png.begin(), png.end());
}

// Close enough for colours blended with an alpha of 8 bits.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

QColor blend(QColor over, double opacity, QColor under) {
    auto mix = [&](int o, int u) { return static_cast<int>(std::lround(o * opacity + u * (1 - opacity))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

class QuoteLineTest : public ::testing::Test, protected StoreFixture {
protected:
    std::unique_ptr<MessageStore> stored = make();
    MessageStore& store = *stored;
    std::vector<std::string> jumps;

    std::unique_ptr<QuoteLine> line(ChatMessage of, bool onAccent = false) {
        auto made = std::make_unique<QuoteLine>(
            std::move(of), onAccent, [this](const std::string& id) { jumps.push_back(id); }, store);
        made->resize(240, made->sizeHint().height());
        return made;
    }
    static void click(QuoteLine& on, QPoint at = {}) {
        QTest::mouseClick(&on, Qt::LeftButton, {}, at.isNull() ? on.rect().center() : at);
    }
};

TEST_F(QuoteLineTest, SaysTheQuoteElseTheAnsweredMessageElseThatItIsGone) {
    store.add(message("m1"));
    store.add(message("s1", {{"kind", "sticker"}, {"text", nullptr}}));
    struct Case {
        const char* name;
        ChatMessage reply;
        std::string text;
        bool italic;
        std::optional<std::string> jumpTo;
    };
    const Case cases[] = {
        {"own quote", reply("m1", textQuote("See you at noon")), "See you at noon", false, "m1"},
        {"label of the stored message", reply("s1"), "Sticker", false, "s1"},
        {"own quote, answered gone", reply("m9", textQuote("Bring cake")), "Bring cake", false, std::nullopt},
        {"nothing at all", reply("m9"), kGone, true, std::nullopt},
        {"no reply reference", reply(std::nullopt), kGone, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jumps.clear();
        auto quote = line(c.reply);
        EXPECT_EQ(quote->content().text, c.text);
        EXPECT_EQ(quote->font().italic(), c.italic);
        EXPECT_EQ(quote->accessibleName().toStdString(), "In reply to: " + c.text);
        EXPECT_EQ(quote->toolTip().toStdString(), c.jumpTo ? "Go to the original message" : "");
        click(*quote);
        EXPECT_EQ(jumps, c.jumpTo ? std::vector{*c.jumpTo} : std::vector<std::string>{});
    }
}

TEST_F(QuoteLineTest, TheWholeRowTakesTheClickButADragOffItIsNoClick) {
    store.add(message("m1"));
    auto quote = line(reply("m1"));
    click(*quote, {1, 1});
    click(*quote, {quote->width() - 1, quote->height() - 1});
    EXPECT_EQ(jumps, (std::vector<std::string>{"m1", "m1"}));

    QTest::mousePress(quote.get(), Qt::LeftButton, {}, {5, 5});
    QTest::mouseRelease(quote.get(), Qt::LeftButton, {}, {quote->width() + 20, 5});
    EXPECT_EQ(jumps.size(), 2u);
}

TEST_F(QuoteLineTest, WithoutAJumpActionAClickDoesNothing) {
    store.add(message("m1"));
    QuoteLine quote(reply("m1"), false, {}, store);
    click(quote);
    EXPECT_EQ(quote.toolTip().toStdString(), "Go to the original message");
}

TEST_F(QuoteLineTest, FollowsTheStoreWhenTheAnsweredMessageGoesAndComesBack) {
    store.add(message("m1", {{"text", "lunch?"}}));
    auto quote = line(reply("m1"));
    ASSERT_EQ(quote->content().text, "lunch?");

    store.deleteMessage("m1");
    EXPECT_EQ(quote->content().text, kGone);
    EXPECT_TRUE(quote->font().italic());
    EXPECT_TRUE(quote->toolTip().isEmpty());
    EXPECT_EQ(quote->accessibleName().toStdString(), "In reply to: " + kGone);
    click(*quote);
    EXPECT_TRUE(jumps.empty());

    store.add(message("m1", {{"text", "lunch?"}}));
    EXPECT_EQ(quote->content().text, "lunch?");
    EXPECT_FALSE(quote->font().italic());
    click(*quote);
    EXPECT_EQ(jumps, std::vector<std::string>{"m1"});
}

TEST_F(QuoteLineTest, AGoneLineNoLongerListensToTheStore) {
    store.add(message("m1"));
    const std::size_t before = store.observerCount();
    auto quote = line(reply("m1"));
    ASSERT_EQ(store.observerCount(), before + 1);
    quote.reset();
    EXPECT_EQ(store.observerCount(), before);
    store.deleteMessage("m1");   // would reach the destroyed line if it still listened
    EXPECT_EQ(store.message("m1"), nullptr);
}

TEST_F(QuoteLineTest, AThumbThatIsNoPictureIsLeftOutAndTheTextStays) {
    const ReplyQuote bad{.text = std::nullopt, .label = "Photo", .thumb = Bytes{'n', 'o', 'p', 'e'}};
    const ReplyQuote good{.text = std::nullopt, .label = "Photo", .thumb = picture({40, 20}, Qt::red)};
    auto withBad = line(reply("m9", bad));
    auto withGood = line(reply("m9", good));

    EXPECT_FALSE(withBad->showsThumb());
    EXPECT_EQ(withBad->content().text, "Photo");
    EXPECT_EQ(withBad->sizeHint().height(), withBad->fontMetrics().height());
    EXPECT_TRUE(withGood->showsThumb());
    EXPECT_EQ(withGood->sizeHint().height(), QuoteLine::kThumbSide);
    EXPECT_EQ(withGood->sizeHint().width() - withBad->sizeHint().width(), QuoteLine::kThumbSide + QuoteLine::kSpacing);
}

// The bar over the leading edge, the padding, the rounded thumb filling its square, then the text. Set
// QUILLORY_UI_PNG_DIR to keep the pictures for a look.
TEST_F(QuoteLineTest, DrawsBarThumbAndTextInARow) {
    const ReplyQuote quote{.text = "Look at this view from the top of the hill, it goes on and on for miles",
                           .label = std::nullopt, .thumb = picture({40, 20}, Qt::red)};
    for (bool onAccent : {false, true}) {
        SCOPED_TRACE(onAccent ? "on accent" : "plain");
        auto drawn = line(reply("m9", quote), onAccent);
        drawn->resize(200, drawn->sizeHint().height());
        const QImage image = drawn->grab().toImage();
        if (auto out = qEnvironmentVariable("QUILLORY_UI_PNG_DIR"); !out.isEmpty())
            image.save(out + (onAccent ? "/quote-line-accent.png" : "/quote-line.png"));
        ASSERT_EQ(image.size(), QSize(200, 26));

        const QColor ground = drawn->palette().color(QPalette::Window);
        const QColor accent = onAccent ? QColor(Qt::white) : drawn->palette().color(QPalette::Highlight);
        EXPECT_TRUE(near(image.pixelColor(0, 13), blend(accent, 0.7, ground)));
        EXPECT_TRUE(near(image.pixelColor(1, 25), blend(accent, 0.7, ground)));
        EXPECT_TRUE(near(image.pixelColor(3, 13), ground)) << "the bar is 2 wide";
        EXPECT_TRUE(near(image.pixelColor(5, 13), ground)) << "6 of padding before the thumb";
        EXPECT_EQ(image.pixelColor(6 + 13, 13), QColor(Qt::red)) << "the thumb fills its square";
        EXPECT_EQ(image.pixelColor(6 + 25, 13), QColor(Qt::red));
        EXPECT_TRUE(near(image.pixelColor(6, 0), ground)) << "rounded corners";
        EXPECT_TRUE(near(image.pixelColor(6 + 25, 25), ground));

        auto inkIn = [&](int from, int to) {
            for (int x = from; x < to; ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (!near(image.pixelColor(x, y), ground)) return true;
            return false;
        };
        EXPECT_FALSE(inkIn(32, 38)) << "6 between thumb and text";
        EXPECT_TRUE(inkIn(38, 60));
        EXPECT_TRUE(inkIn(185, 200)) << "a long text runs to the end, elided";
    }
}
}
