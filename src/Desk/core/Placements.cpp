#include "Desk/core/Placements.h"

#include <cmath>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Base/core/AppPaths.h"
#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"
#include "Base/core/StoreFile.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Uuid.h"

void from_json(const nlohmann::json& j, Placement& placement) {
    auto id = Uuid::canonical(Decode::required<std::string>(j, "id"));
    if (!id) throw DecodeError("id", "not a UUID");
    placement.id = std::move(*id);
    placement.stickerId = Decode::required<std::string>(j, "stickerId");
    placement.display = Decode::required<std::string>(j, "display");
    placement.x = Decode::required<double>(j, "x");
    placement.y = Decode::required<double>(j, "y");
    placement.size = Decode::required<double>(j, "size");
    placement.tilt = Decode::required<double>(j, "tilt");
}

void to_json(nlohmann::json& j, const Placement& placement) {
    // nlohmann keeps object keys sorted, so every save writes the keys in one stable order.
    j = nlohmann::json{{"id", Uuid::canonical(placement.id).value_or(placement.id)},
                       {"stickerId", placement.stickerId},
                       {"display", placement.display},
                       {"x", placement.x},
                       {"y", placement.y},
                       {"size", placement.size},
                       {"tilt", placement.tilt}};
}

namespace PlacementStore {
namespace {
constexpr int kIndent = 2;

// nlohmann would write a NaN or an infinity as null, and the next launch would then find the whole
// file unreadable; refusing the save keeps the last good file instead.
void requireFinite(const std::vector<Placement>& placements) {
    for (const auto& p : placements)
        for (double value : {p.x, p.y, p.size, p.tilt})
            if (!std::isfinite(value))
                throw std::invalid_argument("placement " + p.id + " holds a number JSON cannot write");
}

std::vector<Placement> decode(std::string_view bytes) {
    try {
        return Decode::value<std::vector<Placement>>(JsonReader::parse(bytes));
    } catch (const std::exception& error) {
        SystemLog::write(std::string("Quillory: placements.json unreadable, starting clean: ") + error.what());
        throw;
    }
}
}

std::filesystem::path url() {
    const auto folder = AppPaths::data();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder / "placements.json";
}

void save(const std::vector<Placement>& placements) {
    try {
        requireFinite(placements);
        const nlohmann::json list = placements;
        StoreFile::write(url(), list.dump(kIndent));
    } catch (const std::exception& error) {
        SystemLog::write(std::string("Quillory: could not save placements: ") + error.what());
    }
}

std::vector<Placement> load() { return StoreFile::load<std::vector<Placement>>(url(), decode); }
}
