#pragma once
// Other windows ask the sheet for a page here; the sheet follows a request once and clears it.
#include <QObject>

#include <optional>

#include "Sheet/core/SheetPage.h"
#include "Sheet/core/SheetSizing.h"

class SheetNav final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static SheetNav& shared();

    const std::optional<SheetPage>& request() const { return request_; }
    std::optional<SheetPage>& request() { return request_; }
    void ask(const SheetPage& page) {
        request_ = page;
        Q_EMIT requested();
    }

Q_SIGNALS:
    void requested();

private:
    std::optional<SheetPage> request_;
};

// How tall the sheet may be on the screen it opens on, and how often it was opened.
class SheetRoom final : public QObject {
    Q_OBJECT
public:
    SheetRoom(const std::vector<std::string>& arguments, std::optional<double> mainVisibleHeight,
              QObject* parent = nullptr)
        : QObject(parent), rule_(arguments, mainVisibleHeight) {}

    double height() const { return rule_.height(); }
    int opened() const { return rule_.opened(); }
    // The sheet is being opened on a screen whose visible area is that high (nothing: no screen).
    void update(std::optional<double> visibleHeight) {
        const bool moved = rule_.update(visibleHeight);
        Q_EMIT openedChanged();
        if (moved) Q_EMIT heightChanged();
    }

Q_SIGNALS:
    void heightChanged();
    void openedChanged();

private:
    SheetRoomRule rule_;
};
