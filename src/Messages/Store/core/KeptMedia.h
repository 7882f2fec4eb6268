#pragma once
// The media a kept message brings along to the user's other devices: which messages carry it, and the
// kind name their keep entries and media references are filed under.
#include <string>

#include "Messages/Store/core/ChatMessage.h"

namespace KeptMedia {
// A voice or file message whose kept media was uploaded (its kept id begins with "kb_").
bool carries(const ChatMessage& message);
// "voice", "photo", "video" or "file".
std::string kindName(const ChatMessage& message);
}
