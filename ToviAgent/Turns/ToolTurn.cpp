// One call of the computer tool: the batch as it streams, each action to the
// screen, and the hand-over to the result writer.
#include "ToviAgent/Turns/ToolTurn.h"

#include <algorithm>

#include "ToviCore/Runtime/Waits.h"

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviAgent/Prompt/EndingSentence.h"
#include "ToviAgent/Prompt/FinalText.h"
#include "ToviAgent/Prompt/Interaction.h"
#include "ToviAgent/Prompt/LoopMemory.h"
#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviAgent/Steps/StepFacts.h"
#include "ToviAgent/Turns/Finishing.h"
#include "ToviAgent/Turns/TurnNotes.h"
#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviCore/Support/GroupedNumber.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

using ToviCore::Action;
using ToviCore::ToolResult;

namespace {

// Splits the run actions into presses and others for noteRan's two counters; typing, dragging and
// the rest fall on the other side.
bool isPress(const Action& action) { return action.is<Action::Click>() || action.is<Action::Key>(); }

// Every element the action names is still listed under its id, with its role and label.
bool targetsStillListed(const Action& action, const ToviCore::Observation* from, const ToviCore::Observation* to) {
    // Without both screens nothing can be compared. False does not refuse the action: guard then
    // tries Interaction::carryOver, and refuses only when that finds no match.
    if (!from || !to) return false;
    std::vector<std::int64_t> ids;
    for (const auto& target : action.targets()) {
        // A bare point has no id to look up on the new screen, so one point among the targets is
        // enough to send the action to carryOver.
        if (target.isPoint()) return false;
        if (const std::int64_t* id = target.elementID()) ids.push_back(*id);
    }
    // The element of a SetValue and the field a Type goes into are added by hand beside targets().
    // A duplicate id does no harm, since each is only compared.
    if (const auto* set = action.as<Action::SetValue>()) ids.push_back(set->element);
    if (const auto* type = action.as<Action::Type>(); type && type->into)
        if (const std::int64_t* id = type->into->elementID()) ids.push_back(*id);
    for (std::int64_t id : ids) {
        const auto* before = from->element(id);
        const auto* after = to->element(id);
        // An id missing on either screen fails, and so does one that now stands for something
        // else: id 12 as button "Save" before and button "Send" after must not be pressed
        // unmapped.
        if (!before || !after || before->role != after->role || before->label != after->label) return false;
    }
    // An action that names no ids passes the loop untouched. A window switch needs more, the whole
    // window list equal, because it picks from that list and not from the elements.
    return !action.is<Action::SwitchWindow>() || from->windows == to->windows;
}

}  // namespace

// The working values of one call.
struct ToolTurn::Call {
    // Gathers what the writer needs; settleAndLook hands it to parts_.write together with the
    // look.
    CallWork work;
    EngineSettings settings;
    std::int64_t n = 0;  // the item number
    // Step count before the first item. keepNote compares against it to see whether this call
    // added a step, and books the note under it.
    std::int64_t stepsBefore = 0;
    const ToviCore::ToolCall* call = nullptr;
    // Set by an unreadable item, an action of a free-text kind or a held action; keepNote then
    // stores nothing for this call.
    bool skipNote = false;
    // The first flushTried sets this, so failures reach the ledger once although several ways out
    // and handle itself flush.
    bool flushed = false;
    bool bookedWorked = false;
    // Turns false when an executed action fails. Items that were not understood or that guard
    // refused leave it alone.
    bool worked = true;
    // Attempts that ended ok; flushTried uses them to clear earlier failures of the same attempt.
    std::vector<TriedLedger::Attempt> wentThrough;
    struct Failure {
        TriedLedger::Attempt attempt;
        std::string message;
        TriedLedger::FailHow how = TriedLedger::FailHow::ran;
    };
    // Executed actions that failed, items not understood, and repeats refused by guard. They stay
    // here until flushTried books them.
    std::vector<Failure> failures;
    std::vector<TriedLedger::Attempt> attempts;
    std::optional<std::string> stopText;  // set once the running of actions ended early
    // Carried from step to step: unsettled is set by a mutating action that ran and cleared by
    // relook; bindPlannedStep sets relooked or judged when it had to look again in mid-batch.
    Flags flags;
    // Set even when the mutating action was declined; flags.unsettled tells whether there is
    // anything to settle after it.
    LastStep lastMutating;
    // The last action handed to execute, of whatever kind. settleAndLook settles after this one,
    // not after lastMutating.
    LastStep lastRan;
    bool mayChange = false;    // an action that can change the screen ran
    std::int64_t acting = 0;   // acting steps that ran
    bool sawOnlyShown = true;  // every acting step ran on the screen the model saw
    std::int64_t beyondCap = 0;
    std::int64_t used = 0;  // output characters given in this batch
    // Set by an item with a look request and by a Read, even one that failed. A closing done later
    // in the batch is then put off.
    bool askedToLookOrRead = false;
};

ToolTurn::ToolTurn(Parts parts) : parts_(std::move(parts)) {}

// Wraps serve so that time booking and the ledger flush happen on each way out. The Call lives in
// this frame because both the flush below and the callback in c.work still use it after items have
// run.
ToolResult ToolTurn::handle(const ToviCore::ToolCall& call, const TaskPtr& task) {
    Call c;
    // The destructor runs on every return, after the flush below, so serve can return early
    // without booking time. Start 12.0 s and end 12.5 s add 500 ms to both the turn and the round.
    struct Exit {
        const TaskPtr& task;
        const ToviCore::Clock& clock;
        ~Exit() {
            // Read before the lock is taken, so waiting for the lock is not booked as handler
            // time.
            const double at = clock.now();
            std::lock_guard<std::mutex> guard(task->lock);
            if (task->handlerStart) {
                const double ms = (at - *task->handlerStart) * 1000;
                task->handlerMSInTurn += ms;
                task->handlerMSInRound += ms;
            }
            // Cleared so that the same span cannot be added a second time.
            task->handlerStart.reset();
        }
    } exit{task, parts_.services.clock};
    c.call = &call;
    ToolResult result = serve(call, task, c);
    // A done the writer accepted books what worked at the end, even after the batch was flushed.
    const bool done = result.endTurn && result.ok && result.text == TurnNotes::doneResult().text;
    // If a way out in serve has flushed already, this can only add the worked-at-end mark;
    // otherwise it does the whole booking.
    flushTried(task, c, done);
    return result;
}

// Takes items off the feed one by one and runs each before asking for the next. An item that
// yields a result ends the call at once; when the feed runs out, the batch goes on to settling,
// the look and the writer.
ToolResult ToolTurn::serve(const ToviCore::ToolCall& call, const TaskPtr& task, Call& c) {
    const TurnServices& services = parts_.services;
    // 1–4. Live, heard, not held.
    if (!task->isLive()) {
        // Only this entry check interrupts the turn; the liveness checks further down just return
        // the stopped result.
        if (parts_.interruptTurn) parts_.interruptTurn(task);
        return TurnNotes::stoppedResult();
    }
    task->modelHeard();
    task->handlerBegan(now());
    // The hold can last, and the task may be stopped during it, so liveness is checked again
    // straight after.
    task->waitWhileHeld();
    if (!task->isLive()) return TurnNotes::stoppedResult();

    // 5–7. The settings and the ceilings; the engine counted this call already.
    const double at = now();
    // One copy serves the ceilings, the guards and the output limits of the whole call, so a
    // settings change in mid-batch does not mix rules. relook reads its observe options anew.
    c.settings = services.settings();
    const EngineSettings& settings = c.settings;
    std::int64_t calls = 0;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        calls = task->toolCalls;
    }
    // Questions counted by loopQuestions use up the same ceiling as tool calls.
    calls += task->loopQuestions();
    std::optional<std::string> ceiling;
    const double elapsed = settings.hasTimeCeiling() ? task->activeElapsed(at) : 0;
    // The comparison is strict and the total includes this call: with a ceiling of 50, a total of
    // 50 still runs and 51 ends the task. The step ceiling is tested first, so it gives the
    // sentence when both are passed.
    if (settings.maxToolCalls < calls)
        ceiling = "I stopped after " + ToviCore::grouped(settings.maxToolCalls) + " steps without finishing.";
    else if (settings.hasTimeCeiling() && settings.maxSeconds < elapsed)
        ceiling = TurnNotes::timeCeilingMessage(settings.maxSeconds);
    if (ceiling) {
        services.end(task, TaskState::failed, *ceiling, *ceiling, true, false);
        return TurnNotes::stoppedResult();
    }

    // 8–11. The feed over the call's stream.
    {
        // Per-call state starts afresh here. The stream is kept on the task so that drainStream
        // can reach it, and the fingerprint and thumb are copied before any action can change the
        // screen.
        std::lock_guard<std::mutex> guard(task->lock);
        task->replyStream = call.stream;
        task->sightLooks = 0;
        task->gateLooks = 0;
        task->gateLook.reset();
        c.work.printAtStart = task->lastFingerprint;
        c.work.thumbAtStart = task->lastThumb;
    }
    c.stepsBefore = task->stepCount();
    c.work.previousLook = task->shown();
    c.work.recordTries = settings.recordTries;
    c.work.learnLessons = settings.learnLessons;
    c.work.cropMaxFraction = settings.cropMaxFraction;
    // Lets the writer book the tries itself. The task is held by value but c by reference, so this
    // callback must not be called once handle has returned.
    c.work.flushTried = [this, task, &c](bool done) { flushTried(task, c, done); };
    const std::optional<std::string> toolName =
        call.name == "computer" ? std::nullopt : std::optional<std::string>(call.name);
    // Without a resolver the feed gets a refusal text instead, and which one depends on whether
    // pictures are on; with a resolver that text is empty.
    ActionFeed::Resolver resolver = parts_.sightResolver ? parts_.sightResolver(task) : ActionFeed::Resolver{};
    c.work.picturesOn = settings.observe.screenshot;
    const Look current = task->current();
    // A copy of the screen as it stands before the first item. Steps of the batch may replace
    // task->current(), but this copy stays as it is.
    std::optional<ToviCore::Observation> planned;
    if (current) planned = *current;
    ActionFeed feed(call, toolName, planned, resolver,
                    resolver ? "" : (settings.observe.screenshot ? seeUnavailable : seeWithoutPictures));
    if (services.watch && services.watch())
        if (auto mark = services.lookMark ? services.lookMark() : std::nullopt) c.work.lookMark = mark;
    // Kept aside and put back before settleAndLook, so that the list of changes there reaches back
    // to the start of the batch.
    const std::optional<ToviCore::WatchMark> batchMark = c.work.lookMark;

    // The item loop.
    for (;;) {
        const double waitBegan = now();
        std::optional<ParseResult> item = feed.next(task->token);
        {
            double waited = 0;
            {
                std::lock_guard<std::mutex> guard(task->lock);
                // For a streamed reply the wait is wall time less what sight work has already
                // booked: 900 ms with 300 booked leaves 600. For a reply that is not streamed only
                // the time of sight questions counts.
                waited = feed.streamed() ? (now() - waitBegan) * 1000 - task->sightBookedMS : task->sightAskMS;
                // Both figures go back to zero for each item, or the next one would count them
                // again.
                task->sightBookedMS = 0;
                task->sightAskMS = 0;
            }
            // The subtraction can fall below zero when more was booked than this wait lasted,
            // hence the floor.
            task->handlerWaited(std::max(0.0, waited));
        }
        if (!item) break;
        // The wait for an item can be long, so an item that arrives after the task was stopped is
        // dropped unrun.
        if (!task->isLive()) return TurnNotes::stoppedResult();
        c.n += 1;
        // Items past the cap are still read from the feed, only to be counted for the line written
        // at the end of the batch.
        if (c.n > maxBatch) {
            c.beyondCap += 1;
            c.work.allRan = false;
            continue;
        }
        // An unreadable or unplaced item does not stop the batch: the next items still run, unless
        // one of the two checks below ends the task.
        if (const ParseIssue* issue = issueOf(*item)) {
            c.skipNote = true;
            c.work.allRan = false;
            c.work.notRun = true;
            parseIssue(*issue, feed, task, c);
            std::int64_t failures = 0;
            {
                std::lock_guard<std::mutex> guard(task->lock);
                failures = task->pointingFailures;
            }
            // parseIssue has just raised the count, which lives on the task and not on the call,
            // so a failure booked by an earlier call can count towards the two.
            if (feed.missKind == Sight::Miss::Kind::failed && failures >= 2) {
                flushTried(task, c, false);
                services.end(task, TaskState::failed, pointingFailed, "pointing failed", true, false);
                return TurnNotes::stoppedResult();
            }
            // Items that could not be parsed have no missKind and go through the general repeat
            // check; missed targets do not count there.
            if (!feed.missKind && TurnNotes::noteFailure(*task, "not understood")) {
                flushTried(task, c, false);
                const std::string sentence = TurnNotes::repeatedFailure(issue->person);
                services.end(task, TaskState::failed, sentence, sentence, true, false);
                return TurnNotes::stoppedResult();
            }
            continue;
        }
        Action action = *actionOf(*item);
        // Copied out of the feed beside the item they came with, since runOne needs the three of
        // them together.
        ActionFeed::Entry entry{.result = *item, .note = feed.note, .seen = feed.seen, .look = feed.look};
        if (TurnNotes::freeTextKinds().contains(action.name())) c.skipNote = true;
        if (entry.look) {
            c.work.lookAsked = true;
            c.work.wantsPicture = true;
            c.work.lookRequest = entry.look;
            c.askedToLookOrRead = true;
        }
        // An empty return means the done was put off or left to the writer. The loop then carries
        // on, and items after the done are still handled.
        if (const auto* done = action.as<Action::Done>()) {
            if (auto finished = doneChecks(*done, task, c)) return *finished;
            continue;
        }
        if (auto ended = runOne(std::move(action), entry, task, settings, c)) return *ended;
    }

    // End of the batch.
    keepNote(call, task, c);
    if (feed.cutOff) c.work.lines.push_back("(the reply broke off here: " + *feed.cutOff + ")");
    // The range starts one past the cap: with a cap of 10 and three items too many, the line
    // begins "11–13".
    if (c.beyondCap > 0)
        c.work.lines.push_back(std::to_string(maxBatch + 1) + "–" + std::to_string(maxBatch + c.beyondCap) +
                               ". not run: a batch holds at most " + std::to_string(maxBatch) + " actions; these " +
                               std::to_string(c.beyondCap) + " were not run. Send them again in your next reply.");
    if (!task->isLive()) return TurnNotes::stoppedResult();
    {
        // The session is fetched before the lock is taken: std::mutex is not recursive, so a task
        // member that locks for itself must not be called inside. With no session the stored
        // compact value stands.
        const auto session = task->session();
        std::lock_guard<std::mutex> guard(task->lock);
        if (session) task->compact = session->usesCompactReplies();
        c.work.compact = task->compact;
        c.work.mayDropPicture =
            task->compact && settings.screenshots == ScreenshotPolicy::automatic && !task->stickyPictures;
    }
    // From here the flags and last step go over to the writer's working values; nothing more of
    // the batch runs after this.
    c.work.unsettled = c.flags.unsettled;
    c.work.lastStep = c.lastRan;
    c.work.lookMark = batchMark;
    return settleAndLook(task, c);
}

// Writes the item's line and books the miss by its kind. Only a failed pointing raises
// pointingFailures, which serve reads right after this returns.
void ToolTurn::parseIssue(const ParseIssue& issue, const ActionFeed& feed, const TaskPtr& task, Call& c) {
    const std::string n = std::to_string(c.n);
    if (!feed.missKind) {
        c.work.lines.push_back(n + ". not understood: " + issue.message);
        // Strips the item number, so "Action 3: unknown key" and "Action 5: unknown key" leave the
        // same message for the ledger. Static, so the pattern is compiled once.
        static const ToviPlatform::Regex lead(R"(^Action [0-9]+:?\s*)");
        c.failures.push_back({.attempt = TriedLedger::Attempt{.key = "not understood", .label = "not understood"},
                              .message = lead.replace(issue.message, "")});
        return;
    }
    using Kind = Sight::Miss::Kind;
    switch (*feed.missKind) {
        case Kind::notFound: {
            c.work.lines.push_back(n + ". not found: " + issue.message);
            c.work.seeMissed = true;
            // Counted on the task by what was looked for, starting from zero for a new entry. The
            // second miss of the same thing sets seeMissedAgain; misses of different things do not
            // add up.
            if (feed.missedWhat) {
                std::lock_guard<std::mutex> guard(task->lock);
                if (++task->sightMisses[*feed.missedWhat] >= 2) c.work.seeMissedAgain = true;
            }
            return;
        }
        case Kind::failed: {
            c.work.lines.push_back(n + ". not run: " + issue.message);
            c.work.seeFailed = true;
            std::lock_guard<std::mutex> guard(task->lock);
            task->pointingFailures += 1;
            return;
        }
        default:
            c.work.lines.push_back(n + ". not run: " + issue.message);
            c.work.seeRefused = true;
            return;
    }
}

// --- Done ----------------------------------------------------------------------------

std::optional<ToolResult> ToolTurn::doneChecks(const Action::Done& done, const TaskPtr& task, Call& c) {
    // The checks run in order and the first that objects wins, leaving a line or an ending note
    // and an empty return. A returned result ends the task; getting to the end with acting steps
    // in the batch leaves the choice to the writer.
    const std::string n = std::to_string(c.n);
    const std::string summary = ToviPlatform::Text::trimmed(done.summary);
    // A done that announces more is not a closing: it skips the checks on looks asked for, empty
    // text and wording, but still has to pass those on unseen screens, drops and the full look.
    const bool more = done.next == ToviCore::ReplyNext::more;
    // 1. What the batch asked to see comes first.
    if (!more && (c.askedToLookOrRead || !c.work.outputs.empty())) {
        c.work.lines.push_back(n +
                               ". done → not yet: this batch asked to look or read. What it asked for is below; "
                               "answer now that you have it");
        return std::nullopt;
    }
    // 2. An empty closing.
    if (summary.empty() && !more) {
        // Booked as done before the task closes. The sentence depends on the steps: none so far
        // means the request was not understood, otherwise a plain "Done." stands in for the
        // missing text.
        flushTried(task, c, true);
        const bool silent = TurnNotes::mayEndSilently(*task);
        if (silent) return Finishing::byDone(parts_.services, task, "", TaskState::done, true);
        return Finishing::byDone(parts_.services, task,
                                 task->stepCount() == 0 ? "I am not sure what you would like me to do." : "Done.",
                                 TaskState::done, false);
    }
    // 3. Steps ran on screens the model had not seen.
    if (!c.sawOnlyShown) {
        // Only the wording of the note depends on this. A session's own answer comes before the
        // value stored on the task.
        const auto session = task->session();
        bool compact = false;
        if (session) {
            compact = session->usesCompactReplies();
        } else {
            std::lock_guard<std::mutex> guard(task->lock);
            compact = task->compact;
        }
        c.work.lines.push_back(n + ". done → " + TurnNotes::notYetNote(compact));
        return std::nullopt;
    }
    // 4. The reply to the last request, word for word.
    if (done.next == ToviCore::ReplyNext::done) {
        // Copied out under the lock so that the text comparison below runs without holding it.
        std::optional<std::string> previous;
        bool ran = false, pushed = false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            previous = task->previousReply;
            ran = task->ranAction;
            pushed = task->repeatPushedBack;
        }
        // Pushed back at most while repeatPushedBack is unset, so a model that insists on the same
        // words gets past this check the second time. Once an action has run, or if the request
        // asks for information, equal words are accepted.
        if (!ran && !pushed && previous && !RequestIntent::asksForInformation(task->text) &&
            TurnNotes::sameReply(summary, *previous)) {
            std::lock_guard<std::mutex> guard(task->lock);
            task->repeatPushedBack = true;
            c.work.endingNote = sameReplyNote;
            return std::nullopt;
        }
    }
    // 5. A drop no look has confirmed.
    {
        std::optional<std::string> app;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            // The first unconfirmed drop is enough, and only its app is named. settleAndLook sets
            // checked when a look shows that window in front.
            for (const auto& [key, drop] : task->windowDrops)
                if (!drop.checked) {
                    app = drop.app;
                    break;
                }
        }
        if (app) {
            c.work.endingNote = "Not ended yet: no look since the drop has shown " + *app +
                                "'s window, so whether it took the drop is not known. Check it, then end with what "
                                "it shows.";
            return std::nullopt;
        }
    }
    // 6. A compact session's ending after looks that were not full.
    if (TurnNotes::endingNeedsCheck(*task)) {
        {
            std::lock_guard<std::mutex> guard(task->lock);
            // Set back to zero because the fresh full look asked for below is the check that was
            // due.
            task->roundsSinceCheck = 0;
        }
        c.work.endingNote = freshFullLookNote;
        c.work.freshFullLook = true;
        return std::nullopt;
    }
    std::int64_t pushbacks = 0;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        pushbacks = task->pushbacksInARow;
    }
    // 7–8. The closing text, unless pushed back three times already.
    if (pushbacks < 3 && !more) {
        bool ran = false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            ran = task->ranAction;
        }
        const FinalText::Reading reading = FinalText::read(summary, done.next == ToviCore::ReplyNext::ask,
                                                           ran ? std::nullopt : std::optional<std::string>(task->text));
        if (auto note = TurnNotes::closingPushback(reading)) {
            std::lock_guard<std::mutex> guard(task->lock);
            task->pushbacksInARow += 1;
            c.work.endingNote = *note;
            return std::nullopt;
        }
    }
    if (more) {
        c.work.lines.push_back(n + ". done → noted; now give your final answer as plain text, with no tool call");
        return std::nullopt;
    }
    // 9. An acting step of this batch must show its effect first: the writer accepts or pushes back.
    if (c.acting > 0) {
        // Nothing is ended here. The batch still settles and is looked at, and the writer gets the
        // reply together with that look.
        c.work.doneReply = summary;
        return std::nullopt;
    }
    flushTried(task, c, true);
    const TaskState state = done.next == ToviCore::ReplyNext::ask ? TaskState::asked : TaskState::done;
    return Finishing::byDone(parts_.services, task, summary.empty() ? "Done." : summary, state, false);
}

// --- Running one action ------------------------------------------------------------------

void ToolTurn::stopRest(Call& c, std::string text) { c.stopText = std::move(text); }

// Takes one action through binding, guards, execution and booking, in that order: the guards
// compare ids, so labels must be bound first. An empty return means go on with the next item, even
// if this one was refused.
std::optional<ToolResult> ToolTurn::runOne(Action action, const ActionFeed::Entry& entry, const TaskPtr& task,
                                           const EngineSettings& settings, Call& c) {
    const TurnServices& services = parts_.services;
    const std::string n = std::to_string(c.n);
    // Once stopped, each remaining action still gets its own numbered line with the reason, so the
    // model can tell which ones to send again.
    if (c.stopText) {
        c.work.lines.push_back(n + ". " + ActionCodec::brief(action, task->current().get()) + " → " + *c.stopText);
        c.work.allRan = false;
        c.work.batchOK = false;
        return std::nullopt;
    }
    const bool acting = StepFacts::showsOnScreen(action);

    // Words that may have been meant for someone else: the first acting step is held.
    bool holds = false;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        holds = task->holdsFirstActions && !task->ranAction;
    }
    // Only steps that show on screen are held; reads and the like go ahead. The stream is drained
    // and the failures booked before the turn is handed over.
    if (holds && acting) {
        drainStream(task);
        flushTried(task, c, false);
        c.skipNote = true;
        return Finishing::held(services, task, action);
    }

    // 1. A label step of a planned batch is bound to the screen it meets.
    bool afterGateLook = false;
    if (Interaction::namedLabel(action)) {
        PlannedStep planned = bindPlannedStep(action, task, settings, c.lastMutating, c.flags);
        if (std::holds_alternative<Stopped>(planned)) return TurnNotes::stoppedResult();
        // Only this step is skipped. No stop text is set, so later steps of the batch still get
        // their try.
        if (const auto* notRun = std::get_if<NotRun>(&planned)) {
            c.work.lines.push_back(n + ". " + ActionCodec::brief(action, task->current().get()) + " → " + notRun->note);
            c.work.allRan = false;
            c.work.notRun = true;
            return std::nullopt;
        }
        action = std::get<Bound>(planned).action;
    } else if (c.flags.unsettled && c.lastMutating && c.lastMutating->first.is<Action::Click>()) {
        // 2. After a click, a step planned on the old screen waits for the new one.
        if (!relook(task, c.lastMutating, c.flags.unsettled)) return TurnNotes::stoppedResult();
        // The fresh screen is compared with the one the model saw, since the ids in this step come
        // from that one. If they match, the step goes on with its ids; if not, the whole rest of
        // the batch is cut.
        const Look now = task->current();
        const Look shown = task->shown();
        if (now && shown &&
            ObservationRenderer::fingerprint(*now, false) != ObservationRenderer::fingerprint(*shown, false)) {
            c.work.lines.push_back(n + changedAfterClick);
            c.work.cutAfterClick = now;
            c.work.allRan = false;
            stopRest(c, "not run: the screen changed after the click");
            return std::nullopt;
        }
    }
    // The gate may want a newer screen than the one the step was planned on. afterGateLook tells
    // guard that ids may have moved and must be checked or carried over.
    if (parts_.gate && parts_.gate->needsFreshLook(action, task->current().get())) {
        if (!relook(task, c.lastMutating, c.flags.unsettled)) return TurnNotes::stoppedResult();
        afterGateLook = true;
    }

    // 3. Guards.
    std::string brief = ActionCodec::brief(action, task->current().get());
    if (entry.note) brief += " (" + *entry.note + ")";
    if (auto refused = guard(action, brief, afterGateLook, entry.seen, task, settings, c)) {
        c.work.lines.push_back(*refused);
        c.work.allRan = false;
        c.work.notRun = true;
        return std::nullopt;
    }
    // Made again because guard may have changed the action, by giving it new ids or by cutting a
    // form title from its text; the line must show what is really run.
    brief = ActionCodec::brief(action, task->current().get());
    if (entry.note) brief += " (" + *entry.note + ")";

    // 4–5. Run.
    const Look before = task->current();
    // Both are kept from the first time only: beforeActs is the live screen before the first
    // executed action, pictureBefore the screen the model had seen before the first acting one.
    if (!c.work.beforeActs) c.work.beforeActs = before;
    if (acting && !c.work.pictureBefore) c.work.pictureBefore = task->shown();
    // A stop during execution returns at once, and the action gets neither a line nor an attempt.
    const StepOutcome out = parts_.execute(action, task, entry.seen);
    if (out.stopped) return TurnNotes::stoppedResult();
    noteRan(action, out, entry, before, acting, c);

    // 6. Live actions.
    if (c.work.liveBatch.add(out.live)) c.work.countsAsProgress = c.work.countsAsProgress || out.live->changed;
    if (out.picture && action.is<Action::Camera>()) c.work.camera = ToviCore::Screenshot{.jpeg = *out.picture};

    // 7. A question the person did not answer ends the turn.
    if (action.is<Action::Ask>() && !out.refused && !out.engineRefused && out.result.via == "engine" &&
        !out.result.ok) {
        // This leaves before bookTry, so an unanswered question is not booked as a failed attempt.
        // The round note must be kept here, because the end of serve is not reached.
        flushTried(task, c, true);
        keepNote(*c.call, task, c);
        return Finishing::unanswered(services, task, action.as<Action::Ask>()->question);
    }

    // 8–9. The try booked, and its line.
    std::string line = bookTry(action, out, entry, before, brief, task, c);

    // 10–11. Outputs, answers, documents, drops.
    outputs(action, out, task, settings, c, line);
    // Must be the first line added since bookTry, whose swapLine took lines.size() as this line's
    // index. A line pushed in between would make the swap hit the wrong one.
    c.work.lines.push_back(line);
    if (out.drop) {
        ToviCore::ScreenWindow window;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            // If the drop is no longer on record, the window stays empty and the note is built
            // from that.
            if (auto it = task->windowDrops.find(out.drop->key); it != task->windowDrops.end())
                window = ToviCore::ScreenWindow{.number = it->second.windowID, .app = it->second.app};
        }
        c.work.extraNote = TurnNotes::dropCheckNote(window);
        stopRest(c, dropUnknown);
    }
    // Later reasons replace earlier ones: a drop whose result is not ok ends with the failed-step
    // text, not with dropUnknown.
    if (!out.result.ok) stopRest(c, "not run: an earlier step failed");
    if (action.is<Action::Ask>() && out.result.ok) stopRest(c, askedFirst);
    return std::nullopt;
}

void ToolTurn::noteRan(const Action& action, const StepOutcome& out, const ActionFeed::Entry& entry, const Look& before,
                       bool acting, Call& c) {
    // Called for whatever execute did not stop, so declined and refused actions are in ranActions
    // too; out.ran tells them apart.
    c.work.ranActions.push_back(action);
    c.lastRan = std::pair(action, out.result);
    if (!isPress(action))
        c.work.others += 1;
    else if (out.ran)
        c.work.presses += 1;  // a press declined or refused reached no window
    if (acting && out.ran) {
        c.work.acted = true;
        c.acting += 1;
        // Targets found by sight are keyed by their names, others by the screen from before the
        // step, which is the one their ids belong to.
        c.work.actionKeys.push_back(entry.seen ? Sight::key(action, entry.seen->names)
                                               : TriedLedger::key(action, before.get()));
        // One acting step on the planned screen keeps this true. A click followed by typing makes
        // it false at the second step, as does a first step after a look taken in mid-batch;
        // doneChecks then puts the closing off.
        if (c.acting > 1 || c.flags.judged || c.flags.relooked) c.sawOnlyShown = false;
    }
    if (entry.seen) {
        c.work.seeKeys.push_back(Sight::key(action, entry.seen->names));
        if (Sight::allOnGrids(entry.seen->names)) c.work.gridSteps += 1;
    }
    if (action.is<Action::Capture>()) c.work.wantsPicture = true;
    for (std::int64_t id : StepFacts::touchedElements(action, before.get())) c.work.touched.insert(id);
}

std::string ToolTurn::bookTry(const Action& action, const StepOutcome& out, const ActionFeed::Entry& entry,
                              const Look& before, const std::string& brief, const TaskPtr& task, Call& c) {
    const Sight::Names* names = entry.seen ? &entry.seen->names : nullptr;
    const TriedLedger::Attempt attempt = TriedLedger::attempt(action, before.get(), names);
    c.attempts.push_back(attempt);
    if (action.mutates()) {
        c.mayChange = true;
        // Kept even if the action was declined, but only one that ran marks the screen unsettled,
        // so a declined press costs no settling.
        c.lastMutating = std::pair(action, out.result);
        if (out.ran) c.flags.unsettled = true;
    } else if (out.ran && !action.is<Action::Wait>() && !action.is<Action::Say>()) {
        // A hover can open a tip and a watch follows the screen; reads, captures and talk change nothing.
        c.mayChange = c.mayChange || action.is<Action::Hover>() || action.is<Action::Watch>();
    }

    // The line.
    std::string line = std::to_string(c.n) + ". " + brief;
    if (out.result.ok) {
        c.wentThrough.push_back(attempt);
        line += " → ok";
        // The route is named only when it tells something: "file-read" adds " (file-read)", while
        // "none", "engine" and an empty one add nothing.
        if (out.result.via != "none" && out.result.via != "engine" && !out.result.via.empty())
            line += " (" + out.result.via + ")";
        if (!out.result.message.empty() && out.result.message != "ok") line += ": " + out.result.message;
        if (entry.seen) line += Sight::resultLine(action, entry.seen->names, task->current().get());
    } else {
        // The line prefers the note written for the model, while the ledger and the closing
        // sentence below use the raw message.
        line += " → failed: " + (out.note ? *out.note : out.result.message);
        c.work.batchOK = false;
        c.work.allRan = false;
        c.worked = false;
        // The order matters: declined comes before refused, and the message is tested for
        // not-ready only when neither holds, so a declined step is never booked as merely not
        // ready.
        TriedLedger::FailHow how = TriedLedger::FailHow::ran;
        if (out.declined)
            how = TriedLedger::FailHow::declined;
        else if (out.refused || out.engineRefused)
            how = TriedLedger::FailHow::refused;
        else if (TriedLedger::notReady(out.result.message))
            how = TriedLedger::FailHow::notReady;
        c.failures.push_back({.attempt = attempt, .message = out.result.message, .how = how});
        // A later failure in the batch replaces this one. The closing sentence is put off to a
        // callback that holds on to the old screen, because the action's ids refer to it.
        const std::string key = TriedLedger::key(action, before.get(), names);
        // The words for the person when the same failure ends the task, made only then.
        c.work.failure = CallWork::Failure{.key = key, .closing = [action, before, message = out.result.message] {
                                               return EndingSentence::make(action, message, before.get());
                                           }};
        if (out.ran) {
            // The index is the place this line will take, as runOne adds it right after. Only a
            // failed step that ran gets a short form.
            c.work.swapLine = CallWork::SwapLine{.index = c.work.lines.size(),
                                                 .shortForm = std::to_string(c.n) + ". " + brief + " → failed"};
        }
    }
    return line;
}

// Returns the finished line when the action must not run, and nothing when it may. It can also
// rewrite the action in place, so the caller has to use the action as it stands afterwards.
std::optional<std::string> ToolTurn::guard(Action& action, const std::string& brief, bool afterGateLook,
                                           const std::optional<Sight::Found>& seen, const TaskPtr& task,
                                           const EngineSettings& settings, Call& c) {
    const std::string n = std::to_string(c.n);
    const Look current = task->current();
    const Look shown = task->shown();
    // 1. A target from before the gate's fresh look.
    if (afterGateLook && Interaction::usesPosition(action) && !targetsStillListed(action, shown.get(), current.get())) {
        // Looks for the same target on the new screen, starting from the screen the model planned
        // on. No match means the step is stale and is not run on a guess.
        auto carried = Interaction::carryOver(action, shown.get(), current.get());
        if (!carried) return n + ". " + brief + " → " + TurnNotes::staleNote(action, settings.planAhead);
        action = *carried;
    }
    // The open-page and dictation checks below read the request's own words, so they apply only
    // while the gate text is that same text.
    const bool ownText = task->gateText() == task->text;
    // 2. The requested page is already open.
    bool check = false;
    std::optional<std::int64_t> departed;
    bool addressed = false, ran = false, saveHeld = false;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        check = task->checkDestination;
        // Used up by the first action that gets this far, whether or not it is refused, so the
        // open-page check speaks once each time it is set.
        task->checkDestination = false;
        departed = task->departedLinkID;
        addressed = task->addressed;
        ran = task->ranAction;
        saveHeld = task->saveHeld;
    }
    if (check && ownText && current && RequestIntent::reconsiderNavigation(action, task->text, *current))
        return n +
               ". not run: the requested page is open. Leave it visible. If the answer is listed, reply done with "
               "that value now, without another read. Only act again if another requested step requires it.";
    // 3. A link already followed.
    if (departed) {
        const auto* click = action.as<Action::Click>();
        const std::int64_t* id = click ? click->target.elementID() : nullptr;
        // Refused only while the id is missing from the current page; if the page lists that id
        // again, the click goes through.
        if (id && *id == *departed && current && !current->element(*id))
            return n + ". not run: link [" + std::to_string(*id) +
                   "] was already followed. Its id is absent from this page. Use the current listing.";
    }
    // 4. Exact dictation: a leading form heading is not typed.
    if (addressed && !ran && ownText && action.is<Action::Type>() && current)
        action = RequestIntent::withoutFormTitle(action, task->text, *current);
    // 6. A save or export the request did not ask for.
    if (!saveHeld && !RequestIntent::asksToSave(task->text) && StepFacts::savesOrExports(action, shown.get())) {
        // The flag is set along with the refusal, so this holds a save once: when the model sends
        // it again after reading the note, it passes this check.
        std::lock_guard<std::mutex> guard(task->lock);
        task->saveHeld = true;
        return n + ". " + brief +
               " → not run: the request did not ask to save, export, download or share anything. Do it only if the "
               "request asks for it";
    }
    // 7. A repeat that had no lasting effect.
    if (action.mutates()) {
        // The key covers the mutating steps of the batch so far. For steps A, B and C the memory
        // is asked about A, then A and B, then all three, so a known sequence is refused only at
        // the step that completes it.
        c.work.repeatKeys.push_back(LoopMemory::stepKey(action, seen ? &seen->names : nullptr, current.get()));
        const std::string key = LoopMemory::batchKey(c.work.repeatKeys);
        std::lock_guard<std::mutex> guard(task->lock);
        if (task->loops.refuses(key, task->lastState)) {
            const auto entry = task->loops.strike(key);
            // Without an entry there is nothing to quote in the refusal, and the action goes on.
            if (entry) {
                if (settings.recordTries)
                    c.failures.push_back(
                        {.attempt = TriedLedger::attempt(action, current.get(), seen ? &seen->names : nullptr),
                         .message = "not run: a repeat with no lasting effect",
                         .how = TriedLedger::FailHow::refused});
                return n + ". " + brief + " → " + LoopMemory::refusal(*entry, task->stickyPictures);
            }
        }
    }
    return std::nullopt;
}

// Adds what the action gave back: short remarks go on the caller's line, longer text goes to
// work.outputs under the batch's shared budget.
void ToolTurn::outputs(const Action& action, const StepOutcome& out, const TaskPtr& task,
                       const EngineSettings& settings, Call& c, std::string& line) {
    const std::string n = std::to_string(c.n);
    // An answer goes straight onto the line and takes nothing from the output budget.
    if (action.is<Action::Ask>() && out.result.ok && out.result.output) {
        line += " — the person answered: \"" + *out.result.output + "\"";
        return;
    }
    if (action.is<Action::Read>()) c.askedToLookOrRead = true;
    const bool fileRead = out.result.via == "file-read";
    if (out.result.output) {
        const std::string& output = *out.result.output;
        // The smaller of the per-output limit and what is left of the batch budget. With a limit
        // of 4000, a budget of 10000 and 8500 used, this output may take 1500.
        const std::int64_t cap =
            std::min<std::int64_t>(settings.maxOutputChars, std::max<std::int64_t>(0, batchBudget - c.used));
        // Counted in text clusters, not bytes, so an accented letter or an emoji is not charged
        // several times.
        const std::int64_t length = static_cast<std::int64_t>(ToviPlatform::Text::clusterCount(output));
        if (cap > 0) {
            c.work.outputs.push_back(TurnNotes::cappedOutput(c.n, action, output, cap));
            // Charges only what was given: 300 characters under a cap of 1500 cost 300.
            c.used += std::min(length, cap);
        } else {
            c.work.outputs.push_back("Output of " + n + " (" + action.name() +
                                     "): not shown: this batch's outputs reached " + ToviCore::grouped(batchBudget) +
                                     " characters; ask for it again in a later reply");
        }
        if (fileRead) {
            // Exact means that nothing was cut off and that cleaning the marker lines changed
            // nothing. If either fails, the line says so and the document is recorded as not
            // exact.
            const bool exact = length <= cap && ToviCore::ScreenBlock::sanitizeMarkerLines(output) == output;
            task->setDocRead(DocRead::pending(exact));
            if (!exact) line += notExact;
        }
    }
    // Only a read without a target touches this flag. When it was neither a file read nor a window
    // with a text area, the earlier value stays.
    if (const auto* read = action.as<Action::Read>(); read && !read->target) {
        std::lock_guard<std::mutex> guard(task->lock);
        if (fileRead) {
            task->lastReadWasWindowText = false;
        } else if (TurnNotes::hasTextArea(task->currentLocked().get())) {
            line += windowText;
            task->lastReadWasWindowText = true;
        }
    }
    // Later steps were planned before the document was known, so they wait for a new reply.
    if (fileRead) stopRest(c, beforeDocument);
}

// --- Planned steps and fresh looks ----------------------------------------------------------

ToolTurn::PlannedStep ToolTurn::bindPlannedStep(const Action& step, const TaskPtr& task, const EngineSettings& settings,
                                                const LastStep& lastMutating, Flags& flags) {
    // Gives a bound action, a note on why it is not run, or Stopped when the task ended during a
    // look. A label is resolved against the screen as it is now, after earlier steps of the batch
    // have taken effect.
    const std::optional<std::string> label = Interaction::namedLabel(step);
    if (label && !settings.planAhead) return NotRun{"not run: give the element's id from the list"};
    const bool carries = Interaction::usesPosition(step);
    Action action = step;
    // Moves the positions in the action from the screen the model saw to the current one. A window
    // switch is not carried over and counts as stale.
    const auto carryOver = [&]() -> std::optional<NotRun> {
        if (!carries) return std::nullopt;
        if (step.is<Action::SwitchWindow>()) return NotRun{TurnNotes::staleNote(step, settings.planAhead)};
        const Look shown = task->shown();
        const Look current = task->current();
        auto carried = Interaction::carryOver(action, shown.get(), current.get());
        if (!carried) return NotRun{TurnNotes::staleNote(step, settings.planAhead)};
        action = *carried;
        return std::nullopt;
    };
    // A look is taken only when a mutating step has run since the last one, or when there is no
    // screen yet; otherwise the current list is still good.
    if (flags.unsettled || !task->current()) {
        if (!relook(task, lastMutating, flags.unsettled)) return Stopped{};
        (label ? flags.relooked : flags.judged) = true;
        if (auto stale = carryOver()) return *stale;
    } else if (flags.relooked || flags.judged) {
        // No new look is needed, but an earlier step took one, so this step's positions still
        // refer to the older screen and must be carried over.
        if (auto stale = carryOver()) return *stale;
    }
    if (!label) return Bound{.action = action, .lookedAgain = false};
    // An action can name more than one label, such as a start and an end. Each pass binds one to
    // an id and asks again, until no label is left.
    while (auto words = Interaction::namedLabel(action)) {
        const Look current = task->current();
        if (!current)
            return NotRun{"not run: nothing labelled \"" + *words + "\" is on screen now; the screen is below"};
        const Interaction::Match match = Interaction::resolve(*words, *current, action.is<Action::Type>());
        if (const auto* found = std::get_if<Interaction::Found>(&match)) {
            action = Interaction::bind(action, found->id);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(task->lock);
            task->namedMissCount += 1;
        }
        return NotRun{Interaction::missNote(*words, match, current.get())};
    }
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Counted once for the step, however many labels it had.
        task->namedHits += 1;
    }
    return Bound{.action = action, .lookedAgain = flags.relooked || flags.judged};
}

// Replaces the task's current screen, first settling if a mutating step is still open. False means
// only that the task was cancelled or finished; the caller then has to return the stopped result.
bool ToolTurn::relook(const TaskPtr& task, const LastStep& lastMutating, bool& unsettled) {
    const TurnServices& services = parts_.services;
    const auto over = [&] { return task->token->isCancelled() || task->isFinished(); };
    if (lastMutating && unsettled) {
        task->waitWhileHeld();
        if (over()) return false;
        services.phase(Phase::settling, task);
        const double t0 = now();
        if (services.settler) (void)services.settler->settle(lastMutating->first, lastMutating->second, task->token);
        task->addSettle((now() - t0) * 1000);
        if (over()) return false;
    }
    services.phase(Phase::observing, task);
    ToviCore::ObserveOptions options = services.settings().observe;
    // Only the element list is needed to bind or compare, so no picture is taken.
    options.screenshot = false;
    // Taken before observing, so a change that happens during the look counts as newer than the
    // mark.
    const auto mark = services.lookMark ? services.lookMark() : std::nullopt;
    const double t0 = now();
    auto look = std::make_shared<const ToviCore::Observation>(services.perceiver->observe(options));
    const double ms = (now() - t0) * 1000;
    task->addObserve(ms);
    // A look that comes back after the task is over is dropped and not stored.
    if (over()) return false;
    services.emit(AgentEvent::observed(static_cast<std::int64_t>(look->elements.size()), ms), task);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->setCurrentLocked(look);
        task->currentMark = mark;
    }
    // Cleared in the caller's flags, so the next step does not settle and look again until another
    // mutating action runs.
    unsettled = false;
    return true;
}

// --- The ways out ------------------------------------------------------------------------------

void ToolTurn::drainStream(const TaskPtr& task) {
    std::shared_ptr<ToviCore::ActionStream> stream;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // The pointer is copied so that the stream can be read without holding the task's lock,
        // which other threads may need meanwhile.
        stream = task->replyStream;
    }
    if (!stream) return;
    // Reads the stream to its first item that is not an action, for at most the drain's limit.
    ToviCore::Waits::Job<bool> drain = [stream](const ToviCore::CancelToken& race) -> std::optional<bool> {
        auto mine = ToviCore::CancelToken::make();
        // next waits on its own token, so the end of the race must be passed on to it, or the read
        // could go on past the limit. The handler is removed before the job returns.
        const auto key = race.addHandler([mine] { mine->cancel("drained"); });
        while (stream->next(mine).asAction()) {}
        race.removeHandler(key);
        return true;
    };
    (void)ToviCore::Waits::first<bool>({drain}, drainMS / 1000, parts_.services.clock, parts_.services.sleeper,
                                       task->token.get());
}

void ToolTurn::keepNote(const ToviCore::ToolCall& call, const TaskPtr& task, const Call& c) {
    // The note is left out when the call held something unfit for it, or when no step was added to
    // attach it to.
    if (c.skipNote) return;
    if (task->stepCount() <= c.stepsBefore) return;
    const auto note = TurnNotes::roundNote(call);
    if (!note) return;
    task->noteStep(c.stepsBefore, *note);
}

// Moves the call's tries into the ledger. It may be called more than once: the first call books
// everything, and later ones can only add the worked-at-end mark.
void ToolTurn::flushTried(const TaskPtr& task, Call& c, bool done) {
    if (!c.settings.recordTries) return;
    // Needs an accepted done, no failed action and at least one action that shows on screen, so a
    // batch of reads never counts as having worked.
    const bool worked = done && c.worked &&
                        std::any_of(c.work.ranActions.begin(), c.work.ranActions.end(),
                                    [](const Action& a) { return StepFacts::showsOnScreen(a); });
    std::int64_t reply = 0;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        reply = task->toolCalls;
    }
    if (c.flushed) {
        // The writer accepts a done late, after failures may already have been booked; this still
        // credits the attempts, and only once.
        if (worked && !c.bookedWorked) task->tried([&](TriedLedger& ledger) { ledger.workedAtEnd(c.attempts, reply); });
        c.bookedWorked = c.bookedWorked || worked;
        return;
    }
    c.flushed = true;
    c.bookedWorked = worked;
    task->tried([&](TriedLedger& ledger) {
        // A success only repairs an entry whose last result was a failure. An attempt with no such
        // entry adds nothing here.
        for (const auto& attempt : c.wentThrough) {
            const std::string id = TriedLedger::id(attempt);
            for (auto& entry : ledger.entries)
                if (entry.id == id && std::holds_alternative<TriedLedger::Failed>(entry.last)) {
                    entry.last = TriedLedger::Ok{};
                    entry.bad = 0;
                    entry.lastReply = reply;
                }
        }
        // Booked after the successes, so an attempt that both went through and failed in this
        // batch ends up as failed.
        for (const auto& failure : c.failures) {
            std::string message =
                ActionCodec::clip(ToviCore::ScreenBlock::sanitize(TriedLedger::bare(failure.message)), 90);
            // The message is cleaned and clipped to 90 before this, as it comes from outside and
            // will be stored in the record.
            message = TriedLedger::withoutRecordText(message);
            ledger.update(failure.attempt, reply, TriedLedger::Failed{.message = message, .how = failure.how});
        }
        if (worked) ledger.workedAtEnd(c.attempts, reply);
    });
}

ToolResult ToolTurn::settleAndLook(const TaskPtr& task, Call& c) {
    const TurnServices& services = parts_.services;
    CallWork& work = c.work;
    work.attempts = c.attempts;
    // Reads, captures and talk leave the screen as it was, so the costly settling and look are
    // skipped and the writer gets the last shown screen, or the current one if none was shown.
    if (!c.mayChange || !c.lastRan) {
        // Nothing that can change the screen ran: no look.
        work.look = task->shown();
        if (!work.look) work.look = task->current();
        work.screenUnchanged = work.ranActions.empty() ? "Nothing was run. Screen unchanged." : "Screen unchanged.";
        return parts_.write(services, task, work);
    }
    // Settle after the last action that ran.
    task->waitWhileHeld();
    if (!task->isLive()) return TurnNotes::stoppedResult();
    services.phase(Phase::settling, task);
    const double settleStart = now();
    if (services.settler) {
        (void)services.settler->settle(c.lastRan->first, c.lastRan->second, task->token);
        // Read right after settling, as it speaks of the settler's last run.
        work.settledSawChange = services.settler->lastSawChange();
    }
    work.settleMS = (now() - settleStart) * 1000;
    task->addSettle(work.settleMS);
    // The look after the batch.
    task->waitWhileHeld();
    if (!task->isLive()) return TurnNotes::stoppedResult();
    services.phase(Phase::observing, task);
    work.lookStartedAt = now();
    const auto mark = services.lookMark ? services.lookMark() : std::nullopt;
    ToviCore::ObserveOptions options = services.lookOptions();
    // The picture is dropped only if the session allows it, nobody asked for one and the last
    // shown list is rich enough: six content items will do, five will not.
    const Look shown = task->shown();
    if (work.mayDropPicture && !work.wantsPicture && shown && ObservationRenderer::contentCount(*shown) > 5)
        options.screenshot = false;
    work.lookHadPicture = options.screenshot;
    // Must come before lookMark is replaced below, since the changes are counted from the batch's
    // starting mark.
    if (const auto watch = services.watch ? services.watch() : nullptr; watch && work.lookMark)
        work.changes = watch->changes(*work.lookMark);
    work.look = std::make_shared<const ToviCore::Observation>(services.perceiver->observe(options));
    work.lookMark = mark;
    if (!task->isLive()) return TurnNotes::stoppedResult();
    if (work.acted) work.pictureAfter = work.look;
    {
        // A look that lists a dropped-on window confirms that window can be checked.
        std::lock_guard<std::mutex> guard(task->lock);
        // Number and app must both match and the window must be in front. Being listed behind
        // others does not confirm a drop, and doneChecks keeps holding the ending back.
        for (auto& [key, drop] : task->windowDrops)
            for (const auto& window : work.look->windows)
                if (window.number == drop.windowID && window.app == drop.app && window.front) drop.checked = true;
    }
    return parts_.write(services, task, work);
}

}  // namespace ToviAgent
