#pragma once
// Translatable sentences for code below Qt. The app installs a translator at start-up that asks Qt's
// translation catalogue; until then (and in core tests) the source sentence is the text.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// Marks a sentence for Qt's lupdate without pulling Qt into core.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

// The translated sentence. lupdate finds it when run with -tr-function-alias QT_TRANSLATE_NOOP+=LOCALIZED;
// writing Localized::text(ctx, QT_TRANSLATE_NOOP(ctx, "…")) out in full works without the alias.
#define LOCALIZED(context, source) ::Localized::text(context, QT_TRANSLATE_NOOP(context, source))

namespace Localized {
using Translator = std::function<std::string(const char* context, const char* source)>;

// Replaces the translator for the whole process; an empty one restores the identity. Thread-safe.
void setTranslator(Translator translator);

// The sentence in the user's language. Thread-safe.
std::string text(const char* context, const char* source);

// Fills Qt-style markers %1 to %9 in a translated sentence, so translators can move the values.
// A marker without a value, and any other '%', stays as written.
std::string format(std::string_view sentence, std::initializer_list<std::string_view> values);
}
