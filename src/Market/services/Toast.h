#pragma once
// The application-wide toast: a short message shown on the screen under the pointer, in place of any
// toast already showing. The launch installs the toast window (Market/ui/ToastWindow); before that,
// and in processes without windows, a toast is only a trace line.
#include <QString>

#include <functional>
#include <optional>

namespace Toast {
struct Message {
    QString title;
    std::optional<QString> detail;
    QString symbol;    // the symbol's name, as the icon set knows it
    double seconds = 0;
    std::function<void()> action;   // what a click on the toast does; nothing when empty
    // The action's button ("Undo"); with one, only the button runs the action, so a click meant for
    // something under the toast never undoes anything.
    QString actionTitle;
};

using Presenter = std::function<void(const Message& message)>;

// Shows the toast. Main thread; never fails.
void show(QString title, std::optional<QString> detail, QString symbol, double seconds,
          std::function<void()> action = {}, QString actionTitle = {});
// Replaces what show() does (the windows, or a test's recorder); an empty presenter restores the
// trace line.
void setPresenter(Presenter presenter);
}
