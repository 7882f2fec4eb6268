#pragma once
// Where the stickers sit on the displays, and the one file that keeps that list across launches.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct Placement {
    std::string id;          // canonical upper-case UUID text; the key of the placement's window
    std::string stickerId;
    std::string display;     // the display's UUID text (see DeskDisplay::uuid)
    double x = 0;            // centre, points from the display frame's left edge
    double y = 0;            // centre, points from the display frame's top edge, growing downward
    double size = 0;         // long side of the art as drawn, points
    double tilt = 0;         // degrees

    bool operator==(const Placement&) const = default;
};

// All seven keys are required with their types; "id" may be any letter case and is kept upper-case;
// other keys are ignored. Throws DecodeError.
void from_json(const nlohmann::json& j, Placement& placement);
void to_json(nlohmann::json& j, const Placement& placement);

namespace PlacementStore {
// placements.json in the application's data folder; computing it creates the folder (a failure to
// create it surfaces when the file is written).
std::filesystem::path url();
// Writes the whole list, pretty-printed with sorted keys, atomically. Never throws: a failure goes
// to the system log as "Quillory: could not save placements: " + the reason.
void save(const std::vector<Placement>& placements);
// The list as saved, under the stores' load policy (StoreFile). A missing file gives an empty list; a
// file that cannot be read gives an empty list and is not saved over in this run; a file that does
// not read as a list of placements gives an empty list, a system-log line, and is kept aside so the
// next save cannot destroy it. Never throws.
std::vector<Placement> load();
}
