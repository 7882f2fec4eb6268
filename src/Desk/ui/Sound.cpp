#include "Desk/ui/Sound.h"

#include <array>
#include <exception>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include "Desk/core/Settings.h"
#include "Base/core/SystemLog.h"
#include "platform/MainBundle.h"

namespace Sound {
bool muted = false;
std::function<bool()> enabled = [] {
    // Settings that cannot be read leave the sounds at their default, on.
    try {
        return Settings::sounds();
    } catch (const std::exception&) {
        return true;
    }
};
std::function<void(Effect)> played;

namespace {
constexpr double kVolume = 0.5;
// Enough voices for a burst of glues; the oldest voice restarts beyond that.
constexpr int kVoices = 4;

// The voices of one effect. They belong to the application object, so none outlives it.
struct Voices {
    std::array<QPointer<QSoundEffect>, kVoices> voice;
    int next = 0;
};

std::array<Voices, 2>& cache() {
    static std::array<Voices, 2> voices;
    return voices;
}

Voices& voicesOf(Effect effect) { return cache()[effect == Effect::press ? 0 : 1]; }

std::optional<std::filesystem::path> fileOf(Effect effect) {
    auto folder = MainBundle::resourceDir();
    if (!folder) return std::nullopt;
    auto file = *folder / (std::string(name(effect)) + ".wav");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return file;
}

QSoundEffect* makeVoice(const std::filesystem::path& file) {
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    effect->setVolume(kVolume);
    return effect;
}

// A voice that is free to start now, made on first use.
QSoundEffect* freeVoice(Voices& voices, const std::filesystem::path& file) {
    for (auto& v : voices.voice) {
        if (!v) v = makeVoice(file);
        if (!v->isPlaying()) return v;
    }
    auto& oldest = voices.voice[static_cast<std::size_t>(voices.next)];
    voices.next = (voices.next + 1) % kVoices;
    oldest->stop();
    return oldest;
}

void unload(Voices& voices) {
    for (auto& v : voices.voice) delete v.data();
    voices = {};
}
}

std::string_view name(Effect effect) { return effect == Effect::press ? "sticker-press" : "sticker-peel"; }

void unload() {
    for (auto& voices : cache()) unload(voices);
}

QSoundEffect* sound(Effect effect) {
    auto& voices = voicesOf(effect);
    if (voices.voice[0] && voices.voice[0]->status() != QSoundEffect::Error) return voices.voice[0];
    unload(voices);
    auto file = fileOf(effect);
    if (!file) {
        SystemLog::write("Quillory: the sound " + std::string(name(effect)) + ".wav is missing from the app");
        return nullptr;
    }
    voices.voice[0] = makeVoice(*file);
    return voices.voice[0];
}

void play(Effect effect) {
    if (muted || !(enabled && enabled())) return;
    auto* loaded = sound(effect);
    if (!loaded) return;
    if (played) played(effect);
    auto file = std::filesystem::path(loaded->source().toLocalFile().toStdString());
    freeVoice(voicesOf(effect), file)->play();
}

void glue() { play(Effect::press); }
void peel() { play(Effect::peel); }
}
