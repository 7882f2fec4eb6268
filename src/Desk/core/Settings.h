#pragma once
// The desk settings kept in the user defaults, and the made stickers the user removed from this
// device. Every accessor reads the store on the calling thread; the standard defaults unless told
// otherwise, so tests and self-tests pass their own store.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Base/core/UserDefaults.h"

namespace Settings {
// Sticker sounds; on unless "sounds" holds false. A key of another kind reads as absent.
bool sounds(const UserDefaults& defaults = UserDefaults::standard());
void setSounds(bool on, UserDefaults& defaults = UserDefaults::standard());
// Revealing the desktop while the sheet is open; on unless "clearDesktop" holds false.
bool clearDesktop(const UserDefaults& defaults = UserDefaults::standard());
void setClearDesktop(bool on, UserDefaults& defaults = UserDefaults::standard());
// Moving desktop icons out from under stickers; off unless "pushIcons" holds true.
bool pushIcons(const UserDefaults& defaults = UserDefaults::standard());
void setPushIcons(bool on, UserDefaults& defaults = UserDefaults::standard());

// Ids of the made stickers removed from this device (the one named by "deviceId"); the made-sticker
// sync and the desktop never bring them back.
std::vector<std::string> removedMade(const UserDefaults& defaults = UserDefaults::standard());
// Writes this device's entry of "removedMadeByDevice" and retires the older single list "removedMade".
// Throws FileError when the defaults cannot be written.
void setRemovedMade(const std::vector<std::string>& ids, UserDefaults& defaults = UserDefaults::standard());
}

namespace RemovedMade {
using ByDevice = std::map<std::string, std::vector<std::string>>;

// The device's own entry when the map has one (even an empty one), else the older list, else nothing.
std::vector<std::string> list(const ByDevice& map, const std::optional<std::vector<std::string>>& legacy,
                              const std::string& device);
}
