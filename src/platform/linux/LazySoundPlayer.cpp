#include "platform/linux/LazySoundPlayer.h"

#include <string>

#include <QCoreApplication>
#include <QLibrary>

#include "Base/core/SystemLog.h"
#include "platform/MainBundle.h"
#include "platform/linux/SoundModule.h"

LazySoundPlayer::LazySoundPlayer()
    : LazySoundPlayer(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                      SoundModule::kFileName) {}

LazySoundPlayer::LazySoundPlayer(std::filesystem::path module) : module_(std::move(module)) {}

// The player goes first; the module stays loaded to the end of the process, as its code may still be
// on the stack of a sound finishing.
LazySoundPlayer::~LazySoundPlayer() = default;

void LazySoundPlayer::play(Effect effect, double volume) {
    if (!player_ && !failed_) {
        QLibrary library(QString::fromStdString(module_.string()));
        const auto entry = reinterpret_cast<SoundModule::Entry>(library.resolve(SoundModule::kEntry));
        if (entry) {
            const QtSoundPlayer::Surroundings surroundings{MainBundle::resourceDir, SystemLog::write};
            player_.reset(entry(&surroundings));
        } else {
            failed_ = true;
            SystemLog::write("Quillory: no sounds in this run, the sound module did not load: " +
                             library.errorString().toStdString());
        }
    }
    if (player_) player_->play(effect, volume);
}
