#pragma once
// The small records of other messaging features that the messaging state carries: touches, the
// reaction log, envelopes parked for later and the heads of verified group chains. Their owners add
// behaviour; the state only needs their stored forms, which are as strict as the state's own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/GroupChain.h"
#include "Messages/Store/core/MessageDate.h"
#include "Base/core/Bytes.h"

// One touch sent or received.
struct TouchMark {
    std::string id;
    std::string conversation;
    MessageDate at;
    bool mine = false;

    bool operator==(const TouchMark&) const = default;
};

// One reaction received to a message, with whether the user has seen it.
struct ReactionEvent {
    std::string id;
    std::string conversation;
    std::string message;
    std::string from;
    std::string emoji;
    MessageDate at;
    bool seen = false;
    std::optional<MessageDate> seenAt;

    bool operator==(const ReactionEvent&) const = default;
};

namespace PendingIntake {
enum class Reason { newerVersion, unavailable, codeChanged };

// A received envelope that cannot be opened yet and waits to be tried again.
struct Parked {
    std::string id;
    Bytes raw;
    MessageDate at;
    std::string build;   // the build that parked it
    Reason reason = Reason::unavailable;
    std::optional<std::string> person;

    bool operator==(const Parked&) const = default;
};

std::string_view text(Reason reason);
}


// Decoding throws DecodeError naming the key; absent optionals are left out when writing.
void from_json(const nlohmann::json& j, TouchMark& mark);
void to_json(nlohmann::json& j, const TouchMark& mark);
void from_json(const nlohmann::json& j, ReactionEvent& event);
void to_json(nlohmann::json& j, const ReactionEvent& event);
namespace PendingIntake {
void from_json(const nlohmann::json& j, Parked& parked);
void to_json(nlohmann::json& j, const Parked& parked);
}
