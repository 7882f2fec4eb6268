#pragma once
// The sound effects through Qt Multimedia: short WAV resources of the app ("sticker-press.wav",
// "sticker-peel.wav" in the bundle's resource folder), each with a few voices so a burst of glues
// overlaps. A missing file is logged on every try and found once it is there.
#include <array>

#include <QPointer>

#include "platform/SoundPlayer.h"

class QSoundEffect;

class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer() = default;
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

    std::array<Voices, 2> voices_;
};
