#pragma once
// What the direct routes, ready action lists and workflow replays say: the
// replies the person reads and the notes that tell the model what a route
// already did before the model got the task.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Actions/ActionResult.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::RouteNotes {

inline constexpr const char* leftIt = "Okay, I left it.";
inline constexpr const char* notAllowed = "That is not allowed.";
inline constexpr const char* declinedNote = "the person declined";
inline constexpr std::int64_t slowAnswerMS = 1000;  // a confirmation slower than this gets a fresh look

// The request as notes quote it: 80 characters at most, on one line.
[[nodiscard]] std::string request(std::string_view text);
// "[12] button \"Save\"": a listed element as notes name it.
[[nodiscard]] std::string elementName(const ToviCore::UIElementInfo& element);
// The app, then the window's title in quotes when it has one.
[[nodiscard]] std::string windowLabel(const ToviCore::ScreenWindow& window);
// The app of the front window, else of the first one; empty without windows.
[[nodiscard]] std::string frontApp(const std::vector<ToviCore::ScreenWindow>& windows);

// One act of a direct route, in the words its notes use.
struct DirectAct {
    std::string done;        // "switched to Mail \"Inbox\"", "clicked [3] button \"Send\""
    std::string trying;      // "switching to …", "clicking …"
    std::string again;       // "switch to it", "click it"
    std::string mayHave;     // after a stop: "The switch may have happened."
    std::string afterFault;  // after a failure: what to check first

    [[nodiscard]] static DirectAct switchTo(const ToviCore::ScreenWindow& window);
    [[nodiscard]] static DirectAct click(const ToviCore::UIElementInfo& element);
};

// For the model's next turn when the task was stopped while the act was delivered.
[[nodiscard]] std::string stopNote(const DirectAct& act, std::string_view request);
// For the model's next turn when the act was done and the task ended with it.
[[nodiscard]] std::string doneNote(const DirectAct& act, std::string_view request);
// The model takes over: the act worked, then the person said more.
[[nodiscard]] std::string workedThenMore(const DirectAct& act);
// The model takes over: the person declined, then said more.
[[nodiscard]] std::string declinedThenMore(const DirectAct& act);
// The model takes over: the act was refused (`viaGate`) or failed.
[[nodiscard]] std::string failedNote(const DirectAct& act, const ToviCore::ActionResult& result);
// A plan with nothing to switch to: for the next turn, and when the person said more.
[[nodiscard]] std::string answeredNote(std::string_view request, std::string_view message);
[[nodiscard]] std::string nothingThenMore(std::string_view message);
// "Clicked Send."
[[nodiscard]] std::string clickedReply(std::string_view label);

// Whether a gate verdict in a result is the person's decline.
[[nodiscard]] bool declined(const ToviCore::ActionResult& result, const std::optional<std::string>& note);
// The reply of a list whose step the gate refused.
[[nodiscard]] std::string refusalReply(const ToviCore::ActionResult& result);

// What a ready list did before one of its steps failed, for the model.
[[nodiscard]] std::string handOverNote(const std::vector<std::pair<ToviCore::Action, ToviCore::ActionResult>>& done,
                                       const ToviCore::Action& failed, const ToviCore::ActionResult& result,
                                       const ToviCore::Observation* observation);

// Whether the list lets the screen settle after this kind of action before the next.
[[nodiscard]] bool settlesAfter(const ToviCore::Action& action);

// --- Workflow replay --------------------------------------------------------------
inline constexpr const char* replayUnavailable = "This workflow is unavailable or Guide is on.";
[[nodiscard]] std::string replayTitle(std::string_view name);
[[nodiscard]] std::string checkText(std::size_t number);
[[nodiscard]] std::string atLimit(std::size_t number);
[[nodiscard]] std::string noExactMatch(std::size_t number, std::string_view summary);
[[nodiscard]] std::string declinedStep(std::size_t number);
[[nodiscard]] std::string stoppedAt(std::size_t number, std::string_view message);
[[nodiscard]] std::string finished(std::string_view name);

}  // namespace ToviAgent::RouteNotes
