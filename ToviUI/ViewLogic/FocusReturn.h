#pragma once
// Where the keyboard goes when the control that held it goes away: hidden,
// disabled or destroyed, as a button that vanishes once pressed ("Latest",
// "Check again"), a card once answered, a page turned away. While the
// composer shows, the keyboard goes back to it, so the next words typed
// reach a field; a keyboard that went on to another control (a click, Tab,
// a card's default button) stays where it went.

namespace ToviUI {

// What holds the keyboard: nothing, a control that takes keys (a field, a
// button, a row), or only a scope around them that takes none.
enum class FocusHolder { nothing, control, scope };

struct FocusMove {
    FocusHolder before = FocusHolder::nothing;
    // The holder before is hidden, disabled or destroyed.
    bool beforeGone = false;
    FocusHolder now = FocusHolder::nothing;
    bool composerShown = false;
};

[[nodiscard]] bool focusReturnsToComposer(const FocusMove& move);

}  // namespace ToviUI
