#include "Shell/core/LanguageRestart.h"

#include <gtest/gtest.h>

namespace {
const std::string exe = "/opt/quillory/quillory";

struct Case {
    const char* name;
    Args args;
    std::optional<Args> restartedWith;   // nothing: no restart
};

TEST(LanguageRestart, Plans) {
    const Args en = {"-AppleLanguages", "(en)", "-AppleLocale", "en_US"};
    auto with = [](Args head, const Args& tail) { head.insert(head.end(), tail.begin(), tail.end()); return head; };
    const Case cases[] = {
        {"no arguments", {"./quillory"}, std::nullopt},
        {"lang en", {"./quillory", "--lang", "en"}, with({exe}, en)},
        {"lang pt-BR keeps the other arguments", {"q", "--open-sheet", "--lang", "pt-BR", "x"},
         Args{exe, "--open-sheet", "x", "-AppleLanguages", "(pt-BR)", "-AppleLocale", "pt_BR"}},
        {"lang without code", {"q", "--lang"}, std::nullopt},
        {"lang without code but a self-test", {"q", "--selftest-api", "--lang"},
         with({exe, "--selftest-api", "--lang"}, en)},
        {"self-test restarts in English", {"q", "--selftest-canonical", "--out", "f"},
         with({exe, "--selftest-canonical", "--out", "f"}, en)},
        {"unknown self-test still restarts", {"q", "--selftest-nothing"}, with({exe, "--selftest-nothing"}, en)},
        {"lang wins over a self-test", {"q", "--selftest-api", "--lang", "de"},
         Args{exe, "--selftest-api", "-AppleLanguages", "(de)", "-AppleLocale", "de"}},
        {"already restarted", {"q", "--lang", "fr", "-AppleLanguages", "(fr)"}, std::nullopt},
        {"already restarted with a self-test", {"q", "--selftest-api", "-AppleLanguages", "(en)"}, std::nullopt},
        {"only the first lang pair goes", {"q", "--lang", "fr", "--lang", "de"},
         Args{exe, "--lang", "de", "-AppleLanguages", "(fr)", "-AppleLocale", "fr"}},
    };
    for (const auto& c : cases) {
        auto plan = LanguageRestart::plan(c.args, exe);
        ASSERT_EQ(plan.has_value(), c.restartedWith.has_value()) << c.name;
        if (plan) {
            EXPECT_EQ(plan->arguments, *c.restartedWith) << c.name;
        }
    }
}

TEST(LanguageRestart, LocaleOfCode) {
    struct L { const char* code; const char* locale; };
    for (auto [code, locale] : {L{"en", "en_US"}, L{"en-GB", "en_GB"}, L{"pt-BR", "pt_BR"}, L{"zh-Hant-TW", "zh_Hant_TW"}, L{"fr", "fr"}}) {
        auto plan = LanguageRestart::plan({"q", "--lang", code}, exe);
        ASSERT_TRUE(plan) << code;
        EXPECT_EQ(plan->locale, locale) << code;
        EXPECT_EQ(plan->code, code);
    }
}
}
