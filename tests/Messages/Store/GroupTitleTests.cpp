#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Messages/Store/core/Contact.h"
#include "Messages/Store/core/GroupTitle.h"
#include "Messages/Store/core/Graphemes.h"

namespace {
Contact::Member person(std::string id, std::string name) {
    return {.personId = std::move(id), .name = std::move(name), .owner = false, .admin = false, .joinedAt = {},
            .selfieVersion = 0};
}

Contact group(std::string name, std::optional<std::string> sealedName) {
    Contact c = Contact::fresh("cv_g", MessageDates::fromMs(0));
    c.kind = Contact::Kind::group;
    c.name = std::move(name);
    c.sealedName = std::move(sealedName);
    return c;
}

GroupSettings labelled(std::string style, std::optional<std::string> text) {
    GroupSettings settings;
    settings.rest = {{"v", 1}, {"type", "group"}};
    settings.label = SelfieLabel{.style = std::move(style), .text = std::move(text), .placement = {}, .color = {},
                                 .textColor = {}};
    return settings;
}
}

TEST(GroupTitle, Sealed) {
    Contact friendNamedLikeAGroup = group("Hikers", std::nullopt);
    friendNamedLikeAGroup.kind = Contact::Kind::friend_;
    struct Case {
        Contact contact;
        std::optional<std::string> title;
    };
    const std::vector<Case> cases = {
        {group("Anything", "Climbers"), "Climbers"},
        {group("The great group", ""), std::nullopt},   // an empty sealed name wins over the stored name
        {group(" Group \n", std::nullopt), std::nullopt},
        {group("   ", std::nullopt), std::nullopt},
        {group(" The great group ", std::nullopt), " The great group "},   // returned as stored
        {friendNamedLikeAGroup, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupTitle::sealed(c.contact), c.title) << c.contact.name;
}

TEST(GroupTitle, FallbackNamesTheOtherPeople) {
    const std::optional<std::string> me = "p_me";
    const auto self = person("p_me", "Me Myself");
    struct Case {
        std::vector<Contact::Member> members, invited;
        std::string title;
    };
    const std::vector<Case> cases = {
        {{self, person("p_a", "Ana"), person("p_b", "Bo")}, {}, "Ana and Bo"},
        {{self}, {}, "Group"},
        {{self}, {person("p_c", "Cy")}, "Cy"},
        {{person("p_a", " Ana "), person("p_x", " \n "), person("p_a2", "Ana"), person("p_b", "Bo")},
         {person("p_c", "Cy")},
         "Ana, Bo, and Cy"},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupTitle::fallback(c.members, c.invited, me), c.title);

    // Without knowing who the user is, nobody is left out.
    EXPECT_EQ(GroupTitle::fallback({self, person("p_a", "Ana")}, {}, std::nullopt), "Me Myself and Ana");
}

TEST(GroupTitle, MergedKeepsAKnownNameOverTheListsFallback) {
    Contact stored = group("The great group", std::nullopt);
    Contact incoming = group("Ana", "");
    incoming.members = {person("p_a", "Ana")};
    const Contact merged = GroupTitle::merged(incoming, stored, std::string("p_me"));
    EXPECT_EQ(merged.name, "The great group");
    EXPECT_EQ(merged.sealedName, "The great group");
    EXPECT_EQ(merged.members, incoming.members);
}

TEST(GroupTitle, MergedOfAnUnnamedGroupRecomputesTheFallback) {
    Contact stored = group("Ana", "");
    stored.members = {person("p_me", "Me"), person("p_a", "Ana")};
    Contact incoming = stored;
    incoming.members.push_back(person("p_d", "Dee"));
    const Contact merged = GroupTitle::merged(incoming, stored, std::string("p_me"));
    EXPECT_EQ(merged.name, "Ana and Dee");
    EXPECT_EQ(merged.sealedName, "");
}

TEST(GroupTitle, MergedKeepsThisMacsLookAndMarkers) {
    struct Case {
        std::optional<std::int64_t> storedInfo, incomingInfo, expectedInfo;
        std::int64_t storedNotice, incomingNotice, expectedNotice;
    };
    for (const auto& c : {Case{5, 4, 5, 5, 4, 5}, Case{std::nullopt, 4, 4, 0, 4, 4}, Case{4, std::nullopt, 4, 2, 3, 3},
                          Case{std::nullopt, std::nullopt, std::nullopt, 0, 0, 0}}) {
        Contact stored = group("Named", "Named");
        Contact incoming = stored;
        stored.groupInfoEpoch = c.storedInfo;
        stored.noticeEpoch = c.storedNotice;
        incoming.groupInfoEpoch = c.incomingInfo;
        incoming.noticeEpoch = c.incomingNotice;
        const Contact merged = GroupTitle::merged(incoming, stored, std::nullopt);
        EXPECT_EQ(merged.groupInfoEpoch, c.expectedInfo);
        EXPECT_EQ(merged.noticeEpoch, c.expectedNotice);
    }

    Contact stored = group("Named", "Named");
    Contact incoming = stored;
    incoming.groupStyle = labelled("classic", "From the list");
    EXPECT_EQ(GroupTitle::merged(incoming, stored, std::nullopt).groupStyle, incoming.groupStyle);
    stored.groupStyle = labelled("classic", "Mine");
    EXPECT_EQ(GroupTitle::merged(incoming, stored, std::nullopt).groupStyle, stored.groupStyle);
}

TEST(GroupTitle, RestyledFollowsARenameOnlyWhileTheLabelShowsTheOldName) {
    const std::string longName = "Saturday morning hikers and friends";   // the 24th character is a space
    struct Case {
        std::optional<GroupSettings> style;
        std::optional<std::string> oldName;
        std::string newName;
        std::optional<std::string> labelText;   // of the result; the style itself otherwise unchanged
    };
    const std::vector<Case> cases = {
        {labelled("classic", "Hikers"), "Hikers", "Climbers", "Climbers"},
        {labelled("classic", " Hikers"), "Hikers\n", "Climbers", "Climbers"},
        {labelled("classic", "Our crew"), "Hikers", "Climbers", "Our crew"},
        {labelled("none", "Hikers"), "Hikers", "Climbers", "Hikers"},
        {labelled("classic", "Hikers"), std::nullopt, "Climbers", "Hikers"},
        {labelled("classic", "Hikers"), "Hikers", longName, "Saturday morning hikers"},   // cut, then trimmed
        {labelled("classic", "Saturday morning hikers"), longName, "Walkers", "Walkers"},
    };
    for (const auto& c : cases) {
        const auto result = GroupTitle::restyled(c.style, c.oldName, c.newName);
        ASSERT_TRUE(result && result->label);
        EXPECT_EQ(result->label->text, c.labelText) << c.newName;
        EXPECT_EQ(result->rest, c.style->rest);
    }
    EXPECT_FALSE(GroupTitle::restyled(std::nullopt, "a", "b"));
}

TEST(Graphemes, CountsWhatPeopleSeeAsOneCharacter) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"e\u0301te\u0301", 3},                                     // decomposed accents
        {"\U0001F44D\U0001F3FD", 1},                                // thumbs up, skin tone
        {"\U0001F1F5\U0001F1F9\U0001F1E7\U0001F1F7", 2},            // two flags
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},          // family
        {"\u2764\uFE0F!", 2},
        {"\r\n", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Graphemes::count(c.text), c.count) << c.text;
    EXPECT_EQ(Graphemes::prefix("\U0001F44D\U0001F3FDab", 1), "\U0001F44D\U0001F3FD");
    EXPECT_EQ(Graphemes::trimmedBlanks("\u00A0 a b\n \u3000"), "a b\n");
}
