#pragma once
// The folders double: every folder under one root (a test's temporary folder, a self-test's scratch
// folder), so nothing touches the user's own files.
#include "platform/AppFolders.h"
#include "platform/linux/XdgAppFolders.h"

#include <utility>

class FixedAppFolders final : public AppFolders {
public:
    explicit FixedAppFolders(std::filesystem::path root) : root_(std::move(root)) {}

    std::filesystem::path data() const override { return root_ / "data"; }
    std::filesystem::path logs() const override { return root_ / "logs"; }
    std::filesystem::path caches() const override { return root_ / "caches"; }
    std::filesystem::path config() const override { return root_ / "config"; }
    std::filesystem::path privateTemp() const override {
        auto folder = root_ / "private";
        XdgAppFolders::ensurePrivate(folder);
        return folder;
    }

private:
    std::filesystem::path root_;
};
