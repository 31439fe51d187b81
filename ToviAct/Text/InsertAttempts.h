#pragma once
// The steps the type verb runs against another app: bringing the keyboard
// focus to the field meant (it is there already, the field takes the focus
// when told, or a click gives it; then a wait until the focus is seen
// there), and one insert attempt by one strategy (a direct accessibility
// insert, Unicode key events, or a paste), each followed by reading the
// field back until it shows the text or the wait is over. The steps of one
// type action share one TypeSlots: the attempt counter, the notes for the
// result and what was seen holding the focus. An attempt never words the
// verb's result; it answers what happened, adds notes, or throws the
// ActFailure that ends the typing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Text/FieldFacts.h"
#include "ToviAct/Text/TypingDecisions.h"

namespace ToviAct {

struct TypeSlots {
    std::int64_t attempts = 0;  // insert attempts made so far
    std::vector<std::string> notes;
    // What held the focus when a check last matched.
    std::optional<ToviPlatform::Element> focused;
    // The role of what held the focus when a wait ended without a match.
    std::optional<std::string> focusedRole;
};

namespace TypeWords {
inline constexpr std::string_view directInsertFailed = "direct insert did not take";
inline constexpr std::string_view keyByKey = "typed key by key: ";
}  // namespace TypeWords

namespace TypeTiming {
inline constexpr std::int64_t chunkUnits = 20;  // UTF-16 units per key event
inline constexpr double keyHoldMS = 4;          // between a chunk's press and release
inline constexpr double readBackPollMS = 5;
inline constexpr double focusPollMS = 10;
}  // namespace TypeTiming

// The focusing steps over one target, in TypeFocusing's order.
class TypeFocus {
public:
    struct Target {
        std::optional<std::int32_t> pid;  // none: the system-wide focus
        FocusTarget focus;
        MacActuator::Resolved resolved;  // where a click goes
        bool isWeb = false;              // how long the focus wait lasts
    };
    TypeFocus(MacActuator& actuator, ActContext& context, Target target, TypeSlots& slots);

    // The focused element is the wanted one, or counts as it (kept as focused).
    [[nodiscard]] bool alreadyMatches();
    // Tells the wanted element to take the focus; what it says afterwards.
    [[nodiscard]] bool setFocus();
    // One click on the target: posted to the app in the background style,
    // else with the real pointer. Throws "stopped" or the click's refusal.
    void click();
    // Lets posted events land, then checks every 10 ms until the focus
    // matches or the wait is over, noting the role that had the focus.
    [[nodiscard]] bool waitForMatch();
    // The four steps, setting the focus only when a wanted element is known.
    [[nodiscard]] TypeFocusing::Result run();

private:
    [[nodiscard]] bool matches(const ToviPlatform::Element& focused) const;

    MacActuator& actuator_;
    ActContext& context_;
    Target target_;
    TypeSlots& slots_;
};

// What every insert attempt of one type action is given.
struct InsertInputs {
    std::string text;
    std::optional<std::int32_t> pid;  // the app typed into; none: whatever has the keyboard
    EventDestination destination;     // of posted key events and the paste
    FieldInfo field;
    FieldReading before;         // the field just before the first attempt
    bool drain = false;          // events posted to the app land before a direct insert
    bool targeted = false;       // the action named the field
    bool focusConfirmed = true;  // focusing saw the focus in the field
    bool background = false;     // the background input style
    const ToviCore::Observation* observation = nullptr;

    [[nodiscard]] FieldTrust trust() const {
        return {.isWeb = field.isWeb, .role = field.role, .valueReadable = before.value.has_value()};
    }
};

// One attempt by one strategy. Throws "stopped", the password sentence
// when a later attempt finds a password field focused, the focus sentence
// when key events or a paste would go to a named field that did not take
// the focus, a paste's refusal when it cannot go key by key, and the
// refusals of bringing the app forward.
[[nodiscard]] InsertAttempt insertAttempt(InsertStrategy strategy, const InsertInputs& in, MacActuator& actuator,
                                          ActContext& context, TypeSlots& slots);

// The field read back until it shows the text, the time is up or the token
// ends the wait (which keeps the last reading); a trusted field still
// unchanged is read once more after its app was asked for its focus.
[[nodiscard]] ReadBack readBackWait(const InsertInputs& in, double limitMS, const MacActuator& actuator,
                                    const ToviCore::CancelToken& cancel);

}  // namespace ToviAct
