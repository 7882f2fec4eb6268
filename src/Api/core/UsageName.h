#pragma once
// The actions the app counts per day, named "area.action" on the wire.
#include <array>
#include <optional>
#include <string_view>

enum class UsageName {
    stuck,               // a sticker is stuck onto the desktop
    peel,                // a sticker is peeled off the desktop
    share,               // a share link is copied or shared
    takePopular,         // a copy of a popular sticker is taken onto this computer
    makeOpen,            // the Make window opens
    makeDescribe,        // a sticker is made from a description
    makeCutout,          // a cut-out is kept
    makeReferencePhoto,  // a sticker is made with a reference photo
    makeFinishApplied,   // a paid finish other than glow is applied
    makeStyle,           // a style is chosen in the describe step
    livingOpen,          // the Direz iz Eruv window opens
    livingBringToLife,   // bringing a sticker to life is paid for
    livingTalk,          // the buddy is clicked to talk
    habitsCreate,
    habitsCheckIn,
    recipesOpen,         // the kitchen window opens
    recipesCook,         // a recipe is served
    newsOpen,            // a company news card is shown
    glowApplied,
    petsFeed,
};

inline constexpr std::size_t kUsageNameCount = 20;

std::string_view rawValue(UsageName name);
std::optional<UsageName> usageNamed(std::string_view rawValue);
