#include "platform/linux/QtSoundPlayer.h"

#include <filesystem>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QSoundEffect>
#include <QUrl>

namespace {
std::optional<std::filesystem::path> fileOf(const std::optional<std::filesystem::path>& folder,
                                            SoundPlayer::Effect effect) {
    if (!folder) return std::nullopt;
    auto file = *folder / (std::string(SoundPlayer::name(effect)) + ".wav");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return file;
}

// The voices belong to the application object, so none outlives it.
QSoundEffect* makeVoice(const QUrl& source) {
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(source);
    return effect;
}

template <typename Voices>
void drop(Voices& voices) {
    for (auto& v : voices.voice) delete v.data();
    voices = {};
}
}

QtSoundPlayer::~QtSoundPlayer() { unload(); }

void QtSoundPlayer::unload() {
    for (auto& voices : voices_) drop(voices);
}

QSoundEffect* QtSoundPlayer::sound(Effect effect) {
    auto& voices = voicesOf(effect);
    if (voices.voice[0] && voices.voice[0]->status() != QSoundEffect::Error) return voices.voice[0];
    drop(voices);
    auto file = fileOf(surroundings_.resourceDir(), effect);
    if (!file) {
        surroundings_.log("Quillory: the sound " + std::string(name(effect)) + ".wav is missing from the app");
        return nullptr;
    }
    voices.voice[0] = makeVoice(QUrl::fromLocalFile(QString::fromStdString(file->string())));
    return voices.voice[0];
}

void QtSoundPlayer::play(Effect effect, double volume) {
    auto* loaded = sound(effect);
    if (!loaded) return;
    auto& voices = voicesOf(effect);
    QSoundEffect* free = nullptr;
    for (auto& v : voices.voice) {
        if (!v) v = makeVoice(loaded->source());
        if (!v->isPlaying()) {
            free = v;
            break;
        }
    }
    if (!free) {
        free = voices.voice[static_cast<std::size_t>(voices.next)];
        voices.next = (voices.next + 1) % kVoices;
        free->stop();
    }
    free->setVolume(static_cast<float>(volume));
    free->play();
}
