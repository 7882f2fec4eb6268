#include "Market/ui/ToastWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <memory>

namespace {
// The icon set has no pictures for these yet: a letter in the symbol's round badge says enough.
QString badgeText(const QString& symbol) {
    if (symbol.startsWith(QLatin1String("plus"))) return QStringLiteral("+");
    if (symbol.startsWith(QLatin1String("checkmark"))) return QStringLiteral("✓");
    if (symbol == QLatin1String("link")) return QStringLiteral("⛓");
    if (symbol.startsWith(QLatin1String("mappin"))) return QStringLiteral("⌖");
    return QStringLiteral("!");
}

std::unique_ptr<ToastWindow>& shared() {
    static std::unique_ptr<ToastWindow> window;
    return window;
}
}

ToastWindow::ToastWindow(Clock& clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      clock_(clock) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("QuilloryToast"));
    setWindowTitle(QStringLiteral("Quillory toast"));
    symbol_ = new QLabel(this);
    title_ = new QLabel(this);
    detail_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    QFont big = symbol_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    symbol_->setFont(big);
    for (QLabel* label : {symbol_, title_, detail_}) label->setStyleSheet(QStringLiteral("color: white;"));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 20, 10);
    row->setSpacing(10);
    row->addWidget(symbol_);
    row->addLayout(texts);
}

ToastWindow::~ToastWindow() {
    if (hideTimer_) clock_.cancel(hideTimer_);
}

void ToastWindow::install(Clock& clock) {
    shared() = std::make_unique<ToastWindow>(clock);
    Toast::setPresenter([](const Toast::Message& message) {
        if (shared()) shared()->present(message);
    });
}

void ToastWindow::uninstall() {
    Toast::setPresenter({});
    shared().reset();
}

ToastWindow* ToastWindow::installed() { return shared().get(); }

void ToastWindow::present(const Toast::Message& message) {
    symbolName_ = message.symbol;
    symbol_->setText(badgeText(message.symbol));
    title_->setText(message.title);
    detail_->setText(message.detail.value_or(QString()));
    detail_->setVisible(message.detail.has_value());
    action_ = message.action;
    setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    adjustSize();

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center().x() - width() / 2, area.top() + kTopMargin);
    }
    show();
    raise();

    if (hideTimer_) clock_.cancel(hideTimer_);
    const auto span = std::chrono::milliseconds(static_cast<long long>(std::lround(std::max(0.0, message.seconds) * 1000)));
    hideTimer_ = clock_.after(span, [this] {
        hideTimer_ = 0;
        hide();
    });
}

QString ToastWindow::title() const { return title_->text(); }
QString ToastWindow::detail() const { return detail_->isVisibleTo(this) ? detail_->text() : QString(); }
QString ToastWindow::symbol() const { return symbolName_; }

void ToastWindow::mousePressEvent(QMouseEvent* event) {
    if (!action_ || event->button() != Qt::LeftButton) return;
    auto action = action_;
    if (hideTimer_) clock_.cancel(hideTimer_);
    hideTimer_ = 0;
    hide();
    action();
}

void ToastWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(panel, QColor(30, 30, 34, 235));
}
