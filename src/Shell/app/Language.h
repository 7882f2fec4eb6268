#pragma once
// The interface language of this run: the one the language restart asked for, else the system's.
#include "Shell/core/LanguageRestart.h"

#include <optional>
#include <string>

namespace Language {
// The code inside "-AppleLanguages" "(code)", or nothing. The value may list several codes, as the
// other platforms do ("(de, en)"); the first one counts.
std::optional<std::string> requested(const Args& args);
// The locale after "-AppleLocale", or nothing.
std::optional<std::string> requestedLocale(const Args& args);

// Makes the language and locale of `args` the default for QLocale and installs Qt's and Quillory's
// translators for it. Needs the application object.
void install(const Args& args);
}
