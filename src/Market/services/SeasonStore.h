#pragma once
// This computer's numbered copies of seasonal stickers ("Seasons/taken.json"), as far as the desk needs
// them: read at start-up, written back whole with every collection save. Each copy keeps the object
// it was read from, so fields this build does not know survive a save.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Desk/render/Sticker.h"

struct SeasonalCopy {
    std::string stickerId;
    nlohmann::json object;   // the whole stored object, "stickerId" included

    // Strict on "stickerId" only, which is all the desk reads.
    static SeasonalCopy from(const nlohmann::json& json);
};

namespace SeasonStore {
std::filesystem::path root();   // "Quillory/Seasons" in the data folder
// Under the stores' load policy (StoreFile). Missing: none, silently. Cannot be read: none, and the
// file is not saved over in this run. Does not decode: none, the system-log line, and the file kept aside.
std::vector<SeasonalCopy> load();
// A failure goes to the system log; never throws.
void save(const std::vector<SeasonalCopy>& copies);
// The copy's sticker with its season mark, or nothing when its art is missing.
std::optional<Sticker> sticker(const SeasonalCopy& copy);
}
