#include "Market/services/Toast.h"

#include <mutex>
#include <utility>

#include "Base/core/Trace.h"

namespace {
std::mutex& presenterLock() {
    static std::mutex lock;
    return lock;
}

Toast::Presenter& presenter() {
    static Toast::Presenter installed;
    return installed;
}
}  // namespace

namespace Toast {
void show(QString title, std::optional<QString> detail, QString symbol, double seconds, std::function<void()> action,
          QString actionTitle) {
    Presenter current;
    {
        std::lock_guard lock(presenterLock());
        current = presenter();
    }
    Message message{std::move(title), std::move(detail), std::move(symbol), seconds, std::move(action),
                    std::move(actionTitle)};
    if (current)
        current(message);
    else
        Trace::log("toast: " + message.title.toStdString());
}

void setPresenter(Presenter replacement) {
    std::lock_guard lock(presenterLock());
    presenter() = std::move(replacement);
}
}  // namespace Toast
