#pragma once
// Restarting the program once with another interface language. Self-tests always run in English.
#include <optional>
#include <string>
#include <vector>

using Args = std::vector<std::string>;

namespace LanguageRestart {
struct Plan {
    std::string code;     // the language, e.g. "pt-BR"
    std::string locale;   // "en_US" for "en", else the code with "-" turned into "_"
    Args arguments;       // the new argument vector, element 0 being the executable
};

// What the restart would run, or nothing when no restart is due: the command line already carries
// "-AppleLanguages", or holds neither a "--lang CODE" pair nor an argument beginning with "--selftest".
std::optional<Plan> plan(const Args& args, const std::string& executable);

// Replaces the process image with the plan's arguments, the environment unchanged. Returns only when
// that failed, after writing "--lang: could not start PATH again" to standard error; the caller then
// ends with status 1.
void perform(const Plan& plan);
}
