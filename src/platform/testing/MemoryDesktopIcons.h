#pragma once
// The icon layer double: a list of icons, a settable arrangement, errors on demand, and a record of
// every move request. Safe to drive from the pusher's worker while a test reads it afterwards.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DesktopIcons.h"

class MemoryDesktopIcons final : public DesktopIcons {
public:
    struct Icon {
        std::string name;
        Point position;
    };

    // ---- Set up by the test
    void setIcons(std::vector<Icon> icons) { with([&] { icons_ = std::move(icons); }); }
    // A listing text to answer in place of the icons' own lines.
    void setListing(std::optional<std::string> text) { with([&] { listing_ = std::move(text); }); }
    void setArrangement(std::string arrangement) { with([&] { arrangement_ = std::move(arrangement); }); }
    // Which requests fail, and with what.
    void failCount(std::optional<Error> error) { with([&] { countError_ = std::move(error); }); }
    void failMove(std::optional<Error> error) { with([&] { moveError_ = std::move(error); }); }

    // ---- Read by the test
    std::vector<Icon> icons() const { return read(icons_); }
    std::vector<std::vector<Move>> moves() const { return read(moves_); }
    int requests() const { return read(requestCount_); }
    int settingsOpened() const { return read(settingsOpened_); }

    // ---- The icon layer
    Reply count() override {
        std::lock_guard lock(mutex_);
        ++requestCount_;
        if (countError_) return {{}, countError_};
        return {std::to_string(icons_.size()), std::nullopt};
    }
    Reply arrangement() override {
        std::lock_guard lock(mutex_);
        ++requestCount_;
        return {arrangement_, std::nullopt};
    }
    Reply listing() override {
        std::lock_guard lock(mutex_);
        ++requestCount_;
        if (listing_) return {*listing_, std::nullopt};
        std::string text;
        for (const auto& icon : icons_) {
            if (!text.empty()) text += '\n';
            text += icon.name + '\t' + number(icon.position.x) + '\t' + number(icon.position.y);
        }
        return {text, std::nullopt};
    }
    Reply move(const std::vector<Move>& moves) override {
        std::lock_guard lock(mutex_);
        ++requestCount_;
        moves_.push_back(moves);
        if (moveError_) return {{}, moveError_};
        for (const auto& move : moves)
            for (auto& icon : icons_)
                if (icon.name == move.name) icon.position = move.position;
        return {};
    }
    bool openPermissionSettings() override {
        std::lock_guard lock(mutex_);
        ++settingsOpened_;
        return true;
    }

private:
    static std::string number(double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }
    template <class F>
    void with(F&& change) {
        std::lock_guard lock(mutex_);
        change();
    }
    template <class T>
    T read(const T& value) const {
        std::lock_guard lock(mutex_);
        return value;
    }

    mutable std::mutex mutex_;
    std::vector<Icon> icons_;
    std::optional<std::string> listing_;
    std::string arrangement_ = "not arranged";
    std::optional<Error> countError_, moveError_;
    std::vector<std::vector<Move>> moves_;
    int requestCount_ = 0;
    int settingsOpened_ = 0;
};
