#include "Shell/app/App.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {
TEST(AppDelegate, LogLineKeepsNoTokens) {
    struct Case { const char* url; const char* line; };
    const Case cases[] = {
        {"quillory://claim/AbC123tok", "quillory://claim/…"},
        {"QUILLORY://Add", "quillory://add"},
        {"quillory://add/", "quillory://add"},
        {"https://quillory.app/s/tok?venue=v1&x=secret&Upper=1&way_too_long_name=2", "https://quillory.app/…?venue&x"},
        {"quillory://messages?code=123456", "quillory://messages?code"},
        {"quillory://gift?9=1", "quillory://gift"},
        {"", "a link that is not a URL"},
    };
    for (auto [url, line] : cases)
        EXPECT_EQ(AppDelegate::logLine(QUrl(QString::fromUtf8(url))).toStdString(), line) << url;
}
}

#include "Shell/app/Language.h"

namespace {
TEST(Language, ReadsWhatTheRestartAdded) {
    struct Case { Args args; std::optional<std::string> language, locale; };
    const Case cases[] = {
        {{"q", "-AppleLanguages", "(pt-BR)", "-AppleLocale", "pt_BR"}, "pt-BR", "pt_BR"},
        {{"q", "-AppleLanguages", "(de, en)"}, "de", std::nullopt},
        {{"q", "-AppleLanguages", "(\"fr\")"}, "fr", std::nullopt},
        {{"q", "-AppleLanguages", "()"}, std::nullopt, std::nullopt},
        {{"q", "-AppleLanguages"}, std::nullopt, std::nullopt},
        {{"q", "--lang", "de"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Language::requested(c.args), c.language);
        EXPECT_EQ(Language::requestedLocale(c.args), c.locale);
    }
}
}
