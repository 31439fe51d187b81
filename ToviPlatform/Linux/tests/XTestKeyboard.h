#pragma once
// The person's keyboard on the tests' X display, for the tests of what
// hears it: keys put down and let go through the XTest extension; and
// another program's grab of a combination.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/HotKeys.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"

namespace ToviPlatform::Linux::Testing {

// The person's keyboard: keys put down and let go through XTest, each
// taken by the server before the call returns.
class XTestKeyboard {
public:
    explicit XTestKeyboard(std::unique_ptr<XConnection> x = XConnection::open(std::nullopt)) : x_(std::move(x)) {}

    [[nodiscard]] std::optional<std::string> missing() const {
        if (!x_) return std::string("no X display here (scripts/test runs these tests under scripts/with-x-display)");
        xcb_generic_error_t* error = nullptr;
        auto* version = xcb_test_get_version_reply(x_->get(), xcb_test_get_version(x_->get(), 2, 2), &error);
        std::free(error);
        const bool has = version != nullptr;
        std::free(version);
        if (!has) return std::string("the X display has no XTest extension");
        return std::nullopt;
    }
    void xKey(std::uint8_t code, bool down) {
        xcb_test_fake_input(x_->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        sync();
    }
    void macKey(std::uint32_t keyCode, bool down) { xKey(xKeyCode(keyCode).value(), down); }
    // The modifiers down in order, then the key; let go the other way round.
    void key(std::uint32_t keyCode, std::uint32_t modifiers, bool down) {
        std::vector<std::uint32_t> held;
        for (const auto& [mask, key] : modifierKeys)
            if (modifiers & mask) held.push_back(key);
        if (down) {
            for (const auto k : held) macKey(k, true);
            macKey(keyCode, true);
        } else {
            macKey(keyCode, false);
            for (auto k = held.rbegin(); k != held.rend(); ++k) macKey(*k, false);
        }
    }
    // The lock keys' state now, as the core modifier bits.
    [[nodiscard]] std::uint16_t lockState() const {
        xcb_generic_error_t* error = nullptr;
        auto* pointer = xcb_query_pointer_reply(x_->get(), xcb_query_pointer(x_->get(), x_->root()), &error);
        std::free(error);
        const std::uint16_t mask = pointer ? pointer->mask : 0;
        std::free(pointer);
        return mask & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    }
    [[nodiscard]] XConnection& connection() { return *x_; }

    // Control, Option, Shift, Command (the Mac's left-hand modifier keys).
    static constexpr std::pair<std::uint32_t, std::uint32_t> modifierKeys[] = {
        {CarbonModifier::controlKey, 59},
        {CarbonModifier::optionKey, 58},
        {CarbonModifier::shiftKey, 56},
        {CarbonModifier::cmdKey, 55},
    };

private:
    void sync() { std::free(xcb_get_input_focus_reply(x_->get(), xcb_get_input_focus(x_->get()), nullptr)); }
    std::unique_ptr<XConnection> x_;
};

// Another program's grab of a combination (Shift, Control, Alt as Mod1, Super as Mod4).
[[nodiscard]] inline std::uint8_t grabElsewhere(XConnection& other, std::uint32_t keyCode, std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & CarbonModifier::shiftKey) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & CarbonModifier::controlKey) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & CarbonModifier::optionKey) mask |= XCB_MOD_MASK_1;
    if (modifiers & CarbonModifier::cmdKey) mask |= XCB_MOD_MASK_4;
    auto cookie = xcb_grab_key_checked(other.get(), 1, other.root(), mask, xKeyCode(keyCode).value(),
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(other.get(), cookie);
    const std::uint8_t code = error ? error->error_code : 0;
    std::free(error);
    return code;
}

}  // namespace ToviPlatform::Linux::Testing
