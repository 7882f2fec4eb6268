#include "Market/ui/ToastWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "Base/core/Trace.h"
#include "Base/render/Symbols.h"

namespace {
constexpr double kSymbolPoints = 22;

// A toast names its symbol by the icon set's names; a name the icon set lacks is drawn as the general
// symbol of its kind, so every toast still carries a picture.
QString symbolToDraw(const QString& name) {
    if (Symbols::has(name)) return name;
    QString general = QStringLiteral("info.circle");
    if (name.startsWith(QLatin1String("checkmark"))) general = QStringLiteral("checkmark.circle");
    else if (name.contains(QLatin1String("exclamationmark"))) general = QStringLiteral("exclamationmark.circle");
    Trace::log("toast: no symbol " + name.toStdString() + " in the icon set; " + general.toStdString() + " stands in");
    return general;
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
    symbol_->setFixedSize(static_cast<int>(kSymbolPoints), static_cast<int>(kSymbolPoints));
    title_ = new QLabel(this);
    detail_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setStyleSheet(QStringLiteral("color: white;"));
    detail_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 190);"));
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("toast.action"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(bold);
    button_->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(255, 255, 255, 38); border: none; border-radius: 7px;"
        " padding: 4px 12px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 64); }"
        "QPushButton:pressed { background: rgba(255, 255, 255, 24); }"));
    button_->hide();
    connect(button_, &QPushButton::clicked, this, [this] { runAction(); });
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addSpacing(6);
    row->addWidget(button_, 0, Qt::AlignVCenter);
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
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();

    symbolName_ = message.symbol;
    drawnSymbol_ = symbolToDraw(message.symbol);
    // Drawn for at least a 2× screen, so a toast grabbed or scaled up stays sharp.
    const double dpr = std::max(2.0, screen ? screen->devicePixelRatio() : devicePixelRatioF());
    symbol_->setPixmap(QPixmap::fromImage(Symbols::image(drawnSymbol_, kSymbolPoints, QColor(Qt::white), dpr)));
    title_->setText(message.title);
    detail_->setText(message.detail.value_or(QString()));
    detail_->setVisible(message.detail.has_value());
    action_ = message.action;
    const bool button = action_ && !message.actionTitle.isEmpty();
    button_->setText(message.actionTitle);
    button_->setVisible(button);
    setCursor(action_ && !button ? Qt::PointingHandCursor : Qt::ArrowCursor);
    adjustSize();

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
QString ToastWindow::drawnSymbol() const { return drawnSymbol_; }

void ToastWindow::runAction() {
    if (!action_) return;
    auto action = action_;
    if (hideTimer_) clock_.cancel(hideTimer_);
    hideTimer_ = 0;
    hide();
    action();
}

void ToastWindow::mousePressEvent(QMouseEvent* event) {
    // With a button, only the button runs the action.
    if (event->button() != Qt::LeftButton || button_->isVisibleTo(this)) return;
    runAction();
}

void ToastWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(panel, QColor(30, 30, 34, 235));
}
