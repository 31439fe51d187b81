#include "ToviAct/Apps/OutputAudio.h"

#include <algorithm>
#include <cmath>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct::OutputAudio {

namespace {

namespace P = ToviPlatform;
namespace AP = ToviPlatform::AudioProperty;

constexpr P::AudioPropertyAddress mainVolume{AP::virtualMainVolume, AP::scopeOutput, AP::elementMain};
constexpr P::AudioPropertyAddress muteAddress{AP::mute, AP::scopeOutput, AP::elementMain};

P::Audio* facility() {
    const auto& desktop = P::desktop();
    return desktop.audioFacility.get();
}

std::optional<P::AudioObjectID> outputDevice(P::Audio& audio) {
    std::uint32_t device = P::kAudioObjectUnknown;
    const P::AudioPropertyAddress address{AP::defaultOutputDevice, AP::scopeGlobal, AP::elementMain};
    if (audio.getUInt32(P::kAudioObjectSystemObject, address, device) != P::AudioStatus::noErr ||
        device == P::kAudioObjectUnknown)
        return std::nullopt;
    return device;
}

std::optional<double> readFloat(P::Audio& audio, P::AudioObjectID device, const P::AudioPropertyAddress& address) {
    float value = 0;
    if (!audio.hasProperty(device, address) || audio.getFloat(device, address, value) != P::AudioStatus::noErr)
        return std::nullopt;
    return static_cast<double>(value);
}

bool writeFloat(P::Audio& audio, P::AudioObjectID device, const P::AudioPropertyAddress& address, float value) {
    bool settable = false;
    if (!audio.hasProperty(device, address) ||
        audio.isPropertySettable(device, address, settable) != P::AudioStatus::noErr || !settable)
        return false;
    return audio.setFloat(device, address, value) == P::AudioStatus::noErr;
}

}  // namespace

std::vector<P::AudioPropertyAddress> channelAddresses() {
    return {{AP::volumeScalar, AP::scopeOutput, 0},
            {AP::volumeScalar, AP::scopeOutput, 1},
            {AP::volumeScalar, AP::scopeOutput, 2}};
}

std::optional<double> volume() {
    P::Audio* audio = facility();
    if (!audio) return std::nullopt;
    const auto device = outputDevice(*audio);
    if (!device) return std::nullopt;
    if (auto main = readFloat(*audio, *device, mainVolume)) return main;
    double sum = 0;
    int read = 0;
    for (const auto& address : channelAddresses()) {
        if (auto value = readFloat(*audio, *device, address)) {
            sum += *value;
            ++read;
        }
    }
    if (read == 0) return std::nullopt;
    return sum / read;
}

bool setVolume(double fraction) {
    P::Audio* audio = facility();
    if (!audio || std::isnan(fraction)) return false;
    const auto device = outputDevice(*audio);
    if (!device) return false;
    const auto value = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
    if (writeFloat(*audio, *device, mainVolume, value)) return true;
    bool any = false;
    for (const auto& address : channelAddresses()) any = writeFloat(*audio, *device, address, value) || any;
    return any;
}

bool setMuted(bool muted) {
    P::Audio* audio = facility();
    if (!audio) return false;
    const auto device = outputDevice(*audio);
    if (!device || !audio->hasProperty(*device, muteAddress)) return false;
    return audio->setUInt32(*device, muteAddress, muted ? 1 : 0) == P::AudioStatus::noErr;
}

std::optional<double> fraction(double percent) {
    if (std::isnan(percent)) return std::nullopt;
    return std::clamp(percent / 100, 0.0, 1.0);
}

std::int64_t percent(double fraction) {
    if (std::isnan(fraction)) return 0;
    return static_cast<std::int64_t>(std::round(std::clamp(fraction, 0.0, 1.0) * 100));
}

}  // namespace ToviAct::OutputAudio
