#include "Base/core/Localized.h"

#include <memory>
#include <mutex>

namespace Localized {
namespace {
std::mutex translatorMutex;
std::shared_ptr<const Translator> installed;

std::shared_ptr<const Translator> current() {
    std::lock_guard lock(translatorMutex);
    return installed;
}
}

void setTranslator(Translator translator) {
    auto next = translator ? std::make_shared<const Translator>(std::move(translator)) : nullptr;
    std::lock_guard lock(translatorMutex);
    installed = std::move(next);
}

std::string text(const char* context, const char* source) {
    // Called outside the lock so a translator may itself use Localized without deadlock.
    auto translator = current();
    return translator ? (*translator)(context, source) : std::string(source);
}

std::string format(std::string_view sentence, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(sentence.size());
    for (std::size_t i = 0; i < sentence.size(); ++i) {
        const bool marker = sentence[i] == '%' && i + 1 < sentence.size() && sentence[i + 1] >= '1' &&
                            sentence[i + 1] <= '9';
        const auto index = marker ? static_cast<std::size_t>(sentence[i + 1] - '1') : values.size();
        if (index < values.size()) {
            out += values.begin()[index];
            ++i;
        } else {
            out += sentence[i];
        }
    }
    return out;
}
}
