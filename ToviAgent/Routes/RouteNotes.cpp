/*
 * Builds the sentences that report what was done directly, for the person and for the model. A
 * DirectAct carries one act in several grammatical forms, and the note functions fit those forms
 * into fixed sentences, so a new kind of act needs a new factory and no new notes. The functions
 * keep no state between calls, and the text depends on the arguments and the assistant's display
 * name. Names and longer messages are clipped in several places to keep the notes short.
 */
#include "ToviAgent/Routes/RouteNotes.h"

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAgent::RouteNotes {

namespace {

using ToviCore::Action;
using ToviCore::ActionResult;

// Held as a std::string so that a literal can be joined to it with +, which two literals do not
// allow.
const std::string who(ToviCore::AssistantName::display);

// Quotes inside the text are not escaped, so the result is for reading and not for parsing.
std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string request(std::string_view text) { return ActionCodec::clip(text, 80); }

std::string elementName(const ToviCore::UIElementInfo& element) {
    std::string out = "[" + std::to_string(element.id) + "] " + element.role;
    // An element without a label stays as "[12] button", with no empty pair of quotes after it.
    if (!element.label.empty()) out += " " + inQuotes(ActionCodec::clip(element.label, 80));
    return out;
}

std::string windowLabel(const ToviCore::ScreenWindow& window) {
    std::string out = ObservationRenderer::clip(window.app, 40);
    // Clipping comes before the test for empty, so a title that clips to nothing leaves no empty
    // quotes either.
    const std::string title = ObservationRenderer::clip(window.title, 50);
    if (!title.empty()) out += " " + inQuotes(title);
    return out;
}

std::string frontApp(const std::vector<ToviCore::ScreenWindow>& windows) {
    for (const auto& window : windows)
        if (window.front) return window.app;
    return windows.empty() ? std::string() : windows.front().app;
}

// The forms have to fit the sentences below: `done` follows "already", `trying` follows "already
// tried", and `again` goes between "Do not" and "again".
DirectAct DirectAct::switchTo(const ToviCore::ScreenWindow& window) {
    const std::string label = windowLabel(window);
    return DirectAct{.done = "switched to " + label,
                     .trying = "switching to " + label,
                     .again = "switch to it",
                     .mayHave = "The switch may have happened.",
                     .afterFault = "Check the Windows line before trying again."};
}

DirectAct DirectAct::click(const ToviCore::UIElementInfo& element) {
    const std::string name = elementName(element);
    return DirectAct{.done = "clicked " + name,
                     .trying = "clicking " + name,
                     .again = "click it",
                     .mayHave = "The click may have landed.",
                     .afterFault = "The click may still have landed: check the screen before clicking again."};
}

// `mayHave` closes the note because the stop can come while the act is being delivered, so the
// outcome is left open for the model.
std::string stopNote(const DirectAct& act, std::string_view request) {
    return "Since your last turn " + who + " " + act.done + " for the request " + inQuotes(request) +
           " directly, without you; the task was then stopped. " + act.mayHave;
}

std::string doneNote(const DirectAct& act, std::string_view request) {
    return "Since your last turn " + who + " did this directly, without you: " + act.done + " for the request " +
           inQuotes(request) + ".";
}

std::string workedThenMore(const DirectAct& act) {
    return "For this request " + who + " already " + act.done +
           ", directly and without you, and it worked. The person then said more.";
}

std::string declinedThenMore(const DirectAct& act) {
    return "For this request " + who + " asked the person to confirm " + act.trying + "; they declined. Do not " +
           act.again + " again unless they ask.";
}

// A result from the gate reads as a refusal and ends with its message. Any other result reads as a
// failure and adds `afterFault`, since the act may have taken effect in spite of the error.
std::string failedNote(const DirectAct& act, const ActionResult& result) {
    const std::string start = "For this request " + who + " already tried " + act.trying;
    if (result.via == "gate") return start + "; it was not allowed: " + result.message;
    return start + "; it failed: " + result.message + " " + act.afterFault;
}

std::string answeredNote(std::string_view request, std::string_view message) {
    return "Since your last turn " + who + " answered the request " + inQuotes(request) +
           " directly, without you: " + std::string(message);
}

std::string nothingThenMore(std::string_view message) {
    return "For this request " + who + " found nothing to switch to: " + std::string(message) +
           " The person then said more.";
}

std::string clickedReply(std::string_view label) { return "Clicked " + ActionCodec::clip(label, 60) + "."; }

// The gate also refuses for other reasons, so the note has to confirm that the person said no.
// Comparing only the start lets a longer note with further details count too.
bool declined(const ActionResult& result, const std::optional<std::string>& note) {
    return result.via == "gate" && note && note->starts_with(declinedNote);
}

std::string refusalReply(const ActionResult& result) {
    return result.message.empty() ? std::string(notAllowed) : result.message;
}

// Lists the finished steps and then the one that failed. With one step done it reads: did "A",
// then: tried "B"; it failed: reason. With none done, the note goes straight to "tried".
std::string handOverNote(const std::vector<std::pair<Action, ActionResult>>& done, const Action& failed,
                         const ActionResult& result, const ToviCore::Observation* observation) {
    std::string note = "For this request " + who + " already acted directly, without you";
    for (const auto& [action, outcome] : done) {
        note += ": did " + inQuotes(ActionCodec::describe(action, observation, false));
        // An empty message or a plain "ok" tells the model nothing, so only other outcomes are put
        // in brackets.
        if (!outcome.message.empty() && outcome.message != "ok")
            note += " (" + ActionCodec::clip(outcome.message, 120) + ")";
        note += ", then";
    }
    note += ": tried " + inQuotes(ActionCodec::describe(failed, observation, false)) +
            "; it failed: " + ActionCodec::clip(result.message, 240);
    // The message may already end with a full stop, so one is added only when it is missing,
    // before the next sentence starts.
    if (!note.ends_with(".")) note += ".";
    return note +
           " It may have partly happened: check the screen before repeating any of it. Do what the person asked "
           "another way, or tell them in a few words what is in the way.";
}

// Lists the kinds that need no pause. A kind not named here settles, so a new action gets the
// slower behaviour until it is added.
bool settlesAfter(const Action& action) {
    return !(action.is<Action::Hover>() || action.is<Action::Read>() || action.is<Action::Wait>() ||
             action.is<Action::Say>() || action.is<Action::Ask>() || action.is<Action::Remember>() ||
             action.is<Action::Capture>() || action.is<Action::Record>() || action.is<Action::Rule>() ||
             action.is<Action::Done>() || action.is<Action::Watch>() || action.is<Action::Camera>());
}

std::string replayTitle(std::string_view name) { return "Workflow · " + std::string(name); }

std::string checkText(std::size_t number) { return "Check the text for step " + std::to_string(number) + "."; }

std::string atLimit(std::size_t number) {
    return "Stopped before step " + std::to_string(number) + " at your task limit.";
}

// Names app, site and control because those are what WorkflowStep::match compares. It speaks of
// one exact match because two equal controls stop a replay just as a missing one does.
std::string noExactMatch(std::size_t number, std::string_view summary) {
    return "Stopped at step " + std::to_string(number) + ". Check the app, site and control. " + who +
           " needs one exact match for \u201C" + std::string(summary) + "\u201D.";
}

std::string declinedStep(std::size_t number) {
    return "Declined step " + std::to_string(number) + ". No later steps ran.";
}

std::string stoppedAt(std::size_t number, std::string_view message) {
    return "Stopped at step " + std::to_string(number) + ". " + std::string(message);
}

std::string finished(std::string_view name) { return "Finished \u201C" + std::string(name) + "\u201D."; }

}  // namespace ToviAgent::RouteNotes
