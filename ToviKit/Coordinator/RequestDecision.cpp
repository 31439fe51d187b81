/*
 * Turns a request and a snapshot of the state into one decision, without carrying anything out.
 * `decide` runs a chain of checks in which the first match wins, so their order is the behaviour:
 * fromPhone, answerQuestion and wakeWordGate may each end the request, and only words that get
 * past them reach `accepted`. That last step picks between the open card, the router's result, a
 * note to the running task and a new task. The follow-up choice travels with the decision, for the
 * caller to apply first. requestRun and exactWakeWord stand apart: one builds the engine call, the
 * other matches a leading name.
 */
#include "ToviKit/Coordinator/RequestDecision.h"

#include "ToviAgent/Clinical/PhysicianReview.h"
#include "ToviAgent/Steps/ChartChecks.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviKit {

namespace {

namespace Text = ToviPlatform::Text;
using ToviReflex::ControlIntent;
using Context = ToviReflex::ReflexContext;
using Decision = RequestDecision;
using FollowUp = RequestDecision::FollowUp;

constexpr const char* laptopOnly = "Use the laptop for @NAME@ settings.";
constexpr const char* reviewFirst = "Review the pending step first.";

// Joins several lambdas into one visitor for std::visit. An alternative that no lambda accepts
// fails to compile, so a new outcome or act must be given its log text.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

Decision done(RequestOutcome::Blocked blocked) { return {Decision::Done{{std::move(blocked)}}}; }

// The follow-up window stays as it is unless the caller names another choice.
Decision done(auto outcome, FollowUp followUp = FollowUp::kept) {
    return {.act = Decision::Done{{std::move(outcome)}}, .followUp = followUp};
}

// From the phone: a stop, an answer to what is open, or on to the rest.
std::optional<Decision> fromPhone(const std::string& text, const RequestState& state, const Routing& router) {
    // Routed with nothing but the running flag, so neither the front application nor an open card
    // affects how the phone's words are read.
    const auto routed = router.route(text, Context{.taskRunning = state.running});
    if (const auto* control = routed.asControl()) {
        // Tested before the card and the question, so a stop from the phone gets through whatever
        // is open. Other control phrases, such as a yes to a card, are turned away.
        if (control->intent == ControlIntent::stop) return Decision{Decision::StopAll{}};
        return done(RequestOutcome::Blocked{ToviPlatform::AssistantName::named(laptopOnly)});
    }
    // The card comes before the question: with both pending, the phone is told to review the step
    // and its words are not used as an answer.
    if (state.cardOpen || state.confirmPending) return done(RequestOutcome::Blocked{reviewFirst});
    if (state.questionOpen || state.askPending) return Decision{Decision::Answer{text}};
    return std::nullopt;
}

// Control phrases win over the answer, and the router is asked as if a task were running whatever
// the state says, because a question is open.
Decision answerQuestion(const std::string& text, const Request& request, const RequestState& state,
                        const Routing& router) {
    const auto routed = router.route(text, Context{.taskRunning = true});
    if (const auto* control = routed.asControl()) return {Decision::Control{control->intent}};
    std::string answer = text;
    const auto stripped = router.stripWakeWord(text);
    // With the wake word Tovi, "Tovi, the second one" answers "the second one". The name alone
    // leaves nothing to answer with: unaddressed speech in wake-word mode is then ignored, while
    // typed text is passed on as it stands.
    if (stripped && !stripped->empty()) {
        answer = *stripped;
    } else if (request.source == TaskSource::voice && state.listenMode == ToviUI::UIListenMode::wakeWord &&
               !request.addressed) {
        return done(RequestOutcome::IgnoredNoWakeWord{});
    }
    return {.act = Decision::Answer{answer}, .followUp = FollowUp::raised};
}

// The wake-word gate for speech that was not addressed: the words past the
// wake word and whether the engine may take them as said to it, or what
// the request ends as.
struct Gated {
    std::string text;
    bool engineAddressed = true;
};
std::variant<Gated, Decision> wakeWordGate(const std::string& text, const Request& request, const RequestState& state,
                                           const Routing& router) {
    // Typed words and addressed speech skip the gate whole, with any wake word still in them.
    if (request.source != TaskSource::voice || request.addressed) return Gated{text};
    if (state.listenMode == ToviUI::UIListenMode::wakeWord) {
        const auto stripped = router.stripWakeWord(text);
        if (stripped && stripped->empty()) return done(RequestOutcome::WakeOnly{}, FollowUp::raised);
        if (stripped) return Gated{*stripped};
        // With no task and no card, speech without the name passes only inside the follow-up
        // window, and the engine is told it was not addressed. The end is exclusive: with a window
        // until 12.0, words at 11.9 pass and words at 12.0 are ignored.
        if (!state.running && !state.cardOpen) {
            if (state.now >= state.followUpUntil) return done(RequestOutcome::IgnoredNoWakeWord{});
            return Gated{text, false};
        }
        // During a task or with a card open, speech without the name counts only if it is a
        // control phrase. Otherwise talk in the room would steer the task or decline the card.
        const auto routed = router.route(text, Context{.taskRunning = true, .awaitingConfirmation = state.cardOpen});
        if (!routed.asControl()) return done(RequestOutcome::IgnoredNoWakeWord{});
        return Gated{text, false};
    }
    // In the other listening modes the name is optional: without it the words still pass, marked
    // as not addressed.
    const auto rest = exactWakeWord(text, state.wakeName);
    if (!rest) return Gated{text, false};
    if (rest->empty()) return done(RequestOutcome::WakeOnly{}, FollowUp::raised);
    return Gated{*rest};
}

// Past the gate: the open card, the router, the running task, a new task.
Decision::Act accepted(const Gated& gated, const Request& request, const RequestState& state, const Routing& router) {
    const std::string& text = gated.text;
    // With a card open there are two ways on: a control phrase, or a decline with the words as a
    // note. An action list from the router is not performed but becomes such a note.
    if (state.cardOpen) {
        const auto routed = router.route(
            text, Context{.frontApp = state.frontApp(), .taskRunning = true, .awaitingConfirmation = true});
        if (const auto* control = routed.asControl()) return Decision::Control{control->intent};
        return Decision::DeclineAndSteer{text};
    }
    // The last task's question matters only when nothing runs; during a task the words are not
    // read as a late answer.
    auto routed = router.route(text, Context{.frontApp = state.frontApp(),
                                             .taskRunning = state.running,
                                             .awaitingAnswer = !state.running && state.awaitingAnswer});
    // In guide mode the agent only points, so a ready action list is dropped and the words go on
    // as a note or a new task.
    if (state.autonomy == ToviUI::UIAutonomy::guide && routed.asActions()) routed = ToviReflex::ReflexResult::none();
    if (const auto* control = routed.asControl()) {
        // The router now has more context than in fromPhone and may find a control phrase it did
        // not find there, so the phone's limit is applied again.
        if (request.fromCompanion && control->intent != ControlIntent::stop)
            return Decision::Done{{RequestOutcome::Blocked{ToviPlatform::AssistantName::named(laptopOnly)}}};
        return Decision::Control{control->intent};
    }
    if (const auto* actions = routed.asActions()) return Decision::Instant{text, actions->actions, actions->spoken};
    // A ready action list uses no model that could take a note, so words that arrive during one
    // become a new task.
    if (state.running && !state.instantTaskRunning) return Decision::Steer{text, request.fromCompanion};
    std::optional<std::string> notNow;
    // Rewords the stop's sentence for a request that has not begun: "Stopped: the screen is
    // locked." becomes "Not now: the screen is locked."
    if (state.screenUnavailable) notNow = Text::replacingAll(*state.screenUnavailable, "Stopped: ", "Not now: ");
    // The live choice wins over every other setting: a request waits for
    // the self-hosted server only when it is the model in use.
    const bool needsModel = state.provider == ToviUI::UIProvider::selfHosted && Text::trimmed(state.liveModel).empty();
    return Decision::Task{
        .text = text, .engineAddressed = gated.engineAddressed, .needsModel = needsModel, .notNow = std::move(notNow)};
}

}  // namespace

std::string RequestOutcome::log() const {
    return std::visit(Overloaded{
                          [](const Control& c) { return "control: " + std::string(ToviReflex::rawValue(c.intent)); },
                          [](const Actions& a) { return "actions: " + std::to_string(a.count); },
                          [](const Blocked& b) { return "blocked: " + b.sentence; },
                          [](const IgnoredEmpty&) { return std::string("ignored: empty"); },
                          [](const IgnoredNoWakeWord&) { return std::string("ignored: no wake word"); },
                          [](const WakeOnly&) { return std::string("wake word"); },
                          [](const Answered&) { return std::string("answered"); },
                          [](const Stopped&) { return std::string("stop"); },
                          [](const Steered&) { return std::string("steered"); },
                          [](const Submitted&) { return std::string("submitted"); },
                      },
                      value);
}

std::string RequestDecision::log() const {
    std::string text = std::visit(
        Overloaded{
            [](const Done& d) { return d.outcome.log(); },
            [](const Review& r) { return "review: " + r.text; },
            [](const StopAll&) { return std::string("stop all"); },
            [](const Answer& a) { return "answer: " + a.text; },
            [](const Control& c) { return "control: " + std::string(ToviReflex::rawValue(c.intent)); },
            [](const DeclineAndSteer& d) { return "decline, steer: " + d.text; },
            [](const Steer& s) { return std::string(s.fromCompanion ? "steer from the phone: " : "steer: ") + s.text; },
            [](const Instant& i) { return "actions: " + std::to_string(i.actions.size()) + " for " + i.text; },
            [](const Task& t) {
                std::string line = "task: " + t.text;
                if (!t.engineAddressed) line += " (not addressed)";
                if (t.needsModel) line += " (waits for the server)";
                if (t.notNow) line += " (not now: " + *t.notNow + ")";
                return line;
            },
        },
        act);
    // A window that is kept adds nothing. A new task let in by the follow-up window reads "task:
    // open mail (not addressed); follow-up accepted".
    if (followUp == FollowUp::raised) text += "; follow-up raised";
    if (followUp == FollowUp::acceptedAndRaised) text += "; follow-up accepted";
    return text;
}

RequestDecision decide(const Request& request, const RequestState& state, const Routing& router) {
    const std::string text = Text::trimmed(request.text);
    if (text.empty()) return done(RequestOutcome::IgnoredEmpty{});
    // Tested before the phone, the question and the gate, so such a request is not taken for an
    // answer and needs no wake word.
    if (ToviAgent::PhysicianReview::handles(text)) return {Decision::Review{text}};
    if (request.fromCompanion)
        if (auto decision = fromPhone(text, state, router)) return *decision;
    if (state.questionOpen) return answerQuestion(text, request, state, router);
    auto gate = wakeWordGate(text, request, state, router);
    if (auto* decision = std::get_if<Decision>(&gate)) return std::move(*decision);
    const auto& gated = std::get<Gated>(gate);
    // Asked again only if the gate cut a wake word off, since the first test saw the text with the
    // name still in front.
    if (gated.text != text && ToviAgent::PhysicianReview::handles(gated.text)) return {Decision::Review{gated.text}};
    return {.act = accepted(gated, request, state, router), .followUp = FollowUp::acceptedAndRaised};
}

// The returned function captures its values by copy or move, so it can run after the arguments are
// gone. A recording takes precedence over a ready action list, which is then handed to it, and the
// shared pointer keeps the recording alive until the run.
std::function<ToviAgent::TaskRecord(EngineDriving&)> requestRun(const std::string& text, bool addressed,
                                                                std::optional<ToviAgent::ReadyInstant> instant,
                                                                std::shared_ptr<ToviAgent::WorkflowRecording> into) {
    if (into)
        return [text, addressed, instant = std::move(instant), into = std::move(into)](EngineDriving& engine) {
            return engine.recordRequest(text, addressed, instant, into);
        };
    if (instant)
        return [text, instant = std::move(*instant)](EngineDriving& engine) {
            return engine.runActions(instant.actions, text, instant.reply, true);
        };
    return [text, addressed](EngineDriving& engine) { return engine.run(text, addressed); };
}

std::optional<std::string> exactWakeWord(std::string_view text, std::string_view name) {
    const std::string trimmedText = Text::trimmed(text);
    const std::string lowerName = Text::lowercased(name);
    // The bare name is tried first, then each greeting. For the name "tovi", "Hey Tovi, open mail"
    // fails the first candidate, matches "hey tovi" with 8 clusters and leaves ", open mail".
    for (const char* prefix : {"", "hey ", "hey, ", "hi ", "hi, ", "ok ", "ok, ", "okay ", "okay, "}) {
        const std::string candidate = prefix + lowerName;
        // Cut on cluster boundaries of the text itself, so that a name whose
        // lower case differs in length still leaves whole characters.
        const std::size_t count = Text::clusterCount(candidate);
        if (Text::lowercased(Text::prefix(trimmedText, count)) != candidate) continue;
        const std::string rest = Text::dropPrefix(trimmedText, count);
        if (!rest.empty()) {
            const auto first = Text::scalars(Text::prefix(rest, 1));
            // The name must end where the word ends: "tovis" does not match "tovi". The search
            // goes on with the next greeting and does not give up at once.
            if (!first.empty() && (Text::isLetter(first.front()) || Text::isNumber(first.front()))) continue;
        }
        // Trimmed from both ends, so ", open mail." gives "open mail" without its full stop. After
        // "Tovi!" nothing is left, and the result is an empty string, which callers tell apart
        // from none: the name was said, but no request with it.
        static constexpr std::u32string_view ends = U" ,.!?:;\u2014-";
        const auto isEnd = [](char32_t c) { return ends.find(c) != std::u32string_view::npos; };
        const auto scalars = Text::scalars(rest);
        std::size_t from = 0;
        std::size_t to = scalars.size();
        while (from < to && isEnd(scalars[from])) ++from;
        while (to > from && isEnd(scalars[to - 1])) --to;
        return Text::fromScalars(
            {scalars.begin() + static_cast<std::ptrdiff_t>(from), scalars.begin() + static_cast<std::ptrdiff_t>(to)});
    }
    return std::nullopt;
}

}  // namespace ToviKit
