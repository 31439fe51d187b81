/*
 * Runs the turns of one conversation on an app server connection and turns the server's messages
 * into the caller's events, tool calls and result. turn() makes a CodexTurn the active one, sends
 * it from a job and blocks on its result, while incoming messages pass through handle() to live(),
 * which finishes it. A turn has two ends: its result frees the caller, and its settled signal,
 * which the next turn waits for, says the server is done with it. The session's lock guards the
 * connection, thread, turns and steering lists; a turn's own lock is taken inside it, not the
 * other way round.
 */
#include "ToviModels/Codex/CodexSession.h"

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/Codex/CodexReading.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviPlatform/Data/Crypto.h"

namespace ToviModels {

using ToviCore::LLMError;
using ToviCore::LLMPart;
using ToviCore::SessionEvent;
using ToviCore::TurnResult;

namespace {

const char* const notRunTheTurnIsOver = "Not run: the turn is over.";

// The turn a message names: "turnId", else the "id" of "turn".
std::optional<std::string> turnIdOf(const JSON& params) {
    if (!params.objectValue()) return std::nullopt;
    if (const JSON* id = params["turnId"]; id && id->stringValue()) return *id->stringValue();
    if (const JSON* turn = params["turn"]; turn && turn->objectValue())
        if (const JSON* id = (*turn)["id"]; id && id->stringValue()) return *id->stringValue();
    return std::nullopt;
}

JSON itemsOf(const std::vector<LLMPart>& parts) { return JSON::array(CodexReading::userInput(parts)); }

}  // namespace

// ---- CodexTurn --------------------------------------------------------------

CodexTurn::CodexTurn(ToviCore::ModelSession::EventHandler onEvent, ToviCore::ModelSession::ToolHandler onToolCall)
    : onEvent_(std::move(onEvent)), onToolCall_(std::move(onToolCall)) {}

// The handler is copied under the lock and called without it, so a handler that leads back into
// this turn does not block on lock_. Once release() has closed the gate, events are dropped.
void CodexTurn::emit(const SessionEvent& event) const {
    const ToviPlatform::JobGate::Pass pass = reporting_->enter();
    if (!pass) return;
    ToviCore::ModelSession::EventHandler handler;
    {
        std::lock_guard guard(lock_);
        handler = onEvent_;
    }
    if (handler) handler(event);
}

// The gate closes first, so no new event can begin. The handlers are swapped into locals that
// outlive the guard, so whatever they captured is destroyed after the lock is let go, even though
// the turn itself may live on as the session's previous one.
void CodexTurn::release() {
    reporting_->close();
    ToviCore::ModelSession::EventHandler event;
    ToviCore::ModelSession::ToolHandler tool;
    {
        std::lock_guard guard(lock_);
        event.swap(onEvent_);
        tool.swap(onToolCall_);
    }
}

// The first outcome wins and later ones are ignored. The check and the resolve share the lock that
// markSentStart() and begin() take, so neither of them can say yes after the result is in.
void CodexTurn::finish(Outcome outcome) {
    {
        std::lock_guard guard(lock_);
        if (result->isResolved()) return;
        result->resolve(std::move(outcome));
    }
    // A steer() blocked in waitTurnId() wakes with nothing here, and the cancel of `ended` below
    // breaks off the waits of start().
    id_->resolve(std::nullopt);  // no effect once the id came
    over->resolve({});
    (void)ended->cancel("the turn is over");
}

// Separate from finish(): an interrupted turn has its result at once, but is settled only when the
// server reports its end.
void CodexTurn::settle() { settled_->resolve({}); }

// When the time runs out the turn is settled here, so nobody else is held up by a server that
// stays silent. A cancelled wait changes nothing, because it says nothing about this turn.
void CodexTurn::waitSettled(double timeout, const CodexTiming& timing, const ToviCore::CancelToken* cancel) {
    const auto& clock = timing.clockOrSystem();
    if (!settled_->waitFor(timing.sleeperOrSystem(), clock.now() + timeout, cancel) &&
        !(cancel && cancel->isCancelled()))
        settle();
}

// The id is stored before the signal goes, so a thread woken from waitTurnId() also finds it
// through turnId().
void CodexTurn::setTurnId(const std::string& id) {
    {
        std::lock_guard guard(lock_);
        turnId_ = id;
    }
    id_->resolve(id);
}

// Blocks until the id comes or the turn finishes, whichever is first; nothing means it finished
// first.
std::optional<std::string> CodexTurn::waitTurnId() { return id_->wait(); }

bool CodexTurn::isOver() const { return result->isResolved(); }

std::optional<std::string> CodexTurn::turnId() const {
    std::lock_guard guard(lock_);
    return turnId_;
}

CodexTurn::Counts CodexTurn::counts() const {
    std::lock_guard guard(lock_);
    return counts_;
}

// Counts a model call and arms the first-token flag for it. The opening request and two tool
// answers make 3 calls, each with at most one first-token event.
void CodexTurn::countRequest() {
    std::lock_guard guard(lock_);
    counts_.calls += 1;
    awaitingFirstToken_ = true;
}

// The flag is cleared even when the turn is over, but then the answer is false and no event
// follows.
bool CodexTurn::takeFirstToken() {
    std::lock_guard guard(lock_);
    const bool was = awaitingFirstToken_;
    awaitingFirstToken_ = false;
    return was && !result->isResolved();
}

void CodexTurn::appendText(const std::string& delta) {
    std::lock_guard guard(lock_);
    counts_.text += delta;
}

// Each finished agent message replaces the one before, while appendText() joins the deltas of all.
// After "Looking." and "Done." the final text is "Done." and the streamed text "Looking.Done.".
void CodexTurn::setFinal(std::string text) {
    std::lock_guard guard(lock_);
    counts_.final = std::move(text);
}

// The counts of successive messages are summed: 100 input tokens and then 40 make 140.
void CodexTurn::addUsage(const ToviCore::LLMUsage& usage) {
    std::lock_guard guard(lock_);
    counts_.usage.inputTokens += usage.inputTokens;
    counts_.usage.outputTokens += usage.outputTokens;
    counts_.usage.cachedTokens += usage.cachedTokens;
}

void CodexTurn::setNeedsServerInterrupt() {
    std::lock_guard guard(lock_);
    needsServerInterrupt_ = true;
}

bool CodexTurn::needsServerInterrupt() const {
    std::lock_guard guard(lock_);
    return needsServerInterrupt_;
}

// False means the result is already in and nothing may be sent. After true the server may know of
// the turn, so settling is left to its reply, its completion message, a lost connection or the
// time limit of the next turn's wait.
bool CodexTurn::markSentStart() {
    std::lock_guard guard(lock_);
    if (result->isResolved()) return false;
    sentStart_ = true;
    return true;
}

bool CodexTurn::sentStart() const {
    std::lock_guard guard(lock_);
    return sentStart_;
}

// Takes the running tool call away from its job: end() then finds no match and the job stays
// silent, so the request gets one answer. The reset is needed because a moved-from optional still
// holds a value.
std::optional<JSON> CodexTurn::takeInFlight() {
    std::lock_guard guard(lock_);
    std::optional<JSON> taken = std::move(inFlight_);
    inFlight_.reset();
    return taken;
}

// One call at most is in flight, since enqueueTool() lets the next job begin only after the one
// before is done.
bool CodexTurn::begin(const JSON& id) {
    std::lock_guard guard(lock_);
    if (result->isResolved()) return false;
    inFlight_ = id;
    return true;
}

// The first value says whether the job may still answer, the second whether the turn is still
// running. {false, false} means endTurn() took the call and answered it; {true, false} means the
// turn finished some other way, for example on an error message.
std::pair<bool, bool> CodexTurn::end(const JSON& id) {
    std::lock_guard guard(lock_);
    if (!inFlight_ || !(*inFlight_ == id)) return {false, false};
    inFlight_.reset();
    return {true, !result->isResolved()};
}

// Runs the tool calls of a turn one at a time, in the order they came, without holding up the
// thread that delivers messages. Each job waits for the signal of the one before and gives its own
// at the end: of A, B and C, B waits for A and C for B.
void CodexTurn::enqueueTool(const JSON& id, ToviCore::ToolCall call, Respond respond, ToviPlatform::ThreadGroup& jobs) {
    std::shared_ptr<ToviCore::OneShotSignal> before;
    auto done = ToviCore::OneShotSignal::make();
    {
        std::lock_guard guard(lock_);
        // Taking the old signal and leaving the new one happen under one lock, so two calls can
        // never wait for the same predecessor.
        before = std::move(chain_);
        chain_ = done;
    }
    jobs.start([self = shared_from_this(), id, call = std::move(call), respond = std::move(respond), before, done] {
        if (before) (void)before->wait();
        if (!self->begin(id)) {
            respond(ToviCore::ToolResult{.ok = false, .text = notRunTheTurnIsOver}, false);
        } else {
            ToviCore::ToolResult got;
            try {
                // The handler runs without the lock, so finish() and takeInFlight() can act while
                // a long tool is at work. After release() there is no handler, and the result
                // keeps its default values.
                ToviCore::ModelSession::ToolHandler handler;
                {
                    std::lock_guard guard(self->lock_);
                    handler = self->onToolCall_;
                }
                if (handler) got = handler(call);
            } catch (const std::exception& error) {
                // The failure goes back as the tool's result. If it left the job instead, `done`
                // would stay unresolved and the later calls would wait on it.
                got = ToviCore::ToolResult{.ok = false, .text = error.what()};
            }
            auto [mine, running] = self->end(id);
            if (mine) respond(got, running);
        }
        // Reached for a call that was not run as well, because the next job in the chain depends
        // on it.
        done->resolve({});
    });
}

// ---- CodexSession -----------------------------------------------------------

std::shared_ptr<CodexSession> CodexSession::make(std::weak_ptr<CodexBackend> backend, ToviCore::SessionConfig config,
                                                 std::string label, CodexTiming timing) {
    return std::shared_ptr<CodexSession>(
        new CodexSession(std::move(backend), std::move(config), std::move(label), timing));
}

// The thread comes off the connection first, outside the lock, and the jobs are joined last, while
// the members they use still exist.
CodexSession::~CodexSession() {
    std::shared_ptr<CodexConnection> connection;
    std::optional<std::string> thread;
    {
        std::lock_guard guard(lock_);
        connection = std::move(connection_);
        thread = threadId_;
    }
    if (connection && thread) connection->removeThread(*thread);
    jobs_.join();
}

// Returns at once when a live connection already has a thread. Otherwise the backend is asked
// without the lock held, since that can take long, and the new pair replaces the old in one step.
// The old turn ids and the turn count belong to the old thread, so they are reset with it.
void CodexSession::ensureThread(const ToviCore::CancelToken* cancel) {
    std::shared_ptr<CodexConnection> current;
    bool hasThread = false;
    {
        std::lock_guard guard(lock_);
        current = connection_;
        hasThread = threadId_.has_value();
    }
    if (current && current->alive() && hasThread) return;
    std::shared_ptr<CodexBackend> backend = backend_.lock();
    if (!backend) throw codexShutDown();
    auto got = backend->thread(config_, cancel);
    const std::shared_ptr<CodexConnection> connection = std::move(got.first);
    const std::string thread = std::move(got.second);
    std::shared_ptr<CodexConnection> oldConnection;
    std::optional<std::string> oldThread;
    bool lost = false;
    {
        std::lock_guard guard(lock_);
        if (connection_ && threadId_) {
            oldConnection = connection_;
            oldThread = threadId_;
        }
        connection_ = connection;
        threadId_ = thread;
        oldTurnIds_.clear();
        turnsOnThread_ = 0;
        lost = lostConversation_;
        lostConversation_ = false;
    }
    if (oldConnection) oldConnection->removeThread(*oldThread);
    // The connection keeps these callbacks, so they hold both objects weakly; strong pointers
    // could keep the session alive, or make the connection keep itself alive.
    std::weak_ptr<CodexSession> weakSession = weak_from_this();
    std::weak_ptr<CodexConnection> weakConnection = connection;
    connection->addThread(
        thread,
        [weakSession, weakConnection, thread](const CodexConnection::Incoming& incoming) {
            if (auto self = weakSession.lock()) {
                self->handle(incoming, thread);
            } else if (incoming.id) {
                // With the session gone, a request still expects a reply; a message without an id
                // is dropped.
                if (auto connection = weakConnection.lock()) connection->answerUnhandled(incoming.method, *incoming.id);
            }
        },
        [weakSession, thread, from = connection.get()] {
            if (auto self = weakSession.lock()) self->connectionLost(thread, from);
        });
    // Thrown only after the new thread is stored and registered and the flag is cleared. This one
    // turn fails with the notice, and the next can go ahead on the new thread.
    if (lost) throw LLMError(LLMError::Kind::server, CodexBackend::conversationLostMessage);
}

// Blocks until the turn has a result, whether from a server message, an interrupt, a lost
// connection or a failed start. A session runs one turn at a time: a second call during a turn
// throws badReply, and a call after close() throws cancelled.
TurnResult CodexSession::turn(const std::vector<LLMPart>& input, const EventHandler& onEvent,
                              const ToolHandler& onToolCall, const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    auto turn = std::make_shared<CodexTurn>(onEvent, onToolCall);
    {
        std::lock_guard guard(lock_);
        if (closed_) throw LLMError(LLMError::Kind::cancelled, "This conversation was closed.");
        if (active_) throw LLMError(LLMError::Kind::badReply, "A turn is already running in this conversation.");
        active_ = turn;
    }
    std::weak_ptr<CodexSession> weak = weak_from_this();
    std::optional<std::int64_t> key;
    // Registered only after active_ is set, because interrupt() looks there for the turn to end.
    if (cancel)
        key = cancel->addHandler([weak] {
            if (auto self = weak.lock()) self->interrupt();
        });
    // An interrupt may have ended the turn already. endTurn() has then settled it too, so there is
    // nothing to send.
    if (!turn->isOver()) {
        // `this` is safe: the job reads it only inside `starting`, which
        // this call closes before it returns.
        jobs_.start([this, turn, input] {
            const ToviPlatform::JobGate::Pass pass = turn->starting->enter();
            if (pass)
                start(turn, input);
            else
                turn->settle();  // over before it began: nothing was sent
        });
    }
    CodexTurn::Outcome outcome = turn->result->wait();
    // finish() has cancelled `ended`, which lets a job still inside start() leave its waits, so
    // this close can follow the result directly.
    turn->starting->close();
    if (cancel) cancel->removeHandler(key);
    turn->release();
    {
        std::lock_guard guard(lock_);
        if (active_ == turn) active_.reset();
        // The turn stays known after its end: previous_ lets its late turn/completed settle it,
        // and its id in oldTurnIds_ keeps later stragglers from being taken for a newer turn.
        previous_ = turn;
        if (auto id = turn->turnId()) oldTurnIds_.insert(*id);
        // Steering messages that no start picked up become unsent, behind those already there, for
        // takeUnsentSteers() to hand back.
        for (auto& message : queuedSteer_) unsentSteer_.push_back(std::move(message));
        queuedSteer_.clear();
    }
    if (auto* error = std::get_if<LLMError>(&outcome)) throw *error;
    return std::get<TurnResult>(std::move(outcome));
}

// Runs as a job: gets a thread, waits for the previous turn to settle, marks the start as sent and
// then makes the request. The exits before that mark also settle the turn, since the server never
// heard of it and will report no end.
void CodexSession::start(const std::shared_ptr<CodexTurn>& turn, const std::vector<LLMPart>& input) {
    try {
        // Passing `ended` lets an interrupt break off the thread set-up as well.
        ensureThread(turn->ended.get());
    } catch (const LLMError& error) {
        turn->finish(error);
        if (!turn->sentStart()) turn->settle();
        return;
    }
    if (turn->isOver()) {
        turn->settle();
        return;
    }
    std::shared_ptr<CodexTurn> previous;
    {
        std::lock_guard guard(lock_);
        previous = previous_;
    }
    // Gives the server up to 3 seconds to end the previous turn, for instance after an interrupt,
    // before it is asked for a new one on the same thread.
    if (previous && previous != turn) previous->waitSettled(3, timing_, turn->ended.get());

    std::shared_ptr<CodexConnection> connection;
    std::string thread;
    std::vector<std::vector<LLMPart>> taken;
    {
        // Marking the start and taking the queued steers share one hold of the lock that steer()
        // uses. A steering message is therefore either in the queue before the swap or sees the
        // start as sent and goes out by itself; with two separate locks it could be queued too
        // late and miss this turn.
        std::unique_lock guard(lock_);
        if (!connection_ || !threadId_) {
            guard.unlock();
            turn->finish(LLMError(LLMError::Kind::network, "Codex is not running."));
            if (!turn->sentStart()) turn->settle();
            return;
        }
        if (!turn->markSentStart()) {
            guard.unlock();
            turn->settle();
            return;
        }
        connection = connection_;
        thread = *threadId_;
        taken.swap(queuedSteer_);
        turnsOnThread_ += 1;
    }
    std::vector<LLMPart> parts;
    // Queued steers go ahead of the turn's own input: steers A and B with input C are sent as A,
    // B, C.
    for (const auto& message : taken) parts.insert(parts.end(), message.begin(), message.end());
    parts.insert(parts.end(), input.begin(), input.end());
    const JSON params = JSON::object(
        {{"threadId", thread}, {"input", itemsOf(parts)}, {"effort", ToviCore::threeLevelWord(config_.effort)}});
    // Event and count both come before the request, because the first delta may be handled before
    // this job sees the reply.
    turn->emit(SessionEvent::requestSent());
    turn->countRequest();
    const StartSent sent{.turn = turn, .connection = connection, .thread = thread, .taken = std::move(taken)};
    const std::weak_ptr<CodexSession> weak = weak_from_this();
    // A reply that comes after the turn is over is settled by the reader.
    auto late = [weak, later = StartSent{.turn = turn, .connection = nullptr, .thread = thread, .taken = sent.taken},
                 weakConnection =
                     std::weak_ptr<CodexConnection>(connection)](const CodexConnection::Outcome& reply) mutable {
        // `late` is handed to this same connection, so it holds it weakly; a strong pointer could
        // form a cycle.
        later.connection = weakConnection.lock();
        if (later.connection) started(weak, later, reply);
    };
    CodexConnection::Outcome reply;
    try {
        reply = connection->request("turn/start", params, 60, turn->ended.get(), std::move(late));
    } catch (const LLMError& error) {
        // A stop caused by the end of the turn is not a failed start: the server may still answer,
        // and that reply carries the id needed to interrupt it. Other errors go to started() as
        // the outcome.
        if (error == stoppedError() && turn->ended->isCancelled()) return;  // handed to `late`
        reply = error;
    }
    started(weak, sent, reply);
}

// Takes the outcome of turn/start either from start() or from `late`, possibly after turn() has
// returned or the session is gone, which is why it works from a weak pointer and the values in
// `sent`.
void CodexSession::started(const std::weak_ptr<CodexSession>& weak, const StartSent& sent,
                           const CodexConnection::Outcome& reply) {
    const std::shared_ptr<CodexTurn>& turn = sent.turn;
    if (const auto* error = std::get_if<LLMError>(&reply)) {
        if (auto self = weak.lock(); self && !sent.taken.empty()) {
            std::lock_guard guard(self->lock_);
            // Steers that went with a failed start are older than those set aside since, so they
            // go in front: taken A and unsent B become A, B.
            std::vector<std::vector<LLMPart>> kept = sent.taken;
            kept.insert(kept.end(), std::make_move_iterator(self->unsentSteer_.begin()),
                        std::make_move_iterator(self->unsentSteer_.end()));
            self->unsentSteer_ = std::move(kept);
        }
        // Settled before the result frees turn(), so a turn that follows at once need not wait for
        // this one.
        turn->settle();
        turn->finish(*error);
        return;
    }
    const JSON& answer = std::get<JSON>(reply);
    const JSON* begun = answer.objectValue() ? answer["turn"] : nullptr;
    const JSON* id = begun && begun->objectValue() ? (*begun)["id"] : nullptr;
    if (!id || !id->stringValue()) {
        turn->settle();
        turn->finish(LLMError(LLMError::Kind::badReply, "Codex did not start the turn."));
        return;
    }
    turn->setTurnId(*id->stringValue());
    // Pairs with endTurn(), which finishes the turn and then reads the id, while here the id is
    // stored and then the end is checked. Whichever order the threads run in, at least one of them
    // sees both and can send the interrupt.
    if (!turn->isOver()) return;
    if (auto self = weak.lock()) {
        std::lock_guard guard(self->lock_);
        self->oldTurnIds_.insert(*id->stringValue());
    }
    // Set only by endTurn(). A turn that ended through a server error, for example, is not
    // interrupted.
    if (turn->needsServerInterrupt())
        sent.connection->fire("turn/interrupt",
                              JSON::object({{"threadId", sent.thread}, {"turnId", *id->stringValue()}}));
}

// Finds the turn a message belongs to under the lock, then acts without it. Only the active,
// unfinished turn gets the message through live(); for others a completion settles the turn and a
// request still gets a reply.
void CodexSession::handle(const CodexConnection::Incoming& incoming, const std::string&) {
    const std::optional<std::string> turnId = turnIdOf(incoming.params);
    std::shared_ptr<CodexTurn> target;
    bool isLive = false;
    std::shared_ptr<CodexConnection> connection;
    {
        std::lock_guard guard(lock_);
        connection = connection_;
        bool placed = false;
        // Read once: the turn's id may arrive while this message is placed.
        const std::optional<std::string> activeId = active_ ? active_->turnId() : std::nullopt;
        if (turnId) {
            if (active_ && activeId == turnId) {
                target = active_;
                isLive = !active_->isOver();
                placed = true;
            } else if (previous_ && previous_->turnId() == turnId) {
                target = previous_;
                placed = true;
            } else if (oldTurnIds_.count(*turnId)) {
                // Recognised only so that it is not taken for the active turn; no target is set.
                placed = true;
            }
        }
        if (!placed && active_) {
            if (!active_->isOver()) {
                // The server's messages can overtake the reply to turn/start, so while the active
                // id is unknown a message that was not placed counts as this turn's, as does one
                // that names no turn. With active id "t2", a message for an unknown "t9" goes to
                // no turn.
                if (!activeId || !turnId) {
                    target = active_;
                    isLive = true;
                }
            } else {
                // The active turn is over, perhaps before its id was known. As the target it can
                // still be settled by a turn/completed.
                target = active_;
            }
        }
    }
    if (!connection) return;
    if (isLive) {
        live(target, incoming, connection);
        return;
    }
    // The result is already in, so all that is still wanted is the signal the next start() waits
    // for.
    if (target && incoming.method == "turn/completed") target->settle();
    if (incoming.id) connection->answerUnhandled(incoming.method, *incoming.id);
}

// Handles one message of the running turn. Tool calls go to a job, text and token counts are
// stored and reported as they come, and an error or a completion finishes the turn.
void CodexSession::live(const std::shared_ptr<CodexTurn>& turn, const CodexConnection::Incoming& incoming,
                        const std::shared_ptr<CodexConnection>& connection) {
    const std::string& method = incoming.method;
    const JSON& params = incoming.params;
    auto firstToken = [&] {
        if (turn->takeFirstToken()) turn->emit(SessionEvent::firstToken());
    };
    if (method == "item/tool/call") {
        // Without a request id no answer could be sent, so the tool is not run.
        if (!incoming.id) return;
        ToviCore::ToolCall call = CodexReading::toolCall(params, ToviPlatform::Crypto::uuid());
        // A model may answer with a tool call and no text, so the call counts as its first token.
        firstToken();
        std::weak_ptr<CodexSession> weak = weak_from_this();
        // Two ids are in play: the one in `call` is for the engine, while the reply must carry
        // this request id.
        const JSON id = *incoming.id;
        std::weak_ptr<CodexTurn> weakTurn = turn;
        auto respond = [weak, weakTurn, connection, id](const ToviCore::ToolResult& result, bool running) {
            // The turn ended before the tool ran or while it was running; the server still gets a
            // reply to its request.
            if (!running) {
                connection->respond(id, CodexReading::failedToolAnswer(notRunTheTurnIsOver));
                return;
            }
            auto turn = weakTurn.lock();
            // The session is looked up only for a result that ends the turn. If it is gone, the
            // result goes out as an ordinary answer.
            const auto self = result.endTurn ? weak.lock() : nullptr;
            const bool ends = turn && self;
            // The answer is the next model call. Counted before it goes: the
            // server may end the turn the moment it has it.
            if (turn && !ends) turn->countRequest();
            connection->respond(id, CodexReading::toolAnswer(result));
            if (!turn) return;
            if (ends) {
                // end() has already cleared the call in flight, so endTurn() does not answer this
                // request a second time with its note.
                const CodexTurn::Counts counts = turn->counts();
                self->endTurn(turn,
                              TurnResult{.text = "",
                                         .usage = counts.usage,
                                         .modelCalls = counts.calls,
                                         .interrupted = false,
                                         .limitReached = false},
                              "The task is finished.");
                return;
            }
            turn->emit(SessionEvent::requestSent());
        };
        turn->enqueueTool(id, std::move(call), std::move(respond), jobs_);
        return;
    }
    if (method == "item/agentMessage/delta") {
        const JSON* delta = params["delta"];
        // An empty delta does not use up the first-token event.
        if (!delta || !delta->stringValue() || delta->stringValue()->empty()) return;
        firstToken();
        // Stored before it is reported, so an interrupt made from the event handler already finds
        // this text in the counts.
        turn->appendText(*delta->stringValue());
        turn->emit(SessionEvent::text(*delta->stringValue()));
        return;
    }
    if (method == "item/completed") {
        const JSON* item = params["item"];
        if (item && item->objectValue()) {
            const JSON* type = (*item)["type"];
            const JSON* text = (*item)["text"];
            // Other kinds of item complete here too, but only an agent message can supply the
            // final text.
            if (type && type->stringValue() && *type->stringValue() == "agentMessage" && text && text->stringValue())
                turn->setFinal(*text->stringValue());
        }
        return;
    }
    if (method == "thread/tokenUsage/updated") {
        const ToviCore::LLMUsage usage = CodexReading::lastUsage(params);
        turn->addUsage(usage);
        turn->emit(SessionEvent::usage(usage));
        return;
    }
    if (method == "error") {
        const JSON* retry = params["willRetry"];
        // An error the server means to retry leaves the turn open. A missing or non-boolean
        // willRetry counts as false.
        if (retry && retry->boolValue() && *retry->boolValue()) return;
        const JSON* error = params["error"];
        // Finished but not settled: a turn/completed that follows reaches handle(), which settles
        // it.
        turn->finish(CodexReading::errorFrom(error ? *error : JSON::object()));
        return;
    }
    if (method == "turn/completed") {
        const JSON* member = params["turn"];
        const JSON done = member && member->objectValue() ? *member : JSON::object();
        const JSON* status = done["status"];
        const std::string said = status && status->stringValue() ? *status->stringValue() : "";
        const CodexTurn::Counts counts = turn->counts();
        // An interrupted turn returns the text streamed so far, not the last finished message.
        if (said == "interrupted") {
            turn->finish(TurnResult{.text = counts.text,
                                    .usage = counts.usage,
                                    .modelCalls = counts.calls,
                                    .interrupted = true,
                                    .limitReached = false});
        } else if (said == "failed") {
            const JSON* error = done["error"];
            turn->finish(CodexReading::errorFrom(error ? *error : JSON::object()));
        } else {
            // Any status other than the two above, even a missing one, is a normal end. The
            // streamed text serves when no agent message was completed.
            turn->finish(TurnResult{.text = counts.final ? *counts.final : counts.text,
                                    .usage = counts.usage,
                                    .modelCalls = counts.calls,
                                    .interrupted = false,
                                    .limitReached = false});
        }
        turn->settle();
        return;
    }
    if (incoming.id) connection->answerUnhandled(method, *incoming.id);
}

// Ends a turn from this side, ahead of the server. The interrupt flag is set before finish(), so
// when started() sees the turn over on another thread it sees the flag as well.
void CodexSession::endTurn(const std::shared_ptr<CodexTurn>& turn, TurnResult result, const std::string& note) {
    turn->setNeedsServerInterrupt();
    turn->finish(std::move(result));
    std::shared_ptr<CodexConnection> connection;
    std::optional<std::string> thread;
    {
        std::lock_guard guard(lock_);
        connection = connection_;
        thread = threadId_;
    }
    // The server is not left waiting for a tool that may run on; taking the call also keeps its
    // job from answering later.
    if (std::optional<JSON> running = turn->takeInFlight(); running && connection)
        connection->respond(*running, CodexReading::failedToolAnswer(note));
    const std::optional<std::string> id = turn->turnId();
    // There is nothing to address an interrupt to yet. If the start was sent, started() interrupts
    // when the id arrives; if not, no word will come from the server and the turn is settled here.
    if (!id) {
        if (!turn->sentStart()) turn->settle();
        return;
    }
    {
        std::lock_guard guard(lock_);
        oldTurnIds_.insert(*id);
    }
    if (connection && thread)
        connection->fire("turn/interrupt", JSON::object({{"threadId", *thread}, {"turnId", *id}}));
}

// Called by the caller's cancel token and by close(). If the turn finishes between the check and
// endTurn(), its own outcome stands, because finish() keeps the first.
void CodexSession::interrupt() {
    std::shared_ptr<CodexTurn> turn;
    {
        std::lock_guard guard(lock_);
        turn = active_;
    }
    if (!turn || turn->isOver()) return;
    const CodexTurn::Counts counts = turn->counts();
    endTurn(turn,
            TurnResult{.text = counts.text,
                       .usage = counts.usage,
                       .modelCalls = counts.calls,
                       .interrupted = true,
                       .limitReached = false},
            "Interrupted by the user.");
}

void CodexSession::close() {
    // Comes first, while the connection and thread are still set, because endTurn() needs both to
    // tell the server.
    interrupt();
    std::shared_ptr<CodexConnection> connection;
    std::optional<std::string> thread;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        // Steers are discarded on closing, so those held so far are not returned by
        // takeUnsentSteers().
        queuedSteer_.clear();
        unsentSteer_.clear();
        connection = std::move(connection_);
        connection_.reset();
        thread = std::move(threadId_);
        threadId_.reset();
    }
    if (connection && thread) connection->removeThread(*thread);
}

// Forgets the lost thread, so the next turn's ensureThread() fetches a new one, and ends the
// active turn. `from` is only compared and never read through, so it may point to a connection
// that is already gone.
void CodexSession::connectionLost(const std::string& thread, const CodexConnection* from) {
    std::shared_ptr<CodexTurn> active;
    std::shared_ptr<CodexTurn> previous;
    {
        std::lock_guard guard(lock_);
        // A late word from a connection this session has left: its turns
        // run on the newer one.
        if (connection_ && connection_.get() != from) return;
        if (threadId_ == thread) {
            // A thread without a started turn holds no conversation, so it is replaced without the
            // notice that ensureThread() would throw.
            if (turnsOnThread_ > 0) lostConversation_ = true;
            connection_.reset();
            threadId_.reset();
        }
        active = active_;
        previous = previous_;
    }
    // No completion can come over the lost connection, so a start() waiting for the previous turn
    // is let go here.
    if (previous) previous->settle();
    if (active) {
        active->settle();
        active->finish(LLMError(LLMError::Kind::network, "Codex stopped unexpectedly. Try again."));
    }
}

// ---- steering ---------------------------------------------------------------

void CodexSession::steer(const std::vector<LLMPart>& parts) {
    // A steering message takes one of three ways: queued for the next turn/start, set aside as
    // unsent, or sent into the running turn.
    if (parts.empty()) return;
    std::shared_ptr<CodexTurn> turn;
    std::shared_ptr<CodexConnection> connection;
    std::string thread;
    std::optional<std::string> turnId;
    {
        std::lock_guard guard(lock_);
        // With no turn, or one whose start has not gone out, the message can still travel with
        // that start.
        if (!active_ || (!active_->isOver() && !active_->sentStart())) {
            queuedSteer_.push_back(parts);
            return;
        }
        if (active_->isOver() || !connection_ || !threadId_) {
            unsentSteer_.push_back(parts);
            return;
        }
        turn = active_;
        turnId = turn->turnId();
        if (turnId) {
            connection = connection_;
            thread = *threadId_;
        }
    }
    if (!turnId) {
        // The start was sent but its id is not here yet. The wait is made without the lock, which
        // handle() and turn() need meanwhile, so everything read before it is checked again
        // afterwards.
        turnId = turn->waitTurnId();
        std::lock_guard guard(lock_);
        if (!turnId || active_ != turn || turn->isOver() || !connection_ || !threadId_) {
            unsentSteer_.push_back(parts);
            return;
        }
        connection = connection_;
        thread = *threadId_;
    }
    sendSteerAndKeep(parts, connection, thread, *turnId, turn);
}

// The expected turn id ties the message to the turn it was meant for. Whatever is not confirmed as
// taken is kept as unsent.
void CodexSession::sendSteerAndKeep(std::vector<LLMPart> parts, const std::shared_ptr<CodexConnection>& connection,
                                    const std::string& thread, const std::string& turnId,
                                    const std::shared_ptr<CodexTurn>& turn) {
    const JSON params = JSON::object({{"threadId", thread}, {"expectedTurnId", turnId}, {"input", itemsOf(parts)}});
    const SteerReply reply = sendSteer(params, connection, turn, steerTimeout);
    if (reply == SteerReply::taken) return;
    // Without an answer the server may or may not have taken the message, so it is kept with a
    // mark saying so; a refused one is kept unchanged.
    if (reply == SteerReply::unanswered) parts.push_back(ToviCore::UnsentSteer::unconfirmed());
    std::lock_guard guard(lock_);
    unsentSteer_.push_back(std::move(parts));
}

// Two jobs race to decide: one makes the request, the other watches for the end of the turn, so
// that a steer left unanswered by a finished turn does not hold the caller for the whole time-out.
// The first to resolve `reply` wins.
CodexSession::SteerReply CodexSession::sendSteer(const JSON& params, const std::shared_ptr<CodexConnection>& connection,
                                                 const std::shared_ptr<CodexTurn>& turn, double timeout) {
    auto reply = ToviCore::OneShot<SteerReply>::make();
    auto decided = ToviCore::CancelToken::make();  // the loser stops waiting
    // Both jobs end before this returns: they read the session's clock.
    auto steering = ToviPlatform::JobGate::make();
    const CodexTiming timing = timing_;
    jobs_.start([steering, reply, connection, params, timeout, decided] {
        const ToviPlatform::JobGate::Pass pass = steering->enter();
        if (!pass) return;
        try {
            (void)connection->request("turn/steer", params, timeout, decided.get());
            reply->resolve(SteerReply::taken);
        } catch (const LLMError& error) {
            // The time-out is recognised by comparing the whole error, so this sentence must match
            // the connection's word for word; any other error counts as refused.
            const bool timedOut =
                error == LLMError(LLMError::Kind::network, "Codex did not answer turn/steer in time.");
            reply->resolve(timedOut ? SteerReply::unanswered : SteerReply::refused);
        }
    });
    jobs_.start([steering, reply, turn, timing, timeout, decided] {
        const ToviPlatform::JobGate::Pass pass = steering->enter();
        if (!pass) return;
        auto& sleeper = timing.sleeperOrSystem();
        // One second longer than the request: with a time-out of 10 the watcher stops at 11,
        // leaving the request to report its own time-out first.
        const double deadline = timing.clockOrSystem().now() + timeout + 1;
        (void)sleeper.waitFor([&] { return reply->isResolved() || turn->isOver(); }, deadline, decided.get());
        // Already decided, or the turn is still running at the deadline: the verdict is left to
        // the request. Otherwise an answer on its way gets another 0.2 seconds.
        if (reply->isResolved() || !turn->isOver()) return;
        (void)sleeper.sleep(0.2, decided.get());
        reply->resolve(SteerReply::unanswered);
    });
    const SteerReply got = reply->wait();
    // Wakes the job that is still waiting before the gate is closed, so the close is not held up
    // by its full wait.
    decided->cancel("decided");
    steering->close();
    return got;
}

// Empties both lists, so each message is handed over once, unsent before queued: unsent A and
// queued B give A, B. A queued message taken here no longer goes out with the next start.
std::vector<std::vector<LLMPart>> CodexSession::takeUnsentSteers() {
    std::lock_guard guard(lock_);
    std::vector<std::vector<LLMPart>> out = std::move(unsentSteer_);
    unsentSteer_.clear();
    for (auto& message : queuedSteer_) out.push_back(std::move(message));
    queuedSteer_.clear();
    return out;
}

// Both picture questions refuse whatever they are given and leave the session and any running turn
// untouched.
std::string CodexSession::answer(const std::string&, const std::string&, const std::string&,
                                 const std::shared_ptr<ToviCore::CancelToken>&) {
    throw LLMError(LLMError::Kind::badReply, "This model cannot be asked about a picture.");
}

ToviCore::PictureAnswer CodexSession::answerCounted(const std::string&, const std::string&, const std::string&,
                                                    const std::shared_ptr<ToviCore::CancelToken>&) {
    throw LLMError(LLMError::Kind::badReply, "This model cannot be asked about a picture.");
}

}  // namespace ToviModels
