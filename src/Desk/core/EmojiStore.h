#pragma once
// The emoji stickers held on this computer, one emoji text per sticker, in collection order.
#include <filesystem>
#include <string>
#include <vector>

namespace EmojiStore {
// emoji.json in the application's data folder.
std::filesystem::path url();
// Writes the emoji as a JSON array of strings. Never throws: a failure goes to the system log as
// "Quillory: could not save emoji: " + the reason.
void save(const std::vector<std::string>& emoji);
// The saved emoji; empty when the file is missing or unreadable (an unreadable one is kept aside).
// Never throws.
std::vector<std::string> load();
}
