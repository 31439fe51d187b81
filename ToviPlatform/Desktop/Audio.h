#pragma once
// Audio hardware properties (Core Audio's property calls): the default
// output device and its volume and mute, addressed by the system's
// four-character selector, scope and element codes.
#include <cstdint>
#include <optional>

#include "ToviPlatform/Desktop/HotKeys.h"

namespace ToviPlatform {

using AudioObjectID = std::uint32_t;
inline constexpr AudioObjectID kAudioObjectSystemObject = 1;
inline constexpr AudioObjectID kAudioObjectUnknown = 0;

struct AudioPropertyAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = 0;
    std::uint32_t element = 0;
    bool operator==(const AudioPropertyAddress&) const = default;
};

namespace AudioProperty {
inline constexpr std::uint32_t defaultOutputDevice = fourCharCode("dOut");
inline constexpr std::uint32_t virtualMainVolume = fourCharCode("vmvc");
inline constexpr std::uint32_t volumeScalar = fourCharCode("volm");
inline constexpr std::uint32_t mute = fourCharCode("mute");
inline constexpr std::uint32_t scopeGlobal = fourCharCode("glob");
inline constexpr std::uint32_t scopeOutput = fourCharCode("outp");
inline constexpr std::uint32_t elementMain = 0;
}  // namespace AudioProperty

namespace AudioStatus {
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus unknownProperty = fourCharCode("who?");
inline constexpr OSStatus badObject = 0x216F626A;  // '!obj'
inline constexpr OSStatus unsupportedOperation = fourCharCode("unop");
inline constexpr OSStatus illegalOperation = fourCharCode("nope");
}  // namespace AudioStatus

class Audio {
public:
    virtual ~Audio() = default;
    virtual bool hasProperty(AudioObjectID object, const AudioPropertyAddress& address) = 0;
    virtual OSStatus isPropertySettable(AudioObjectID object, const AudioPropertyAddress& address, bool& settable) = 0;
    // Device ids and mute (UInt32) and volumes (Float32).
    virtual OSStatus getUInt32(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t& out) = 0;
    virtual OSStatus getFloat(AudioObjectID object, const AudioPropertyAddress& address, float& out) = 0;
    virtual OSStatus setUInt32(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t value) = 0;
    virtual OSStatus setFloat(AudioObjectID object, const AudioPropertyAddress& address, float value) = 0;
};

}  // namespace ToviPlatform
