/*
 * Synthesises short tones of one or two segments and plays them through the current desktop,
 * telling registered listeners beforehand to ignore the microphone. In play, a kind becomes
 * samples, the sample count gives the time to announce, and a wave sound is encoded only when no
 * cached player exists. The bus and the player cache are shared by the whole process, each behind
 * its own mutex; volume and the enabled flag are atomics.
 */
#include "ToviVoice/Tones/Earcons.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "ToviPlatform/Desktop/WaveSound.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviVoice {

namespace EarconBus {
namespace {

struct Bus {
    std::mutex lock;
    // Weak, so registering does not keep a listener alive. Expired entries are skipped by announce
    // and removed at the next registration.
    std::vector<std::weak_ptr<MicrophoneIgnoring>> listeners;
};

Bus& bus() {
    static Bus* const shared = new Bus;  // lives for the process
    return *shared;
}

}  // namespace

void registerListener(const std::shared_ptr<MicrophoneIgnoring>& listener) {
    auto& b = bus();
    std::lock_guard guard(b.lock);
    std::erase_if(b.listeners, [](const auto& weak) { return weak.expired(); });
    b.listeners.push_back(listener);
}

void announce(double seconds) {
    // Strong references are gathered under the lock and called after it is released. A listener
    // can then register another from its callback without deadlock, and cannot be destroyed during
    // the call.
    std::vector<std::shared_ptr<MicrophoneIgnoring>> live;
    {
        auto& b = bus();
        std::lock_guard guard(b.lock);
        for (const auto& weak : b.listeners)
            if (auto listener = weak.lock()) live.push_back(std::move(listener));
    }
    for (const auto& listener : live) listener->ignoreMicrophone(seconds);
}

}  // namespace EarconBus

namespace Earcons {
namespace {

std::atomic<float> currentVolume{0.18f};
std::atomic<bool> isEnabled{true};

// Players are made once per kind and reused; a new playback facility
// (another desktop installed) starts the cache again.
struct Cache {
    std::mutex lock;
    std::weak_ptr<ToviPlatform::AudioPlayback> facility;
    std::map<Kind, std::shared_ptr<ToviPlatform::SoundPlayer>> players;
};

Cache& cache() {
    static Cache* const shared = new Cache;
    return *shared;
}

// Appends the lowest bytes first: 0x1234 in two bytes becomes 0x34, 0x12.
void le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string_view rawValue(Kind kind) {
    switch (kind) {
        case Kind::listeningOn:
            return "listeningOn";
        case Kind::listeningOff:
            return "listeningOff";
        case Kind::heardYou:
            return "heardYou";
        case Kind::done:
            return "done";
        case Kind::error:
            return "error";
    }
    return "";
}

std::optional<Kind> kindFromRaw(std::string_view raw) {
    for (Kind kind : allKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

const std::vector<Segment>& segments(Kind kind) {
    static const std::map<Kind, std::vector<Segment>> table{
        {Kind::listeningOn, {{660, 0.05}, {990, 0.07}}},
        {Kind::listeningOff, {{880, 0.05}, {587, 0.07}}},
        {Kind::heardYou, {{1175, 0.045}}},
        {Kind::done, {{784, 0.05}, {1047, 0.08}}},
        {Kind::error, {{330, 0.06}, {262, 0.08}}},
    };
    // Throws for a kind without a row, so a new kind needs one here as well as a case in rawValue.
    return table.at(kind);
}

double duration(Kind kind) {
    double total = 0;
    for (const auto& segment : segments(kind)) total += segment.seconds;
    return total;
}

std::vector<float> samples(Kind kind) {
    std::vector<float> out;
    for (const auto& segment : segments(kind)) {
        // Truncates to whole frames, so a tone can be slightly shorter than duration says.
        const auto n = static_cast<std::int64_t>(segment.seconds * sampleRate);
        for (std::int64_t j = 0; j < n; ++j) {
            const double phase = 2 * M_PI * segment.frequency * static_cast<double>(j) / sampleRate;
            // The weights add up to 1, which keeps the wave within -1 and 1.
            const double wave = 0.8 * std::sin(phase) + 0.2 * std::sin(2 * phase);
            // Fades both ends over 352 frames to avoid clicks: frame 0 gets 0, frame 176 gets 0.5,
            // frame 352 gets 1 if the end is as far away. The last frame is 0 again, so segments
            // join at silence.
            const double envelope = std::min(static_cast<double>(std::min(j, n - 1 - j)) / 352.0, 1.0);
            out.push_back(static_cast<float>(envelope * wave));
        }
    }
    return out;
}

std::string wav(const std::vector<float>& samples) {
    ToviPlatform::WaveSound sound{.sampleRate = sampleRate, .channels = 1};
    sound.samples.reserve(2 * samples.size());
    for (float s : samples) {
        // A sample that is no number is silence.
        const float clamped = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
        // The cast drops the fraction: 0.5 gives 16383 and -1 gives -32767.
        const auto value = clamped >= 1.0f ? std::int16_t{32767} : static_cast<std::int16_t>(clamped * 32767.0f);
        le(sound.samples, static_cast<std::uint16_t>(value), 2);
    }
    return ToviPlatform::writeWaveSound(sound);
}

void setVolume(float volume) { currentVolume.store(volume); }
float volume() { return currentVolume.load(); }
void setEnabled(bool enabled) { isEnabled.store(enabled); }
bool enabled() { return isEnabled.load(); }

void play(Kind kind) {
    if (!enabled()) return;
    const auto tone = samples(kind);
    // Goes out before the sound starts, with 0.08 s added to its length: done, at 0.13 s, asks for
    // about 0.21 s. Listeners are told even when the desktop has no playback.
    EarconBus::announce(static_cast<double>(tone.size()) / sampleRate + 0.08);
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop->hasAudioPlayback()) return;
    std::shared_ptr<ToviPlatform::SoundPlayer> player;
    {
        auto& c = cache();
        std::lock_guard guard(c.lock);
        // An expired facility locks to null and so differs from the current one, which also clears
        // players made for it.
        if (c.facility.lock() != desktop->audioPlaybackFacility) {
            c.players.clear();
            c.facility = desktop->audioPlaybackFacility;
        }
        // A failed makePlayer is not stored, so the next call for this kind tries again.
        auto found = c.players.find(kind);
        if (found != c.players.end()) {
            player = found->second;
        } else if ((player = desktop->audioPlayback().makePlayer(wav(tone)))) {
            c.players.emplace(kind, player);
        }
    }
    if (!player) return;
    // Set on every play, because a cached player may date from before the last volume change.
    player->setVolume(volume());
    player->play();
}

}  // namespace Earcons

}  // namespace ToviVoice
