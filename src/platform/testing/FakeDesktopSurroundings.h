#pragma once
// Surroundings for tests: each answer comes from a replaceable function, and every question is
// remembered in order. Without a function the answers are "nothing known".
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopSurroundings.h"

class FakeDesktopSurroundings : public DesktopSurroundings {
public:
    struct Call {
        std::string what;          // "windowAt" or "levelOf"
        Point point;               // windowAt's point
        WindowNumber window = 0;   // windowAt's `below`, levelOf's window
        bool operator==(const Call&) const = default;
    };

    std::function<WindowNumber(Point, WindowNumber)> onWindowAt;
    std::function<std::optional<int>(WindowNumber)> onLevelOf;

    WindowNumber windowAt(Point global, WindowNumber below) const override {
        calls.push_back({"windowAt", global, below});
        return onWindowAt ? onWindowAt(global, below) : 0;
    }
    std::optional<int> levelOf(WindowNumber window) const override {
        calls.push_back({"levelOf", {}, window});
        return onLevelOf ? onLevelOf(window) : std::nullopt;
    }

    // Telling changes, for tests that want it: change() plays one.
    bool tells = false;
    bool tellsChanges() const override { return tells; }
    void onChange(std::function<void()> changed) const override { changed_ = std::move(changed); }
    void change() const {
        if (changed_) changed_();
    }

    mutable std::vector<Call> calls;

private:
    mutable std::function<void()> changed_;
};
