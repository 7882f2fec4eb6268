#include "Sheet/ui/SearchField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "Sheet/ui/SheetStyle.h"

SearchField::SearchField(QWidget* parent) : QWidget(parent) {
    setFixedHeight(30);
    setObjectName(QStringLiteral("sheet.search"));
    setAccessibleName(tr("Search", "Accessibility label of the sheet's search capsule"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11 + 12 + 6, 0, 11, 0);
    row->setSpacing(6);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setFont(SheetStyle::font(12));
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none; padding: 0; }"));
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);
    clear_ = new QToolButton(this);
    clear_->setAutoRaise(true);
    clear_->setFixedSize(14, 14);
    clear_->setIcon(SheetStyle::symbol(QStringLiteral("xmark.circle.fill"), 12, QColor(255, 255, 255, 140), 2));
    clear_->setIconSize(QSize(12, 12));
    clear_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    clear_->setAccessibleName(tr("Clear", "Screen reader: clears the search field"));
    row->addWidget(clear_);
    connect(clear_, &QToolButton::clicked, this, [this] {
        edit_->clear();
        Q_EMIT textEdited({});
    });
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        follow();
        Q_EMIT textEdited(text);
    });
    follow();
}

QString SearchField::text() const { return edit_->text(); }

void SearchField::setText(const QString& text) {
    if (edit_->text() != text) edit_->setText(text);
    follow();
}

void SearchField::setPrompt(const QString& prompt) {
    prompt_ = prompt;
    edit_->setAccessibleName(prompt);
    update();
}

void SearchField::focusField() { edit_->setFocus(Qt::OtherFocusReason); }
bool SearchField::clearShown() const { return !clear_->isHidden(); }

void SearchField::follow() {
    clear_->setHidden(edit_->text().isEmpty());
    update();
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        edit_->clear();
        follow();
        Q_EMIT textEdited({});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::mousePressEvent(QMouseEvent*) { focusField(); }

void SearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.fillPath(capsule, QColor(0, 0, 0, 87));   // 34 % in the dark scheme
    painter.setPen(QPen(QColor(255, 255, 255, 18), 0.5));
    painter.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), r.height() / 2 - 0.25, r.height() / 2 - 0.25);
    SheetStyle::drawSymbol(painter, QStringLiteral("magnifyingglass"), QRectF(11, (r.height() - 12) / 2, 12, 12),
                           QColor(255, 255, 255, 140));
    if (edit_->text().isEmpty()) {
        painter.setFont(SheetStyle::font(12));
        painter.setPen(QColor(255, 255, 255, 128));
        const QRectF place(edit_->geometry());
        painter.drawText(place, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(prompt_, Qt::ElideRight, static_cast<int>(place.width())));
    }
}
