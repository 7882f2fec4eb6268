#include "Desk/core/EmojiStore.h"

#include "Base/core/AppPaths.h"
#include "Base/core/StringListFile.h"

namespace EmojiStore {
std::filesystem::path url() { return StringListFile::in(AppPaths::data(), "emoji.json"); }

void save(const std::vector<std::string>& emoji) {
    StringListFile::save(url(), emoji, "Quillory: could not save emoji: ");
}

std::vector<std::string> load() { return StringListFile::load(url()); }
}
