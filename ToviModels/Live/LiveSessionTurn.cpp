// The turn of a live session, its event loop, the end of a response and the
// history it writes.
#include <algorithm>
#include <cmath>
#include <set>

#include "ToviModels/Live/LiveModelSession.h"
#include "ToviModels/OpenAI/CompactReplyScanner.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

namespace Text = ToviPlatform::Text;
using ToviCore::LLMError;
using ToviCore::LLMPart;
using ToviCore::SessionEvent;
using ToviCore::TurnResult;

namespace {

LLMError networkError(std::string sentence) { return LLMError(LLMError::Kind::network, std::move(sentence)); }

// The request followed by the non-empty words of each steer, a blank line apart.
std::string withSteers(const std::string& request, const std::vector<std::string>& words) {
    std::vector<std::string> parts{request};
    for (const auto& w : words)
        if (!w.empty()) parts.push_back(w);
    return Text::joined(parts, "\n\n");
}

std::string trimmed(std::string_view text) { return Text::trimmed(text); }

// What a turn asks: its parts' texts a blank line apart, then the steers
// carried from before it; and the last picture among its parts.
struct TurnInput {
    std::string request;
    std::optional<std::string> picture;
};

TurnInput readInput(const std::vector<LLMPart>& input, const std::vector<std::string>& carriedWords) {
    std::vector<std::string> texts;
    TurnInput out;
    for (const auto& part : input) {
        if (auto* text = std::get_if<LLMPart::Text>(&part.value)) texts.push_back(text->text);
        if (auto* image = std::get_if<LLMPart::Image>(&part.value)) out.picture = image->jpeg;
        if (auto* result = std::get_if<LLMPart::ToolResult>(&part.value)) {
            texts.push_back(result->text);
            if (result->image) out.picture = result->image;
        }
    }
    out.request = Text::joined(texts, "\n\n");
    if (!carriedWords.empty()) out.request = withSteers(out.request, carriedWords);
    return out;
}

}  // namespace

// --- Turn --------------------------------------------------------------------

TurnResult LiveModelSession::turn(const std::vector<LLMPart>& input, const EventHandler& onEvent,
                                  const ToolHandler& onToolCall, const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::optional<std::int64_t> handler;
    const auto result = [&] {
        struct Unhook {
            const std::shared_ptr<ToviCore::CancelToken>& cancel;
            std::optional<std::int64_t>& handler;
            ~Unhook() {
                if (cancel) cancel->removeHandler(handler);
            }
        } unhook{cancel, handler};
        return runTurn(input, onEvent, onToolCall, [&] {
            if (cancel)
                handler = cancel->addHandler([weak = weak_from_this()] {
                    if (auto self = weak.lock()) self->interrupt();
                });
        });
    }();
    return result;
}

TurnResult LiveModelSession::runTurn(const std::vector<LLMPart>& input, const EventHandler& onEvent,
                                     const ToolHandler& onToolCall, const std::function<void()>& started) {
    const bool midSession = dialect_->takesTextMidSession();
    std::vector<Steer> carried;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = false;
        turnActive_ = true;
        requestOut_ = false;
        turnSteers_.clear();
        if (!midSession) carried = std::exchange(pendingSteer_, {});
    }
    bool begun = false;
    struct End {
        LiveModelSession& session;
        std::vector<Steer>& carried;
        bool& begun;
        ~End() {
            std::lock_guard<std::mutex> guard(session.lock_);
            session.turnActive_ = false;
            if (!begun)
                for (auto& steer : carried) session.unsentSteer_.push_back(std::move(steer.parts));
            for (auto& steer : session.pendingSteer_) session.unsentSteer_.push_back(std::move(steer.parts));
            session.pendingSteer_.clear();
        }
    } end{*this, carried, begun};
    // Only now: a token cancelled already stops this turn, not the last one.
    started();

    std::vector<std::string> carriedWords;
    for (const auto& steer : carried) carriedWords.push_back(steer.words);
    TurnInput asked = readInput(input, carriedWords);
    std::string request = std::move(asked.request);
    const std::optional<std::string> picture = std::move(asked.picture);
    const TurnResult waiting{.text = "", .usage = {}, .modelCalls = 0, .interrupted = true, .limitReached = false};
    if (!connectForTurn(midSession, request)) return waiting;

    // Begin.
    begun = true;
    std::shared_ptr<LiveEventQueue> queue;
    std::int64_t epoch = 0;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        inFlight_ = 0;
        steersSent_ = 0;
        steeredThisTurn_ = false;
        turnRunning_ = true;
        queue = queue_;
        epoch = epoch_;
        std::vector<std::string> words;
        for (const auto& steer : pendingSteer_) words.push_back(steer.words);
        if (!pendingSteer_.empty()) request = withSteers(request, words);
        pendingSteer_.clear();
        fresh = connectionUnasked_;
        connectionUnasked_ = false;
    }
    const auto frameTask = startFrames();
    const auto stopFrames = [&] {
        if (frameTask) frameTask->stop();
        std::lock_guard<std::mutex> guard(lock_);
        turnRunning_ = false;
    };
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++inFlight_;
    }
    std::pair<TurnResult, Outcome> ran;
    try {
        const std::int64_t mark = sendRequest(*queue, midSession, request, picture);
        onEvent(SessionEvent::RequestSent{});
        ran = run(queue, epoch, mark, fresh, onEvent, onToolCall);
    } catch (...) {
        dropConnection();
        stopFrames();
        throw;
    }
    record(request, ran.second, ran.first.text);
    if (!midSession) dropConnection();
    stopFrames();
    return ran.first;
}

bool LiveModelSession::connectForTurn(bool midSession, const std::string& request) {
    try {
        bool greeted = false;
        int used = 0;  // connections this turn tried, its own or a prewarm's
        for (;;) {
            const bool isNew = ensureConnected(midSession ? std::nullopt : std::optional<std::string>(request));
            ++used;
            bool unasked = false;
            std::shared_ptr<LiveEventQueue> queue;
            {
                std::lock_guard<std::mutex> guard(lock_);
                unasked = connectionUnasked_;
                queue = queue_;
            }
            std::optional<Settle> settle;
            bool greeting = false;
            if (!isNew && !unasked) {
                settle = settleStale();
            } else if (!dialect_->signalsResponseEnd() && midSession && !greeted && queue->modelEvents() >= 1) {
                greeting = true;
                settle = settleGreeting(queue);
            }
            if (!settle || *settle == Settle::quiet) break;
            if (*settle == Settle::stopped) return false;
            dropConnection();
            if (greeting) greeted = true;
            // Never a loop of connections: three tries, then the person decides.
            if (used >= kConnectionsPerTurn) throw networkError(unsettledSentence);
        }
        bool stop = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop = stopRequested_;
        }
        if (stop) {
            if (!midSession) dropConnection();
            return false;
        }
    } catch (const Stopped&) {
        dropConnection();
        return false;
    } catch (const LLMError&) {
        dropConnection();
        std::lock_guard<std::mutex> guard(lock_);
        if (stopRequested_) return false;
        throw;
    }
    return true;
}

std::int64_t LiveModelSession::sendRequest(const LiveEventQueue& queue, bool midSession, const std::string& request,
                                           const std::optional<std::string>& picture) {
    std::int64_t mark = 0;
    if (midSession) {
        mark = queue.pushed();
        if (!request.empty()) send(dialect_->userText(request));
    }
    if (picture) send(dialect_->media(*picture, 0.1));
    for (;;) {
        std::optional<std::string> steers;
        {
            std::lock_guard<std::mutex> guard(lock_);
            steers = takeSteersAfterRequestLocked();
        }
        if (!steers) break;
        send(dialect_->userText(*steers));
    }
    return mark;
}

// --- Event loop --------------------------------------------------------------

// One run of the event loop: what the turn has heard so far, and the steps
// that sort and answer each event. It lives on the turn's thread only; the
// session's shared state is read under its lock.
struct LiveModelSession::Loop {
    using Ran = std::pair<TurnResult, Outcome>;

    LiveModelSession& session;
    LiveEventQueue& queue;
    const std::int64_t epoch;
    const std::int64_t mark;
    const bool fresh;
    const EventHandler& onEvent;
    const ToolHandler& onToolCall;
    const bool signalsEnd;
    const double quiet;
    const double answerWithin;
    const double startedAt;
    bool asText = false;

    std::string pending;
    std::string answerText;
    std::int64_t responses = 1;
    std::set<std::string> ownResponses;
    std::optional<std::string> currentResponse;
    double responseDeadline = 0;
    double lastTextAt = 0;
    std::optional<TurnResult> heldAnswer;
    bool holding = false;
    double holdUntil = 0;
    std::int64_t heardThrough = 0;
    std::int64_t steersAtBoundary = 0;
    bool responseHasText = false;
    bool responseOpen = false;
    bool skipNextDone = false;
    bool firstTokenSent = false;
    bool heardAnything = false;
    std::int64_t staleOpen = 0;
    bool foreignSeen = false;
    bool foreignResponse = false;

    Loop(LiveModelSession& session, LiveEventQueue& queue, std::int64_t epoch, std::int64_t mark, bool fresh,
         const EventHandler& onEvent, const ToolHandler& onToolCall)
        : session(session),
          queue(queue),
          epoch(epoch),
          mark(mark),
          fresh(fresh),
          onEvent(onEvent),
          onToolCall(onToolCall),
          signalsEnd(session.dialect_->signalsResponseEnd()),
          quiet(session.options_.quietSeconds),
          answerWithin(session.options_.responseTimeout),
          startedAt(session.now()),
          responseDeadline(startedAt + answerWithin),
          lastTextAt(startedAt) {
        std::lock_guard<std::mutex> guard(session.lock_);
        asText = session.textActions_;
    }

    Ran run() {
        for (;;) {
            if (holding && heldAnswer && session.now() >= holdUntil) {
                session.leave(Leave::keep, queue, heardThrough, foreignSeen);
                return {*heldAnswer, Answered{}};
            }
            bool quietEnds = false;
            if (!signalsEnd && !pending.empty()) {
                if (session.now() >= lastTextAt + quiet) {
                    if (auto done = finish(true, 0)) return *done;
                    continue;
                }
                quietEnds = true;
            }
            auto item = next(quietEnds);
            if (!item || sortedOut(*item)) continue;
            if (auto done = handle(item->event)) return *done;
        }
    }

    // The next event, waiting no longer than the turn's limit, the answer's
    // deadline, the quiet that ends a response and a held answer's end.
    std::optional<LiveEventQueue::Item> next(bool quietEnds) {
        const auto& options = session.options_;
        const double t = session.now();
        if (t >= startedAt + options.turnLimit)
            throw networkError("The live model's turn ran longer than " +
                               std::to_string(static_cast<std::int64_t>(std::trunc(options.turnLimit))) + " seconds.");
        if (t >= responseDeadline)
            throw networkError(heardAnything ? "The live model stopped answering." : "The live model did not answer.");
        double until = std::min(startedAt + options.turnLimit, responseDeadline);
        if (quietEnds) until = std::min(until, lastTextAt + quiet);
        if (holding) until = std::min(until, holdUntil);
        return queue.take(until - t);
    }

    // Whether the event belongs to a response from before this turn (or one
    // still open from then) and is only counted, not handled.
    bool sortedOut(const LiveEventQueue::Item& item) {
        const LiveEvent& event = item.event;
        if (item.seq <= mark && event.isModelEvent()) {
            if (fresh && signalsEnd) {
                if (event.as<LiveEvent::ResponseStarted>())
                    ++staleOpen;
                else if (event.as<LiveEvent::ResponseDone>() || event.as<LiveEvent::ResponseCancelled>())
                    staleOpen = std::max<std::int64_t>(staleOpen - 1, 0);
                else if (event.as<LiveEvent::ToolCall>())
                    foreignSeen = foreignResponse = true;
            } else {
                foreignSeen = foreignResponse = true;
            }
            return true;
        }
        if (staleOpen > 0) {
            if (event.as<LiveEvent::Text>()) return true;
            if (event.as<LiveEvent::ToolCall>()) foreignCall();
            if (event.as<LiveEvent::ResponseDone>() || event.as<LiveEvent::ResponseCancelled>()) {
                --staleOpen;
                return true;
            }
            if (event.as<LiveEvent::ResponseStarted>()) staleOpen = 0;
        }
        return false;
    }

    // What an event of this turn does; the turn's end when it ends it.
    std::optional<Ran> handle(const LiveEvent& event) {
        if (event.as<LiveEvent::Ready>() || event.as<LiveEvent::Other>()) {
            heardAnything = true;
        } else if (auto* started = event.as<LiveEvent::ResponseStarted>()) {
            if (started->id) ownResponses.insert(*started->id);
            currentResponse = started->id;
            heardAnything = responseOpen = true;
            release();
        } else if (auto* words = event.as<LiveEvent::Text>()) {
            heardText(words->text);
        } else if (auto* call = event.as<LiveEvent::ToolCall>()) {
            return toolCall(*call);
        } else if (auto* failed = event.as<LiveEvent::Failed>()) {
            if (failed->code == "closed") throw networkError("The live connection dropped: " + failed->message);
            throw LLMError(LLMError::Kind::server, failed->message);
        } else if (event.as<LiveEvent::ResponseDone>() || event.as<LiveEvent::ResponseCancelled>()) {
            return responseEnded();
        } else if (event.as<LiveEvent::Reconnect>()) {
            throw networkError("The live model server asked to reconnect. Try again.");
        } else if (event.as<LiveEvent::Closed>()) {
            throw networkError("The live model server closed the connection.");
        } else if (event.as<LiveEvent::Interrupted>()) {
            return interrupted();
        }
        return std::nullopt;
    }

    void heardText(const std::string& text) {
        firstToken();
        if (!responseHasText) heardThrough = steersAtBoundary;
        pending += text;
        if (!asText) {
            answerText += text;
            onEvent(SessionEvent::Text{text});
        }
        responseDeadline = session.now() + answerWithin;
        lastTextAt = session.now();
        responseHasText = heardAnything = true;
        release();
    }

    // A call of this turn's responses is carried out and its result sent
    // back; one from elsewhere ends the turn.
    std::optional<Ran> toolCall(const LiveEvent::ToolCall& call) {
        bool ours = false;
        {
            std::lock_guard<std::mutex> guard(session.lock_);
            ours = session.epoch_ == epoch && session.socket_ && !foreignResponse;
        }
        if (ours) {
            if (queue.callsNameResponses())
                ours = own(call.responseID);
            else if (queue.namesResponses())
                ours = responseOpen && own(currentResponse);
        }
        if (!ours) foreignCall();
        firstToken();
        const auto result = onToolCall(
            ToviCore::ToolCall{.id = call.id, .name = call.name, .arguments = call.arguments, .stream = nullptr});
        if (result.endTurn) {
            session.leave(Leave::drain, queue, responseHasText ? heardThrough : steersAtBoundary, false);
            return Ran{TurnResult{.text = "", .usage = {}, .modelCalls = responses}, Done{doneText(call.arguments)}};
        }
        {
            std::lock_guard<std::mutex> guard(session.lock_);
            ++session.inFlight_;
        }
        session.send(session.dialect_->toolResult(call.id, call.name, result));
        std::int64_t sent = 0;
        {
            std::lock_guard<std::mutex> guard(session.lock_);
            sent = session.steersSent_;
        }
        pending.clear();
        ++responses;
        onEvent(SessionEvent::RequestSent{});
        responseDeadline = session.now() + answerWithin;
        if (!responseHasText) heardThrough = steersAtBoundary;
        steersAtBoundary = sent;
        release();
        responseHasText = foreignResponse = false;
        skipNextDone = heardAnything = true;
        return std::nullopt;
    }

    std::optional<Ran> responseEnded() {
        {
            std::lock_guard<std::mutex> guard(session.lock_);
            session.inFlight_ = std::max<std::int64_t>(session.inFlight_ - 1, 0);
        }
        const double endedAt = session.now();
        if (skipNextDone && !asText) {
            skipNextDone = responseOpen = false;
            pending.clear();
            responseDeadline = endedAt + answerWithin;
            heardAnything = true;
            return std::nullopt;
        }
        return finish(false, endedAt);
    }

    // The person's stop ends the turn with what was said so far; any other
    // interruption is only heard.
    std::optional<Ran> interrupted() {
        bool stop = false;
        {
            std::lock_guard<std::mutex> guard(session.lock_);
            stop = session.stopRequested_;
        }
        if (stop) {
            session.leave(Leave::abandon, queue, heardThrough, foreignSeen);
            return Ran{TurnResult{.text = answerText, .usage = {}, .modelCalls = responses, .interrupted = true},
                       StoppedByPerson{}};
        }
        heardAnything = true;
        return std::nullopt;
    }

    // A response finished by silence or by its end: what it comes to.
    std::optional<Ran> finish(bool bySilence, double endedAt) {
        const bool flagged = bySilence ? foreignSeen : foreignResponse;
        bool foreign = flagged;
        bool mayAct = false;
        std::int64_t steersBefore = 0;
        {
            std::lock_guard<std::mutex> guard(session.lock_);
            steersBefore = session.steersSent_;
            const bool current = session.epoch_ == epoch && session.socket_;
            mayAct = current && !flagged && (!queue.namesResponses() || own(currentResponse));
            if (bySilence && !current) foreign = foreignResponse;
        }
        auto finished = session.finishResponse(pending, answerText, asText, responses, mayAct, onEvent, onToolCall);
        if (!finished) {
            goOn(bySilence, endedAt, steersBefore, foreign);
            return std::nullopt;
        }
        if (auto* answered = std::get_if<FinishAnswer>(&*finished)) {
            if (holdsAnswer(answered->result)) {
                goOn(bySilence, endedAt, steersBefore, foreign);
                return std::nullopt;
            }
            session.leave(Leave::keep, queue, heardThrough, foreign);
            return Ran{answered->result, Answered{}};
        }
        if (auto* ended = std::get_if<FinishEnded>(&*finished)) {
            session.leave(Leave::drain, queue, heardThrough, foreign);
            return Ran{ended->result, Done{ended->done}};
        }
        session.leave(Leave::abandon, queue, heardThrough, foreign);
        throw networkError(foreignSentence);
    }

    // An answer given before the model heard the person's last steer waits
    // a little for the answer to it; whether it is held.
    bool holdsAnswer(const TurnResult& answer) {
        bool unanswered = false;
        double until = 0;
        {
            std::lock_guard<std::mutex> guard(session.lock_);
            unanswered =
                signalsEnd ? session.steeredThisTurn_ && session.inFlight_ > 0 : heardThrough < session.steersSent_;
            until = session.lastSteerAt_ + std::min(2 * quiet, answerWithin);
        }
        if (!unanswered) return false;
        holdUntil = until;
        if (session.now() >= holdUntil) return false;
        heldAnswer = answer;
        holding = true;
        return true;
    }

    // The turn goes on after a response that did not end it.
    void goOn(bool bySilence, double endedAt, std::int64_t steersBefore, bool foreign) {
        if (bySilence) {
            responseDeadline = session.now() + answerWithin;
            steersAtBoundary = steersBefore;
            responseHasText = false;
        } else {
            responseDeadline = endedAt + answerWithin;
            responseOpen = false;
            heardAnything = true;
        }
        foreignResponse = foreign;
    }

    [[nodiscard]] bool own(const std::optional<std::string>& id) const { return id && ownResponses.contains(*id); }
    void release() {
        holding = false;
        holdUntil = 0;
    }
    void firstToken() {
        if (firstTokenSent) return;
        firstTokenSent = true;
        onEvent(SessionEvent::FirstToken{});
    }
    // A call from a response that is not this turn's: the turn ends.
    [[noreturn]] void foreignCall() {
        session.leave(Leave::abandon, queue, heardThrough, true);
        throw networkError(foreignSentence);
    }
};

std::pair<TurnResult, LiveModelSession::Outcome> LiveModelSession::run(const std::shared_ptr<LiveEventQueue>& queue,
                                                                       std::int64_t epoch, std::int64_t mark,
                                                                       bool fresh, const EventHandler& onEvent,
                                                                       const ToolHandler& onToolCall) {
    return Loop(*this, *queue, epoch, mark, fresh, onEvent, onToolCall).run();
}

void LiveModelSession::leave(Leave how, LiveEventQueue& queue, std::int64_t heardThrough, bool foreign) {
    std::int64_t noted = 0;
    bool unheard = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        noted = inFlight_;
        unheard = heardThrough < steersSent_;
        turnRunning_ = false;
        inFlight_ = 0;
        steersSent_ = 0;
        lastTurnEndAt_ = now();
    }
    const bool signalsEnd = dialect_->signalsResponseEnd();
    bool cancel = true;
    switch (how) {
        case Leave::keep:
            cancel = foreign || (signalsEnd ? noted > 0 : unheard);
            break;
        case Leave::drain:
            if (!signalsEnd) {
                cancel = foreign || unheard;
            } else if (foreign) {
                cancel = true;
            } else if (noted < 1) {
                cancel = false;
            } else {
                const double until = now() + std::min({options_.drainTimeout, options_.quietSeconds, 0.15});
                for (;;) {
                    const double t = now();
                    if (t >= until) break;
                    auto item = queue.take(until - t);
                    if (!item) continue;
                    const LiveEvent& event = item->event;
                    if (event.as<LiveEvent::ResponseDone>() || event.as<LiveEvent::ResponseCancelled>()) {
                        if (--noted == 0) {
                            cancel = false;
                            break;
                        }
                        continue;
                    }
                    if (event.as<LiveEvent::Ready>() || event.as<LiveEvent::Text>() || event.as<LiveEvent::Other>() ||
                        event.as<LiveEvent::Interrupted>())
                        continue;
                    break;
                }
            }
            break;
        case Leave::abandon:
            cancel = true;
            break;
    }
    if (!cancel) return;
    if (auto messages = dialect_->cancel(); !messages.empty()) try {
            send(messages);
        } catch (...) {
            // The connection goes anyway.
        }
    dropConnection();
}

// --- Finishing a response ----------------------------------------------------

std::string LiveModelSession::toolName() const {
    if (config_.compact) return config_.compact->toolName;
    if (!config_.tools.empty()) return config_.tools.front().name;
    return "computer";
}

std::optional<LiveModelSession::Finish> LiveModelSession::finishResponse(std::string& pending,
                                                                         const std::string& answerText, bool asText,
                                                                         std::int64_t& responses, bool mayAct,
                                                                         const EventHandler& onEvent,
                                                                         const ToolHandler& onToolCall) {
    const std::string words = trimmed(pending);
    pending.clear();
    const auto answer = [&](std::string text) {
        return FinishAnswer{TurnResult{.text = std::move(text), .usage = {}, .modelCalls = responses}};
    };
    if (!asText) return answer(trimmed(answerText));
    CompactReplyScanner scanner;
    (void)scanner.feed(words);
    auto reply = scanner.whole();
    if (!reply) {
        if (!words.empty()) onEvent(SessionEvent::Text{words});
        return answer(words);
    }
    std::vector<std::string> actions = reply->actions;
    const std::string closing = trimmed(reply->done);
    if (reply->next) {
        if (!mayAct) return FinishRefused{};
        actions.push_back(JSON::object({{"do", "done"}, {"next", *reply->next}, {"text", reply->done}}).text());
    } else if (!actions.empty()) {
        if (!mayAct) return FinishRefused{};
        if (!closing.empty()) actions.push_back(JSON::object({{"do", "done"}, {"text", closing}}).text());
    } else {
        if (closing.empty()) return std::nullopt;
        onEvent(SessionEvent::Text{closing});
        return answer(closing);
    }
    const ToviCore::ToolCall call{.id = "live_" + Text::lowercased(ToviPlatform::Crypto::uuid().substr(0, 8)),
                                  .name = toolName(),
                                  .arguments = "{\"actions\":[" + Text::joined(actions, ",") + "]}",
                                  .stream = nullptr};
    const auto result = onToolCall(call);
    if (result.endTurn)
        return FinishEnded{.result = TurnResult{.text = "", .usage = {}, .modelCalls = responses},
                           .done = closing.empty() ? std::nullopt : std::optional<std::string>(closing)};
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++inFlight_;
    }
    send(dialect_->userText("Result:\n" + result.text));
    if (result.image) send(dialect_->media(*result.image, 0.1));
    ++responses;
    onEvent(SessionEvent::RequestSent{});
    return std::nullopt;
}

std::optional<std::string> LiveModelSession::doneText(const std::string& arguments) {
    auto parsed = JSON::parse(arguments);
    if (!parsed) return std::nullopt;
    const auto nonBlank = [](const JSON* value) -> std::optional<std::string> {
        if (!value || !value->stringValue()) return std::nullopt;
        std::string text = trimmed(*value->stringValue());
        if (text.empty()) return std::nullopt;
        return text;
    };
    if (!parsed->objectValue()) return std::nullopt;
    if (auto done = nonBlank((*parsed)["done"])) return done;
    const JSON* actions = (*parsed)["actions"];
    if (!actions || !actions->arrayValue()) return std::nullopt;
    const auto& list = *actions->arrayValue();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!it->objectValue()) continue;
        const JSON* verb = (*it)["do"];
        if (!verb || !verb->stringValue()) verb = (*it)["action"];
        if (!verb || !verb->stringValue() || Text::lowercased(*verb->stringValue()) != "done") continue;
        for (const char* key : {"summary", "text", "answer", "message", "result", "reply", "content", "response"})
            if (auto found = nonBlank((*it)[key])) return found;
    }
    return std::nullopt;
}

std::string LiveModelSession::oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const std::string mark = " \u23CE ";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out += mark;
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (c == '\n' || c == '\v' || c == '\f') {
            out += mark;
            ++i;
        } else if (text.compare(i, 2, "\u0085") == 0) {
            out += mark;
            i += 2;
        } else if (text.compare(i, 3, "\u2028") == 0 || text.compare(i, 3, "\u2029") == 0) {
            out += mark;
            i += 3;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

// --- History and steers ------------------------------------------------------

void LiveModelSession::record(const std::string& request, const Outcome& outcome, const std::string& text) {
    const std::string said = oneLine(trimmed(text));
    const auto asks = [](const std::string& s) { return !s.empty() && s.back() == '?'; };
    const auto waitingLine = [](const std::string& s) {
        return "You asked: " + s + " (waiting for the person's answer)";
    };
    std::optional<std::string> reply;
    if (std::holds_alternative<StoppedByPerson>(outcome)) {
        reply = "You: " + (said.empty() ? "" : said + " ") + "(stopped by the person)";
    } else if (std::holds_alternative<Answered>(outcome)) {
        if (!said.empty()) reply = asks(said) ? waitingLine(said) : "You: " + said;
    } else {
        const auto& done = std::get<Done>(outcome).text;
        std::string closing = done ? oneLine(trimmed(*done)) : "";
        if (closing.empty()) closing = said;
        reply = asks(closing) ? waitingLine(closing)
                              : "You: " + (closing.empty() ? "" : closing + " ") + "(done: this request is finished)";
    }
    std::lock_guard<std::mutex> guard(lock_);
    history_.push_back("Person: " + oneLine(request));
    for (auto& line : turnSteers_) history_.push_back(std::move(line));
    turnSteers_.clear();
    if (reply) history_.push_back(std::move(*reply));
    if (history_.size() > 20) history_.erase(history_.begin(), history_.end() - 20);
}

void LiveModelSession::countSteerLocked(const std::string& words) {
    ++inFlight_;
    ++steersSent_;
    steeredThisTurn_ = true;
    lastSteerAt_ = now();
    turnSteers_.push_back("Person (while you worked): " + oneLine(words));
}

std::optional<std::string> LiveModelSession::takeSteersAfterRequestLocked() {
    if (pendingSteer_.empty() || !dialect_->takesTextMidSession()) {
        requestOut_ = true;
        return std::nullopt;
    }
    std::vector<std::string> words;
    for (const auto& steer : pendingSteer_) words.push_back(steer.words);
    pendingSteer_.clear();
    std::string text = Text::joined(words, "\n");
    countSteerLocked(text);
    return text;
}

}  // namespace ToviModels
