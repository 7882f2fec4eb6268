#include "Market/services/SeasonStore.h"


#include "Base/core/AppPaths.h"
#include "Base/core/Decode.h"
#include "Base/core/JsonFile.h"
#include "Base/core/JsonReader.h"
#include "Base/core/StoreFile.h"
#include "Base/core/SystemLog.h"
#include "Desk/render/Catalog.h"

SeasonalCopy SeasonalCopy::from(const nlohmann::json& json) {
    return {Decode::required<std::string>(json, "stickerId"), json};
}

namespace SeasonStore {
namespace {
std::filesystem::path file() { return root() / "taken.json"; }

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Art files are named by the app ("<id>.png"); anything that could leave the folder is refused.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
}

std::filesystem::path root() { return AppPaths::data() / "Seasons"; }

std::vector<SeasonalCopy> load() {
    return StoreFile::load<std::vector<SeasonalCopy>>(file(), [](std::string_view bytes) {
        try {
            const auto json = JsonReader::parse(bytes);
            if (!json.is_array()) throw DecodeError("", "the seasonal copies are not a list");
            std::vector<SeasonalCopy> copies;
            for (const auto& item : json) copies.push_back(SeasonalCopy::from(item));
            return copies;
        } catch (const std::exception& error) {
            SystemLog::write(std::string("Quillory: could not read the seasonal copies: ") + error.what());
            throw;
        }
    });
}

void save(const std::vector<SeasonalCopy>& copies) {
    try {
        auto list = nlohmann::json::array();
        for (const auto& copy : copies) list.push_back(copy.object);
        std::filesystem::create_directories(root());
        JsonFile::write(file(), list);
    } catch (const std::exception& error) {
        SystemLog::write(std::string("Quillory: could not save the seasonal copies: ") + error.what());
    }
}

std::optional<Sticker> sticker(const SeasonalCopy& copy) {
    auto artFile = text(copy.object, "artFile");
    if (!artFile || !isPlainFileName(*artFile)) return std::nullopt;
    auto read = Catalog::readArt(root() / *artFile);
    if (!read) return std::nullopt;
    QImage art = std::move(*read);
    SeasonMark mark{text(copy.object, "seasonId").value_or(""), text(copy.object, "seasonName").value_or(""),
                    std::nullopt};
    if (auto it = copy.object.find("edition"); it != copy.object.end() && it->is_number_integer())
        mark.edition = it->get<int>();
    return Sticker(copy.stickerId, text(copy.object, "slug").value_or(copy.stickerId),
                   text(copy.object, "title").value_or(""), text(copy.object, "finish").value_or("gloss"),
                   std::nullopt, art, std::nullopt, mark);
}
}
