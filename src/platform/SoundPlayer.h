#pragma once
// The sticker sound effects as the desk asks for them: the press of sticking a sticker down and the
// rip of peeling one off, each played at a volume. Playback never fails loudly: without an audio
// device or the effect's file, nothing is heard.
#include <string_view>

class SoundPlayer {
public:
    enum class Effect { press, peel };

    virtual ~SoundPlayer() = default;
    // Starts an effect at `volume` (0 silent … 1 full); quick repeats overlap.
    virtual void play(Effect effect, double volume) = 0;

    // The resource name of an effect, without the ".wav".
    static constexpr std::string_view name(Effect effect) {
        return effect == Effect::press ? "sticker-press" : "sticker-peel";
    }
};
