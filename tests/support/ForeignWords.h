#pragma once
// Words that belong to another desktop and mislead someone on Linux: a text shown on screen names
// the keyring, the file manager, this computer or the desktop's settings instead.
#include <QString>
#include <QStringList>

namespace ForeignWords {
// The first such word in `text`, or an empty string when there is none.
inline QString in(const QString& text) {
    static const QStringList words = {QStringLiteral("Keychain"), QStringLiteral("Finder"), QStringLiteral("Mac"),
                                      QStringLiteral("macOS"), QStringLiteral("System Settings"), QStringLiteral("Dock"),
                                      QStringLiteral("menu bar"), QStringLiteral("Privacy & Security"),
                                      QStringLiteral("Automation"), QStringLiteral("⌘"), QStringLiteral("Command-")};
    for (const auto& word : words) {
        // Whole words only, so "Machine" or "Docker" are no faults.
        qsizetype at = 0;
        while ((at = text.indexOf(word, at)) >= 0) {
            const qsizetype end = at + word.size();
            const bool startsWord = at == 0 || !text[at - 1].isLetterOrNumber();
            const bool endsWord = end >= text.size() || !text[end].isLetter();
            if (startsWord && endsWord) return word;
            at = end;
        }
    }
    return {};
}
}
