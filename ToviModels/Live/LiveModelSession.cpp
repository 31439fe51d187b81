/*
 * Runs one conversation with a live model over a socket that may be replaced many times.
 * ensureConnected lets one caller at a time open a connection; openConnection gives it a fresh
 * event queue, waits for readiness and sends instructions that carry a recap of the history, so a
 * new connection knows what came before. The settle waits clear leftover events, steer and
 * interrupt act on a turn from other threads, and a frame task streams the screen. lock_ guards
 * the shared state and is released before a socket is used; background jobs are joined in the
 * destructor.
 */
#include "ToviModels/Live/LiveModelSession.h"

#include <algorithm>

#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviModels {

namespace Text = ToviPlatform::Text;
using ToviCore::LLMError;
using ToviCore::LLMPart;

const char* const LiveModelSession::closedSentence = "This live session is closed.";
const char* const LiveModelSession::notOpenSentence = "The live connection is not open.";
// A std::string and not a plain literal, because the assistant's name is filled in when the
// program starts.
const std::string LiveModelSession::foreignSentence = ToviPlatform::AssistantName::named(
    "The live model asked for an action that was not part of this request, so @NAME@ did not run it and closed "
    "the connection. Try again.");
const std::string LiveModelSession::unsettledSentence = ToviPlatform::AssistantName::named(
    "The live model kept talking on every connection @NAME@ opened, so the request was not sent. Try again.");
const char* const LiveModelSession::pictureSentence = "This model cannot be asked about a picture.";

namespace {

const char* const kNoAnswer = "The live model server did not answer.";
const char* const kServerClosed = "The live model server closed the connection.";

// Used when the new request follows in the same instructions. The recap holds old requests word
// for word, so the model is told not to carry them out a second time.
const char* const kRecapLead =
    "\n\nThe conversation so far. A request in it that was answered, done, or stopped by the person is finished: do "
    "none of those again unless the person asks. Where you asked the person something and are waiting for their "
    "answer, what they say next may be that answer.\n";
// Used when no request follows. The model could take the recap alone as a prompt to act, so this
// lead also asks it to stay silent until the request comes.
const char* const kReopenedLead =
    "\n\nThe connection was opened again. The conversation so far. A request in it that was answered, done, or "
    "stopped by the person is finished: do none of those again unless the person asks. Where you asked the person "
    "something and are waiting for their answer, what they say next may be that answer. Say nothing and call no tool "
    "until the person's next request arrives.\n";
const char* const kRequestLead = "\n\nThe request:\n";

LLMError networkError(std::string sentence) { return LLMError(LLMError::Kind::network, std::move(sentence)); }

// The error of a connection that ended before it was ready. An upgrade
// refused with 401 or 403 is a refused key, told as `refusedSentence` when
// there is one.
LLMError failure(const LiveEvent::Failed& failed, const std::optional<std::string>& refusedSentence) {
    // The status is compared as an optional, so a failure without one falls through to the server
    // error. Without a configured sentence the socket's own message is used.
    if (failed.refusedStatus == 401 || failed.refusedStatus == 403)
        return LLMError(LLMError::Kind::unauthorized, refusedSentence.value_or(failed.message), *failed.refusedStatus);
    return LLMError(LLMError::Kind::server, failed.message, failed.refusedStatus);
}

// The words of a steer: its text parts, one line each.
std::string steerWords(const std::vector<LLMPart>& parts) {
    std::string words;
    bool first = true;
    for (const auto& part : parts)
        if (auto* text = std::get_if<LLMPart::Text>(&part.value)) {
            // A flag rather than a test for empty words, so an empty first part keeps its line:
            // the parts "" and "b" give "\nb". Parts that are not text are skipped.
            if (!first) words += '\n';
            words += text->text;
            first = false;
        }
    return words;
}

// Discarded by both settle waits; anything else unsettles them (words only
// on a new connection).
bool settleDiscards(const LiveEvent& event, bool wordsToo) {
    // A tool call, a failure, a close or the start of a response is not listed and so unsettles
    // the wait: none of them may be dropped unseen.
    return event.as<LiveEvent::Ready>() || event.as<LiveEvent::Other>() || event.as<LiveEvent::Interrupted>() ||
           (wordsToo && event.as<LiveEvent::Text>());
}

}  // namespace

// One question to the frame source, on a thread of its own that holds all
// it reads (the source, this answer), so that a source that never answers
// holds neither the frame task nor the session's end. The question's last
// holder drops it; a thread still returning then is joined by the process.
struct LiveModelSession::FrameRequest {
    std::mutex lock;
    bool answered = false;
    std::optional<std::string> picture;
    // The frame task's sleeper while it waits for the answer; cleared by the
    // task before it stops waiting, so the thread never wakes a gone one.
    ToviCore::Sleeper* waiting = nullptr;
    ToviPlatform::ThreadGroup thread{"tovi.live.frame"};

    // The thread's closure holds the request, and the request holds the thread. The caller may
    // therefore drop its pointer at any time, and the request lives until the source returns.
    static std::shared_ptr<FrameRequest> ask(std::shared_ptr<LiveFrameSource> frames, std::int64_t maxEdge,
                                             double quality) {
        auto request = std::make_shared<FrameRequest>();
        request->thread.start([request, frames = std::move(frames), maxEdge, quality] {
            // Called without the lock, so that a slow source does not keep await from noticing its
            // deadline or a cancel.
            auto picture = frames->frame(maxEdge, quality);
            std::lock_guard<std::mutex> guard(request->lock);
            request->answered = true;
            request->picture = std::move(picture);
            // Notified under the lock on purpose: await clears the pointer under the same lock, so
            // the sleeper still exists while it is being woken.
            if (request->waiting) request->waiting->notify();
        });
        return request;
    }

    // The answer, once it came before `deadline` or the token's cancel.
    std::optional<std::optional<std::string>> await(ToviCore::Sleeper& sleeper, double deadline,
                                                    const ToviCore::CancelToken& token) {
        {
            std::lock_guard<std::mutex> guard(lock);
            waiting = &sleeper;
        }
        (void)sleeper.waitFor(
            [this] {
                std::lock_guard<std::mutex> guard(lock);
                return answered;
            },
            deadline, &token);
        std::lock_guard<std::mutex> guard(lock);
        waiting = nullptr;
        // Two levels of optional: an empty outer one means no answer yet, while an outer one
        // holding an empty inner one means the source answered that it has no picture.
        if (!answered) return std::nullopt;
        return picture;
    }
};

// One connection attempt, shared by every caller that wants a connection
// while it runs; guarded by the session's lock.
struct LiveModelSession::Attempt {
    std::int64_t id = 0;
    bool done = false;
};

// A queue exists from the start, so close and snapshot can use queue_ before the first connection.
// With automatic actions textActions_ starts out false and is settled by openConnection.
LiveModelSession::LiveModelSession(std::string label, std::unique_ptr<LiveDialect> dialect, LiveOptions options,
                                   ToviCore::SessionConfig config, std::shared_ptr<LiveFrameSource> frames,
                                   SocketMaker makeSocket, Timing timing)
    : label_(std::move(label)),
      dialect_(std::move(dialect)),
      options_(std::move(options)),
      config_(std::move(config)),
      frames_(std::move(frames)),
      makeSocket_(std::move(makeSocket)),
      timing_(timing),
      queue_(std::make_shared<LiveEventQueue>(timing)),
      textActions_(options_.actions == LiveActions::text) {}

LiveModelSession::~LiveModelSession() {
    std::shared_ptr<LiveSocket> socket;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock before the socket is taken, so a connection attempt that looks
        // afterwards gives up. The goodbye is sent here directly, and each message has its own try
        // so that one failure does not skip the rest or leave a destructor.
        closed_ = true;
        socket = std::move(socket_);
    }
    if (socket) {
        for (const auto& message : dialect_->close()) try {
                socket->send(message);
            } catch (...) {  // a goodbye the socket cannot take; it closes below all the same
            }
        socket->close();
    }
    // Comes last, because a goodbye or a frame task may still be running. A frame task can no
    // longer lock its weak pointer to the session and returns at that check.
    jobs_.join();
}

LiveModelSession::Snapshot LiveModelSession::snapshot() const {
    // The queue's lock is taken inside lock_ here, so that is the order to keep: code that holds
    // the queue's lock must not ask for lock_. The two queue numbers are read one after the other
    // and may differ by an event pushed in between.
    std::lock_guard<std::mutex> guard(lock_);
    return Snapshot{.connected = socket_ != nullptr,
                    .connectSerial = connectSerial_,
                    .epoch = epoch_,
                    .inFlight = inFlight_,
                    .textActions = textActions_,
                    .turnActive = turnActive_,
                    .turnRunning = turnRunning_,
                    .queued = queue_->queued(),
                    .pushed = queue_->pushed(),
                    .history = history_};
}

bool LiveModelSession::usesCompactReplies() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The same condition by which instructionsFor picks the compact system text, so the reply
    // format expected matches the one the model was told to use.
    return textActions_ && config_.compact.has_value();
}

// --- Recap and instructions --------------------------------------------------

std::optional<std::string> LiveModelSession::recap(std::size_t limit) const {
    std::vector<std::string> history;
    {
        std::lock_guard<std::mutex> guard(lock_);
        history = history_;
    }
    if (history.empty()) return std::nullopt;
    // A long entry keeps its beginning and its end. With the limit of 600, an entry of 1000
    // characters becomes its first 150, an ellipsis and its last 450; one of exactly 600 stays
    // whole. The limit applies to each entry, not to the whole recap. For a limit below 150 the
    // head takes all of it.
    const std::size_t head = std::min<std::size_t>(150, limit);
    std::string out;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (i) out += '\n';
        const std::string& entry = history[i];
        if (Text::clusterCount(entry) > limit)
            out += Text::prefix(entry, head) + " … " + Text::suffix(entry, limit - head);
        else
            out += entry;
    }
    return out;
}

// Takes textActions as an argument because openConnection has just decided it for the connection
// being set up. Recap and request are each optional, which gives four forms; with neither, the
// system text goes out unchanged.
std::string LiveModelSession::instructionsFor(bool textActions, const std::optional<std::string>& request) const {
    std::string text = textActions && config_.compact ? config_.compact->system : config_.system;
    const auto told = recap(600);
    if (told && request) return text + kRecapLead + *told + kRequestLead + *request;
    if (told) return text + kReopenedLead + *told;
    if (request) return text + kRequestLead + *request;
    return text;
}

std::string LiveModelSession::instructions(const std::optional<std::string>& request) const {
    bool textActions = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        textActions = textActions_;
    }
    return instructionsFor(textActions, request);
}

// --- Connection --------------------------------------------------------------

bool LiveModelSession::ensureConnected(const std::optional<std::string>& request) {
    // Returns true when this call opened the connection, so that the request is already in its
    // instructions, and false when an open one can be used and the request has yet to be sent. The
    // loop runs again after waiting for another caller's attempt, since that one may have failed
    // or carried a different request.
    for (;;) {
        std::shared_ptr<Attempt> attempt;
        bool own = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (closed_) throw networkError(closedSentence);
            if (connecting_) {
                // Checked before the socket, because openConnection sets socket_ well before the
                // connection is ready; a caller who saw only the socket would send too early.
                attempt = connecting_;
            } else if (socket_ && dialect_->takesTextMidSession()) {
                // A dialect that takes no text in mid-session never gets here: its request travels
                // in the instructions, so each request needs a new connection.
                return false;
            } else {
                attempt = std::make_shared<Attempt>(Attempt{.id = ++connectSerial_});
                connecting_ = attempt;
                own = true;
            }
        }
        if (own) {
            std::exception_ptr error;
            try {
                openConnection(request);
            } catch (...) {
                // Kept until the attempt is marked done. Rethrowing at once would leave
                // connecting_ set, and the other callers would wait for an attempt that never
                // ends.
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> guard(lock_);
                attempt->done = true;
                if (connecting_ == attempt) connecting_.reset();
            }
            timing_.sleeper->notify();
            if (error) std::rethrow_exception(error);
            return true;
        }
        // Another caller's attempt: its ready wait is bounded on the clock,
        // so these waits end; each one is bounded too.
        for (;;) {
            const double until = now() + std::max(options_.connectTimeout, 1.0);
            if (timing_.sleeper->waitFor(
                    [&] {
                        std::lock_guard<std::mutex> guard(lock_);
                        return attempt->done;
                    },
                    until))
                break;
        }
        std::lock_guard<std::mutex> guard(lock_);
        // The stop may have come during the wait; without this check the caller would go on to
        // open a connection for a turn nobody wants any more.
        if (stopWantedLocked()) throw Stopped{};
    }
}

void LiveModelSession::openConnection(const std::optional<std::string>& request) {
    std::shared_ptr<LiveSocket> old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        old = std::move(socket_);
    }
    if (old) old->close();

    auto socket = makeSocket_();
    // Each connection has its own queue, so late events of the old socket cannot mix with the new
    // ones. The overflow handler holds the socket weakly: the socket's callbacks hold the queue,
    // and a strong pointer back would be a cycle that keeps both alive.
    auto queue =
        std::make_shared<LiveEventQueue>(timing_, LiveEventQueue::Limits{}, [weak = std::weak_ptr<LiveSocket>(socket)] {
            if (auto s = weak.lock()) s->close();
        });
    const auto giveUp = [&] {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Only this attempt's own socket is cleared, since close or dropConnection may have
            // emptied the field in the meantime.
            if (socket_ == socket) socket_.reset();
        }
        socket->close();
    };
    try {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (closed_) throw networkError(closedSentence);
            // Queue and socket are published in one step, before the socket opens, so an interrupt
            // or close during the attempt reaches the queue awaitReady is waiting on. A throw from
            // this block releases the lock before giveUp takes it again.
            queue_ = queue;
            socket_ = socket;
            inFlight_ = 0;
            ++epoch_;
            connectionUnasked_ = true;
            if (stopWantedLocked()) throw Stopped{};
        }
        // The callbacks capture the dialect and the queue but not the session, so one that arrives
        // late touches nothing the session owned alone.
        socket->open([dialect = dialect_, queue](const std::string& text) { queue->push(dialect->parse(text)); },
                     [queue](std::optional<LiveSocket::Ending> reason) {
                         // An ending with a reason becomes a failure that keeps the refused
                         // status, from which failure() recognises a rejected key; one without a
                         // reason is a plain close.
                         if (reason)
                             queue->push(LiveEvent::Failed{.code = "closed",
                                                           .message = std::move(reason->sentence),
                                                           .refusedStatus = reason->refusedStatus});
                         else
                             queue->push(LiveEvent::Closed{});
                     });
        // Fixed once, before setup is sent. For a server that does not greet first, the time spent
        // on sending setup is thus part of the same allowance.
        const double deadline = now() + options_.connectTimeout;
        std::optional<bool> toolCalls;
        if (dialect_->greetsFirst()) toolCalls = awaitReady(*queue, deadline);
        bool textActions = options_.actions == LiveActions::text;
        // In automatic mode tools are used only if the greeting said they work. A greeting that
        // says no, says nothing, or does not come first leads to actions written as text.
        if (options_.actions == LiveActions::automatic) textActions = !toolCalls || !*toolCalls;
        {
            std::lock_guard<std::mutex> guard(lock_);
            textActions_ = textActions;
        }
        const std::string instructions = instructionsFor(textActions, request);
        {
            // Looked at again because the wait above may have lasted until the deadline, and a
            // stopped request must not be sent in the instructions.
            std::lock_guard<std::mutex> guard(lock_);
            if (closed_) throw networkError(closedSentence);
            if (stopWantedLocked()) throw Stopped{};
        }
        for (const auto& message : dialect_->setup(options_.model, instructions, config_.tools, !textActions))
            socket->send(message);
        if (!dialect_->greetsFirst()) (void)awaitReady(*queue, deadline);
        // A close that came after the ready event was taken is seen only here; otherwise the
        // caller would be told that a closed session is connected.
        std::lock_guard<std::mutex> guard(lock_);
        if (closed_) throw networkError(closedSentence);
    } catch (...) {
        giveUp();
        throw;
    }
}

// Reads events until the server is ready and drops those that do not matter yet, such as early
// words. The remaining time is worked out anew for each take, so a server that keeps sending other
// events cannot stretch the deadline.
std::optional<bool> LiveModelSession::awaitReady(LiveEventQueue& queue, double deadline) {
    for (;;) {
        const double t = now();
        if (t >= deadline) throw networkError(kNoAnswer);
        auto item = queue.take(deadline - t);
        if (!item) throw networkError(kNoAnswer);
        const LiveEvent& event = item->event;
        if (auto* ready = event.as<LiveEvent::Ready>()) return ready->toolCalls;
        if (auto* failed = event.as<LiveEvent::Failed>()) throw failure(*failed, options_.refusedSentence);
        if (event.as<LiveEvent::Closed>()) throw networkError(kServerClosed);
        if (event.as<LiveEvent::Interrupted>()) {
            std::lock_guard<std::mutex> guard(lock_);
            // The event alone is not enough: if the flag is no longer set, the interrupt belonged
            // to something already over and the wait goes on.
            if (stopRequested_) throw Stopped{};
        }
    }
}

void LiveModelSession::send(const std::vector<std::string>& messages) {
    std::shared_ptr<LiveSocket> socket;
    {
        std::lock_guard<std::mutex> guard(lock_);
        socket = socket_;
    }
    if (!socket) throw networkError(notOpenSentence);
    for (const auto& message : messages) socket->send(message);
}

void LiveModelSession::dropConnection() {
    std::shared_ptr<LiveSocket> socket;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // queue_ and the history stay as they are. With socket_ empty, the next ensureConnected
        // opens a new connection and the recap carries the conversation over.
        socket = std::move(socket_);
        inFlight_ = 0;
    }
    if (socket) socket->close();
}

// Waits until a new connection has finished whatever it says unasked. Words are thrown away, but
// each one moves the quiet point on; with quietSeconds at 0.5, words at 10.0 mean quiet at 11.0. A
// server that keeps talking past drainTimeout counts as unsettled, as does an event that may not
// be discarded.
LiveModelSession::Settle LiveModelSession::settleGreeting(const std::shared_ptr<LiveEventQueue>& queue) {
    const double start = now();
    const auto stopped = [&] {
        std::lock_guard<std::mutex> guard(lock_);
        return stopRequested_;
    };
    if (stopped()) return Settle::stopped;
    for (;;) {
        while (auto item = queue->takeQueued()) {
            if (!settleDiscards(item->event, true)) return Settle::unsettled;
            if (stopped()) return Settle::stopped;
        }
        // lastWordsAt is 0 on a connection that has said nothing, so the quiet point normally lies
        // in the past and the wait ends at once.
        const double quietAt = queue->lastWordsAt() + 2 * options_.quietSeconds;
        const double giveUpAt = start + options_.drainTimeout;
        const double t = now();
        if (t >= quietAt) return Settle::quiet;
        if (t >= giveUpAt) return Settle::unsettled;
        if (auto item = queue->take(std::min(quietAt, giveUpAt) - t)) {
            if (!settleDiscards(item->event, true)) return Settle::unsettled;
        }
        if (stopped()) return Settle::stopped;
    }
}

// The same wait for a connection that has already served a turn. Here words are not discarded:
// they may be the rest of an old answer, so they unsettle it just as a tool call does.
LiveModelSession::Settle LiveModelSession::settleStale() {
    std::shared_ptr<LiveEventQueue> queue;
    double lastEnd = 0;
    bool textActions = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue = queue_;
        lastEnd = lastTurnEndAt_;
        textActions = textActions_;
    }
    // What must carry a response's name depends on how actions arrive: the responses themselves
    // when actions are text, the calls when they are tools. Once the dialect also signals the end
    // of a response, an empty queue is enough and no silence is needed.
    const bool named = textActions ? queue->namesResponses() : queue->callsNameResponses();
    const bool needsQuiet = !(dialect_->signalsResponseEnd() && named);
    const double start = now();
    const auto stopped = [&] {
        std::lock_guard<std::mutex> guard(lock_);
        return stopRequested_;
    };
    for (;;) {
        if (stopped()) return Settle::stopped;
        while (auto item = queue->takeQueued()) {
            if (!settleDiscards(item->event, false)) return Settle::unsettled;
            if (stopped()) return Settle::stopped;
        }
        if (!needsQuiet) return Settle::quiet;
        // Two silences must both have passed. With quietSeconds at 0.5, last words at 10.0 and a
        // turn that ended at 10.8, the points are 11.0 and 11.3, so the wait lasts until 11.3.
        const double quietAt =
            std::max(queue->lastWordsAt() + 2 * options_.quietSeconds, lastEnd + options_.quietSeconds);
        const double giveUpAt = start + options_.drainTimeout;
        const double t = now();
        if (t >= quietAt) return Settle::quiet;
        if (t >= giveUpAt) return Settle::unsettled;
        if (auto item = queue->take(std::min(quietAt, giveUpAt) - t)) {
            if (!settleDiscards(item->event, false)) return Settle::unsettled;
        }
    }
}

// --- Steering, interruption, closing -----------------------------------------

void LiveModelSession::steer(const std::vector<LLMPart>& parts) {
    const std::string words = steerWords(parts);
    if (words.empty()) return;
    std::shared_ptr<LiveSocket> socket;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const bool midSession = dialect_->takesTextMidSession();
        // Goes out now only if the request is already with the model and the connection can take
        // more text. Counted under the lock before the send, so that the count is there before an
        // answer to it can arrive.
        if (turnRunning_ && requestOut_ && socket_ && midSession) {
            countSteerLocked(words);
            socket = socket_;
        } else if (!turnActive_) {
            // pendingSteer_ is for words whose request has not gone out yet; unsentSteer_ is for
            // words that came too late for this turn or that the dialect cannot take.
            // takeUnsentSteers gives back what is left in both.
            pendingSteer_.push_back(Steer{.words = words, .parts = parts});
        } else if (requestOut_) {
            unsentSteer_.push_back(parts);
        } else if (midSession) {
            pendingSteer_.push_back(Steer{.words = words, .parts = parts});
        } else {
            unsentSteer_.push_back(parts);
        }
    }
    if (!socket) return;
    try {
        for (const auto& message : dialect_->userText(words)) socket->send(message);
    } catch (...) {
        std::lock_guard<std::mutex> guard(lock_);
        // A failed send is not reported to the caller of steer; the parts are kept so that
        // takeUnsentSteers can return them.
        unsentSteer_.push_back(parts);
    }
}

std::vector<std::vector<LLMPart>> LiveModelSession::takeUnsentSteers() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::vector<LLMPart>> out = std::move(unsentSteer_);
    unsentSteer_.clear();
    // Unsent steers come first and pending ones after them, each list in the order of arrival.
    // Both are empty afterwards, so no steer is handed out twice.
    for (auto& steer : pendingSteer_) out.push_back(std::move(steer.parts));
    pendingSteer_.clear();
    return out;
}

void LiveModelSession::interrupt() {
    std::shared_ptr<LiveEventQueue> queue;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set before the event is pushed: whoever takes the event checks this flag and would
        // ignore the interrupt if it were still false. With no turn active, only the flag is left
        // behind.
        stopRequested_ = true;
        if (turnActive_) queue = queue_;
    }
    if (queue) queue->push(LiveEvent::Interrupted{});
}

void LiveModelSession::close() {
    std::shared_ptr<LiveSocket> socket;
    std::shared_ptr<LiveEventQueue> queue;
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        pendingSteer_.clear();
        unsentSteer_.clear();
        socket = std::move(socket_);
        queue = queue_;
    }
    // Wakes a taker that is waiting on the queue, which would otherwise sit out its timeout. A
    // second close does this again but finds no socket and starts no job.
    queue->push(LiveEvent::Closed{});
    if (!socket) return;
    // The goodbye runs as a job so that a slow socket does not hold up the caller. The job owns
    // the socket pointer and needs nothing from the session.
    jobs_.start([socket, messages = dialect_->close()] {
        for (const auto& message : messages) try {
                socket->send(message);
            } catch (...) {  // a goodbye the socket cannot take; it closes below all the same
            }
        socket->close();
    });
}

void LiveModelSession::prewarm(const std::vector<LLMPart>&) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Where the request has to be in the instructions, a connection opened without one could
        // not be used: ensureConnected would replace it.
        if (closed_ || !dialect_->takesTextMidSession()) return;
    }
    try {
        (void)ensureConnected(std::nullopt);
    } catch (...) {
        // The turn's own attempt reports it.
    }
}

std::string LiveModelSession::answer(const std::string&, const std::string&, const std::string&,
                                     const std::shared_ptr<ToviCore::CancelToken>&) {
    throw LLMError(LLMError::Kind::badReply, pictureSentence);
}

ToviCore::PictureAnswer LiveModelSession::answerCounted(const std::string&, const std::string&, const std::string&,
                                                        const std::shared_ptr<ToviCore::CancelToken>&) {
    throw LLMError(LLMError::Kind::badReply, pictureSentence);
}

// --- Frames ------------------------------------------------------------------

void LiveModelSession::FrameTask::stop() const {
    (void)token->cancel("The turn ended.");
    running->close();
}

std::optional<LiveModelSession::FrameTask> LiveModelSession::startFrames() {
    // A schema-bound session answers from its input alone: no screen.
    if (options_.framePeriod <= 0 || config_.answerSchema) return std::nullopt;
    std::shared_ptr<LiveSocket> socket;
    {
        std::lock_guard<std::mutex> guard(lock_);
        socket = socket_;
    }
    if (!socket) return std::nullopt;
    FrameTask task;
    // The task holds the session weakly, so it does not keep it alive, and is tied to the socket
    // of this moment: a later connection needs a task of its own.
    jobs_.start([weak = weak_from_this(), token = task.token, running = task.running, socket, frames = frames_,
                 dialect = dialect_, options = options_, clock = timing_.clock, sleeper = timing_.sleeper] {
        // A question the source has not answered yet is waited for again,
        // never asked twice.
        std::shared_ptr<FrameRequest> asked;
        while (!token->isCancelled()) {
            std::optional<std::string> picture;
            {
                // The clock and sleeper are the session's owner's: used only
                // inside the gate, which the turn closes before it returns.
                // A frame source that blocks holds the turn up in nothing:
                // its question runs on a thread of its own.
                const ToviPlatform::JobGate::Pass pass = running->enter();
                // The pass is refused once the gate is closed, that is, after the turn has ended.
                // The sleep comes before the first question, so a turn shorter than one period
                // sends no frame.
                if (!pass) return;
                (void)sleeper->sleep(options.framePeriod, token.get());
                if (token->isCancelled()) return;
                if (frames) {
                    if (!asked) asked = FrameRequest::ask(frames, options.frameMaxEdge, options.frameQuality);
                    const double longest = std::max(options.turnLimit, options.framePeriod);
                    auto answer = asked->await(*sleeper, clock->now() + longest, *token);
                    // asked is kept, so the next round waits for the same answer. The pass is
                    // given back in between, which lets a closing gate be noticed.
                    if (!answer) continue;  // cancelled, or no answer within the longest turn
                    asked.reset();
                    picture = std::move(*answer);
                }
            }
            // Also reached without a frame source or a picture; the dialect then decides what, if
            // anything, to send for this period.
            for (const auto& message : dialect->media(picture, options.framePeriod)) {
                if (token->isCancelled()) return;
                {
                    // Locked again for each message and declared before the guard, so that the
                    // session outlives the hold on its mutex. Both are let go before the send,
                    // which may block.
                    auto self = weak.lock();
                    if (!self) return;
                    std::lock_guard<std::mutex> guard(self->lock_);
                    // Ends the task when the connection was replaced or dropped or the turn is no
                    // longer running, so no frame reaches a connection it was not taken for.
                    if (self->socket_ != socket || !self->turnRunning_) return;
                }
                try {
                    socket->send(message);
                } catch (...) {
                    // Skipped; the next check ends the task.
                }
            }
        }
    });
    return task;
}

}  // namespace ToviModels
