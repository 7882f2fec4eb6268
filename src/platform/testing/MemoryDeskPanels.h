#pragma once
// Desk panels for tests: remembers what was asked of every window instead of telling a window
// manager, and keeps the calls in order for tests that check sequences.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/DeskPanels.h"

class MemoryDeskPanels : public DeskPanels {
public:
    struct Call {
        std::string what;   // "makeDeskPanel", "setFloating", "setInputShape", "clearInputShape"
        NativeWindow window = 0;
        bool operator==(const Call&) const = default;
    };

    void makeDeskPanel(NativeWindow window) override {
        panels.insert(window);
        calls.push_back({"makeDeskPanel", window});
    }
    void setFloating(NativeWindow window, bool isFloating) override {
        floating[window] = isFloating;
        calls.push_back({"setFloating", window});
    }
    void setInputShape(NativeWindow window, const std::vector<Span>& spans) override {
        inputShapes[window] = spans;
        calls.push_back({"setInputShape", window});
    }
    void clearInputShape(NativeWindow window) override {
        inputShapes.erase(window);
        calls.push_back({"clearInputShape", window});
    }

    bool isPanel(NativeWindow window) const { return panels.contains(window); }
    bool isFloating(NativeWindow window) const {
        auto it = floating.find(window);
        return it != floating.end() && it->second;
    }
    // Nothing: the window takes input everywhere.
    const std::vector<Span>* inputShape(NativeWindow window) const {
        auto it = inputShapes.find(window);
        return it == inputShapes.end() ? nullptr : &it->second;
    }

    std::set<NativeWindow> panels;
    std::map<NativeWindow, bool> floating;
    std::map<NativeWindow, std::vector<Span>> inputShapes;
    std::vector<Call> calls;
};
