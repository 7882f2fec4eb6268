#include "SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SoundSynth {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kPeak = 0.5;   // -6 dBFS

// A small fixed-seed generator (xorshift64*): the standard engines' distributions differ
// between library versions, which would change the bytes of the files.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state(seed) {}
    double next() {   // uniform in [-1, 1)
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t v = state * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(v >> 11) / static_cast<double>(1ULL << 52) - 1.0;
    }
    double unit() { return (next() + 1) / 2; }

private:
    std::uint64_t state;
};

// State-variable band-pass; the centre can move from sample to sample for the sweep.
class BandPass {
public:
    double step(double in, double centreHz, double q) {
        const double f = 2 * std::sin(std::numbers::pi * centreHz / kSampleRate);
        low += f * band;
        const double high = in - low - band / q;
        band += f * high;
        return band;
    }

private:
    double low = 0, band = 0;
};

void putLE(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::vector<double> press() {
    const int n = kSampleRate * 120 / 1000;
    std::vector<double> out(static_cast<std::size_t>(n));
    Noise noise(0x5717C4E2);
    double phase = 0, popPhase = 0, lp = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // The body of the thump: a low tone that falls quickly, like air pushed out under vinyl.
        phase += kTwoPi * (68 + 150 * std::exp(-t / 0.028)) / kSampleRate;
        const double thump = std::sin(phase) * std::exp(-t / 0.038);
        // A muffled tick of the surface at the first touch.
        lp += 0.18 * (noise.next() - lp);
        const double tick = lp * std::exp(-t / 0.006) * 1.6;
        popPhase += kTwoPi * 820 / kSampleRate;
        const double pop = std::sin(popPhase) * std::exp(-t / 0.009) * 0.18;
        out[static_cast<std::size_t>(i)] = thump + tick + pop;
    }
    return out;
}

std::vector<double> peel() {
    const int n = kSampleRate * 350 / 1000;
    std::vector<double> out(static_cast<std::size_t>(n));
    Noise noise(0x9EE1D0FF);
    BandPass hiss, grit;
    double crackle = 0, nextGrain = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double progress = t / 0.35;
        // The glue lets go faster and faster: grains come closer together as the peel goes on.
        if (t >= nextGrain) {
            crackle = 0.45 + 0.55 * noise.unit();
            nextGrain = t + (0.009 - 0.006 * progress) * (0.6 + 0.8 * noise.unit());
        }
        crackle *= std::exp(-1.0 / (0.0025 * kSampleRate));
        const double centre = 700 * std::pow(5.5, progress);
        const double white = noise.next();
        const double body = hiss.step(white, centre, 2.2);
        const double edge = grit.step(white, centre * 2.1, 4.0) * 0.5;
        const double swell = std::min(1.0, t / 0.04) * (0.55 + 0.45 * progress);
        out[static_cast<std::size_t>(i)] = (body + edge) * swell * (0.35 + 0.65 * crackle);
    }
    return out;
}

QByteArray wav(std::vector<double> samples, double fadeInSeconds, double fadeOutSeconds) {
    const auto n = samples.size();
    const auto fadeIn = static_cast<std::size_t>(fadeInSeconds * kSampleRate);
    const auto fadeOut = static_cast<std::size_t>(fadeOutSeconds * kSampleRate);
    for (std::size_t i = 0; i < n; ++i) {
        double g = 1;
        if (i < fadeIn) g *= static_cast<double>(i) / static_cast<double>(fadeIn);
        if (n - 1 - i < fadeOut) g *= static_cast<double>(n - 1 - i) / static_cast<double>(fadeOut);
        samples[i] *= g;
    }
    double peak = 0;
    for (const double v : samples) peak = std::max(peak, std::abs(v));
    const double scale = peak > 0 ? kPeak / peak : 0;

    const auto dataBytes = static_cast<std::uint32_t>(n * 2);
    QByteArray out;
    out.append("RIFF");
    putLE(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    putLE(out, 16, 4);
    putLE(out, 1, 2);                    // PCM
    putLE(out, 1, 2);                    // mono
    putLE(out, kSampleRate, 4);
    putLE(out, kSampleRate * 2, 4);      // bytes per second
    putLE(out, 2, 2);                    // block align
    putLE(out, 16, 2);                   // bits per sample
    out.append("data");
    putLE(out, dataBytes, 4);
    for (const double v : samples) {
        const auto q = static_cast<std::int16_t>(std::lround(std::clamp(v * scale, -1.0, 1.0) * 32767));
        putLE(out, static_cast<std::uint16_t>(q), 2);
    }
    return out;
}

}  // namespace SoundSynth
