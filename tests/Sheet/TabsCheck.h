#pragma once
// What a Popular tab strip shows wrongly, in words, or nothing: tabs that overlap or stand closer than
// their padding (their texts would run together), and tabs the user cannot see whole, either inside
// the filling row or by scrolling the strip.
#include <QScrollArea>
#include <QScrollBar>

#include <string>

#include "Sheet/ui/PopularTabs.h"

inline std::string tabsFault(const PopularTabs& strip) {
    const auto& tabs = strip.tabs();
    if (tabs.empty()) return "no tabs";
    const QWidget* row = tabs.front()->parentWidget();
    const auto name = [](const TextTab* tab) { return "tab “" + tab->text().toStdString() + "”"; };
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const QRect box = tabs[i]->geometry();
        if (box.width() < tabs[i]->labelWidth() + 2 * TextTab::kPadding)
            return name(tabs[i]) + " is " + std::to_string(box.width()) + " wide, less than its text and padding";
        if (i > 0 && box.left() <= tabs[i - 1]->geometry().right())
            return name(tabs[i]) + " overlaps " + name(tabs[i - 1]);
        if (box.left() < 0 || box.right() >= row->width() || box.bottom() >= row->height())
            return name(tabs[i]) + " lies outside its row";
    }
    if (const QScrollArea* scroller = strip.strip()) {
        const QWidget* viewport = scroller->viewport();
        if (row->height() > viewport->height()) return "the strip cuts its tabs' height";
        const int hidden = std::max(0, row->width() - viewport->width());
        if (scroller->horizontalScrollBar()->maximum() != hidden)
            return "the strip scrolls " + std::to_string(scroller->horizontalScrollBar()->maximum()) + " of the " +
                   std::to_string(hidden) + " points its tabs run past it";
    } else if (row->geometry() != strip.rect()) {
        return "the filling row is not the strip's own box";
    }
    return {};
}
