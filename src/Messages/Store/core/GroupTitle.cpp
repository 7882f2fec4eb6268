#include "Messages/Store/core/GroupTitle.h"

#include <algorithm>

#include "Base/core/Localized.h"
#include "Messages/Store/core/Graphemes.h"
#include "Base/core/UnicodeSpace.h"

namespace GroupTitle {
namespace {
constexpr std::size_t kLabelCharacters = 24;

// Names joined the way the system's list formatter joins them: "A and B", "A, B, and C".
std::string listed(const std::vector<std::string>& names) {
    if (names.size() == 1) return names.front();
    if (names.size() == 2) return Localized::format(LOCALIZED("GroupTitle", "%1 and %2"), {names[0], names[1]});
    std::string joined = names.front();
    for (std::size_t i = 1; i + 1 < names.size(); ++i)
        joined = Localized::format(LOCALIZED("GroupTitle", "%1, %2"), {joined, names[i]});
    return Localized::format(LOCALIZED("GroupTitle", "%1, and %2"), {joined, names.back()});
}
}

std::string placeholder() {
    //: A group's name until its sealed name has arrived
    return LOCALIZED("GroupTitle", "Group");
}

std::optional<std::string> sealed(const Contact& contact) {
    if (contact.sealedName) {
        if (contact.sealedName->empty()) return std::nullopt;
        return contact.sealedName;
    }
    if (contact.kind != Contact::Kind::group) return std::nullopt;
    // Contacts from before sealed names may hold the group's name, or a placeholder stored as a name.
    const auto trimmed = UnicodeSpace::trimmed(contact.name);
    if (trimmed.empty() || trimmed == placeholder() || trimmed == "Group") return std::nullopt;
    return contact.name;
}

std::string fallback(const std::vector<Contact::Member>& members, const std::vector<Contact::Member>& invited,
                     const std::optional<std::string>& me) {
    std::vector<std::string> names;
    auto take = [&](const Contact::Member& member) {
        if (me && member.personId == *me) return;
        std::string name(UnicodeSpace::trimmed(member.name));
        if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return;
        names.push_back(std::move(name));
    };
    std::for_each(members.begin(), members.end(), take);
    std::for_each(invited.begin(), invited.end(), take);
    return names.empty() ? placeholder() : listed(names);
}

Contact merged(Contact incoming, const Contact& stored, const std::optional<std::string>& me) {
    auto known = sealed(stored);
    if (!known) known = sealed(incoming);
    if (known) {
        incoming.sealedName = *known;
        incoming.name = *known;
    } else {
        incoming.sealedName = std::string();
        incoming.name = fallback(incoming.members, incoming.invitedMembers, me);
    }
    if (stored.groupStyle) incoming.groupStyle = stored.groupStyle;
    if (stored.groupInfoEpoch)
        incoming.groupInfoEpoch = std::max(*stored.groupInfoEpoch, incoming.groupInfoEpoch.value_or(*stored.groupInfoEpoch));
    incoming.noticeEpoch = std::max(incoming.noticeEpoch, stored.noticeEpoch);
    return incoming;
}

std::string shortLabel(std::string_view name) {
    const std::string cut = Graphemes::prefix(UnicodeSpace::trimmed(name), kLabelCharacters);
    return std::string(Graphemes::trimmedBlanks(cut));
}

std::optional<GroupSettings> restyled(std::optional<GroupSettings> style, const std::optional<std::string>& oldName,
                                      const std::string& newName) {
    if (!style || !oldName || *oldName == newName) return style;
    auto& label = style->label;
    if (!label || label->style == "none" || !label->text) return style;
    // A label that no longer reads the old name holds the owner's own words.
    if (shortLabel(*label->text) != shortLabel(*oldName)) return style;
    label->text = shortLabel(newName);
    return style;
}
}
