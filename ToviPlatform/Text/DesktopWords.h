#pragma once
// Which desktop the agent works on, as the program that chose it tells the
// rest (never learnt from the back-end), and the one rule of how the
// system's own sentences name that computer and its keys: the practice
// desktop is a simulated Mac ("this Mac", ⌃ ⌥ ⇧ ⌘); this machine's own
// desktop is "this computer", its keys Ctrl, Alt, Shift and Super.
//
//   worded("Speech stays on this Mac.", DesktopKind::thisComputer)  // "Speech stays on this computer."
//   shortcutShown("⌃⌥.", DesktopKind::thisComputer)                 // "Ctrl+Alt+."
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Text/ShortcutText.h"

namespace ToviPlatform {

enum class DesktopKind {
    practice,      // the simulated Mac
    thisComputer,  // this machine's own desktop
};

// "practice", "this": the words of `--desktop`.
[[nodiscard]] std::string_view rawValue(DesktopKind kind);
[[nodiscard]] std::optional<DesktopKind> desktopKindFromRaw(std::string_view raw);

namespace DesktopWords {

// `text` as the person reads it on `kind`: on this computer every "this
// Mac" and "your Mac" (capitalised or not) names the computer instead.
[[nodiscard]] std::string worded(std::string_view text, DesktopKind kind);

// The modifier as `kind` shows it: its symbol, or this keyboard's key.
[[nodiscard]] std::string_view modifierShown(ShortcutText::Modifier modifier, DesktopKind kind);

// A shortcut's text as `kind` shows it: as stored on the practice desktop;
// here its symbols as keys joined by "+" ("⌃Space" is "Ctrl+Space"). A text
// that is no shortcut is shown as it is.
[[nodiscard]] std::string shortcutShown(std::string_view text, DesktopKind kind);

// A sentence's modifier symbols as `kind` shows them: on this computer a
// run of symbols before its key becomes the keys joined by "+" ("Press ⌃⌥.
// to stop" is "Press Ctrl+Alt+. to stop"), a symbol on its own its key's
// name ("Add ⌃, ⌥ or ⌘." is "Add Ctrl, Alt or Super.").
[[nodiscard]] std::string glyphsNamed(std::string_view text, DesktopKind kind);

}  // namespace DesktopWords
}  // namespace ToviPlatform
