/*
 * Runs a conversation with a model as turns, each a loop of model calls and tool calls. A turn
 * copies the history, runs work() on a task, waits for its outcome, seals the messages and writes
 * them back. Text steered in while a turn runs is queued and joined to the next request, or kept
 * as unsent if the turn ends first. The session's lock_ guards history, steers and the active
 * turn, while each turn has its own lock for its messages and counters; the two are taken one
 * after the other, not nested. Callbacks and client calls run with neither held.
 */
#include "ToviModels/Loop/LoopSession.h"

#include <algorithm>
#include <utility>

#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::LLMError;
using ToviCore::LLMEvent;
using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRole;
using ToviCore::SessionEvent;
using ToviCore::TurnResult;
using Kind = LLMError::Kind;

namespace {

// Used twice: as the text of the result and as an assistant message added to the history.
const char* const kLimitText = "I stopped after too many steps.";
const char* const kInterruptedMissing = "Not finished: interrupted by the user.";
const char* const kQueueStopped = "Not run: the connection to the model failed first.";
const char* const kCutOffRetry =
    "Your last reply was cut off before it gave any answer: the thinking used all the room. Answer now.";

std::vector<LLMPart> flatten(const std::vector<std::vector<LLMPart>>& lists) {
    std::vector<LLMPart> parts;
    for (const auto& list : lists) parts.insert(parts.end(), list.begin(), list.end());
    return parts;
}

// Waiting steers come before the new input, in one user message, so the model reads them in the
// order they were given.
LLMMessage inputMessage(const std::vector<std::vector<LLMPart>>& steer, const std::vector<LLMPart>& input) {
    LLMMessage message{LLMRole::user, flatten(steer)};
    message.parts.insert(message.parts.end(), input.begin(), input.end());
    return message;
}

bool isBlank(const std::string& text) { return ToviPlatform::Text::trimmed(text).empty(); }

}  // namespace

LoopSession::LoopSession(std::shared_ptr<ToviCore::LLMClient> client, ToviCore::SessionConfig config, Options options,
                         Timing timing)
    : client_(std::move(client)), config_(std::move(config)), options_(options), timing_(timing) {}

// The session must be owned by a shared_ptr, because turn() calls shared_from_this to keep it
// alive while its task runs.
std::shared_ptr<LoopSession> LoopSession::make(std::shared_ptr<ToviCore::LLMClient> client,
                                               ToviCore::SessionConfig config, Options options, Timing timing) {
    return std::make_shared<LoopSession>(std::move(client), std::move(config), options, timing);
}

// Returns a copy. A running turn does not show in it, since the history is replaced only when that
// turn ends.
std::vector<LLMMessage> LoopSession::messages() const {
    std::lock_guard<std::mutex> guard(lock_);
    return history_;
}

std::string LoopSession::label() const { return client_->label(); }

// Blank text counts as an object, so it passes like {}. Text that does not parse fails, and so
// does valid JSON of another kind such as [1].
bool LoopSession::isJSONObject(std::string_view text) {
    if (ToviPlatform::Text::trimmed(text).empty()) return true;
    auto parsed = JSON::parse(text);
    return parsed && parsed->kind() == JSON::Case::object;
}

// The output limit is the largest that applies. With maxOutputTokens 1000, thinkingMaxOutputTokens
// 4000 and an outputLimit of 2000, a thinking request gets 4000 and a plain one 2000. Asking for
// thinking has no effect on a client that does not support it.
ToviCore::LLMRequest LoopSession::request(const std::vector<LLMMessage>& messages, bool thinking,
                                          std::optional<std::int64_t> outputLimit) const {
    bool thinks = thinking && client_->supportsThinking();
    std::int64_t limit = config_.maxOutputTokens;
    if (thinks) limit = std::max(limit, config_.thinkingMaxOutputTokens);
    limit = std::max(limit, outputLimit.value_or(0));
    ToviCore::LLMRequest request(config_.system, messages, config_.tools, limit, config_.effort, config_.compact,
                                 thinks);
    request.answerSchema = config_.answerSchema;
    return request;
}

bool LoopSession::usesCompactReplies() const {
    if (!config_.compact) return false;
    // The client decides from a request, so it is given one with no messages, built from the same
    // configuration.
    return client_->usesCompactReplies(request({}, false, std::nullopt));
}

bool LoopSession::answersAboutPictures() const { return usesCompactReplies() && client_->answersAboutPictures(); }

std::string LoopSession::answer(const std::string& question, const std::string& jpeg, const std::string& schema,
                                const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    return answerCounted(question, jpeg, schema, cancel).text;
}

// Asks outside the conversation: nothing is read from or added to the history, no lock is taken,
// and it does not count as a turn.
ToviCore::PictureAnswer LoopSession::answerCounted(const std::string& question, const std::string& jpeg,
                                                   const std::string& schema,
                                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    return client_->answerCounted(question, jpeg, schema, config_.effort, cancel);
}

LoopSession::Options LoopSession::Options::hosted() {
    return Options{.maxModelCalls = 25000,
                   .historyCharLimit = 120000,
                   .retryDelay = 0.4,
                   .longestRetryWait = 60,
                   .imageSlack = 4,
                   .keepFullResults = 3,
                   .maxPastTurns = 16,
                   .keepPastTurns = 8,
                   .maxSteps = 40,
                   .keepSteps = 20};
}

// With the hosted values of 0.4 and 60, an ask of 10 waits 10, an ask of 0.1 waits 0.4, and an ask
// of 90 or -1 also waits 0.4.
double LoopSession::retryWait(const ToviCore::LLMError& error) const {
    // What the server asked, when it is within the bound, and never less than the usual delay; a
    // longer or unreadable ask gets the usual delay.
    if (const auto asked = error.retryAfter; asked && *asked >= 0 && *asked <= options_.longestRetryWait)
        return std::max(options_.retryDelay, *asked);
    return options_.retryDelay;
}

// With compact replies at most two pictures are kept when thinking and one otherwise. A keepImages
// of 5 becomes 2 or 1, while 0 stays 0.
std::int64_t LoopSession::imagesKept(bool thinking) const {
    if (!usesCompactReplies()) return config_.keepImages;
    std::int64_t most = thinking && client_->supportsThinking() ? 2 : 1;
    return std::min(config_.keepImages, most);
}

LoopSession::Options LoopSession::shapingOptions() const {
    Options shaping = options_;
    if (usesCompactReplies()) shaping.imageSlack = 0;
    return shaping;
}

// Prepares the client for the request that a turn without thinking would send first with this
// input. The picture count, shaping and message order have to match that turn's, or the prepared
// request would differ from the real one.
void LoopSession::prewarm(const std::vector<LLMPart>& input) {
    bool compact = usesCompactReplies();
    std::int64_t keep = compact && config_.keepImages > 0 ? 1 : config_.keepImages;
    Options shaping = shapingOptions();
    Shaped shaped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A running turn is already using the client and will change the history, so there is
        // nothing useful to prepare.
        if (closed_ || active_) return;
        Messages messages = history_;
        // The queued steers are copied here, not taken; the turn that follows still has to send
        // them.
        messages.push_back(inputMessage(queuedSteer_, input));
        shaped = shape(messages, static_cast<std::int64_t>(history_.size()), keep, shaping);
    }
    // Called after the lock is released, so a slow client does not hold up steer() or interrupt().
    client_->prewarm(request(shaped.messages, false, std::nullopt));
}

TurnResult LoopSession::turn(const std::vector<LLMPart>& input, const EventHandler& onEvent,
                             const ToolHandler& onToolCall, const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    return turn(input, false, onEvent, onToolCall, cancel);
}

// Blocks the caller until the turn is over, though the work runs on a task. An interrupt comes
// back as a result with its interrupted flag set; other failures are thrown as LLMError. In each
// case the history is updated first.
TurnResult LoopSession::turn(const std::vector<LLMPart>& input, bool thinking, const EventHandler& onEvent,
                             const ToolHandler& onToolCall, const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    auto turn = std::make_shared<LoopTurn>();
    turn->_thinking = thinking;
    Messages opening;
    std::int64_t start = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (closed_) throw LLMError(Kind::cancelled, "This conversation was closed.");
        if (active_) throw LLMError(Kind::badReply, "A turn is already running in this conversation.");
        // Set under the same lock as the checks above, so two callers cannot both start a turn.
        active_ = turn;
        lastTurn_ = turn;
        opening = history_;
        opening.push_back(inputMessage(std::exchange(queuedSteer_, {}), input));
        // Index of this turn's first message: with 6 messages in the history the new one is at 6.
        // Shaping and discardLastTurn both rely on it.
        start = static_cast<std::int64_t>(history_.size());
    }
    {
        std::lock_guard<std::mutex> turnGuard(turn->lock);
        turn->messages = std::move(opening);
        turn->start = start;
    }

    auto continuation = std::make_shared<ToviCore::OneShot<LoopTurn::Outcome>>();
    std::optional<std::int64_t> key;
    if (cancel) key = cancel->addHandler([turn] { turn->interrupt(); });
    if (turn->attach(continuation)) {
        auto self = shared_from_this();
        // Calling an empty std::function throws, so a missing handler is replaced by one that does
        // nothing.
        EventHandler events = onEvent ? onEvent : EventHandler([](const SessionEvent&) {});
        std::shared_ptr<LoopTask> task;
        {
            // Started under the lock: a close() either waits for this task or
            // was seen here first.
            std::lock_guard<std::mutex> guard(lock_);
            if (!closed_)
                task = LoopTask::start(
                    tasks_, [self, turn, events, onToolCall](const std::shared_ptr<ToviCore::CancelToken>& token) {
                        try {
                            turn->finish(self->work(turn, events, onToolCall, token));
                        } catch (...) {
                            // The exception is carried to the waiting caller as the outcome;
                            // without a finish the wait below would have nothing to return for
                            // this task.
                            turn->finish(std::current_exception());
                        }
                    });
        }
        if (task)
            turn->setTask(task);
        else
            turn->interrupt();
    }
    LoopTurn::Outcome outcome = continuation->wait();
    // The turn is over, so a later cancel of the same token must not reach it.
    if (cancel) cancel->removeHandler(key);

    // Ending the turn.
    std::exception_ptr error;
    std::optional<TurnResult> result;
    if (auto* r = std::get_if<TurnResult>(&outcome)) {
        result = *r;
    } else {
        error = std::get<std::exception_ptr>(outcome);
        try {
            std::rethrow_exception(error);
        } catch (const TurnInterrupted&) {
            // The zeros are placeholders; the sealed text, usage and calls replace them before the
            // result is returned.
            result = TurnResult{"", {}, 0, true, false};
            error = nullptr;
        } catch (...) {
            // Any other failure stays in `error` and is described below.
        }
    }
    std::string missing = kInterruptedMissing;
    std::optional<LLMError> llmError;
    bool cancelled = false;
    std::string description;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const LLMError& e) {
            llmError = e;
        } catch (const ToviCore::CancellationError&) {
            cancelled = true;
        } catch (const std::exception& e) {
            description = e.what();
        } catch (...) {
            description = "an unknown error";
        }
        // This text goes to seal() to stand for what the turn left unfinished, so it names the
        // model's error when there is one.
        missing = llmError ? "Not finished: " + llmError->message : std::string("Not finished: the model call failed.");
    }
    // From here on the live() check in work() fails, so events that arrive late are no longer
    // reported.
    LoopTurn::Sealed sealed = turn->seal(missing);
    {
        std::lock_guard<std::mutex> turnGuard(turn->lock);
        // Read again because shaping may have dropped older messages and moved the start since the
        // turn began.
        start = turn->start;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        history_ = sealed.messages;
        // The limit text is made here and not by the model, so it has to be added for the history
        // to end with what the caller was told.
        if (result && result->limitReached && !result->interrupted)
            history_.push_back(LLMMessage::assistant(kLimitText));
        lastTurnStart_ = std::min<std::int64_t>(start, static_cast<std::int64_t>(history_.size()));
        if (active_ == turn) active_ = nullptr;
        // These steers came too late for a request of this turn. They are moved aside for
        // takeUnsentSteers instead of slipping into the next turn.
        for (auto& steer : queuedSteer_) unsentSteer_.push_back(std::move(steer));
        queuedSteer_.clear();
    }
    if ((result && result->interrupted) || cancelled)
        return TurnResult{sealed.text, sealed.usage, sealed.calls, true, false};
    if (result) return *result;
    if (llmError) throw *llmError;
    throw LLMError(Kind::badReply, "The model call failed: " + description);
}

// Each round shapes the messages, streams one reply, waits for its tools and records the reply.
// Another round follows while there were tool calls or new steers to answer.
TurnResult LoopSession::work(const std::shared_ptr<LoopTurn>& turn, const EventHandler& onEvent,
                             const ToolHandler& onToolCall, const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::string turnText;
    auto live = [&] {
        std::lock_guard<std::mutex> guard(turn->lock);
        return !turn->sealed && !turn->interrupted;
    };
    for (;;) {
        cancel->check();
        bool thinking;
        {
            std::lock_guard<std::mutex> guard(turn->lock);
            // Tested before counting, so a limit of 3 allows three calls and stops at the fourth
            // round. Retries inside a round are not counted.
            if (turn->_calls >= options_.maxModelCalls)
                return TurnResult{kLimitText, turn->_usage, turn->_calls, false, true};
            turn->_calls += 1;
            thinking = turn->_thinking;
        }
        std::int64_t keep = imagesKept(thinking);
        Options shaping = shapingOptions();
        Messages shapedMessages;
        std::optional<std::int64_t> outputLimit;
        std::int64_t generation;
        {
            std::lock_guard<std::mutex> guard(turn->lock);
            Shaped shaped = shape(turn->messages, turn->start, keep, shaping);
            // The shaped messages are stored back, so what was trimmed stays trimmed in later
            // rounds and in the history. The copy must come before the move two lines down, which
            // empties the source.
            turn->messages = shaped.messages;
            turn->start = shaped.start;
            shapedMessages = std::move(shaped.messages);
            thinking = turn->_thinking;
            outputLimit = turn->_outputLimit;
            // Sent along with each tool call to tell which attempt at the reply it belongs to; a
            // retry has to read it again.
            generation = turn->generation;
        }
        ToviCore::LLMRequest sent = request(shapedMessages, thinking, outputLimit);
        // Each kind of retry is allowed once per round. One round can use both, so it sends at
        // most three requests.
        bool retried = false;
        bool cutOffRetried = false;
        for (;;) {
            // An interrupt while the request was being prepared ends the loop
            // before anything more is sent or reported.
            if (!live()) throw ToviCore::CancellationError();
            onEvent(SessionEvent::requestSent());
            bool first = true;
            try {
                client_->stream(
                    sent,
                    [&](const LLMEvent& event) {
                        if (first) {
                            first = false;
                            if (live()) onEvent(SessionEvent::firstToken());
                        }
                        if (const auto* text = event.asText()) {
                            // Only the part that receiveText returns is passed on; an empty result
                            // means there is nothing new to show.
                            std::string fresh = turn->receiveText(text->text);
                            if (!fresh.empty()) onEvent(SessionEvent::text(fresh));
                        } else if (const auto* call = event.asToolCall()) {
                            turn->registerToolCall(*call, generation, onToolCall, tasks_);
                        } else if (const auto* done = event.asDone()) {
                            bool report;
                            {
                                std::lock_guard<std::mutex> guard(turn->lock);
                                // Tokens are added even after an interrupt, because the server has
                                // already counted them; only the event is held back. The event
                                // carries this call's usage, not the running total.
                                turn->_usage.inputTokens += done->usage.inputTokens;
                                turn->_usage.outputTokens += done->usage.outputTokens;
                                turn->_usage.cachedTokens += done->usage.cachedTokens;
                                report = !turn->sealed && !turn->interrupted;
                            }
                            if (report) onEvent(SessionEvent::usage(done->usage));
                        }
                    },
                    cancel);
                break;
            } catch (const LLMError& e) {
                auto again = [&] {
                    std::lock_guard<std::mutex> guard(turn->lock);
                    generation = turn->generation;
                };
                // A reply can be thrown away only while none of its tools has started, since a
                // second attempt could run them twice. That test comes last in the condition
                // because it changes the turn, and must not run when no retry is allowed.
                if (e.isTransient() && !retried && turn->abandonReplyIfNoToolStarted()) {
                    // A sleep that returns false was cut short by the cancel, so the turn ends
                    // instead of sending again.
                    if (!timing_.sleeper->sleep(retryWait(e), cancel.get())) throw ToviCore::CancellationError();
                    retried = true;
                    again();
                    continue;
                }
                if (e.isCutOff() && sent.thinking && !cutOffRetried && turn->abandonReplyIfNoToolStarted()) {
                    // The prompt to answer goes into a copy, so it reaches the model but is not
                    // stored in the turn's messages. The new request has thinking off and the
                    // ordinary output limit, leaving the room for the answer.
                    Messages extended = shapedMessages;
                    extended.push_back(LLMMessage{LLMRole::user, {LLMPart::text(kCutOffRetry)}});
                    sent = request(extended, false, std::nullopt);
                    cutOffRetried = true;
                    again();
                    continue;
                }
                // Tools already queued have to be settled before the error leaves, because turn()
                // seals the messages next.
                stopQueue(turn, e.message, *cancel);
                throw;
            } catch (...) {
                stopQueue(turn, "the connection to the model failed", *cancel);
                throw;
            }
        }

        std::shared_ptr<LoopTask> chain;
        {
            std::lock_guard<std::mutex> guard(turn->lock);
            chain = turn->chain;
        }
        // The next request needs the results of this reply's tools, so the chain is waited for; a
        // cancel ends the wait early and the check below then throws.
        if (chain) (void)chain->waitUnless(*cancel);
        cancel->check();
        bool endRequested;
        {
            std::lock_guard<std::mutex> guard(turn->lock);
            endRequested = turn->_endRequested;
        }
        std::vector<std::vector<LLMPart>> steer;
        // When the end was requested no further call will be made, so steers stay queued and
        // turn() moves them to the unsent ones.
        if (!endRequested) steer = takeSteer(turn);
        std::vector<LLMPart> steerParts = flatten(steer);
        auto completed = turn->completeReply(steerParts);
        // The reply can no longer be recorded, so the steers just taken would be lost unless they
        // are handed back.
        if (!completed) {
            returnUnsent(std::move(steer), turn);
            throw ToviCore::CancellationError();
        }
        // A blank reply does not replace earlier text: if "Looking." came with a tool call and the
        // last reply is empty, the result is "Looking."
        if (!isBlank(completed->text)) turnText = completed->text;
        {
            std::lock_guard<std::mutex> guard(turn->lock);
            if (turn->_endRequested) return TurnResult{"", turn->_usage, turn->_calls, false, false};
            // With no tool results and no steers there is nothing for the model to answer, so the
            // turn is complete.
            if (!completed->hadToolCalls && steerParts.empty())
                return TurnResult{turnText, turn->_usage, turn->_calls, false, false};
        }
        cancel->check();
    }
}

void LoopSession::stopQueue(const std::shared_ptr<LoopTurn>& turn, const std::string& message,
                            const ToviCore::CancelToken& cancel) {
    std::shared_ptr<LoopTask> chain;
    {
        std::lock_guard<std::mutex> guard(turn->lock);
        // Set before the open streams are failed, so that queued tools released by that find the
        // reason already there.
        turn->queueStopped = kQueueStopped;
    }
    turn->failOpenStreams(message);
    {
        std::lock_guard<std::mutex> guard(turn->lock);
        // Read only after the streams are failed, so the wait covers what the chain holds by then.
        chain = turn->chain;
    }
    // The caller rethrows either way; an interrupt ends the wait.
    if (chain) (void)chain->waitUnless(cancel);
}

std::vector<std::vector<LLMPart>> LoopSession::takeSteer(const std::shared_ptr<LoopTurn>& turn) {
    std::lock_guard<std::mutex> guard(lock_);
    // A turn that is no longer active gets nothing, so it cannot take steers meant for a later
    // one.
    if (active_ != turn) return {};
    return std::exchange(queuedSteer_, {});
}

void LoopSession::returnUnsent(std::vector<std::vector<LLMPart>> steer, const std::shared_ptr<LoopTurn>& turn) {
    if (steer.empty()) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (active_ == turn) {
        // Put at the front to keep the order: handing back A and B when C has since been queued
        // gives A, B, C.
        queuedSteer_.insert(queuedSteer_.begin(), std::make_move_iterator(steer.begin()),
                            std::make_move_iterator(steer.end()));
    } else {
        // The turn is no longer active, so its steers go with the unsent ones instead of into
        // another turn.
        for (auto& s : steer) unsentSteer_.push_back(std::move(s));
    }
}

// May be called at any time. The parts wait for the running turn's next request or, if none is
// running, for the opening message of the next turn.
void LoopSession::steer(const std::vector<LLMPart>& parts) {
    if (parts.empty()) return;
    std::lock_guard<std::mutex> guard(lock_);
    queuedSteer_.push_back(parts);
}

// Gives the older unsent steers first, then those still queued, and empties both so that no steer
// is handed out twice.
std::vector<std::vector<LLMPart>> LoopSession::takeUnsentSteers() {
    std::lock_guard<std::mutex> guard(lock_);
    auto out = std::exchange(unsentSteer_, {});
    for (auto& s : queuedSteer_) out.push_back(std::move(s));
    queuedSteer_.clear();
    return out;
}

void LoopSession::interrupt() {
    std::shared_ptr<LoopTurn> running;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The pointer is copied out so that interrupt() runs without the session's lock.
        running = active_;
    }
    if (running) running->interrupt();
}

void LoopSession::close() {
    std::shared_ptr<LoopTurn> running;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock that turn() holds while starting its task, so that the task is either
        // seen by the join below or never started.
        closed_ = true;
        history_.clear();
        queuedSteer_.clear();
        unsentSteer_.clear();
        running = active_;
    }
    if (running) running->interrupt();
    // Joined without the lock, because the work being waited for takes it in takeSteer and would
    // otherwise block for good.
    tasks_.join();
}

void LoopSession::discardLastTurn() {
    std::lock_guard<std::mutex> guard(lock_);
    // Does nothing while a turn runs, before the first turn has ended, or when the stored start
    // lies beyond the history, as it can after close() has cleared it.
    if (active_ || !lastTurnStart_ || *lastTurnStart_ > static_cast<std::int64_t>(history_.size())) return;
    // With a history of 9 messages and a start of 6, messages 6 to 8 go and the first six stay.
    // The reset that follows makes a second call do nothing.
    history_.resize(static_cast<std::size_t>(*lastTurnStart_));
    lastTurnStart_.reset();
}

void LoopSession::waitUntilIdle() {
    std::shared_ptr<LoopTurn> last;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Uses lastTurn_ because active_ is cleared when turn() returns, while tasks of that turn
        // may still be running.
        last = lastTurn_;
    }
    if (last) last->waitForTasks();
}

}  // namespace ToviModels
