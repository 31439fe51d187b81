// The physician review on the chart in front: no model, two named buttons
// pressed and two empty draft areas typed into, each draft read back, nothing
// signed or sent. Every chart step goes through the ordinary step path.
#include "ToviAgent/FixedRoutes/ChartRoutes.h"
#include "ToviAgent/Records/StoreFiles.h"
#include "ToviCore/Screen/ElementRoles.h"

namespace ToviAgent {

using ToviCore::Action;
using ToviCore::Target;
namespace Roles = ToviCore::ElementRoles;

namespace {

// The review stopped as a cancellation: declined, stopped or replaced.
struct ReviewCancelled {};

bool over(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

}  // namespace

// Returns a look together with the screen read from it, and reviewStep() should be given that same
// look. An ended task is tested for again after looking, so that a cancellation during the look is
// not reported as an incomplete screen.
ChartRoutes::ReviewLook ChartRoutes::reviewLook(const TaskPtr& task) const {
    task->waitWhileHeld();
    if (over(*task)) throw ReviewCancelled{};
    // When looking isn't possible, no look is tried and the refusal is the same as for a look that
    // came back empty.
    Look look = parts_.canLook ? parts_.route.look(task, true, {}) : nullptr;
    if (over(*task)) throw ReviewCancelled{};
    if (!look) throw PhysicianReview::Stop(PhysicianReview::Screen::incompleteRefusal);
    auto read = PhysicianReview::Screen::read(*look);
    if (!read.chart) throw PhysicianReview::Stop(read.refusal);
    return {.look = std::move(look), .screen = std::move(*read.chart)};
}

// Takes one step but does not read the result back; review() does that with a new reviewLook().
// `written` is a reference so that the count survives an exception thrown from here.
void ChartRoutes::reviewStep(const TaskPtr& task, const Look& look, const std::string& label,
                             const std::optional<std::string>& text, int& written) const {
    const EngineSettings set = parts_.route.settings();
    if (over(*task) || set.autonomyLabel == "guide" || task->stepCount() >= set.maxToolCalls ||
        (set.hasTimeCeiling() && task->activeElapsed(parts_.route.clock.now()) >= set.maxSeconds))
        throw PhysicianReview::Stop(reviewLimits);

    const ToviCore::UIElementInfo* target = nullptr;
    // Counts elements of any role with this label. A button and a heading that share it make two,
    // and the step is refused because the name is no longer unique.
    std::size_t named = 0;
    for (const auto& element : look->elements)
        if (element.label == label) {
            ++named;
            target = &element;
        }
    const std::string_view role = text ? Roles::textArea : Roles::button;
    // The count is tested first because `target` is null when nothing matched. The value must be
    // empty for a button as well as for a draft area.
    if (named != 1 || target->role != role || !target->value.empty())
        throw PhysicianReview::Stop("Check the empty draft or unique control \u201C" + label + "\u201D.");

    // Only these two actions are ever built: a plain press, or typing that neither replaces nor submits.
    const Action action =
        text ? Action(
                   Action::Type{.text = *text, .into = Target::element(target->id), .replace = false, .submit = false})
             : Action(Action::Click{.target = Target::element(target->id),
                                    .button = ToviCore::MouseButton::left,
                                    .count = 1,
                                    .modifiers = {}});
    // The captured step goes along as the replayed one, with the clinical check on, so the step
    // path can compare it with a fresh look before acting.
    const std::optional<WorkflowStep> step = WorkflowStep::capturing(action, look.get());
    if (!step) throw PhysicianReview::Stop(reviewUnverifiable);
    task->setCurrent(look);
    const StepOutcome outcome = parts_.route.execute(action, task, &*step, true, nullptr);
    if (outcome.declined) throw ReviewCancelled{};
    if (over(*task) || outcome.stopped || !outcome.result.ok) throw PhysicianReview::Stop(reviewStepFailed);
    // Counted before the read-back, so a draft that reads back wrongly is still reported as left
    // behind.
    if (text) ++written;
    // The settler's answer is dropped because the caller's next look decides whether the chart is
    // as expected.
    if (parts_.settler) (void)parts_.settler->settle(action, outcome.result, task->token);
}

void ChartRoutes::review(const TaskPtr& task) const {
    using namespace PhysicianReview;
    int written = 0;
    std::string sentence;
    bool cancelled = false;
    try {
        // An action begun ahead of the request must be over first, or it could change the screen
        // while it is being read.
        parts_.route.awaitAhead(task);
        if (!task->addressed || parts_.route.settings().autonomyLabel == "guide") throw Stop(reviewNotExplicit);

        const ReviewLook first = reviewLook(task);
        const std::optional<Recipe> proposed = proposal(task->text);
        const Plan plan(task->text, first.screen, proposed);

        // The question is asked just for a proposed recipe. Without one, the plan built from the
        // task's words and the screen goes ahead directly.
        if (proposed) {
            const ToviCore::ConfirmRequest request{
                .question = reviewQuestion,
                .reason = "Use this fixed workflow only? Other instructions will not run.\n" + proposed->request +
                          "\nCheck " + proposed->source + " for " + plan.topic +
                          " against the visible patient.\nPrepare EHR addendum draft and " + proposed->destination +
                          " for review. No signing or sending.",
                .onDecline = std::nullopt};
            if (!task->isFinished()) parts_.route.enqueue(AgentEvent::confirming(request), task);
            parts_.route.phase(Phase::waitingForUser, task);
            // The person's time here is the review's own: it is not booked as the person's.
            const bool yes = parts_.user && parts_.user->confirm(request, task->token);
            if (!yes || over(*task)) throw ReviewCancelled{};
        }

        reviewStep(task, first.look, plan.recipe.source, std::nullopt, written);
        const ReviewLook opened = reviewLook(task);
        // Both members are functions, so the library and the date are fetched when composing calls
        // for them. They capture `this` and are used within this call.
        const Evidence evidence{.library =
                                    [this] {
                                        return Library::load(parts_.environment, parts_.storeFolder
                                                                                     ? *parts_.storeFolder
                                                                                     : StoreFiles::defaultDirectory());
                                    },
                                .now = [this] { return parts_.wall.date(); }};
        // Composed before the drafts are opened, so a failure here leaves the draft areas
        // untouched.
        const Drafts drafts = plan.compose(opened.screen, evidence);

        reviewStep(task, opened.look, "Unsigned drafts", std::nullopt, written);
        ReviewLook current = reviewLook(task);
        plan.validate(current.screen);
        // All areas are checked before any typing. If the second is missing or taken, the first
        // isn't filled either.
        for (const auto& [label, text] : drafts) {
            const auto found = current.screen.drafts.find(label);
            if (found == current.screen.drafts.end() || !found->second.empty()) throw Stop(reviewDraftsTaken);
        }
        // Starts from every draft area on the screen, not just those to be filled. With A and B
        // empty, typing A expects A's text and B still empty, so a change elsewhere also stops the
        // review.
        std::map<std::string, std::string> expected = current.screen.drafts;
        for (const auto& [label, text] : drafts) {
            reviewStep(task, current.look, label, text, written);
            expected[label] = text;
            // The next step must use this newer look, because its target is found among the look's
            // elements.
            current = reviewLook(task);
            plan.validate(current.screen);
            if (current.screen.drafts != expected) throw Stop(reviewReadback);
        }
        parts_.route.end(task, TaskState::done, reviewDone, std::nullopt);
        return;
    } catch (const ReviewCancelled&) {
        cancelled = true;
    } catch (const ToviCore::CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        sentence = error.what();
    }
    if (cancelled) sentence = reviewStopped;
    // Added to failures and cancellations alike, since drafts already typed stay in the chart
    // either way.
    if (written > 0) sentence += reviewPartial;
    parts_.route.end(task, cancelled ? TaskState::stopped : TaskState::failed, sentence, sentence);
}

}  // namespace ToviAgent
