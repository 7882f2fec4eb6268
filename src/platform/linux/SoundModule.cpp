// The sound module's one entry: the Qt Multimedia player, made for the application that loaded it.
#include <QtGlobal>

#include "platform/linux/QtSoundPlayer.h"
#include "platform/linux/SoundModule.h"

extern "C" Q_DECL_EXPORT SoundPlayer* quillory_make_sound_player(const QtSoundPlayer::Surroundings* surroundings) {
    return new QtSoundPlayer(*surroundings);
}
