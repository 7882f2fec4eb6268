#include "Sheet/ui/SheetView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "Base/core/Text.h"
#include "Base/core/Trace.h"
#include "Base/core/UserDefaults.h"
#include "Desk/core/Haptics.h"
#include "Desk/services/Desktop.h"
#include "Sheet/core/PopularGroups.h"
#include "Sheet/core/RemoveWarning.h"
#include "Sheet/core/SheetSizing.h"
#include "Sheet/core/YourStickers.h"
#include "Sheet/render/SheetMatch.h"
#include "Sheet/services/SheetNav.h"
#include "Sheet/services/SheetThumbs.h"
#include "Sheet/ui/PopularTabs.h"
#include "Sheet/ui/SearchField.h"
#include "Sheet/ui/SheetCell.h"
#include "Sheet/ui/SheetFocus.h"
#include "Sheet/ui/SheetStyle.h"
#include "Sheet/ui/SheetText.h"
#include "platform/Clock.h"

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string trimmed(const std::string& text) { return std::string(Text::trimmedSpacesAndTabs(text)); }

QLabel* label(const QString& text, double points, QFont::Weight weight, const QColor& color, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setFont(SheetStyle::font(points, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

QLabel* symbolLabel(const QString& name, double points, const QColor& color) {
    auto* l = new QLabel;
    l->setPixmap(SheetStyle::symbol(name, points, color, 2));
    l->setFixedSize(static_cast<int>(points), static_cast<int>(points));
    return l;
}

// A flat button whose label is text in a colour: the See All links, back, tabs and chips.
QPushButton* textButton(const QString& text, double points, QFont::Weight weight, const QColor& color) {
    auto* b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(SheetStyle::font(points, weight));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
                         .arg(color.name(QColor::HexArgb)));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// A rounded box painted behind its children: the drawer of Mine and the grid boxes.
class RoundedBox final : public QWidget {
public:
    RoundedBox(double radius, QColor fill, QColor border) : radius_(radius), fill_(fill), border_(border) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(path, fill_);
        if (border_.alpha() > 0) {
            p.setPen(QPen(border_, 0.5));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), radius_, radius_);
        }
    }

private:
    double radius_;
    QColor fill_, border_;
};

// The sheet's main button: white semibold text on the accent colour, at least 34 points high.
class PrimaryButton final : public QAbstractButton {
public:
    PrimaryButton(const QString& text, const QString& symbol) : symbol_(symbol) {
        setText(text);
        setMinimumHeight(34);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 34}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.5);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        QColor fill = SheetStyle::accent();
        if (isDown()) fill = QColor::fromHsvF(fill.hsvHueF(), fill.hsvSaturationF(), std::max(0.0f, fill.valueF() - 0.12f));
        p.fillPath(path, fill);
        const QFont font = SheetStyle::font(13, QFont::DemiBold);
        p.setFont(font);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
        const double symbol = symbol_.isEmpty() ? 0 : 13 + 6;
        const double x = (width() - textWidth - symbol) / 2;
        if (!symbol_.isEmpty())
            SheetStyle::drawSymbol(p, symbol_, QRectF(x, (height() - 13) / 2.0, 13, 13), QColor(Qt::white));
        p.setPen(Qt::white);
        p.drawText(QRectF(x + symbol, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString symbol_;
};

// A horizontal row that scrolls without indicators, inset 16 points at rest, reaching the sheet's edges.
QScrollArea* horizontalScroller(QWidget* content) {
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(false);
    scroller->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroller->setWidget(content);
    content->setAutoFillBackground(false);   // the scroll area fills its widget; these rows lie on the material
    content->adjustSize();
    scroller->setFixedHeight(content->sizeHint().height());
    return scroller;
}

// The trailing fade of an edge-to-edge row: items fade out over its last points and are cut at its
// end. The sheet's material is one flat colour, so fading into it looks as a mask would.
class TrailingFade final : public QWidget {
public:
    TrailingFade(QScrollArea& row, int width) : QWidget(&row), row_(row), width_(std::max(width, 1)) {
        setObjectName(QStringLiteral("trailingFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        row.installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) place();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient gradient(0, 0, width(), 0);
        QColor clear = SheetStyle::background();
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, SheetStyle::background());
        p.fillRect(rect(), gradient);
    }

private:
    void place() {
        setGeometry(row_.width() - width_, 0, width_, row_.height());
        raise();
    }

    QScrollArea& row_;
    int width_;
};

// Lets a row of cells reach the sheet's trailing edge and fade out over its last inset + margin points.
QScrollArea* edgeToEdge(QScrollArea* row, int inset, int trailingMargin) {
    new TrailingFade(*row, inset + trailingMargin);
    return row;
}

const QString kGradientSparkle = QStringLiteral("sparkle");
}

SheetView::SheetView(Models models, SheetActions actions, QWidget* parent)
    : QWidget(parent), models_(std::move(models)), actions_(std::move(actions)) {
    setFixedWidth(SheetStyle::kWidth);
    setObjectName(QStringLiteral("SheetView"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SheetStyle::background());
    palette.setColor(QPalette::WindowText, SheetStyle::primary());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, SheetStyle::kInset, 0, SheetStyle::kInset);
    column->setSpacing(16);

    header_ = buildHeader();
    column->addWidget(header_);

    search_ = new SearchField;
    auto* searchRow = new QWidget;
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    searchLayout->addWidget(search_);
    column->addWidget(searchRow);
    connect(search_, &SearchField::textEdited, this, [this](const QString& text) { setQuery(text); });

    // A page's back header and its own search capsule stay above its scrolling content.
    pageTop_ = buildBackHeader();
    column->addWidget(pageTop_);

    body_ = new QScrollArea;
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->viewport()->setAutoFillBackground(false);
    body_->setObjectName(QStringLiteral("sheet-body"));
    SheetStyle::styleScrollBars(*body_);
    column->addWidget(body_);

    // The button and its shortcut come with the making window; until then there is nothing to open.
    PrimaryButton* make = nullptr;
    if (actions_.make) {
        make = new PrimaryButton(tr("Create Sticker", "The sheet's main button: opens the window where the kind of sticker is chosen"),
                                 QStringLiteral("plus"));
        make->setObjectName(QStringLiteral("sheet.make"));
        connect(make, &QAbstractButton::clicked, this, [make = actions_.make] { make(); });
        button_ = new QWidget;
        auto* buttonLayout = new QHBoxLayout(button_);
        buttonLayout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
        buttonLayout->addWidget(make);
        column->addWidget(button_);
    }

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] {
        ++state_.focusSearch;
        (state_.page ? pageSearch_ : search_)->focusField();
    });
    if (make) {
        auto* create = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
        connect(create, &QShortcut::activated, make, &QAbstractButton::click);
    }
    auto* back = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    connect(back, &QShortcut::activated, this, [this] {
        if (state_.page) closePage();
    });

    // The pointer over any part of the sheet asks for the keyboard.
    new ClaimKeyOnHover(*this);

    auto alive = alive_;
    connect(&models_.desktop, &Desktop::stickersChanged, this, [this] { rebuild(); });
    connect(&models_.desktop, &Desktop::placementsChanged, this, [this] { rebuild(); });
    connect(&models_.room, &SheetRoom::openedChanged, this, [this] {
        toFirstPage();
    });
    connect(&models_.room, &SheetRoom::heightChanged, this, [this] { setBodyHeight(); });
    connect(&models_.nav, &SheetNav::requested, this, [this] { follow(); });
    connect(&models_.thumbs, &SheetThumbs::ready, this, [this] { body_->widget() ? body_->widget()->update() : void(); });
    follow();
    rebuild();
}

SheetView::~SheetView() {
    *alive_ = false;
    if (debugClick_) models_.clock.cancel(debugClick_);
}

void SheetView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), SheetStyle::background());
}

void SheetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    state_.scrolling = true;
    if (auto click = SheetPages::debugClick(models_.arguments))
        debugClick_ = models_.clock.after(SheetPages::kDebugClickDelay, [this, value = *click] {
            debugClick_ = 0;
            Trace::log("debug click: " + value);
            SheetPages::applyDebugClick(state_, value);
            rebuild();
        });
    SheetPages::openPopularForLaunch(state_, models_.arguments);
    rebuild();
}

// ---- Navigation ----

void SheetView::follow() {
    if (!models_.nav.request()) return;
    SheetPages::follow(state_, models_.nav.request());
    rebuild();
}

void SheetView::open(const SheetPage& page) {
    SheetPages::open(state_, page);
    rebuild();
}

void SheetView::closePage() {
    SheetPages::closePage(state_);
    rebuild();
}

void SheetView::toFirstPage() {
    SheetPages::toFirstPage(state_);
    rebuild();
}

void SheetView::popoverClosed() {
    SheetPages::popoverClosed(state_);
    rebuild();
}

void SheetView::setQuery(const QString& query) {
    state_.query = query.toStdString();
    rebuild();
}

void SheetView::setPageSearch(const QString& text) {
    SheetPages::searchText(state_) = text.toStdString();
    rebuild();
}

void SheetView::setPopularTab(std::optional<std::string> tab) {
    state_.popularTab = std::move(tab);
    rebuild();
}

void SheetView::setFetching(const std::string& id, bool fetching) {
    const QString name = QString::fromStdString("sheet.popular." + id);
    for (auto* cell : cells())
        if (cell->objectName() == name) cell->setFetching(fetching);
}

void SheetView::setFilter(std::optional<StickerOrigin> filter) {
    state_.filter = filter;
    rebuild();
}

QString SheetView::pageTitle(SheetPage::Kind kind) {
    switch (kind) {
    case SheetPage::Kind::mine: return tr("Mine", "Sheet section: the user's own stickers");
    case SheetPage::Kind::limited: return tr("Limited Editions", "Sheet section: stickers from a season that is open now");
    case SheetPage::Kind::popular: return SheetText::popular();
    case SheetPage::Kind::emoji: return SheetText::emoji();
    case SheetPage::Kind::alive:
        return tr("Alive", "Filter chip and sheet section: behaviour stickers that move, melt or glow on the desktop");
    case SheetPage::Kind::kitchen: return tr("Kitchen", "Title of the recipe kitchen window, and of its sheet section");
    case SheetPage::Kind::passport:
        return tr("Passport", "Sheet collection: the countries, cities and landmarks collected on the person's phone");
    case SheetPage::Kind::places:
        return tr("My Places", "Sheet collection: the pins on the map and the photo stickers saved with a place");
    case SheetPage::Kind::mySticker: return tr("My Sticker", "Friends tab: the card with the user's own sticker");
    }
    return {};
}

QString SheetView::searchPrompt() const {
    const auto& desktop = models_.desktop;
    // The Limited Editions page searches only the stickers of the season rows open now; the sheet
    // lists no season rows until the seasons join it.
    if (state_.page && state_.page->kind == SheetPage::Kind::limited) return SheetText::search(0);
    if (state_.page && state_.page->kind == SheetPage::Kind::popular)
        return SheetText::search(static_cast<long long>(desktop.popular().entries().size()));
    if (state_.page && state_.page->kind == SheetPage::Kind::mine) {
        const auto s = shown();
        return SheetText::search(static_cast<long long>(std::count_if(s.everything.begin(), s.everything.end(), [&](const Sticker& st) {
            return !s.chip || desktop.origin(st) == *s.chip;
        })));
    }
    return SheetText::search(static_cast<long long>(shown().everything.size() + desktop.popular().entries().size()));
}

// ---- Lists ----

SheetView::Shown SheetView::shown() const {
    const auto& desktop = models_.desktop;
    std::vector<const Sticker*> stickers;
    std::vector<YourStickers::Item> items;
    for (const auto& sticker : desktop.stickers()) {
        if (!desktop.isShown(sticker)) continue;
        stickers.push_back(&sticker);
        items.push_back({desktop.origin(sticker), desktop.isOnDesktop(sticker)});
    }
    const auto rule = YourStickers::shown(items, state_.filter, state_.showAllEmoji || state_.showAllPopular);
    Shown result;
    for (std::size_t i : rule.everything) result.everything.push_back(*stickers[i]);
    result.origins = rule.origins;
    result.filtering = rule.filtering;
    result.chip = rule.chip;
    if (state_.page && state_.page->kind == SheetPage::Kind::mine) result.query = trimmed(state_.search);
    for (std::size_t i : YourStickers::underChip(rule, items))
        if (result.query.empty() || SheetMatch::matches(*stickers[i], result.query)) result.list.push_back(*stickers[i]);
    return result;
}

std::vector<PopularEntry> SheetView::shownPopular() const {
    const auto& entries = models_.desktop.popular().entries();
    const std::string query = trimmed(state_.popularSearch);
    std::vector<PopularEntry> result;
    if (!query.empty()) {
        for (const auto& entry : entries)
            if (SheetMatch::matches(entry, query)) result.push_back(entry);
        return result;
    }
    std::vector<std::optional<std::string>> groups;
    for (const auto& entry : entries) groups.push_back(entry.group);
    const auto tab = PopularGroups::tabInForce(state_.popularTab, PopularGroups::groups(groups));
    for (const auto& entry : entries)
        if (!tab || entry.group == tab) result.push_back(entry);
    return result;
}

// ---- Building ----

QWidget* SheetView::buildHeader() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sheet.header"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    layout->setSpacing(6);
    auto* sparkle = new QLabel;
    {
        QPixmap pixmap(QSize(26, 26));
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        QLinearGradient gradient(0, 0, 1, 1);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, QColor::fromRgbF(0.24f, 0.48f, 1));
        gradient.setColorAt(1.0 / 3, QColor::fromRgbF(0.54f, 0.36f, 1));
        gradient.setColorAt(2.0 / 3, QColor::fromRgbF(1, 0.31f, 0.6f));
        gradient.setColorAt(1, QColor::fromRgbF(1, 0.54f, 0.24f));
        SheetStyle::drawSymbol(p, kGradientSparkle, QRectF(0, 0, 13, 13), QBrush(gradient));
        p.end();
        sparkle->setPixmap(pixmap);
        sparkle->setFixedSize(13, 13);
    }
    layout->addWidget(sparkle);
    layout->addWidget(label(QStringLiteral("Quillory"), 15, QFont::DemiBold, SheetStyle::primary()));
    layout->addStretch(1);
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("sheet.more"));
    more->setAccessibleName(tr("More", "Accessibility label of the sheet header's ⋯ menu button"));
    more->setAutoRaise(true);
    more->setIcon(SheetStyle::symbol(QStringLiteral("ellipsis.circle"), 15, SheetStyle::primary(), 2));
    more->setIconSize(QSize(15, 15));
    more->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; } QToolButton::menu-indicator { image: none; }"));
    connect(more, &QToolButton::clicked, this, [this, more] {
        auto menu = headerMenu();
        menu->exec(more->mapToGlobal(QPoint(0, more->height())));
    });
    layout->addWidget(more);
    return row;
}

std::unique_ptr<QMenu> SheetView::headerMenu() {
    auto menu = std::make_unique<QMenu>();
    // The dividers keep their places between the groups; where a group's items are not on this
    // computer yet, the dividers around it show as one.
    menu->setSeparatorsCollapsible(true);
    // An item whose action the application did not give is left out: it would do nothing.
    const auto item = [this](QMenu* into, const QString& title, const std::function<void()>& action) {
        if (!action) return;
        connect(into->addAction(title), &QAction::triggered, this, [action] { action(); });
    };
    connect(menu->addAction(tr("Tidy Up", "Menu item: lines every sticker on the desktop up in a neat grid")),
            &QAction::triggered, this, [this] { models_.desktop.tidyUp(); });
    auto* snap = menu->addAction(tr("Snap to Grid", "Menu switch: a dropped sticker settles into the nearest free cell of the grid"));
    snap->setCheckable(true);
    snap->setChecked(models_.defaults.boolean("SnapToGrid"));
    connect(snap, &QAction::toggled, this, [this](bool on) { models_.defaults.set("SnapToGrid", on); });
    // The remove alert of a starter sends the user here; offered only while there is one to bring back.
    if (models_.desktop.hasRemovedStarters())
        connect(menu->addAction(tr("Restore Starter Stickers",
                                   "Menu item: puts the starter stickers the user removed back on the sheet")),
                &QAction::triggered, this, [this] { models_.desktop.restoreStarters(); });
    menu->addSeparator();
    menu->addSeparator();
    item(menu.get(), tr("Link a Device…", "Menu item: opens the chooser that links another device"), actions_.linkBrowser);
    menu->addSeparator();
    auto help = std::make_unique<QMenu>(tr("Help", "Menu: the submenu with how things work, feedback and updates"));
    item(help.get(), tr("Check for Updates…", "Settings button: checks for a new version now"), actions_.checkForUpdates);
    if (!help->isEmpty()) {
        help->setParent(menu.get(), help->windowFlags());
        menu->addMenu(help.release());
    }
    menu->addSeparator();
    item(menu.get(), tr("Quit Quillory", "Menu item: quits the program"), actions_.quit);
    return menu;
}

QWidget* SheetView::buildBackHeader() {
    auto* top = new QWidget;
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    column->setSpacing(8);
    auto* header = new QWidget;
    header->setFixedHeight(22);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    pageTitle_ = label({}, 12, QFont::DemiBold, SheetStyle::primary());
    pageTitle_->setAlignment(Qt::AlignCenter);
    grid->addWidget(pageTitle_, 0, 0, Qt::AlignCenter);
    auto* back = textButton(tr("Back", "Button at the top of a sheet page: back to the sheet"), 12, QFont::Normal, SheetStyle::accent());
    back->setIcon(SheetStyle::symbol(QStringLiteral("chevron.left"), 11, SheetStyle::accent(), 2));
    back->setIconSize(QSize(11, 11));
    back->setToolTip(tr("Back to the sheet (Ctrl+[)", "Tooltip of the Back button of a sheet page, with its keyboard shortcut"));
    back->setAccessibleName(tr("Back to the sheet", "Accessibility label of the Back button of a sheet page"));
    back->setObjectName(QStringLiteral("sheet.back"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (state_.page && state_.page->kind == SheetPage::Kind::popular) {
            state_.showAllPopular = false;
            state_.popularSearch.clear();
            state_.page.reset();
            rebuild();
        } else {
            closePage();
        }
    });
    grid->addWidget(back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(header);
    pageSearch_ = new SearchField;
    column->addWidget(pageSearch_);
    connect(pageSearch_, &SearchField::textEdited, this, [this](const QString& text) { setPageSearch(text); });
    return top;
}

void SheetView::rebuild() {
    const bool searching = SheetPages::searching(state_);
    const bool onPage = !searching && state_.page.has_value();
    search_->parentWidget()->setVisible(!state_.page);
    search_->setText(qs(state_.query));
    search_->setPrompt(searchPrompt());
    // The collapsed Popular page is its row alone, with no back header.
    const bool collapsedPopular = state_.page && state_.page->kind == SheetPage::Kind::popular && !state_.showAllPopular;
    pageTop_->setVisible(state_.page.has_value() && !collapsedPopular);
    if (state_.page) {
        pageTitle_->setText(pageTitle(state_.page->kind));
        // The Limited Editions, Your Stickers, Popular and Emoji pages search; the others only list.
        const auto kind = state_.page->kind;
        pageSearch_->setVisible(kind == SheetPage::Kind::mine || kind == SheetPage::Kind::limited ||
                                kind == SheetPage::Kind::popular || kind == SheetPage::Kind::emoji);
        pageSearch_->setText(qs(SheetPages::searchText(state_)));
        pageSearch_->setPrompt(searchPrompt());
    }

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (searching)
        buildSearchResults(column);
    else if (onPage && state_.page->kind == SheetPage::Kind::mine)
        buildYourStickersPage(column);
    else if (onPage && state_.page->kind == SheetPage::Kind::limited)
        buildLimitedPage(column);
    else if (onPage && collapsedPopular)
        column->addWidget(popularRow());
    else if (onPage && state_.page->kind == SheetPage::Kind::popular)
        buildPopularPage(column);
    else if (!onPage)
        buildMain(column);
    column->addStretch(1);
    body_->setWidget(content);
    content->setAutoFillBackground(false);
    setBodyHeight();
}

void SheetView::setBodyHeight() {
    QWidget* content = body_->widget();
    // Wrapped texts are as tall as the sheet's width makes them, not as their plain size hint says.
    double contentHeight = 0;
    if (content)
        contentHeight = content->hasHeightForWidth() ? content->heightForWidth(SheetStyle::kWidth) : content->sizeHint().height();
    const auto body = SheetSizing::body(models_.room.height(), header_->sizeHint().height(), button_ ? button_->sizeHint().height() : 0,
                                        contentHeight);
    bodyHeight_ = body.height;
    body_->setFixedHeight(static_cast<int>(std::ceil(body.height)));
    // The body's bar floats over its content and shows whenever there is something to scroll.
    adjustSize();
}

// The main sheet, in order: limited editions, messaging, collections, Mine, the banner slot. Only the
// sections whose models are on this computer show; the Popular row stands where the collection tiles go
// until those tiles open its page.
void SheetView::buildMain(QVBoxLayout* column) {
    column->addWidget(popularRow());
    column->addWidget(mineSection());
}

QWidget* SheetView::rowHeader(const QString& title, const QString& detail, const QString& seeAllTitle,
                              std::function<void()> seeAll) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    layout->setSpacing(8);
    layout->addWidget(label(title, 12, QFont::DemiBold, SheetStyle::primary()));
    layout->addStretch(1);
    if (!detail.isEmpty()) layout->addWidget(label(detail, 11, QFont::Normal, SheetStyle::secondary()));
    if (seeAll) {
        auto* button = textButton(seeAllTitle.isEmpty() ? tr("See All", "Button that opens every sticker of a row of the sheet") : seeAllTitle,
                                  11, QFont::Medium, SheetStyle::link());
        button->setAccessibleName(tr("See all in %1", "Screen reader: the button that opens the whole grid of a row of the sheet; %1 is the row's title").arg(title));
        connect(button, &QPushButton::clicked, this, [seeAll] { seeAll(); });
        layout->addWidget(button);
    }
    return row;
}

QScrollArea* SheetView::bleedRow(const std::vector<QWidget*>& items, int spacing, int inset) {
    auto* strip = new QWidget;
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(inset, 0, inset, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) layout->addWidget(item);
    return horizontalScroller(strip);
}

QWidget* SheetView::noResults(const QString& query, double symbolSize) {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setSpacing(4);
    layout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    auto* glass = symbolLabel(QStringLiteral("magnifyingglass"), symbolSize, SheetStyle::tertiary());
    layout->addWidget(glass, 0, Qt::AlignHCenter);
    auto* title = label(SheetText::noResults(query), 12, QFont::Medium, SheetStyle::primary());
    title->setText(title->fontMetrics().elidedText(title->text(), Qt::ElideRight, SheetStyle::kWidth - 2 * 40));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(label(tr("Check the spelling or try another word.", "Under the title when a sheet search finds nothing"), 11, QFont::Normal, SheetStyle::secondary()), 0,
                      Qt::AlignHCenter);
    return block;
}

void SheetView::buildSearchResults(QVBoxLayout* column) {
    const std::string q = trimmed(state_.query);
    std::vector<Sticker> mine;
    for (const auto& sticker : shown().everything)
        if (SheetMatch::matches(sticker, q)) mine.push_back(sticker);
    std::vector<PopularEntry> popular;
    for (const auto& entry : models_.desktop.popular().entries())
        if (SheetMatch::matches(entry, q)) popular.push_back(entry);
    if (mine.empty() && popular.empty()) {
        auto* block = noResults(qs(q), 22);
        block->setContentsMargins(0, 50, 0, 50);
        column->addWidget(block);
        return;
    }
    auto section = [&](const QString& title, std::size_t count, std::vector<QWidget*> cells) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(rowHeader(title, SheetText::grouped(static_cast<long long>(count)), {}, {}));
        layout->addWidget(bleedRow(cells, 6, SheetStyle::kInset));
        column->addWidget(box);
    };
    if (!mine.empty()) {
        std::vector<QWidget*> cells;
        for (const auto& sticker : mine) cells.push_back(yourCell(sticker));
        section(tr("Mine", "Sheet section: the user's own stickers"), mine.size(), cells);
    }
    if (!popular.empty()) {
        std::vector<QWidget*> cells;
        for (const auto& entry : popular) cells.push_back(popularCell(entry));
        section(SheetText::popular(), popular.size(), cells);
    }
}

QWidget* SheetView::mineSection() {
    const auto everything = shown().everything;
    const auto n = static_cast<long long>(everything.size());
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("sheet.mine"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    std::function<void()> seeAll;
    if (n >= 4)
        seeAll = [this] {
            state_.query.clear();
            state_.filter.reset();
            state_.page = SheetPage{SheetPage::Kind::mine, std::nullopt};
            rebuild();
        };
    layout->addWidget(rowHeader(tr("Mine", "Sheet section: the user's own stickers"),
                                n >= 1 ? tr("%n stickers", "PLURAL: beside Mine, how many stickers the user has", static_cast<int>(n)) : QString(),
                                SheetText::all(n), seeAll));
    auto* drawer = new RoundedBox(14, QColor(0, 0, 0, 82), QColor(255, 255, 255, 15));
    auto* inner = new QVBoxLayout(drawer);
    inner->setContentsMargins(0, 0, 0, 0);
    if (everything.empty()) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 14, 14, 14);
        rowLayout->setSpacing(10);
        rowLayout->addWidget(symbolLabel(QStringLiteral("square.on.square.dashed"), 18, SheetStyle::secondary()));
        auto* text = label(tr("Drag a Popular sticker or an emoji onto your desktop, or create your own.", "Shown in Mine while the user has no stickers"),
                           11, QFont::Normal, SheetStyle::secondary());
        text->setWordWrap(true);
        rowLayout->addWidget(text, 1);
        inner->addWidget(row);
    } else {
        std::vector<QWidget*> cells;
        for (const auto& sticker : everything) cells.push_back(yourCell(sticker));
        auto* row = bleedRow(cells, 6, 10);
        inner->setContentsMargins(0, 10, 0, 10);
        inner->addWidget(row);
    }
    auto* padded = new QWidget;
    auto* paddedLayout = new QHBoxLayout(padded);
    paddedLayout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    paddedLayout->addWidget(drawer);
    layout->addWidget(padded);
    return section;
}

// The stickers of the season rows open now, narrowed by the page's search. No season row is listed
// yet, so a search here always ends in the no-results block.
void SheetView::buildLimitedPage(QVBoxLayout* column) {
    const std::string q = trimmed(state_.limitedSearch);
    if (q.empty()) return;
    auto* block = noResults(qs(q), 20);
    block->setObjectName(QStringLiteral("sheet.noResults"));
    block->setContentsMargins(0, 30, 0, 30);
    column->addWidget(block);
}

void SheetView::buildYourStickersPage(QVBoxLayout* column) {
    const auto s = shown();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The chips run to the sheet's edges; every other row keeps the page's 16-point margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto padded = [](QWidget* row) {
        row->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
        return row;
    };

    const auto onSheet = std::count_if(s.everything.begin(), s.everything.end(),
                                       [&](const Sticker& st) { return !models_.desktop.isOnDesktop(st); });
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(4);
    titleRow->addWidget(label(SheetText::yourStickers(), 12, QFont::DemiBold, SheetStyle::primary()));
    titleRow->addStretch(1);
    titleRow->addWidget(label(tr("%n on sheet", "PLURAL: beside Your Stickers, how many of the user's stickers are on the sheet rather than on a desktop, e.g. 5 on sheet",
                                 static_cast<int>(onSheet)),
                              11, QFont::Normal, SheetStyle::secondary()));
    layout->addWidget(padded(title));

    if (s.filtering && s.origins.size() >= 2) {
        std::vector<QWidget*> chips;
        auto chip = [&](const QString& text, bool on, std::optional<StickerOrigin> filter) {
            auto* b = textButton(text, 11, on ? QFont::DemiBold : QFont::Normal, on ? QColor(Qt::white) : SheetStyle::primary());
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; border-radius: 9px; padding: 3px 9px; min-height: 13px; background: %2; }")
                                 .arg((on ? QColor(Qt::white) : SheetStyle::primary()).name(QColor::HexArgb),
                                      (on ? SheetStyle::accent() : SheetStyle::tertiaryFill()).name(QColor::HexArgb)));
            b->setAccessibleDescription(on ? QStringLiteral("selected") : QString());
            b->setObjectName(QStringLiteral("chip"));
            connect(b, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
            chips.push_back(b);
        };
        chip(tr("All", "The first filter chip in Your Stickers: every sticker, whatever its kind"), !s.chip, std::nullopt);
        for (StickerOrigin origin : s.origins) chip(QString::fromStdString(StickerOrigins::title(origin)), s.chip == origin, origin);
        auto* strip = new QWidget;
        auto* stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
        stripLayout->setSpacing(4);
        for (auto* c : chips) stripLayout->addWidget(c);
        auto* row = horizontalScroller(strip);
        row->setObjectName(QStringLiteral("sheet.chips"));
        scrollSidewaysOnWheel(*row);
        layout->addWidget(edgeToEdge(row, 0, SheetStyle::kInset));
    }

    auto* box = new RoundedBox(12, SheetStyle::quaternaryFill(), SheetStyle::separator());
    box->setObjectName(QStringLiteral("sheet.grid"));
    auto* gridHost = new QWidget;
    gridHost->setAutoFillBackground(false);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    for (std::size_t i = 0; i < s.list.size(); ++i) {
        auto* cell = yourCell(s.list[i]);
        cell->setMinimumWidth(10);
        cell->setMaximumWidth(QWIDGETSIZE_MAX);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(cell, static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    QWidget* overlay = nullptr;
    if (s.everything.empty()) {
        overlay = new QWidget;
        auto* o = new QVBoxLayout(overlay);
        o->setSpacing(4);
        o->setContentsMargins(24, 0, 24, 0);
        o->addWidget(symbolLabel(QStringLiteral("square.on.square.dashed"), 22, SheetStyle::tertiary()), 0, Qt::AlignHCenter);
        o->addWidget(label(tr("No stickers yet", "Your Stickers while the user has no stickers"), 12, QFont::Medium, SheetStyle::primary()), 0, Qt::AlignHCenter);
        auto* text = label(tr("Drag a Popular sticker or an emoji onto your desktop, or make your own.", "Your Stickers while the user has no stickers, under No stickers yet"), 11, QFont::Normal, SheetStyle::secondary());
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        o->addWidget(text);
    } else if (s.list.empty()) {
        overlay = noResults(qs(s.query), 20);
    }
    if (overlay) grid->addWidget(overlay, 0, 0, 1, 3, Qt::AlignCenter);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    if (state_.scrolling) {
        // The sheet's body scrolls: the grid takes its whole natural height.
        boxLayout->addWidget(gridHost);
    } else {
        // Before the sheet is first shown the grid is capped and scrolls inside its box.
        const int rows = static_cast<int>((s.list.size() + 2) / 3);
        const bool overflows = std::max(110.0, rows * 100.0 + 10) > SheetSizing::gridHeight(rows, state_.showAllEmoji || state_.showAllPopular);
        auto* scroller = new QScrollArea;
        scroller->setObjectName(QStringLiteral("sheet.gridScroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setHorizontalScrollBarPolicy(overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        SheetStyle::styleScrollBars(*scroller);
        scroller->viewport()->setAutoFillBackground(false);
        scroller->setWidget(gridHost);
        gridHost->setAutoFillBackground(false);
        boxLayout->addWidget(scroller);
    }
    box->setFixedHeight(static_cast<int>(SheetSizing::shownGridHeight(s.list.size(), state_.scrolling,
                                                                       state_.showAllEmoji || state_.showAllPopular)));
    auto* boxRow = new QWidget;
    auto* boxRowLayout = new QHBoxLayout(boxRow);
    boxRowLayout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    boxRowLayout->addWidget(box);
    layout->addWidget(boxRow);
    auto* hint = label(tr("Drag a sticker onto your desktop, or click it and click where it goes.", "Hint under the Your Stickers grid"), 11, QFont::Normal, SheetStyle::secondary());
    hint->setWordWrap(true);
    layout->addWidget(padded(hint));
    column->addWidget(page);
}

// The collapsed Popular row: the title, the caption, the All button and every entry in one row.
QWidget* SheetView::popularRow() {
    const auto& entries = models_.desktop.popular().entries();
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("sheet.popularRow"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    headRow->setSpacing(8);
    headRow->addWidget(label(SheetText::popular(), 12, QFont::DemiBold, SheetStyle::primary()));
    headRow->addStretch(1);
    headRow->addWidget(label(tr("Free · slap a copy", "Beside the Popular title: its stickers are free, and a copy is taken by dragging one out"), 11, QFont::Normal, SheetStyle::secondary()));
    auto* all = textButton(SheetText::all(static_cast<long long>(entries.size())), 11, QFont::Medium, SheetStyle::accent());
    connect(all, &QPushButton::clicked, this, [this] {
        if (state_.page && state_.page->kind == SheetPage::Kind::popular) {
            state_.showAllPopular = true;
            state_.showAllEmoji = false;
            rebuild();
        } else {
            // On the main sheet the row stands in for the Popular collection tile, which opens the page.
            open(SheetPage{SheetPage::Kind::popular, std::nullopt});
        }
    });
    headRow->addWidget(all);
    layout->addWidget(head);
    std::vector<QWidget*> cells;
    for (const auto& entry : entries) cells.push_back(popularCell(entry));
    constexpr int kCellRowInset = 4;
    auto* row = bleedRow(cells, 6, SheetStyle::kInset + kCellRowInset);
    row->setObjectName(QStringLiteral("sheet.popularCells"));
    layout->addWidget(edgeToEdge(row, kCellRowInset, SheetStyle::kInset));
    return section;
}

QWidget* SheetView::textTab(const QString& title, int count, bool on, bool fill, std::function<void()> action) {
    auto* tab = new TextTab(title, count, on, fill);
    tab->setObjectName(QStringLiteral("tab"));
    tab->setToolTip(tr("%1, %n stickers", "PLURAL: tooltip on a Popular tab; %1 is the tab's name (All, or a group name), %n how many stickers it holds, e.g. Animals, 24 stickers", count).arg(title));
    connect(tab, &QAbstractButton::clicked, this, [action] { action(); });
    return tab;
}

// The tabs share the strip's width when they fit in it at their padding; otherwise the strip scrolls,
// and each time it is built it brings the chosen tab to its centre.
QWidget* SheetView::popularTabs(const std::vector<std::pair<std::string, int>>& tabs, const std::optional<std::string>& chosen) {
    auto make = [this, tabs, chosen](bool fill) {
        std::vector<TextTab*> made;
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            const auto& [name, count] = tabs[i];
            // The first pair is the All tab; a group that happens to be called "All" is a tab of its own.
            const bool isAll = i == 0;
            const QString title = isAll ? tr("All", "The first Popular tab: every Popular sticker, whatever its group") : qs(name);
            const bool on = isAll ? !chosen : chosen == name;
            std::optional<std::string> value = isAll ? std::nullopt : std::optional<std::string>(name);
            made.push_back(static_cast<TextTab*>(textTab(title, count, on, fill, [this, value] { setPopularTab(value); })));
        }
        return made;
    };
    return new PopularTabs(make, SheetStyle::kWidth - 2 * SheetStyle::kInset);
}

void SheetView::buildPopularPage(QVBoxLayout* column) {
    const auto& entries = models_.desktop.popular().entries();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(SheetStyle::kInset, 0, SheetStyle::kInset, 0);
    layout->setSpacing(8);
    const std::string query = trimmed(state_.popularSearch);
    std::vector<std::optional<std::string>> entryGroups;
    for (const auto& entry : entries) entryGroups.push_back(entry.group);
    const auto groups = PopularGroups::groups(entryGroups);
    const auto tab = PopularGroups::tabInForce(state_.popularTab, groups);
    if (query.empty() && !groups.empty()) {
        std::vector<std::pair<std::string, int>> tabs{{"All", static_cast<int>(entries.size())}};
        tabs.insert(tabs.end(), groups.begin(), groups.end());
        layout->addWidget(popularTabs(tabs, tab));
    }
    const auto list = shownPopular();
    auto* box = new RoundedBox(12, SheetStyle::quaternaryFill(), Qt::transparent);
    box->setObjectName(QStringLiteral("sheet.grid"));
    box->setFixedHeight(210);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("sheet.popularGrid"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    SheetStyle::styleScrollBars(*scroller);
    auto* gridHost = new QWidget;
    gridHost->setAutoFillBackground(false);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* cell = popularCell(list[i]);
        cell->setMinimumWidth(10);
        cell->setMaximumWidth(QWIDGETSIZE_MAX);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(cell, static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    grid->setRowStretch(static_cast<int>((list.size() + 3) / 4), 1);
    scroller->setWidget(gridHost);
    gridHost->setAutoFillBackground(false);
    boxLayout->addWidget(scroller);
    if (list.empty()) {
        QWidget* empty = nullptr;
        if (!query.empty()) {
            empty = noResults(qs(query), 20);
        } else {
            empty = new QWidget;
            auto* o = new QVBoxLayout(empty);
            o->setSpacing(4);
            o->addWidget(symbolLabel(QStringLiteral("star"), 20, SheetStyle::tertiary()), 0, Qt::AlignHCenter);
            o->addWidget(label(tr("Popular stickers will appear here.", "Shown on the Popular page when it has no stickers yet and nothing was searched"),
                               12, QFont::Medium, SheetStyle::primary()), 0, Qt::AlignHCenter);
        }
        empty->setParent(box);
        empty->adjustSize();
        empty->setGeometry((SheetStyle::kWidth - 2 * SheetStyle::kInset - empty->width()) / 2, (210 - empty->height()) / 2,
                           empty->width(), empty->height());
    }
    layout->addWidget(box);
    QString caption;
    switch (PopularGroups::caption(query, tab)) {
    case PopularGroups::Caption::found:
        caption = tr("%n found · free · slap a copy", "PLURAL: caption under the Popular grid while searching; the number of stickers found, e.g. 4 found · free · slap a copy",
                     static_cast<int>(list.size()));
        break;
    case PopularGroups::Caption::all: caption = tr("All · free · slap a copy", "Caption under the Popular grid with the All tab open"); break;
    case PopularGroups::Caption::tab:
        caption = tr("%1 · free · slap a copy", "Caption under the Popular grid; %1 is the open tab's group name from the pack, e.g. Animals · free · slap a copy").arg(qs(*tab));
        break;
    }
    auto* captionLabel = label(caption, 11, QFont::Normal, SheetStyle::secondary());
    captionLabel->setObjectName(QStringLiteral("sheet.popularCaption"));
    layout->addWidget(captionLabel);
    column->addWidget(page);
}

// ---- Cells ----

QWidget* SheetView::yourCell(const Sticker& sticker) {
    auto& desktop = models_.desktop;
    SheetCell::Model model;
    model.id = sticker.id;
    model.title = qs(sticker.title);
    model.caption = model.title;
    model.placedOn = desktop.whereIs(sticker.id);
    QStringList tip;
    if (model.placedOn)
        tip << tr("On %1", "Tooltip on a sticker that is stuck on a screen; %1 is the display's name (e.g. HDMI-1) or “a disconnected display”").arg(qs(*model.placedOn));
    else if (auto domain = sticker.givenLinkDomain())
        tip << tr("Opens %1", "Tooltip on a sticker: where a click goes, a website's domain").arg(qs(*domain));
    else
        tip << model.title;
    if (sticker.edition) tip << SheetText::editionLine(*sticker.edition);
    if (sticker.fan) tip << qs(Sticker::fanLine(*sticker.fan));
    model.tooltip = tip.join(u'\n');
    // The menu's note lines: the fan line, then the season and edition lines of a limited copy.
    if (sticker.fan) model.menu.notes.push_back(Sticker::fanLine(*sticker.fan));
    if (sticker.season) model.menu.notes.push_back(SheetText::seasonLine(*sticker.season).toStdString());
    if (sticker.edition) model.menu.notes.push_back(SheetText::editionLine(*sticker.edition).toStdString());
    auto& thumbs = models_.thumbs;
    model.picture = [&thumbs, sticker] { return thumbs.sticker(sticker); };
    model.press = [this, sticker] {
        if (actions_.dragOut) actions_.dragOut(sticker);
    };
    model.release = [this](bool moved) {
        if (actions_.release) actions_.release(moved);
    };
    if (model.placedOn)
        model.menu.onPeelOff = [&desktop, sticker] {
            // The hand feels the sticker come off before it leaves the desktop.
            Haptics::perform(HapticPattern::levelChange, "peeled");
            desktop.peelOff(sticker);
        };
    if (!sticker.habitId) model.menu.onUninstall = [this, sticker] { confirmUninstall(sticker); };
    model.reduceMotion = models_.reduceMotion();
    return new SheetCell(std::move(model), models_.clock);
}

QWidget* SheetView::popularCell(const PopularEntry& entry) {
    auto& desktop = models_.desktop;
    SheetCell::Model model;
    model.id = entry.id;
    model.title = qs(entry.title);
    const auto& copies = desktop.copies();
    model.caption = std::find(copies.begin(), copies.end(), entry.id) != copies.end() ? SheetText::yours() : SheetText::free();
    model.placedOn = desktop.whereIs(entry.id);
    QStringList tip;
    tip << (model.placedOn ? tr("On %1", "Tooltip on a sticker that is stuck on a screen; %1 is the display's name (e.g. HDMI-1) or “a disconnected display”").arg(qs(*model.placedOn)) : model.title);
    if (entry.fan) {
        tip << qs(Sticker::fanLine(*entry.fan));
        model.menu.notes.push_back(Sticker::fanLine(*entry.fan));
    }
    model.tooltip = tip.join(u'\n');
    auto& thumbs = models_.thumbs;
    model.picture = [&thumbs, entry] { return thumbs.popular(entry); };
    model.press = [this, entry] {
        if (actions_.dragOutPopular) actions_.dragOutPopular(entry);
    };
    model.release = [this](bool moved) {
        if (actions_.release) actions_.release(moved);
    };
    model.fetching = models_.fetching(entry.id);
    model.reduceMotion = models_.reduceMotion();
    auto* cell = new SheetCell(std::move(model), models_.clock);
    cell->setObjectName(QString::fromStdString("sheet.popular." + entry.id));
    return cell;
}

std::vector<SheetCell*> SheetView::cells() const {
    std::vector<SheetCell*> result;
    if (body_->widget())
        for (auto* cell : body_->widget()->findChildren<SheetCell*>()) result.push_back(cell);
    return result;
}

// ---- Removing ----

QString SheetView::uninstallWarning(const Sticker& sticker) const {
    const auto& desktop = models_.desktop;
    RemoveWarning::Facts facts;
    facts.origin = desktop.origin(sticker);
    facts.onDesktop = desktop.isOnDesktop(sticker);
    const auto& copies = desktop.copies();
    const auto& seasonal = desktop.seasonal();
    facts.copy = std::find(copies.begin(), copies.end(), sticker.id) != copies.end() ||
                 std::any_of(seasonal.begin(), seasonal.end(), [&](const SeasonalCopy& c) { return c.stickerId == sticker.id; });
    facts.paidEdition = sticker.edition && sticker.edition->paid;
    const auto boardCopies = models_.defaults.stringArray("boardCopies").value_or(std::vector<std::string>{});
    facts.boardCopy = std::find(boardCopies.begin(), boardCopies.end(), sticker.id) != boardCopies.end();
    facts.comboKitchen = sticker.kitchen && sticker.kitchen->kind == KitchenMark::Kind::combo;
    facts.hasSeasonMark = sticker.season.has_value();
    if (sticker.season) {
        facts.seasonOpen = models_.seasonOpen(sticker.season->seasonId);
        if (sticker.season->edition) facts.copyNumber = *sticker.season->edition;
    }
    return SheetText::removeWarning(RemoveWarning::sentences(facts), sticker.season ? qs(sticker.season->name) : QString(), {},
                                    facts.copyNumber.value_or(0));
}

std::unique_ptr<QMessageBox> SheetView::removeAlert(const Sticker& sticker) const {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Warning);
    box->setText(tr("Remove “%1”?", "Title of the alert before removing a sticker from this computer; %1 is the sticker's title").arg(qs(sticker.title)));
    box->setInformativeText(uninstallWarning(sticker));
    auto* remove = box->addButton(tr("Remove", "Destructive button of the remove-sticker alert"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("remove"));
    auto* cancel = box->addButton(tr("Cancel", "Cancel button of the uninstall alert"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Return declines: only a click takes the sticker off.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

void SheetView::confirmUninstall(const Sticker& sticker) {
    auto alive = alive_;
    QMetaObject::invokeMethod(this, [this, alive, sticker] {
        if (!*alive) return;
        auto box = removeAlert(sticker);
        box->exec();
        answerRemove(sticker, box->clickedButton() && box->clickedButton()->objectName() == QStringLiteral("remove"));
    }, Qt::QueuedConnection);
}

void SheetView::answerRemove(const Sticker& sticker, bool remove) {
    if (!remove) return;
    Trace::log("uninstalled " + sticker.id);
    models_.desktop.remove(sticker);
}
