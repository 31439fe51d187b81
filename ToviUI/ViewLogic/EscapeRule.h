#pragma once
// What Escape does in the main window's own key handling. The press that
// stops after a decline (a second one within 1.5 s, or one meeting a card
// again in the same task) is the coordinator's Escape rule, not the view's.

namespace ToviUI {

struct EscapeMoment {
    bool confirmOpen = false;
    bool questionOpen = false;
    bool running = false;
    bool readingReply = false;
};

enum class EscapeOutcome { passOn, declineConfirm, stop };

// Escape in the main window's own key handling: an open confirmation is
// declined (a running task goes on), else a running task or a reply being
// read aloud is stopped, else the key is passed on. A question is left to
// the field that has focus.
[[nodiscard]] EscapeOutcome mainWindowEscape(const EscapeMoment& moment);

}  // namespace ToviUI
