#pragma once
// The composer's field and buttons: what it shows for the open question or
// the running task, when its buttons show and are enabled, what a submit
// sends, the prefill it takes from the router, when it asks for focus and
// when it tells the coordinator that typing began.
#include <cstdint>
#include <string>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/Observation.h"
#include "ToviUI/State/ToviRouter.h"

namespace ToviUI {

// What Return does in the field: an input method that is composing keeps
// it (the key confirms the composition, never a request); with Shift it is a
// line break where the cursor is; else it submits.
enum class ReturnUse { composing, lineBreak, submit };
[[nodiscard]] ReturnUse returnUse(bool shift, bool composing);

class ComposerModel {
public:
    // The text area's growth limit and the smallest change that relayouts.
    static constexpr double maxHeight = 140;
    static constexpr double heightSlack = 0.5;

    // Follows the router's prefill and the model's question while it lives.
    ComposerModel(AppModel& model, ToviRouter& router);
    ComposerModel(const ComposerModel&) = delete;
    ComposerModel& operator=(const ComposerModel&) = delete;

    [[nodiscard]] const std::string& text() const { return text_; }
    // A change of the field's text (typing, a new line, a prefill); a
    // non-empty text with no question or confirmation open tells the
    // coordinator that typing began.
    void edit(std::string text);
    // The composer came on screen.
    void appeared();
    // The send button and Return: sends the trimmed text, then clears the field.
    void submit();
    // Stops the running work; the keyboard stays in the composer.
    void stop();
    // Return without Shift submits; with Shift it is a new line. Escape is
    // never taken here: it keeps its meaning for the window.
    enum class Key { returnKey, shiftReturn, escape };
    // Whether the key was handled by the field.
    bool key(Key key);

    // Trimmed text is not empty.
    [[nodiscard]] bool hasText() const;
    [[nodiscard]] bool showsPlaceholder() const { return text_.empty(); }
    [[nodiscard]] std::string placeholder() const;
    [[nodiscard]] std::string accessibilityLabel() const;
    [[nodiscard]] bool showsSend() const;
    [[nodiscard]] bool sendEnabled() const { return hasText(); }
    // The send button's kind: affirm with text, else neutral.
    [[nodiscard]] bool sendAffirms() const { return hasText(); }
    [[nodiscard]] std::string sendHelp() const;
    [[nodiscard]] std::string sendLabel() const;
    [[nodiscard]] bool showsStop() const;
    // The stop button shows the "esc" cap only while no confirmation is open.
    [[nodiscard]] bool stopShowsEscape() const;
    // The tick handed to the text view; each new value takes focus once.
    [[nodiscard]] std::int64_t focusTick() const;

    // The text area's height for a measured text height and line height.
    [[nodiscard]] static double wantedHeight(double usedHeight, double lineHeight);
    // Whether a measured height differs enough to be written.
    [[nodiscard]] static bool heightChanged(double current, double wanted);

private:
    void takePrefill();

    AppModel& model_;
    ToviRouter& router_;
    std::string text_;
    std::int64_t localFocus_ = 0;
    Observation prefillWatch_;
    Observation questionWatch_;
};

}  // namespace ToviUI
