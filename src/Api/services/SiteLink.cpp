#include "Api/services/SiteLink.h"

#include <QLocale>
#include <QStringList>

namespace SiteLink {
QString appLanguage() {
    const QStringList languages = QLocale().uiLanguages();
    const QString first = languages.isEmpty() ? QString() : languages.first();
    // The C and POSIX locales name no language at all; the application's own language is English.
    if (first.isEmpty() || first == QLatin1String("C") || first == QLatin1String("POSIX")) return QStringLiteral("en");
    // Qt lists the fullest form first ("de-Latn-DE"); the shortest form that still names the same
    // language is what localisations are called ("de", but "pt-PT" beside Brazil's "pt").
    const QString shortest = QLocale(first).bcp47Name();
    return shortest.isEmpty() ? first : shortest;
}
}
