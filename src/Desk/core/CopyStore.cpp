#include "Desk/core/CopyStore.h"

#include "Base/core/AppPaths.h"
#include "Base/core/StringListFile.h"

namespace CopyStore {
std::filesystem::path url() { return StringListFile::in(AppPaths::data(), "copies.json"); }

void save(const std::vector<std::string>& ids) {
    StringListFile::save(url(), ids, "Quillory: could not save copies: ");
}

std::vector<std::string> load() { return StringListFile::load(url()); }
}
