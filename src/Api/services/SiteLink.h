#pragma once
// The application's language as the website and the server's language header see it.
#include <QString>

namespace SiteLink {
// The first of the interface languages this run prefers (QLocale's default, which the --lang switch
// sets) in its shortest form, such as "en", "de" or "pt-PT"; "en" when there is none. Worked out at
// every read.
QString appLanguage();
}
