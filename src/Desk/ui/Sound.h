#pragma once
// The sticker sound effects: the press of sticking a sticker down and the rip of peeling one off.
// Short WAV resources of the app, played at half volume unless the user turned sounds off or a
// self-test muted them. Playback never fails loudly: without an audio device nothing is heard.
#include <functional>
#include <string_view>

class QSoundEffect;

namespace Sound {
enum class Effect { press, peel };

// The resource name of an effect, without the ".wav".
std::string_view name(Effect effect);

// The loaded sound of an effect, or nothing when its file is missing (logged; the next call tries
// again). Loaded once and kept for the life of the application.
QSoundEffect* sound(Effect effect);

// Drops the loaded sounds, so the next use loads them again (a new bundle, tests).
void unload();

// Plays an effect unless sounds are off, muted or missing; quick repeats overlap.
void play(Effect effect);
// Sticking down.
void glue();
// Peeling off.
void peel();

// Silences every effect (self-tests and render tools). Off at start.
extern bool muted;
// Whether the user wants sounds; reads the "sounds" setting unless replaced.
extern std::function<bool()> enabled;
// Told of every effect just before it starts playing; for tests.
extern std::function<void(Effect)> played;
}
