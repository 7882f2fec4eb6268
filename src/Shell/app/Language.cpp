#include "Shell/app/Language.h"

#include "Base/core/Localized.h"
#include "Base/core/Text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>

namespace Language {
namespace {
std::optional<std::string> after(const Args& args, std::string_view name) {
    auto found = std::find(args.begin(), args.end(), name);
    if (found == args.end() || std::next(found) == args.end()) return std::nullopt;
    return *std::next(found);
}

void installTranslator(const QLocale& locale, const QString& name, const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, name, QStringLiteral("_"), folder)) QCoreApplication::installTranslator(translator);
    else delete translator;
}
}

std::optional<std::string> requested(const Args& args) {
    auto value = after(args, "-AppleLanguages");
    if (!value) return std::nullopt;
    std::string list = *value;
    if (list.starts_with('(')) list.erase(0, 1);
    if (list.ends_with(')')) list.pop_back();
    std::string first(Text::trimmedSpacesAndTabs(std::string_view(list).substr(0, list.find(','))));
    if (first.size() >= 2 && first.front() == '"' && first.back() == '"') first = first.substr(1, first.size() - 2);
    if (first.empty()) return std::nullopt;
    return first;
}

std::optional<std::string> requestedLocale(const Args& args) { return after(args, "-AppleLocale"); }

void install(const Args& args) {
    QLocale locale = QLocale::system();
    if (auto name = requestedLocale(args)) locale = QLocale(QString::fromStdString(*name));
    else if (auto code = requested(args)) locale = QLocale(QString::fromStdString(*code));
    QLocale::setDefault(locale);

    // The interface language decides the translations; the locale only formats numbers and dates.
    const QLocale language = requested(args) ? QLocale(QString::fromStdString(*requested(args))) : locale;
    installTranslator(language, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    installTranslator(language, QStringLiteral("quillory"), QStringLiteral(":/i18n"));
    Localized::setTranslator([](const char* context, const char* source) {
        return QCoreApplication::translate(context, source).toStdString();
    });
}
}
