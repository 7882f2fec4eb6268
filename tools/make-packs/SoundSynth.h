#pragma once

#include <QtCore/QByteArray>

#include <cstdint>
#include <vector>

// The two sticker sound effects, synthesised from fixed seeds so every run writes the same bytes.
namespace SoundSynth {
constexpr int kSampleRate = 44100;

std::vector<double> press();   // a soft vinyl "thup" as a sticker is pressed down
std::vector<double> peel();    // a rising, crackling rip as a sticker is peeled off

// 16-bit PCM mono WAV, peak scaled to -6 dBFS, short fades at both ends against clicks.
QByteArray wav(std::vector<double> samples, double fadeInSeconds, double fadeOutSeconds);
}  // namespace SoundSynth
