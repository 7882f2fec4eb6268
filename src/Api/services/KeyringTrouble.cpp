#include "Api/services/KeyringTrouble.h"

#include "Base/core/Trace.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace KeyringTrouble {
namespace {
struct State {
    std::mutex mutex;
    Tell tell;
    bool told = false;
};

State& state() {
    static State instance;
    return instance;
}
}

void setTell(Tell tell) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.tell = std::move(tell);
    s.told = false;
}

void failed(const QString& sentence) {
    Tell tell;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (s.told || !s.tell) return;
        s.told = true;
        tell = s.tell;
    }
    auto* app = QCoreApplication::instance();
    if (!app) return;
    Trace::log("keyring: the key could not be read; the person is told");
    QMetaObject::invokeMethod(app, [tell = std::move(tell), sentence] { tell(sentence); }, Qt::QueuedConnection);
}

void recovered() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.told = false;
}
}
