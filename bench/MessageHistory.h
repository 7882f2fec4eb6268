#pragma once
// A heavy user's messaging history, made alike for the store's benchmarks and the start-up fixture:
// conversations of mostly texts, with a reply, a reaction and a voice note sprinkled in.
#include "Messages/Store/core/MessagingState.h"

namespace MessageHistory {
inline constexpr int kConversations = 200;
// The first message's sent time; each later one follows a second after.
inline constexpr double kStartMs = 1767225600000;

Contact contact(int number);
// Message `number`, in conversation number % kConversations.
ChatMessage message(int number);
// kConversations friends and `messages` messages among them.
MessageState state(int messages);
}
