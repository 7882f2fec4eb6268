#pragma once
// The sheet's recurring short texts, each a translatable string with its translator comment.
#include <QString>

#include "Market/core/EditionMark.h"
#include "Market/core/SeasonMark.h"

#include <string>

#include "Sheet/core/SheetPage.h"
#include "Sheet/core/RemoveWarning.h"

namespace SheetText {
QString popular();
QString emoji();
QString yourStickers();
QString onDesktop();
QString yours();
QString free();
QString search(long long count);
QString noResults(const QString& query);
QString number(long long value);
QString all(long long count);
// A whole number as the locale groups it (1,204 in English).
QString grouped(long long value);
QString originTitle(StickerOrigin origin);
// The line a seasonal sticker carries in its menu: its season and this computer's copy number, or that it
// is a limited edition while unnumbered.
QString seasonLine(const SeasonMark& mark);
// The line of a numbered copy: "No. n", or "No. n of m" for an edition of known size, followed by
// " · Bought" for a bought copy.
QString editionLine(const EditionMark& mark);
// The remove alert's informative text for the chosen sentences.
QString removeWarning(const RemoveWarning::Sentences& sentences, const QString& seasonName,
                      const QString& lastDay, long long copyNumber);
}
