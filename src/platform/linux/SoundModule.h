#pragma once
// The module that holds the sound stack, loaded by the application when the first sound plays.
#include <string_view>

#include "platform/linux/QtSoundPlayer.h"

namespace SoundModule {
// The module's file, beside the executable.
inline constexpr std::string_view kFileName = "libquillory_sound.so";
// The module's entry: a new player the caller owns.
inline constexpr const char* kEntry = "quillory_make_sound_player";
using Entry = SoundPlayer* (*)(const QtSoundPlayer::Surroundings*);
}
