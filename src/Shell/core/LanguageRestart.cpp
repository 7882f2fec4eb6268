#include "Shell/core/LanguageRestart.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace LanguageRestart {
namespace {
bool has(const Args& args, std::string_view value) {
    return std::find(args.begin(), args.end(), value) != args.end();
}

std::string localeFor(const std::string& code) {
    if (code == "en") return "en_US";
    std::string locale = code;
    std::replace(locale.begin(), locale.end(), '-', '_');
    return locale;
}
}

std::optional<Plan> plan(const Args& args, const std::string& executable) {
    // The restarted process carries -AppleLanguages, so this is what makes the restart happen once.
    if (has(args, "-AppleLanguages")) return std::nullopt;

    Args kept(args.begin() + (args.empty() ? 0 : 1), args.end());
    std::string code;
    auto lang = std::find(kept.begin(), kept.end(), "--lang");
    if (lang != kept.end() && std::next(lang) != kept.end()) {
        code = *std::next(lang);
        kept.erase(lang, lang + 2);
    } else if (std::any_of(kept.begin(), kept.end(), [](const std::string& a) { return a.starts_with("--selftest"); })) {
        code = "en";
    } else {
        return std::nullopt;
    }

    Plan result{code, localeFor(code), {executable}};
    result.arguments.insert(result.arguments.end(), kept.begin(), kept.end());
    result.arguments.insert(result.arguments.end(), {"-AppleLanguages", "(" + code + ")", "-AppleLocale", result.locale});
    return result;
}

void perform(const Plan& plan) {
    std::vector<char*> argv;
    argv.reserve(plan.arguments.size() + 1);
    for (const auto& argument : plan.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv.front(), argv.data());
    std::fprintf(stderr, "--lang: could not start %s again\n", plan.arguments.front().c_str());
}
}
