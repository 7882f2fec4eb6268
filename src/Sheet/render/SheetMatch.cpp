#include "Sheet/render/SheetMatch.h"

#include <QString>

namespace SheetMatch {
namespace {
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A query longer than the text can never be inside it: that keeps a pasted novel from costing a
// quadratic scan of every sticker on each keystroke.
bool folded(const QString& text, const QString& query) {
    if (query.isEmpty() || query.size() > text.size() * 3) return false;
    return text.contains(query, Qt::CaseInsensitive);
}
}

bool contains(std::string_view text, std::string_view query) { return folded(qt(text), qt(query)); }

bool matches(const Sticker& sticker, std::string_view query, const EmojiNames& emojiNames) {
    const QString q = qt(query);
    if (q.isEmpty()) return false;
    auto has = [&](std::string_view text) { return folded(qt(text), q); };
    if (has(sticker.title)) return true;
    if (sticker.emoji && emojiNames)
        if (auto name = emojiNames(*sticker.emoji); name && has(*name)) return true;
    if (sticker.season && has(sticker.season->name)) return true;
    for (const auto& label : sticker.labels)
        if (has(label.text) || has(label.id)) return true;
    return sticker.place && sticker.place->name && has(*sticker.place->name);
}

bool matches(const PopularEntry& entry, std::string_view query) {
    return contains(entry.title, query) || (entry.group && contains(*entry.group, query));
}
}
