#pragma once
// The application's folders where the XDG base directory rules put them (see AppPaths).
#include "platform/AppFolders.h"

class XdgAppFolders final : public AppFolders {
public:
    std::filesystem::path data() const override;
    std::filesystem::path logs() const override;
    std::filesystem::path caches() const override;
    std::filesystem::path config() const override;
    // "$XDG_RUNTIME_DIR/Quillory" (a per-user tmpfs the system makes 0700), else "<caches>/private";
    // never the shared /tmp.
    std::filesystem::path privateTemp() const override;

    // Makes `folder` (and its parents) when missing and checks that only this user can enter it: a real
    // folder, not a link, owned by us, mode exactly 0700 (tightened when ours but looser). Throws
    // std::runtime_error naming the folder otherwise.
    static void ensurePrivate(const std::filesystem::path& folder);
};
