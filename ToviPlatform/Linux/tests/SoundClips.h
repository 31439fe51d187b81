#pragma once
// The project's own sound clips, synthesised (the same samples every run):
// finger snaps, and as negatives claps, clicks, knocks, whistles, steady
// tones and a room's noise; speech is made with espeak-ng. All mono at
// 48 kHz. A snap is a sharp crack whose energy sits between 1.5 and 4 kHz
// and dies within about 20 ms, over a faint thump of the palm; a clap is
// a longer, lower burst with the room's reflections; a click is a
// broadband tick of a millisecond or two; a knock a low resonant thud.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/WaveSound.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"

namespace ToviPlatform::Linux::SoundClips {

inline constexpr double rate = 48000;

// A small deterministic generator (not the library's distributions, whose
// sequences differ between implementations).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }
    float between(float low, float high) { return low + (high - low) * (next() + 1) / 2; }

private:
    std::uint32_t state_;
};

// Noise through a two-pole resonator at `hz` with quality `q`, under an
// exponential decay of `tau` seconds, `seconds` long, peak near 1.
inline std::vector<float> ringingBurst(Noise& noise, double hz, double q, double tau, double seconds) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(n);
    const double w = 2 * M_PI * hz / rate;
    const double r = std::exp(-w / (2 * q));
    const double a1 = 2 * r * std::cos(w), a2 = -r * r;
    double y1 = 0, y2 = 0, peak = 1e-9;
    for (std::size_t i = 0; i < n; ++i) {
        const double env = std::exp(-static_cast<double>(i) / rate / tau);
        const double y = noise.next() * env + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<float>(y);
        peak = std::max(peak, std::fabs(y));
    }
    for (auto& s : out) s = static_cast<float>(s / peak);
    return out;
}

inline void addInto(std::vector<float>& track, const std::vector<float>& clip, std::size_t at, float gain) {
    if (track.size() < at + clip.size()) track.resize(at + clip.size(), 0.0f);
    for (std::size_t i = 0; i < clip.size(); ++i) track[at + i] += clip[i] * gain;
}

// A snap whose crack dies with time constant `decay` seconds (a dry snap
// near 4 ms, a ringing one near 10); 0 picks one between 4 and 8 ms.
inline std::vector<float> snapDecaying(int variant, double decay) {
    Noise noise(100 + static_cast<std::uint32_t>(variant));
    const double hz = noise.between(1900, 3200);
    std::vector<float> crack;
    if (decay > 0) {
        const double q = noise.between(2.5f, 5.0f);
        (void)noise.next();  // the drawn decay, so the rest of the snap is the variant's own
        crack = ringingBurst(noise, hz, q, decay, 0.06);
    } else {
        crack = ringingBurst(noise, hz, noise.between(2.5f, 5.0f), noise.between(0.004f, 0.008f), 0.06);
    }
    auto body = ringingBurst(noise, hz * noise.between(1.3f, 1.6f), 4, 0.003, 0.03);
    auto thump = ringingBurst(noise, noise.between(150, 260), 3, 0.008, 0.05);
    std::vector<float> out;
    addInto(out, crack, 0, 0.8f);
    addInto(out, body, 0, 0.3f);
    addInto(out, thump, 0, 0.12f);
    return out;
}

inline std::vector<float> snap(int variant) { return snapDecaying(variant, 0); }

inline std::vector<float> clap(int variant) {
    Noise noise(200 + static_cast<std::uint32_t>(variant));
    auto burst = ringingBurst(noise, noise.between(900, 1500), 1.2, noise.between(0.012f, 0.02f), 0.2);
    std::vector<float> out;
    addInto(out, burst, 0, 0.8f);
    // The room answers.
    addInto(out, burst, static_cast<std::size_t>(noise.between(0.008f, 0.015f) * rate), 0.35f);
    addInto(out, burst, static_cast<std::size_t>(noise.between(0.02f, 0.035f) * rate), 0.2f);
    return out;
}

inline std::vector<float> click(int variant) {
    Noise noise(300 + static_cast<std::uint32_t>(variant));
    auto tick = ringingBurst(noise, noise.between(3000, 7000), 0.8, noise.between(0.0004f, 0.001f), 0.01);
    std::vector<float> out;
    addInto(out, tick, 0, 0.7f);
    return out;
}

inline std::vector<float> knock(int variant) {
    Noise noise(400 + static_cast<std::uint32_t>(variant));
    auto thud = ringingBurst(noise, noise.between(140, 320), 6, noise.between(0.02f, 0.04f), 0.15);
    auto contact = ringingBurst(noise, 1500, 1, 0.001, 0.01);
    std::vector<float> out;
    addInto(out, thud, 0, 0.8f);
    addInto(out, contact, 0, 0.15f);
    return out;
}

inline std::vector<float> sine(double hz, double seconds, double vibratoHz, double vibratoDepth, double attack) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = hz * (1 + vibratoDepth * std::sin(2 * M_PI * vibratoHz * t));
        phase += 2 * M_PI * f / rate;
        const double env = attack > 0 ? std::min({1.0, t / attack, (seconds - t) / attack}) : 1.0;
        out[i] = static_cast<float>(0.4 * env * std::sin(phase));
    }
    return out;
}

inline std::vector<float> whistle(int variant) {
    Noise noise(500 + static_cast<std::uint32_t>(variant));
    return sine(noise.between(1100, 2600), noise.between(0.6f, 1.2f), 5, 0.015, 0.05);
}

// A steady tone switched on and off hard (the switch is an onset).
inline std::vector<float> tone(int variant) {
    const double hz[] = {440, 1000, 2500, 3000, 700};
    return sine(hz[static_cast<std::size_t>(variant) % 5], 1.0, 0, 0, 0);
}

inline std::vector<float> roomNoise(double seconds, float level, std::uint32_t seed) {
    Noise noise(seed);
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    float low = 0;
    for (auto& s : out) {
        low = 0.97f * low + 0.03f * noise.next();  // mostly low rumble, a little hiss
        s = level * (4 * low + 0.2f * noise.next());
    }
    return out;
}

// 16-bit mono WAV bytes.
inline std::string wav(const std::vector<float>& samples) {
    std::string out;
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    out += "RIFF";
    put(36 + data, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(data, 4);
    for (float s : samples) {
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
        put(static_cast<std::uint16_t>(v), 2);
    }
    return out;
}

// Mono 48 kHz samples of a WAV's first channel, resampled linearly.
inline std::optional<std::vector<float>> fromWav(const std::string& bytes) {
    auto sound = readWaveSound(bytes);
    if (!sound || sound->channels == 0) return std::nullopt;
    const std::size_t frames = sound->samples.size() / 2 / sound->channels;
    std::vector<float> in(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = i * sound->channels * 2;
        const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(sound->samples[at]) |
                                                 (static_cast<std::uint8_t>(sound->samples[at + 1]) << 8));
        in[i] = static_cast<float>(v) / 32768.0f;
    }
    const double step = sound->sampleRate / rate;
    std::vector<float> out(static_cast<std::size_t>(static_cast<double>(frames) / step));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double x = static_cast<double>(i) * step;
        const auto j = static_cast<std::size_t>(x);
        const double f = x - static_cast<double>(j);
        out[i] = static_cast<float>(in[j] * (1 - f) + (j + 1 < frames ? in[j + 1] : 0.0f) * f);
    }
    return out;
}

// espeak-ng saying `text` in `voice` (its default when empty); none without espeak-ng.
inline std::optional<std::vector<float>> speech(const std::string& text, const std::string& voice = "") {
    if (!std::ifstream("/usr/bin/espeak-ng")) return std::nullopt;
    std::vector<std::string> arguments{"--stdout", "-s", "160"};
    if (!voice.empty()) arguments.insert(arguments.end(), {"-v", voice});
    arguments.push_back(text);
    return fromWav(SoundTesting::programOutput("/usr/bin/espeak-ng", arguments));
}

}  // namespace ToviPlatform::Linux::SoundClips
