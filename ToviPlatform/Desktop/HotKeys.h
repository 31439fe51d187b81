#pragma once
// System-wide hot keys (the Carbon Event Manager's RegisterEventHotKey):
// a key code and a Carbon modifier mask, registered under a hot-key id
// (signature, number); the application's event handler hears presses
// (kind 5) and releases (kind 6) of every hot key and answers noErr, or
// eventNotHandledErr to pass the event on.
#include <cstdint>
#include <functional>
#include <optional>

namespace ToviPlatform {

using OSStatus = std::int32_t;

namespace HotKeyStatus {
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus eventNotHandledErr = -9874;
inline constexpr OSStatus eventHotKeyExistsErr = -9878;  // the combination is taken
inline constexpr OSStatus eventHotKeyInvalidErr = -9879;
}  // namespace HotKeyStatus

// Carbon modifier masks.
namespace CarbonModifier {
inline constexpr std::uint32_t cmdKey = 0x100;
inline constexpr std::uint32_t shiftKey = 0x200;
inline constexpr std::uint32_t alphaLock = 0x400;
inline constexpr std::uint32_t optionKey = 0x800;
inline constexpr std::uint32_t controlKey = 0x1000;
}  // namespace CarbonModifier

// Event class and kinds of hot-key events.
inline constexpr std::uint32_t fourCharCode(const char (&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}
inline constexpr std::uint32_t kEventClassKeyboard = fourCharCode("keyb");
inline constexpr std::uint32_t kEventHotKeyPressed = 5;
inline constexpr std::uint32_t kEventHotKeyReleased = 6;

struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
    bool operator==(const HotKeyID&) const = default;
};

using HotKeyRef = std::uint64_t;
using EventHandlerRef = std::uint64_t;

struct HotKeyRegistration {
    OSStatus status = HotKeyStatus::noErr;
    std::optional<HotKeyRef> ref;  // absent when refused
};

class HotKeys {
public:
    virtual ~HotKeys() = default;
    // (event kind, the hot key's id) → noErr or eventNotHandledErr.
    using Handler = std::function<OSStatus(std::uint32_t kind, HotKeyID id)>;

    virtual HotKeyRegistration registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                              std::uint32_t options = 0) = 0;
    virtual OSStatus unregisterHotKey(HotKeyRef ref) = 0;
    // InstallEventHandler on the application event target for the hot-key
    // pressed and released kinds. Handlers are offered each event newest
    // first until one answers noErr.
    virtual std::optional<EventHandlerRef> installHandler(Handler handler) = 0;
    virtual OSStatus removeHandler(EventHandlerRef ref) = 0;
};

}  // namespace ToviPlatform
