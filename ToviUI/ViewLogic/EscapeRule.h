#pragma once
// What Escape does in the main window. An open confirmation or question is
// declined first; a second press within 1.5 s, or a press meeting a card
// again in the task where Escape already declined one, stops. Without a
// card Escape stops a running task or a reply being read aloud, else it is
// passed on. The window is a timer on the injected scheduler.
#include <memory>
#include <optional>
#include <string>

#include "ToviUI/State/UIScheduler.h"

namespace ToviUI {

struct EscapeMoment {
    bool confirmOpen = false;
    bool questionOpen = false;
    bool running = false;
    bool readingReply = false;
    // The task under way, if any.
    std::optional<std::string> taskId;
};

enum class EscapeOutcome { passOn, declineConfirm, declineQuestion, stop };

// Escape in the main window's own key handling: an open confirmation is
// declined (a running task goes on), else a running task or a reply being
// read aloud is stopped, else the key is passed on. A question is left to
// the field that has focus.
[[nodiscard]] EscapeOutcome mainWindowEscape(const EscapeMoment& moment);

class EscapeRule {
public:
    static constexpr double doublePress = 1.5;

    explicit EscapeRule(std::shared_ptr<UIScheduler> scheduler);
    ~EscapeRule();
    EscapeRule(const EscapeRule&) = delete;
    EscapeRule& operator=(const EscapeRule&) = delete;

    // One press of Escape.
    [[nodiscard]] EscapeOutcome press(const EscapeMoment& moment);

private:
    std::shared_ptr<UIScheduler> scheduler_;
    bool recent_ = false;
    std::optional<std::string> declinedTask_;
    CancelTimer cancelWindow_;
    std::shared_ptr<EscapeRule*> self_;
};

}  // namespace ToviUI
