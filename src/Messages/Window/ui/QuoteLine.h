#pragma once
// The line above a reply's body that quotes what it answers: a small thumb when the quote has one, one
// line of text, and an accent bar on the leading edge. A click takes the conversation to the answered
// message while that message is still on this computer. The line follows the store, so it notices when the
// answered message disappears.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <QWidget>

#include "Messages/Store/core/ChatMessage.h"
#include "Messages/Store/core/ReplyEdit.h"

class MessageStore;

class QuoteLine final : public QWidget {
public:
    using Jump = std::function<void(const std::string& messageId)>;

    // Points, taken as device-independent pixels.
    static constexpr int kSpacing = 6;
    static constexpr int kLeadingPadding = 6;
    static constexpr int kBarWidth = 2;
    static constexpr int kThumbSide = 26;
    static constexpr double kThumbRadius = 6;
    static constexpr int kFontSize = 11;

    // `store` must outlive the line. An empty `jump` makes clicks do nothing.
    QuoteLine(ChatMessage reply, bool onAccent, Jump jump, MessageStore& store, QWidget* parent = nullptr);
    ~QuoteLine() override;
    QuoteLine(const QuoteLine&) = delete;
    QuoteLine& operator=(const QuoteLine&) = delete;

    const QuoteLineContent& content() const { return content_; }
    // Whether a thumb is drawn: the quote has one and it decodes as a picture.
    bool showsThumb() const { return !thumb_.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void decodeThumb(const std::optional<Bytes>& bytes);
    int textLeft() const;
    QString shownText() const;
    QColor textColor() const;
    QColor barColor() const;

    ChatMessage reply_;
    bool onAccent_;
    Jump jump_;
    MessageStore& store_;
    std::uint64_t observation_ = 0;
    QuoteLineContent content_;
    std::optional<Bytes> thumbBytes_;
    QImage thumb_;
    bool pressed_ = false;
};
