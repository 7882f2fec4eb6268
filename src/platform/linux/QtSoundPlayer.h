#pragma once
// The sound effects through Qt Multimedia: short WAV resources of the app ("sticker-press.wav",
// "sticker-peel.wav" in the bundle's resource folder), each with a few voices so a burst of glues
// overlaps. A missing file is logged on every try and found once it is there.
//
// The application loads it from a module of its own when the first sound plays (LazySoundPlayer), so
// the sound stack is not in memory for a desk that never makes a sound; whatever it needs of the
// application is therefore handed in rather than reached for.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include <QPointer>

#include "platform/SoundPlayer.h"

class QSoundEffect;

class QtSoundPlayer final : public SoundPlayer {
public:
    struct Surroundings {
        // The bundle's resource folder, asked on each load (the bundle may change).
        std::function<std::optional<std::filesystem::path>()> resourceDir;
        // The system log.
        std::function<void(std::string_view line)> log;
    };

    explicit QtSoundPlayer(Surroundings surroundings) : surroundings_(std::move(surroundings)) {}
    ~QtSoundPlayer() override;
    QtSoundPlayer(const QtSoundPlayer&) = delete;
    QtSoundPlayer& operator=(const QtSoundPlayer&) = delete;

    void play(Effect effect, double volume) override;

    // The loaded sound of an effect, or nothing when its file is missing (logged; the next call tries
    // again). Loaded once and kept while the player lives.
    QSoundEffect* sound(Effect effect);
    // Drops the loaded sounds, so the next use loads them again (a new bundle).
    void unload();

private:
    // Enough voices for a burst of glues; the oldest voice restarts beyond that.
    static constexpr int kVoices = 4;
    struct Voices {
        std::array<QPointer<QSoundEffect>, kVoices> voice;
        int next = 0;
    };

    Voices& voicesOf(Effect effect) { return voices_[effect == Effect::press ? 0 : 1]; }

    Surroundings surroundings_;
    std::array<Voices, 2> voices_;
};
