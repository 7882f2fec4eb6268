#pragma once
// Whether the internal living kinds may show on this computer: on request ("QuilloryLiveStickers"), and
// always against any server but the product's own.
class UserDefaults;

namespace LiveStickers {
bool enabled(const UserDefaults& defaults);
}
