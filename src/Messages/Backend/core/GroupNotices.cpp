#include "Messages/Backend/core/GroupNotices.h"

#include <algorithm>
#include <map>

#include "Base/core/Decode.h"
#include "Base/core/Localized.h"
#include "Messages/Store/core/Graphemes.h"

namespace {

std::map<std::string, std::string> namesOf(const std::vector<nlohmann::json>& members) {
    std::map<std::string, std::string> names;
    for (const auto& member : members) {
        if (!member.is_object()) continue;
        const auto person = Decode::lenient<std::string>(member, "personId");
        const auto name = Decode::lenient<std::string>(member, "name");
        if (person && name) names.emplace(*person, Graphemes::prefix(*name, GroupNotices::kNameCharacters));
    }
    return names;
}

std::string one(std::string_view sentence, const std::string& name) { return Localized::format(sentence, {name}); }
std::string two(std::string_view sentence, const std::string& first, const std::string& second) {
    return Localized::format(sentence, {first, second});
}

std::optional<std::string> line(const GroupChain::Change& c, bool actorMe, bool memberMe, const std::string& actor,
                                const std::string& member) {
    if (c.change == "add") {
        //: Line in a group: the user invited someone; %1 is the person added
        if (actorMe) return one(LOCALIZED("GroupNotices", "You added %1"), member);
        //: Line in a group: the owner invited the user; %1 is the owner's name
        if (memberMe) return one(LOCALIZED("GroupNotices", "%1 added you"), actor);
        //: Line in a group: the owner invited someone; first %1 is who, %2 is the person added
        return two(LOCALIZED("GroupNotices", "%1 added %2"), actor, member);
    }
    if (c.change == "join") {
        if (c.actorPerson != c.member) return std::nullopt;
        //: Line in a group: the user joined it
        if (memberMe) return LOCALIZED("GroupNotices", "You joined");
        //: Line in a group: someone joined; %1 is their name
        return one(LOCALIZED("GroupNotices", "%1 joined"), member);
    }
    if (c.change == "remove") {
        //: Line in a group: the user left it
        if (actorMe && memberMe) return LOCALIZED("GroupNotices", "You left");
        //: Line in a group: the user, as owner, removed someone; %1 is the person removed
        if (actorMe) return one(LOCALIZED("GroupNotices", "You removed %1"), member);
        //: Line in a group: the owner removed the user; %1 is the owner's name
        if (memberMe) return one(LOCALIZED("GroupNotices", "%1 removed you"), actor);
        //: Line in a group: the owner removed someone; %1 is who, %2 the person removed
        return two(LOCALIZED("GroupNotices", "%1 removed %2"), actor, member);
    }
    if (c.change == "leave") {
        if (memberMe) return LOCALIZED("GroupNotices", "You left");
        //: Line in a group: someone left; %1 is their name
        return one(LOCALIZED("GroupNotices", "%1 left"), member);
    }
    if (c.change == "owner") {
        //: Line in a group: the owner role passed to the user
        if (memberMe) return LOCALIZED("GroupNotices", "You’re now in charge of the group");
        //: Line in a group: the owner role passed on; %1 is the new owner's name
        return one(LOCALIZED("GroupNotices", "%1 is now in charge of the group"), member);
    }
    if (c.change == "admin") {
        //: Line in a group: the user made someone an admin; %1 is their name
        if (actorMe) return one(LOCALIZED("GroupNotices", "You made %1 an admin"), member);
        //: Line in a group: someone made the user an admin; %1 is who did
        if (memberMe) return one(LOCALIZED("GroupNotices", "%1 made you an admin"), actor);
        //: Line in a group: someone made another an admin; %1 is who did, %2 the new admin ("Ana made Ben an admin")
        return two(LOCALIZED("GroupNotices", "%1 made %2 an admin"), actor, member);
    }
    if (c.change == "unadmin") {
        //: Line in a group: the user, as owner, took someone's admin role away; %1 is their name
        if (actorMe) return one(LOCALIZED("GroupNotices", "You removed %1 as admin"), member);
        //: Line in a group: the owner took the user's admin role away; %1 is the owner's name
        if (memberMe) return one(LOCALIZED("GroupNotices", "%1 removed you as admin"), actor);
        //: Line in a group: the owner took someone's admin role away; %1 is the owner, %2 the person ("Ana removed Ben as admin")
        return two(LOCALIZED("GroupNotices", "%1 removed %2 as admin"), actor, member);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> GroupNotices::lines(const std::vector<GroupChain::Change>& changes, std::int64_t noticeEpoch,
                                             const std::vector<nlohmann::json>& members,
                                             const std::optional<std::string>& me) {
    const auto names = namesOf(members);
    const auto nameOf = [&](const std::string& person) {
        const auto it = names.find(person);
        return it == names.end() ? std::string("?") : it->second;
    };
    std::vector<const GroupChain::Change*> ordered;
    for (const auto& c : changes) ordered.push_back(&c);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->epoch < b->epoch; });
    std::vector<std::string> out;
    for (const auto* c : ordered) {
        if (c->epoch <= noticeEpoch) continue;
        const bool actorMe = me && c->actorPerson == *me;
        const bool memberMe = me && c->member == *me;
        if (auto text = line(*c, actorMe, memberMe, nameOf(c->actorPerson), nameOf(c->member)))
            out.push_back(std::move(*text));
    }
    return out;
}
