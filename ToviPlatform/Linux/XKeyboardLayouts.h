#pragma once
// The X keyboard's layouts, read by xkbcommon from the server's keyboard
// extension: the layout in use (its id "xkb." and the rules' layout name,
// with its variant after a dot, "xkb.de.nodeadkeys"; its name as xkbcommon
// gives it), what a Mac key code types under Shift and Caps Lock on the
// same key of the PC keyboard (xKeyCode), and the key a character is on.
// Option, Control and Command type nothing here: on this desktop they are
// shortcut modifiers, so text beyond plain and Shift goes as text. A reader
// thread of its own hears the server's layout and map changes and tells
// the observers, on that thread, once the layout or its map changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ToviPlatform/Desktop/KeyboardLayouts.h"

namespace ToviPlatform::Linux {

// The layout names and variants of the rules the server's keymap was made
// from (_XKB_RULES_NAMES: rules, model, layouts, variants, options, each
// NUL-ended, layouts and variants comma-separated): the source id of
// layout `index`; none when the names do not say.
[[nodiscard]] std::optional<std::string> xkbSourceID(std::string_view rulesNames, std::uint32_t index);

class XKeyboardLayouts : public KeyboardLayouts {
public:
    [[nodiscard]] static std::shared_ptr<XKeyboardLayouts> open(
        const std::optional<std::string>& display = std::nullopt, std::string* why = nullptr);
    ~XKeyboardLayouts() override;
    XKeyboardLayouts(const XKeyboardLayouts&) = delete;
    XKeyboardLayouts& operator=(const XKeyboardLayouts&) = delete;

    std::optional<InputSource> currentKeyboardLayoutSource() override;
    std::optional<InputSource> currentASCIICapableKeyboardLayoutSource() override;
    std::uint32_t keyboardType() override { return 40; }  // ANSI
    KeyTranslation translate(const InputSource& source, std::uint16_t keyCode, KeyAction action,
                             std::uint32_t modifierState, std::uint32_t keyboardType, bool noDeadKeys,
                             std::uint32_t& deadKeyState, std::size_t maxLength) override;
    std::optional<std::pair<std::uint16_t, std::uint32_t>> keyFor(std::string_view character) override;
    ObserverToken addSourceChangedObserver(std::function<void()> callback) override;
    void removeSourceChangedObserver(ObserverToken token) override;

    struct State;

private:
    explicit XKeyboardLayouts(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace ToviPlatform::Linux
