// Chart drafting planned by the model: one schema-bound question at a time on
// a session of its own (which sections to read, more sources, an assessment,
// the two drafts), while fixed code opens the sections, re-reads and checks
// the chart after every step and types the drafts. Only two actions are ever
// built: a click on a closed section and typing into an empty draft area.
#include <stdexcept>

#include "ToviAgent/FixedRoutes/ChartRoutes.h"
#include "ToviAgent/Steps/ChartChecks.h"
#include "ToviAgent/Turns/TurnNotes.h"

namespace ToviAgent {

using ToviCore::Action;
namespace Planning = ClinicalPlanning;
namespace Steps = ClinicalPlanning::Instructions;
using PhysicianReview::Stop;

namespace {

// The pipeline stopped as a cancellation: declined, stopped, replaced or an interrupted turn.
struct DraftingCancelled {};

bool over(const TaskContext& task) { return task.token->isCancelled() || task.isFinished(); }

bool listed(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Holds one run's state on the stack of draft(). Control goes from run() to pass(), afterPass()
// and assess(), and from there back to pass() or on to draft(). These calls nest instead of
// looping, and each question adds to the tool calls that check() limits. `form` and `look` come
// from the same reading of the chart, and step() replaces them together.
struct ChartRoutes::Drafting {
    const Parts& parts;
    std::shared_ptr<TaskContext> task;
    std::string mode;
    std::shared_ptr<ToviCore::ModelBackend> backend;
    Planning::Form form;
    Look look;
    Planning::Selection selection;

    // Stops on a cancellation, added words, a change of mode or back-end, or a limit reached.
    void check() const {
        // Cancellation is tested first because it has its own exception: draft() seals it as
        // stopped, while a Stop that reaches draft() seals the task as failed.
        if (over(*task)) throw DraftingCancelled{};
        const EngineSettings set = parts.route.settings();
        std::int64_t toolCalls = 0;
        bool wordsAdded = false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            toolCalls = task->toolCalls;
            wordsAdded = !task->personWords.empty();
        }
        // Steps and tool calls are each held against the same limit, not added up. With a limit of
        // 40, 39 steps and 39 questions still pass, and 40 of either stops the run.
        const bool changed = wordsAdded || mode == "guide" || set.autonomyLabel != mode ||
                             task->stepCount() >= set.maxToolCalls || toolCalls >= set.maxToolCalls ||
                             (set.hasTimeCeiling() && task->activeElapsed(parts.route.clock.now()) >= set.maxSeconds);
        // The back-end is compared by pointer, so a newly built one counts as a change even if it
        // is set up the same way.
        if (changed || parts.footing().backend != backend) throw Stop(draftingChanged);
    }

    // One question on a new session: the answer text of its one turn.
    std::string ask(const std::string& instruction, const Planning::Input& input, bool writing) const {
        // The wait comes before the check, so whatever changed while the task was held is noticed
        // before a session is made.
        task->waitWhileHeld();
        check();
        const EngineSettings set = parts.route.settings();
        ToviCore::SessionConfig config(instruction, {}, set.effort,
                                       writing ? set.writeMaxOutputTokens : set.maxOutputTokens, 0, std::nullopt,
                                       set.thinkingMaxOutputTokens);
        config.answerSchema = input.schema(instruction);
        const std::shared_ptr<ToviCore::ModelSession> session = backend->makeSession(config, task->token);
        // Without the claim there is no turn to release, so this path closes just the session and
        // doesn't go through `closeTurn`.
        if (!parts.claimTurn(task, session)) {
            session->close();
            throw DraftingCancelled{};
        }
        // Set once the turn's start is booked. The check below can throw before that, and
        // `closeTurn` must then not book an end for a turn that had no start.
        bool timing = false;
        const auto closeTurn = [&] {
            if (timing) task->turnEnded(parts.route.clock.now(), std::nullopt);
            parts.releaseTurn(task);
            session->close();
        };
        try {
            check();
            {
                std::lock_guard<std::mutex> guard(task->lock);
                // Counted before the question is sent, so one that fails still uses up part of the
                // limit in check().
                task->toolCalls += 1;
            }
            parts.turnStarts(*task);
            const double start = parts.route.clock.now();
            {
                std::lock_guard<std::mutex> guard(task->lock);
                task->turnStart = start;
                task->handlerMSInTurn = 0;
                task->roundsAtTurnStart = task->rounds.size();
            }
            timing = true;
            const std::vector<ToviCore::LLMPart> message{ToviCore::LLMPart::text(input.json())};
            // The answer is data for this code to decode, so its text events are dropped here and
            // the other events pass through.
            const auto onEvent = [events = parts.turnEvents(task)](const ToviCore::SessionEvent& event) {
                if (std::holds_alternative<ToviCore::SessionEvent::Text>(event.value)) return;
                events(event);
            };
            // Any tool call the model makes in this turn gets the stopped result, and nothing is
            // carried out for it.
            const auto onToolCall = [](const ToviCore::ToolCall&) { return TurnNotes::stoppedResult(); };
            const ToviCore::TurnResult result =
                session->turn(message, instruction != Steps::cutOffCheck, onEvent, onToolCall, task->token);
            // A turn cut off at its limit is a failure, not the person's stop.
            if (result.limitReached && !result.interrupted && !over(*task)) throw std::runtime_error("limit");
            // A limit reached on its own has already thrown above. Here it comes together with an
            // interruption or an ended task, and counts as a cancellation.
            if (result.interrupted || result.limitReached || over(*task)) throw DraftingCancelled{};
            closeTurn();
            return result.text;
        } catch (...) {
            closeTurn();
            throw;
        }
    }

    // Opens the closed section, or types the draft into its empty field, and reads the chart back.
    void step(const std::string& label, const std::optional<std::string>& text) {
        // Both members are replaced only after the new reading has passed its check. If anything
        // throws earlier, they still describe the chart as it was before this step.
        task->waitWhileHeld();
        check();
        const Action action = Planning::action(*look, label, text);
        task->setCurrent(look);
        const StepOutcome outcome = parts.route.execute(action, task, nullptr, false, &form);
        if (outcome.declined || outcome.stopped) throw DraftingCancelled{};
        if (!outcome.result.ok || over(*task)) throw Stop(draftingUnverified);
        parts.route.settleAfter(task, action, outcome.result);
        parts.route.phase(Phase::observing, task);
        // The look is asked to read back the fields written so far and, when typing, the one just
        // typed into, so earlier drafts are compared again after each later step.
        std::set<std::string> readback = form.written();
        if (text) readback.insert(label);
        Look fresh = parts.route.look(task, false, readback);
        if (over(*task)) throw DraftingCancelled{};
        if (!fresh) throw Stop(draftingUnverified);
        Planning::Form next = read(*fresh);
        if (text) {
            // The new reading must equal the old form with this one field changed. If A was typed
            // and B was empty, a reading with A as typed but B filled is refused.
            Planning::Form expected = form;
            expected.fields[label] = *text;
            if (!(next == expected)) throw Stop(draftingReadback);
            form = std::move(expected);
        } else {
            // The check needs the form from before the click, so it has to run before `form` is
            // overwritten.
            next.checkExpansion(label, form);
            form = std::move(next);
        }
        look = std::move(fresh);
    }

    // Turns a refused reading into a Stop carrying the refusal's own words, so callers can rely on
    // having a form.
    static Planning::Form read(const ToviCore::Observation& observation) {
        auto reading = Planning::Form::read(observation);
        if (!reading.chart) throw Stop(reading.refusal);
        return std::move(*reading.chart);
    }

    // Opens the labels, each offered once, then goes on after the pass.
    // `earlier` is a copy: the steps replace the form it was taken from.
    void pass(const std::vector<std::string>& labels, const std::vector<std::string>& offered,
              std::map<std::string, std::string> earlier) {
        // The whole list is checked before the first click. With A and B offered, the answer "A,
        // A" or "A, C" throws while both sections are still closed.
        const std::set<std::string> open(offered.begin(), offered.end());
        std::set<std::string> seen;
        for (const auto& label : labels)
            if (!open.contains(label) || !seen.insert(label).second) throw Stop(draftingSourcesUnavailable);
        for (const auto& label : labels) step(label, std::nullopt);
        afterPass(std::move(earlier));
    }

    // Looks for closed sections that were not on the chart before the pass. If `earlier` held A
    // and B, and opening A revealed A1, just A1 is offered here; B can still be offered by
    // assess(). An empty `earlier` makes every closed section count as new.
    void afterPass(std::map<std::string, std::string> earlier) {
        std::vector<std::string> fresh;
        for (const auto& label : form.collapsed())
            if (earlier.empty() || !earlier.contains(label)) fresh.push_back(label);
        // With nothing new to offer, the question is skipped and the assessment follows directly.
        if (fresh.empty()) return assess();
        const Planning::Input input = form.input(task->text, fresh, selection.fields);
        const auto sources = Planning::decode<Planning::Sources>(ask(Steps::moreSources, input, false));
        if (sources.open.empty()) return assess();
        pass(sources.open, fresh, form.sections);
    }

    void assess() {
        const Planning::Input input = form.input(task->text, form.collapsed(), selection.fields);
        const std::string answer = ask(Steps::assessment, input, false);
        std::optional<Planning::Assessment> assessment;
        try {
            const auto sources = Planning::decode<Planning::Sources>(answer);
            if (!sources.open.empty()) return pass(sources.open, input.availableSections, form.sections);
            assessment = Planning::decode<Planning::Assessment>(answer);
        } catch (const Stop&) {
            // An unreadable first answer is asked once more, shorter.
        }
        const std::vector<std::string> anchors = input.anchors();
        if (!assessment || !listed(anchors, assessment->anchor)) {
            // Reached when the first answer gave no assessment, or one whose anchor is not among
            // those of the input. This answer is decoded outside the `try`, so an unreadable one
            // is not asked for again.
            assessment = Planning::decode<Planning::Assessment>(ask(Steps::cutOffCheck, input, false));
            if (!assessment->open.empty()) return pass(assessment->open, input.availableSections, form.sections);
            // There is no third question: an anchor that is still unlisted ends the assessment.
            if (!listed(anchors, assessment->anchor)) throw Stop(draftingAnchor);
        }
        draft(*assessment);
    }

    void draft(const Planning::Assessment& assessment) {
        // At least one evidence block must have text, or the drafting question is not asked at
        // all.
        const auto& evidence = form.evidence;
        if (std::none_of(evidence.begin(), evidence.end(), [](const auto& block) { return !block.text.empty(); }))
            throw Stop(draftingNoEvidence);
        // The list of sections is empty because no more are opened from here on.
        Planning::Input input = form.input(task->text, {}, selection.fields);
        input.preliminary = assessment;
        auto documents = Planning::decode<Planning::Documents>(ask(Steps::drafting, input, true));
        Planning::validate(documents, selection.fields);
        // The drafts get one rewrite. The new ones are validated again, and if they are still
        // flagged the run stops with nothing typed.
        if (Planning::needsPrivacyReview(documents, input)) {
            documents = Planning::decode<Planning::Documents>(ask(Steps::recomposeDrafting, input, true));
            Planning::validate(documents, selection.fields);
            if (Planning::needsPrivacyReview(documents, input)) throw Stop(draftingStillPrivate);
        }
        // Typing starts once all drafts have passed. If a later one fails, the earlier ones stay
        // in the chart, which is why the closing sentence may need `draftingPartial`.
        for (const auto& document : documents.drafts) step(document.field, document.text);
    }

    void run(const Look& initial) {
        form = read(*initial);
        look = initial;
        // Both this test and the count of fields below come before the first question, so an
        // unsuitable chart costs no model turn.
        if (!form.written().empty()) throw Stop(draftingFieldsTaken);
        const Planning::Input input = form.input(task->text, form.collapsed(), std::nullopt);
        if (input.fields.size() < 2) throw Stop(draftingDestinations);
        // Kept for the whole run: its fields narrow every later input, and the drafts are
        // validated against them.
        selection = Planning::decode<Planning::Selection>(ask(Steps::sourceSelection, input, false));
        form.validate(selection, input.fields);
        pass(selection.open, form.collapsed(), form.sections);
    }
};

void ChartRoutes::draft(const TaskPtr& task, const Look& initial) const {
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->chartText = true;  // typed patient text stays out of the records
    }
    // Read once. check() compares later settings and footings with this mode and back-end.
    Footing footing = parts_.footing();
    Drafting drafting{
        .parts = parts_, .task = task, .mode = std::move(footing.mode), .backend = std::move(footing.backend)};
    std::string sentence;
    bool cancelled = false;
    try {
        drafting.run(initial);
        parts_.route.end(task, TaskState::done, draftingDone, std::nullopt);
        return;
    } catch (const DraftingCancelled&) {
        cancelled = true;
    } catch (const ToviCore::CancellationError&) {
        cancelled = true;
    } catch (const Stop& stop) {
        // A Stop's words are meant for the person and are shown as they are. Other exceptions give
        // the general sentence, so the "limit" thrown in ask() does not appear.
        sentence = *stop.what() ? stop.what() : draftingFailed;
    } catch (const std::exception&) {
        sentence = draftingFailed;
    }
    if (cancelled) sentence = draftingStopped;
    const auto steps = task->steps();
    // Goes by the recorded steps, so a draft that was typed but failed its read-back still counts
    // as left in the chart.
    if (std::any_of(steps.begin(), steps.end(), [](const StepRecord& s) { return s.action == "type" && s.ok; }))
        sentence += draftingPartial;
    parts_.route.end(task, cancelled ? TaskState::stopped : TaskState::failed, sentence, sentence);
}

}  // namespace ToviAgent
