#include "Messages/Window/ui/QuoteLine.h"

#include <algorithm>
#include <utility>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "Messages/Store/core/MessageStore.h"

namespace {
constexpr double kTextOpacityOnAccent = 0.85;
constexpr double kBarOpacity = 0.7;

// The middle square of a picture, so it fills the thumb square without being squeezed.
QRectF fillSource(QSize size) {
    const double side = std::min(size.width(), size.height());
    return {(size.width() - side) / 2, (size.height() - side) / 2, side, side};
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}
}

QuoteLine::QuoteLine(ChatMessage reply, bool onAccent, Jump jump, MessageStore& store, QWidget* parent)
    : QWidget(parent), reply_(std::move(reply)), onAccent_(onAccent), jump_(std::move(jump)), store_(store) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refresh();
    observation_ = store_.observe([this] { refresh(); });
}

QuoteLine::~QuoteLine() { store_.stopObserving(observation_); }

// The answered message may have gone (or arrived) with any change of the store.
void QuoteLine::refresh() {
    const ChatMessage* answered = reply_.replyTo ? store_.message(*reply_.replyTo) : nullptr;
    content_ = quoteLineContent(reply_, answered);
    decodeThumb(content_.quote ? content_.quote->thumb : std::nullopt);

    QFont font = QGuiApplication::font();
    font.setPixelSize(kFontSize);
    font.setItalic(content_.italic);
    setFont(font);
    const auto tip = content_.tooltip();
    setToolTip(tip ? QString::fromStdString(*tip) : QString());
    setAccessibleName(QString::fromStdString(content_.accessibilityLabel()));
    updateGeometry();
    update();
}

// Thumbs come from other people; one that is no picture is simply left out.
void QuoteLine::decodeThumb(const std::optional<Bytes>& bytes) {
    if (bytes == thumbBytes_) return;
    thumbBytes_ = bytes;
    thumb_ = bytes ? QImage::fromData(bytes->data(), static_cast<int>(bytes->size())) : QImage();
}

int QuoteLine::textLeft() const { return kLeadingPadding + (showsThumb() ? kThumbSide + kSpacing : 0); }

// One line only: a quoted text's line breaks read as spaces.
QString QuoteLine::shownText() const {
    QString text = QString::fromStdString(content_.text);
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return text;
}

QColor QuoteLine::textColor() const {
    return onAccent_ ? withOpacity(Qt::white, kTextOpacityOnAccent) : palette().color(QPalette::PlaceholderText);
}

QColor QuoteLine::barColor() const {
    return withOpacity(onAccent_ ? QColor(Qt::white) : palette().color(QPalette::Highlight), kBarOpacity);
}

QSize QuoteLine::sizeHint() const {
    const int height = std::max(showsThumb() ? kThumbSide : 0, fontMetrics().height());
    return {textLeft() + fontMetrics().horizontalAdvance(shownText()) + 1, height};
}

QSize QuoteLine::minimumSizeHint() const {
    return {textLeft() + fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + 1, sizeHint().height()};
}

void QuoteLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const auto direction = layoutDirection();
    painter.fillRect(QStyle::visualRect(direction, rect(), QRect(0, 0, kBarWidth, height())), barColor());

    if (showsThumb()) {
        const QRect square = QStyle::visualRect(
            direction, rect(), QRect(kLeadingPadding, (height() - kThumbSide) / 2, kThumbSide, kThumbSide));
        QPainterPath clip;
        clip.addRoundedRect(square, kThumbRadius, kThumbRadius);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(square), thumb_, fillSource(thumb_.size()));
        painter.setClipping(false);
    }

    const QRect textRect =
        QStyle::visualRect(direction, rect(), QRect(textLeft(), 0, std::max(0, width() - textLeft()), height()));
    painter.setPen(textColor());
    painter.setFont(font());
    const QString elided = fontMetrics().elidedText(shownText(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                     elided);
}

// Without an answered message to go to, the click belongs to whatever holds the line.
void QuoteLine::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && content_.jumpTarget;
    if (pressed_)
        event->accept();
    else
        event->ignore();
}

void QuoteLine::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = std::exchange(pressed_, false) && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (!click || !content_.jumpTarget || !jump_) {
        event->ignore();
        return;
    }
    event->accept();
    // Jumping may rebuild the conversation and this line with it: nothing of it is touched afterwards.
    const Jump jump = jump_;
    jump(std::string(*content_.jumpTarget));
}
