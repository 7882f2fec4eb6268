#pragma once
// The ids of the popular-pack stickers held on this computer as copies, in the order taken.
#include <filesystem>
#include <string>
#include <vector>

namespace CopyStore {
// copies.json in the application's data folder.
std::filesystem::path url();
// Writes the ids as a JSON array of strings. Never throws: a failure goes to the system log as
// "Quillory: could not save copies: " + the reason.
void save(const std::vector<std::string>& ids);
// The saved ids; empty when the file is missing or unreadable (an unreadable one is kept aside).
// Never throws.
std::vector<std::string> load();
}
