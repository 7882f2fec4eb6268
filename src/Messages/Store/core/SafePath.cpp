#include "Messages/Store/core/SafePath.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "Base/core/UnicodeSpace.h"

namespace SafePath {
namespace {
// Format characters (general category Cf): invisible, they let a name show one thing and be another
// ("exe.pdf" written right to left), so they go with the C0 and C1 controls.
constexpr std::array<std::pair<char32_t, char32_t>, 21> kFormatRanges{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

bool isControl(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    return std::any_of(kFormatRanges.begin(), kFormatRanges.end(),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// The length of the well-formed UTF-8 scalar at `at`, or 0.
std::size_t scalarLength(std::string_view s, std::size_t at, char32_t& scalar) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > s.size()) return 0;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    scalar = c;
    return length;
}

std::string_view lastPiece(std::string_view text) {
    const auto isSeparator = [](char c) { return c == '/' || c == '\\' || c == ':'; };
    std::size_t end = text.size();
    while (end > 0 && isSeparator(text[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !isSeparator(text[begin - 1])) --begin;
    return text.substr(begin, end - begin);
}

std::string withoutControls(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        char32_t scalar = 0;
        const std::size_t length = scalarLength(text, at, scalar);
        if (length == 0) {
            ++at;
            continue;
        }
        if (!isControl(scalar)) out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

// Removes whole scalars from the end until the text fits.
void cutTo(std::string& text, std::size_t bytes) {
    while (text.size() > bytes) {
        text.pop_back();
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    }
}

std::string shortened(std::string text) {
    if (text.size() <= kMaxComponentBytes) return text;
    const std::string_view ext = extension(text);
    const std::string suffix = !ext.empty() && ext.size() <= kMaxKeptExtensionBytes ? "." + std::string(ext) : "";
    text.resize(text.size() - suffix.size());
    cutTo(text, kMaxComponentBytes - suffix.size());
    return text + suffix;
}
}

std::string component(std::string_view text, std::string_view fallback) {
    const std::string piece = withoutControls(lastPiece(text));
    // Dots and white space of any kind may come mixed ("\u3000. name"); strip both until neither leads.
    std::string_view rest = piece;
    for (std::size_t before = std::string_view::npos; before != rest.size();) {
        before = rest.size();
        rest = UnicodeSpace::trimmed(rest);
        rest.remove_prefix(std::min(rest.find_first_not_of(". "), rest.size()));
    }
    // The cut may end inside white space the name had between words.
    const std::string result(UnicodeSpace::trimmed(shortened(std::string(rest))));
    if (result.empty() || result == "." || result == "..") return std::string(fallback);
    return result;
}

bool isRef(std::string_view text) {
    if (text.size() < 8 || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == ':' || c == '-';
    });
}

std::string_view extension(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return last.substr(dot + 1);
}
}
