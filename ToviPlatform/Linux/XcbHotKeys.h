#pragma once
// Hot keys on an X display: each registration is a passive grab of its key
// on the root window (xcb_grab_key), once with the modifiers asked for and
// once more for each state of Caps Lock and Num Lock, so a lock key left on
// does not stop it. A grab the server refuses because another client holds
// the combination is told as taken (eventHotKeyExistsErr) and leaves no
// grab behind. Key codes are the Mac keyboard's positions, found on the
// same positions of a PC keyboard (X's evdev key codes); Option is the
// modifier of the Alt keys and Command that of the Super keys.
//
// One reader thread, owned and joined by the destructor, takes the key
// events and offers each to the handlers, newest first. A held key's
// repeats are one press (the server is asked for detectable auto-repeat);
// a release goes to the hot key its press went to, whatever modifiers were
// let go first. Every grab is released by the destructor.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/HotKeys.h"
#include "ToviPlatform/Desktop/HotKeysHost.h"

namespace ToviPlatform::Linux {

// Which hot key each key event of the display is: the grabs by key code
// and modifier bits, and the keys held now, so that a held key's repeats
// are one press and its release goes where its press went. The owner
// guards it.
class GrabbedKeys {
public:
    struct Grab {
        std::uint8_t keyCode = 0;
        std::uint16_t mask = 0;  // the modifier bits, lock keys aside
        HotKeyID id;
    };
    struct Heard {
        std::uint32_t kind = 0;  // kEventHotKeyPressed or kEventHotKeyReleased
        HotKeyID id;
        bool operator==(const Heard&) const = default;
    };

    // `relevant`: the modifier bits hot keys are told apart by (the lock
    // keys' are not among them).
    explicit GrabbedKeys(std::uint16_t relevant) : relevant_(relevant) {}
    // False when the combination is held already.
    [[nodiscard]] bool add(HotKeyRef ref, Grab grab);
    [[nodiscard]] std::optional<Grab> remove(HotKeyRef ref);
    [[nodiscard]] std::vector<Grab> all() const;
    // The hot-key event a key event (its key code and modifier state) is, if any.
    [[nodiscard]] std::optional<Heard> take(std::uint8_t keyCode, std::uint16_t state, bool pressed);

private:
    std::uint16_t relevant_;
    std::map<HotKeyRef, Grab> grabs_;
    std::map<std::uint8_t, HotKeyID> down_;
};

class XcbHotKeys : public HotKeys, public HotKeysHost {
public:
    // On the display named, or $DISPLAY; null when it cannot be reached,
    // with the reason in `why`.
    [[nodiscard]] static std::shared_ptr<XcbHotKeys> open(const std::optional<std::string>& display = std::nullopt,
                                                          std::string* why = nullptr);
    ~XcbHotKeys() override;
    XcbHotKeys(const XcbHotKeys&) = delete;
    XcbHotKeys& operator=(const XcbHotKeys&) = delete;

    HotKeyRegistration registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                      std::uint32_t options = 0) override;
    OSStatus unregisterHotKey(HotKeyRef ref) override;
    std::optional<EventHandlerRef> installHandler(Handler handler) override;
    OSStatus removeHandler(EventHandlerRef ref) override;
    // The display's keys never reach the simulated desktop's taps.
    [[nodiscard]] bool keysReachEventTaps() const override { return false; }
    // The window manager's name, asked each time (it may start later).
    [[nodiscard]] std::string desktopName() const override;

    struct State;

private:
    explicit XcbHotKeys(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The X key code on the position of a Mac virtual key code (the evdev code
// plus 8); none for a key a PC keyboard lacks. Covers the modifier keys too
// (Command 55, Shift 56, Option 58, Control 59 and their right-hand twins).
[[nodiscard]] std::optional<std::uint8_t> xKeyCode(std::uint32_t macKeyCode);

}  // namespace ToviPlatform::Linux
