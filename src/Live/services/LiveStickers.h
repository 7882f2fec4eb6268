#pragma once
// Whether the internal living kinds may show on this Mac: on request ("QuilloryLiveStickers"), and
// always against any server but the product's own.
class UserDefaults;

namespace LiveStickers {
bool enabled(const UserDefaults& defaults);
}
