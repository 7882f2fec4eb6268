#pragma once
// The built-in living kinds by their raw names, and which of them may show now. The beings that
// draw them live with the living-sticker engine; the desk needs only the names and the rules.
#include <array>
#include <optional>
#include <string_view>

#include "Api/core/Feature.h"

enum class LiveKind {
    family, thirsty, grow, pet, water, tomato, cookie,
    butter, grass, squish, firefly, iceStrawberry, icePistachio, iceChocolate,
};

namespace LiveKinds {
inline constexpr std::array<LiveKind, 14> all = {
    LiveKind::family, LiveKind::thirsty, LiveKind::grow, LiveKind::pet, LiveKind::water,
    LiveKind::tomato, LiveKind::cookie, LiveKind::butter, LiveKind::grass, LiveKind::squish,
    LiveKind::firefly, LiveKind::iceStrawberry, LiveKind::icePistachio, LiveKind::iceChocolate,
};
// The kinds made for the app's own demos and tests.
inline constexpr std::array<LiveKind, 7> internalKinds = {
    LiveKind::family, LiveKind::thirsty, LiveKind::grow, LiveKind::pet,
    LiveKind::water, LiveKind::tomato, LiveKind::cookie,
};
// Internal kinds every user may have.
inline constexpr std::array<LiveKind, 1> publicBuiltIns = {LiveKind::tomato};

std::string_view rawValue(LiveKind kind);
// Nothing for any text that is not a kind's raw name.
std::optional<LiveKind> named(std::string_view rawValue);
bool isInternal(LiveKind kind);
// Every kind that is not an internal kind: the behaviour beings.
bool isBehaviour(LiveKind kind);
// Internal kinds when the living stickers are enabled on this computer (tomato also when the server
// opens `living`); behaviour beings when the server opens `behaviours`.
bool isShown(LiveKind kind, bool liveStickersEnabled, const FeatureSet& features);
}
