#pragma once
// The X keyboard's map as xkbcommon reads it from the server (the core
// keyboard of the keyboard extension): which key and modifiers type a
// symbol, what a key types under Shift and Caps Lock, the layouts and the
// one in use, and the key codes no symbol is on (the spare keys a character
// of no key can borrow).
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ToviPlatform::Linux {

class XKeymap {
public:
    // The map now; none when the server has no keyboard extension.
    [[nodiscard]] static std::unique_ptr<XKeymap> read(xcb_connection_t* connection);
    ~XKeymap();
    XKeymap(const XKeymap&) = delete;
    XKeymap& operator=(const XKeymap&) = delete;

    // A key press that types a symbol: the key and the modifier keys held.
    struct Stroke {
        xcb_keycode_t code = 0;
        bool shift = false;
        bool levelThree = false;  // AltGr
        bool operator==(const Stroke&) const = default;
    };
    // The first key of the layout in use that types `symbol`: plain, then
    // with Shift, then AltGr, then both; the lowest key code first.
    [[nodiscard]] std::optional<Stroke> strokeFor(xkb_keysym_t symbol) const;
    // The key whose first symbol (any layout) is `symbol`, the lowest first.
    [[nodiscard]] std::optional<xcb_keycode_t> keyOf(xkb_keysym_t symbol) const;
    // The text `code` types in the layout in use, with Shift and Caps Lock as told.
    [[nodiscard]] std::string text(xcb_keycode_t code, bool shift, bool capsLock) const;
    // The symbol on `code`'s first level of the layout in use (XKB_KEY_NoSymbol when none).
    [[nodiscard]] xkb_keysym_t symbol(xcb_keycode_t code) const;
    // Key codes with no symbol on any level, highest first.
    [[nodiscard]] std::vector<xcb_keycode_t> spareKeys() const;
    [[nodiscard]] std::uint32_t layoutInUse() const { return group_; }
    [[nodiscard]] std::string layoutName(std::uint32_t index) const;
    [[nodiscard]] std::int32_t deviceID() const { return device_; }

private:
    XKeymap(xkb_context* context, xkb_keymap* keymap, xkb_state* state, std::int32_t device);
    xkb_context* context_;
    xkb_keymap* keymap_;
    xkb_state* state_;  // the server's state as read
    std::int32_t device_;
    std::uint32_t group_ = 0;
};

}  // namespace ToviPlatform::Linux
