#include "Sheet/ui/SheetText.h"

#include <QCoreApplication>
#include <QLocale>

namespace SheetText {
namespace {
QString tr(const char* text, const char* comment, int n = -1) {
    return QCoreApplication::translate("SheetView", text, comment, n);
}
}

// The section titles and captions are looked up once, on first use, and kept for the process.
QString popular() {
    static const QString text = tr("Popular", "Sheet section title: the free Popular sticker pack");
    return text;
}
QString emoji() {
    static const QString text = tr("Emoji", "Sheet section title: emoji to make into stickers");
    return text;
}
QString yourStickers() {
    static const QString text = tr("Your Stickers", "Sheet section title: the user's own stickers");
    return text;
}
QString onDesktop() {
    static const QString text = tr("On Desktop", "Caption under a sheet sticker that is stuck on a desktop");
    return text;
}
QString yours() {
    static const QString text = tr("Yours", "Caption under a free sticker the user already has a copy of");
    return text;
}
QString free() {
    static const QString text = tr("Free", "Caption under a sticker anyone can take for free");
    return text;
}

QString grouped(long long value) { return QLocale().toString(value); }

QString search(long long count) {
    return tr("Search %1 stickers", "PLURAL: placeholder of a search field; how many stickers it searches, e.g. Search 120 stickers",
              static_cast<int>(count)).arg(grouped(count));
}
QString noResults(const QString& query) {
    return tr("No Results for “%1”", "Title when a search finds nothing; %1 is what was typed").arg(query);
}
QString number(long long value) {
    return tr("No. %1", "Caption under a seasonal sticker: this computer's copy number in that sticker's run, e.g. No. 1,204").arg(grouped(value));
}
QString all(long long count) {
    return tr("All %1", "PLURAL: button that opens every sticker or emoji of a sheet section; the number there is, e.g. All 120",
              static_cast<int>(count)).arg(grouped(count));
}

QString seasonLine(const SeasonMark& mark) {
    const QString name = QString::fromStdString(mark.name);
    if (mark.edition)
        return tr("%1 · No. %2", "A seasonal sticker's season and this computer's copy number, in its menus and toasts; %1 is the season's name from the server, %2 the number, e.g. Halloween 2026 · No. 1,204")
            .arg(name, grouped(*mark.edition));
    return tr("%1 · Limited edition", "A seasonal sticker's season while this computer's copy has no number yet; %1 is the season's name from the server")
        .arg(name);
}

QString editionLine(const EditionMark& mark) {
    QString line = mark.of ? tr("No. %1 of %2", "A numbered copy of an edition of known size, e.g. No. 12 of 500")
                                 .arg(grouped(mark.number), grouped(*mark.of))
                           : tr("No. %1", "A numbered copy, e.g. No. 12").arg(grouped(mark.number));
    if (mark.paid) line += tr(" · Bought", "After a copy's number: the user bought this copy");
    return line;
}

QString removeWarning(const RemoveWarning::Sentences& s, const QString& season, const QString& lastDay, long long number) {
    using RemoveWarning::Closing;
    QString text = s.onDesktop
        ? tr("It will be peeled off your desktop and removed from this computer.", "Uninstall alert, first sentence, for a sticker that is on a desktop")
        : tr("It will be removed from this computer.", "Uninstall alert, first sentence, for a sticker that is only on the sheet");
    if (s.copy)
        text += u' ' + tr("It leaves your linked phones too.", "Uninstall alert, after the first sentence, for a copy: it is removed from every device linked to this computer");
    const QString n = QLocale().toString(number);
    QString closing;
    switch (s.closing) {
    case Closing::none: break;
    case Closing::made: closing = tr("Quillory won't download it again, so this can't be undone. Links you've shared to it keep working.", "Uninstall alert, after the first sentence, for a sticker the user made"); break;
    case Closing::bought: closing = tr("You bought it, so the code from your receipt brings it back on this computer.", "Uninstall alert, after the first sentence, for a bought limited edition"); break;
    case Closing::boardCopy: closing = tr("You can take it again from This Week while it's in the top 10.", "Uninstall alert, after the first sentence, for a free copy taken from the This Week board"); break;
    case Closing::sharedLink: closing = tr("You can add it again from the link it came from while that link is still open.", "Uninstall alert, after the first sentence, for a sticker someone shared with the user"); break;
    case Closing::seasonOver: closing = tr("%1 is over, so it can't be taken again: it's gone for good.", "Uninstall alert, after the first sentence, for a sticker from a season that has ended; %1 is the season's name from the server, e.g. Halloween 2026").arg(season); break;
    case Closing::seasonOpen: closing = tr("You can take it again from the sheet and keep its number. Once %1 ends, it's gone for good.", "Uninstall alert, after the first sentence, for a seasonal sticker; %1 is the season's name from the server, e.g. Halloween 2026").arg(season); break;
    case Closing::seasonOpenNumbered: closing = tr("You can take it again from the sheet and keep No. %1. Once %2 ends, it's gone for good.", "Uninstall alert, after the first sentence, for a seasonal sticker; %1 is this computer's copy number, %2 the season's name from the server, e.g. Halloween 2026").arg(n, season); break;
    case Closing::seasonUntil: closing = tr("You can take it again from the sheet until %1 and keep its number. Once %2 ends, it's gone for good.", "Uninstall alert, after the first sentence, for a seasonal sticker; %1 is the season's last day (short day and month), %2 the season's name from the server, e.g. Halloween 2026").arg(lastDay, season); break;
    case Closing::seasonUntilNumbered: closing = tr("You can take it again from the sheet until %1 and keep No. %2. Once %3 ends, it's gone for good.", "Uninstall alert, after the first sentence, for a seasonal sticker; %1 is the season's last day (short day and month), %2 this computer's copy number, %3 the season's name from the server, e.g. Halloween 2026").arg(lastDay, n, season); break;
    case Closing::popular: closing = tr("It's free to take again from Popular.", "Uninstall alert, after the first sentence, for a copy of a Popular sticker"); break;
    case Closing::emoji: closing = tr("It's free to add again from Emoji.", "Uninstall alert, after the first sentence, for an emoji sticker"); break;
    case Closing::starter: closing = tr("Restore Starter Stickers in the sheet's ⋯ menu brings it back.", "Uninstall alert, after the first sentence, for a starter sticker; Restore Starter Stickers is the menu item's name"); break;
    case Closing::alive: closing = tr("It's free to add again from Alive.", "Uninstall alert, after the first sentence, for a behaviour sticker (Melting Butter, Touch Grass…); Alive is the sheet section's name"); break;
    case Closing::combo: closing = tr("Drop the same two stickers together again to get it back.", "Uninstall alert, after the first sentence, for a combo sticker (unlocked by dropping two stickers together)"); break;
    case Closing::ingredient: closing = tr("It's free to add again from the Kitchen.", "Uninstall alert, after the first sentence, for an ingredient sticker; Kitchen is the sheet section's name"); break;
    case Closing::living: closing = QStringLiteral("It's free to add again from Living Stickers, as it was."); break;
    }
    if (!closing.isEmpty()) text += u' ' + closing;
    return text;
}
}
