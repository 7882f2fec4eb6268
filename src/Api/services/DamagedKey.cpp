#include "Api/services/DamagedKey.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace DamagedKey {
namespace {
struct State {
    std::mutex mutex;
    Ask ask;
    bool asked = false;
};

State& state() {
    static State instance;
    return instance;
}

QString text(const char* source) { return QCoreApplication::translate("DamagedKey", source); }
}

void setAsk(Ask ask) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.ask = std::move(ask);
    s.asked = false;
}

bool asked() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.asked;
}

void offerReset(std::function<void()> reset) {
    Ask ask;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (s.asked) return;
        s.asked = true;
        ask = s.ask;
    }
    auto* app = QCoreApplication::instance();
    if (!ask || !app) return;
    QMetaObject::invokeMethod(
        app, [ask = std::move(ask), reset = std::move(reset)] {
            if (ask()) reset();
        },
        Qt::QueuedConnection);
}

QString message() { return text(QT_TRANSLATE_NOOP("DamagedKey", "Quillory's key in your keyring is damaged")); }

QString informativeText() {
    return text(QT_TRANSLATE_NOOP("DamagedKey",
                                  "Quillory can make a new one. The stickers on this computer stay, but this "
                                  "computer becomes a new device, so your phone or browser will need to be linked to it "
                                  "again."));
}

QString makeNewKeyButton() { return text(QT_TRANSLATE_NOOP("DamagedKey", "Make a New Key")); }
QString notNowButton() { return text(QT_TRANSLATE_NOOP("DamagedKey", "Not Now")); }
}
