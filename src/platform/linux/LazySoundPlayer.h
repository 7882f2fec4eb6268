#pragma once
// The application's sound player. Qt Multimedia and the audio libraries under it are a few megabytes
// the desk needs only once a sticker is glued or peeled with sounds on, so they live in a module of
// their own (SoundModule) that this loads on the first play, and keeps.
//
// A module that cannot be loaded costs the sounds, never the desk: one system-log line, then silence.
#include <filesystem>
#include <memory>

#include "platform/SoundPlayer.h"

class LazySoundPlayer final : public SoundPlayer {
public:
    // The module beside the running executable.
    LazySoundPlayer();
    explicit LazySoundPlayer(std::filesystem::path module);
    ~LazySoundPlayer() override;
    LazySoundPlayer(const LazySoundPlayer&) = delete;
    LazySoundPlayer& operator=(const LazySoundPlayer&) = delete;

    void play(Effect effect, double volume) override;

    // Whether the module's player has been made (by a play).
    bool loaded() const { return player_ != nullptr; }

private:
    std::filesystem::path module_;
    std::unique_ptr<SoundPlayer> player_;
    bool failed_ = false;
};
