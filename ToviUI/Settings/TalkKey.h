#pragma once
// The talk shortcut held down in a window of the app: while the window has
// the keyboard, the shortcut the settings hold starts a talk when pressed and
// ends it when its key is let go, or when the window loses the keyboard. The
// key's own repeats change nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/Settings/ShortcutFormat.h"

namespace ToviUI {

class TalkKeyHold {
public:
    enum class Outcome : std::uint8_t { passOn, swallow, talkDown, talkUp };

    // A key pressed, as modifiers and key name; `talkShortcut` as the settings hold it (empty: none).
    [[nodiscard]] Outcome pressed(const ShortcutFormat::Parsed& key, bool repeat, std::string_view talkShortcut);
    // A key let go, by its name.
    [[nodiscard]] Outcome released(std::string_view keyName, bool repeat);
    // The window lost the keyboard.
    [[nodiscard]] Outcome windowLeft();
    [[nodiscard]] bool held() const { return held_.has_value(); }

private:
    std::optional<std::string> held_;  // the key name held down
};

}  // namespace ToviUI
