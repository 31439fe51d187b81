/*
 * Lets a test play the server for a LiveModelSession without a network. An event given to
 * FakeSocket::say() is stored in the shared Wire, reaches the session's message handler as a short
 * text, and TestDialect::parse() turns that text back into the event. The other way, the strings
 * the dialect builds land in the socket's sent list, where waitForSent() and count() find them. A
 * test sets flags, options and frames, then calls make(), start(), greet() or asked(), and say()
 * or answer(). It calls idle() before it moves the clock, since only then has the turn taken what
 * was said.
 */
#pragma once
// A live session over fake sockets on a ManualClock. The dialect's flags are
// the test's; its messages are short readable texts ("user:…", "setup:…"),
// and what the server says is a LiveEvent handed to the socket, which the
// dialect gives back as it is. The turn runs on a thread of its own; the
// test waits until it sleeps on the clock before moving time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviModels/Live/LiveModelSession.h"
#include "ToviTesting/BoundedWaits.h"

namespace LiveSessionTesting {

using namespace ToviModels;
using ToviCore::LLMError;
using ToviCore::LLMPart;
using ToviCore::SessionEvent;
using ToviCore::ToolResult;
using ToviCore::TurnResult;
using E = LiveEvent;

// What the server said, by index: the dialect parses "#N" back to the event.
struct Wire {
    // Guards `events`: the test's thread puts events while whichever thread parses a message reads
    // them.
    std::mutex lock;
    std::vector<LiveEvent> events;
    // Stores the event and returns its index as text, so the first event is "#0" and the third
    // "#2". Events are never removed, so an index stays good for the life of the Wire.
    std::string put(LiveEvent event) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(event));
        return "#" + std::to_string(events.size() - 1);
    }
    // Returns a copy, because a later put() may move the vector's elements. A text without "#", a
    // lone "#", or an index past the end gives Other; with two events stored, "#1" is the second
    // and "#2" is Other. What follows "#" must begin with a number, or stoul throws.
    LiveEvent get(std::string_view text) {
        std::lock_guard<std::mutex> guard(lock);
        if (text.size() < 2 || text[0] != '#') return E::Other{};
        const std::size_t i = std::stoul(std::string(text.substr(1)));
        return i < events.size() ? events[i] : LiveEvent(E::Other{});
    }
};

// Copied into the dialect when make() runs, so a later change to the fixture's `flags` does not
// reach a session that is already made.
struct Flags {
    bool greetsFirst = true;
    bool signalsEnd = true;
    bool midSession = true;
    bool cancels = true;  // cancel() writes a message
};

class TestDialect final : public LiveDialect {
public:
    TestDialect(Flags flags, std::shared_ptr<Wire> wire) : flags_(flags), wire_(std::move(wire)) {}
    // The copy shares the same Wire, so a clone can parse the "#N" texts that a socket put there.
    [[nodiscard]] std::unique_ptr<LiveDialect> clone() const override { return std::make_unique<TestDialect>(*this); }
    [[nodiscard]] std::string name() const override { return "test"; }
    [[nodiscard]] bool greetsFirst() const override { return flags_.greetsFirst; }
    [[nodiscard]] bool signalsResponseEnd() const override { return flags_.signalsEnd; }
    [[nodiscard]] bool takesTextMidSession() const override { return flags_.midSession; }
    [[nodiscard]] std::vector<std::string> setup(const std::string&, const std::string& instructions,
                                                 const std::vector<ToviCore::ToolSpec>&,
                                                 bool toolCalls) const override {
        // With tool calls and the instructions "SYSTEM" this gives "setup+tools:SYSTEM", without
        // them "setup:SYSTEM". A test that waits for the prefix "setup" accepts both.
        return {std::string("setup") + (toolCalls ? "+tools" : "") + ":" + instructions};
    }
    [[nodiscard]] std::vector<std::string> userText(const std::string& words) const override {
        return {"user:" + words};
    }
    [[nodiscard]] std::vector<std::string> media(const std::optional<std::string>& frame,
                                                 double seconds) const override {
        // The time is written in whole tenths, cut off and not rounded: 0.25 seconds with the
        // frame "jpeg" gives "media:2:jpeg". Without a frame the text ends at the second colon.
        return {"media:" + std::to_string(static_cast<int>(seconds * 10)) + ":" + frame.value_or("")};
    }
    [[nodiscard]] std::vector<std::string> toolResult(const std::string& id, const std::string&,
                                                      const ToolResult& result) const override {
        return {"result:" + id + ":" + result.text};
    }
    [[nodiscard]] std::vector<std::string> cancel() const override {
        // An empty list means that the dialect has nothing to send for a cancel.
        return flags_.cancels ? std::vector<std::string>{"cancel"} : std::vector<std::string>{};
    }
    [[nodiscard]] std::vector<std::string> close() const override { return {"close"}; }
    [[nodiscard]] LiveEvent parse(std::string_view message) const override { return wire_->get(message); }

private:
    Flags flags_;
    std::shared_ptr<Wire> wire_;
};

// One connection: what went out, and the server's side.
class FakeSocket final : public LiveSocket {
public:
    explicit FakeSocket(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}

    // The handlers are kept only when opening succeeds. After a failed open sayIfOpen() still
    // returns false and end() does nothing.
    void open(MessageHandler onMessage, CloseHandler onClose) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (failOpen) throw LLMError(LLMError::Kind::network, "The live connection is closed.");
        onMessage_ = std::move(onMessage);
        onClose_ = std::move(onClose);
        opened_ = true;
        changed_.notify_all();
    }
    void send(const std::string& text) override {
        // A refused message is not added to `sent_`, so the counts below cover only what went out.
        // The closed check comes first and decides the error when `failSends` is set as well.
        std::unique_lock<std::mutex> guard(lock_);
        if (closed_) throw LLMError(LLMError::Kind::network, "The live connection is closed.");
        if (failSends) throw LLMError(LLMError::Kind::network, "The live connection dropped: gone");
        sent_.push_back(text);
        changed_.notify_all();
    }
    // Records the session's own close and wakes waitClosed(). It calls no handler and keeps both,
    // so say() still delivers after it; a test can have the server speak to a closed socket.
    void close() override {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        changed_.notify_all();
    }

    // The server says `event`.
    void say(LiveEvent event) {
        // The handler is copied under the lock and called without it. It may call send() or
        // close() on this same socket, and those take the same lock, which is not recursive.
        MessageHandler handler;
        {
            std::lock_guard<std::mutex> guard(lock_);
            handler = onMessage_;
        }
        // ASSERT_TRUE leaves only say() here, not the test that called it; the test goes on with a
        // failure recorded.
        ASSERT_TRUE(handler) << "not open";
        handler(wire_->put(std::move(event)));
    }
    // say() on an open socket; false when it is not open yet.
    bool sayIfOpen(LiveEvent event) {
        MessageHandler handler;
        {
            std::lock_guard<std::mutex> guard(lock_);
            handler = onMessage_;
        }
        if (!handler) return false;
        handler(wire_->put(std::move(event)));
        return true;
    }
    // The connection ends (with a reason, or none for a clean end).
    void end(std::optional<Ending> reason) {
        CloseHandler handler;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Taking the handler out makes the end a one-time event: a second end() finds nothing
            // to call. `closed_` stays as it is, because only the session's close() sets it.
            handler = std::exchange(onClose_, {});
        }
        if (handler) handler(std::move(reason));
    }

    std::vector<std::string> sent() const {
        std::lock_guard<std::mutex> guard(lock_);
        return sent_;
    }
    // Waits until one sent message satisfies `match`.
    bool waitForSent(const std::function<bool(const std::string&)>& match) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] {
            for (const auto& s : sent_)
                if (match(s)) return true;
            return false;
        });
    }
    bool waitForSent(const std::string& prefix) {
        // rfind with position 0 tests for a prefix: "user:" matches "user:hi" but not "my user:".
        return waitForSent([&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    // Waits until `n` sent messages start with `prefix`.
    bool waitForCount(const std::string& prefix, std::size_t n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] {
            std::size_t got = 0;
            for (const auto& s : sent_) got += s.rfind(prefix, 0) == 0;
            return got >= n;
        });
    }
    bool isClosed() const {
        std::lock_guard<std::mutex> guard(lock_);
        return closed_;
    }
    bool waitClosed() {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] { return closed_; });
    }
    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& s : sent())
            if (s.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    // Atomic because send() can read it on another thread while the test switches it in the middle
    // of a turn.
    std::atomic<bool> failSends{false};
    bool failOpen = false;

private:
    std::shared_ptr<Wire> wire_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    MessageHandler onMessage_;
    CloseHandler onClose_;
    std::vector<std::string> sent_;
    bool opened_ = false;
    bool closed_ = false;
};

// A frame source that answers at once, or holds each answer until released.
class TestFrames final : public LiveFrameSource {
public:
    std::optional<std::string> frame(std::int64_t maxEdge, double quality) override {
        std::unique_lock<std::mutex> guard(lock_);
        // Counted before the wait, so waitAsked() returns while the answer is still held.
        // `answered_` rises only after the wait, and the gap between the two counts tells a test
        // that a call is stuck inside the source.
        ++asked_;
        lastEdge = maxEdge;
        lastQuality = quality;
        changed_.notify_all();
        // The wait gives up the lock, which lets block() and the counters in. It is bounded: after
        // kGuard the call answers even if nobody released it.
        changed_.wait_for(guard, ToviTesting::kGuard, [&] { return !blocking_; });
        ++answered_;
        changed_.notify_all();
        return std::string("jpeg");
    }
    void block(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        blocking_ = on;
        changed_.notify_all();
    }
    bool waitAsked(int n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] { return asked_ >= n; });
    }
    int asked() const {
        std::lock_guard<std::mutex> guard(lock_);
        return asked_;
    }
    // Questions the source has answered (returned from).
    int answered() const {
        std::lock_guard<std::mutex> guard(lock_);
        return answered_;
    }
    bool waitAnswered(int n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] { return answered_ >= n; });
    }
    std::int64_t lastEdge = 0;
    double lastQuality = 0;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int asked_ = 0;
    int answered_ = 0;
    bool blocking_ = false;
};

inline LiveOptions testOptions(LiveActions actions = LiveActions::tools) {
    LiveOptions options = LiveOptions::standard("m", actions);
    options.framePeriod = 0;  // frames only where a test asks for them
    return options;
}

// What one turn on its own thread came to.
struct TurnRun {
    std::vector<SessionEvent> events;
    std::vector<ToviCore::ToolCall> calls;
    std::mutex lock;
    std::future<TurnResult> result;

    std::vector<SessionEvent> seen() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    std::size_t count(const SessionEvent& kind) {
        std::size_t n = 0;
        // Compares only which kind of event it is, not its contents, so any event of the wanted
        // kind will do as the argument.
        for (const auto& e : seen()) n += e.value.index() == kind.value.index();
        return n;
    }
    // The turn's result, or its failure through `error`. (The failure is
    // handed over by value, not as an exception across threads.)
    std::optional<LLMError> failure;
    // Call it once for a run, directly or through error(), because the future gives its value only
    // once. After a failure the returned value is an empty TurnResult. A failure nobody asked for
    // through `error` fails the test here.
    TurnResult get(std::optional<LLMError>* error = nullptr) {
        EXPECT_TRUE(ToviTesting::settles(result));
        TurnResult value = result.get();
        std::lock_guard<std::mutex> guard(lock);
        if (failure) {
            if (error)
                *error = failure;
            else
                ADD_FAILURE() << "the turn failed: " << failure->message;
        }
        return value;
    }
    LLMError error() {
        std::optional<LLMError> failure;
        (void)get(&failure);
        EXPECT_TRUE(failure) << "the turn did not fail";
        return failure.value_or(LLMError(LLMError::Kind::badReply, "(no failure)"));
    }
};

class LiveSessionTest : public ::testing::Test {
protected:
    ToviCore::ManualClock clock{1000};
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    std::mutex socketsLock;
    std::vector<std::shared_ptr<FakeSocket>> sockets;
    std::condition_variable socketsMade;
    std::shared_ptr<TestFrames> frames;
    Flags flags;
    LiveOptions options = testOptions();
    ToviCore::SessionConfig config{"SYSTEM", {}, ToviCore::ReasoningEffort::medium, 0, 0, std::nullopt, 0};
    std::shared_ptr<LiveModelSession> session;
    std::function<ToolResult(const ToviCore::ToolCall&)> tools = [](const ToviCore::ToolCall&) {
        return ToolResult{.ok = true, .text = "clicked"};
    };
    // Held by pointer so that the TurnRun& from start() stays valid when a later start() makes the
    // vector grow.
    std::vector<std::unique_ptr<TurnRun>> runs;
    std::vector<std::thread> threads;

    void TearDown() override {
        // Closing comes before the joins, so that a turn still waiting on the manual clock gets a
        // reason to end; no one moves that clock any more.
        if (session) session->close();
        for (auto& t : threads)
            if (t.joinable()) t.join();
        session.reset();
    }

    // `sleeper`: the clock's own unless given.
    void make(ToviCore::Sleeper* sleeper = nullptr) {
        session = std::make_shared<LiveModelSession>(
            "Live · m", std::make_unique<TestDialect>(flags, wire), options, config, frames,
            [this] {
                auto socket = std::make_shared<FakeSocket>(wire);
                std::lock_guard<std::mutex> guard(socketsLock);
                // The socket is listed before the session has opened it. waitSocket() can
                // therefore return one that say() cannot use yet, and greet() calls idle() in
                // between for that reason.
                sockets.push_back(socket);
                socketsMade.notify_all();
                return socket;
            },
            Timing{&clock, sleeper ? sleeper : &clock});
    }
    std::size_t socketCount() {
        std::lock_guard<std::mutex> guard(socketsLock);
        return sockets.size();
    }
    std::shared_ptr<FakeSocket> socket(std::size_t i) {
        std::lock_guard<std::mutex> guard(socketsLock);
        return i < sockets.size() ? sockets[i] : nullptr;
    }
    // Waits (bounded) until the session has made socket `i`.
    std::shared_ptr<FakeSocket> waitSocket(std::size_t i) {
        std::unique_lock<std::mutex> guard(socketsLock);
        if (!socketsMade.wait_for(guard, ToviTesting::kGuard, [&] { return sockets.size() > i; })) {
            ADD_FAILURE() << "no socket " << i;
            // After the failure is recorded the caller still gets a socket, so the test goes on
            // without a null pointer.
            return std::make_shared<FakeSocket>(wire);
        }
        return sockets[i];
    }
    // Waits until every event was taken and `sleepers` threads sleep on the
    // clock: the session waits for something new.
    void idle(std::size_t sleepers = 1) {
        // The limit runs on the real clock, since the manual one stands still while the test waits
        // here.
        const auto until = std::chrono::steady_clock::now() + ToviTesting::kGuard;
        while (std::chrono::steady_clock::now() < until) {
            // Both conditions are needed: an empty queue alone could mean that the turn has just
            // taken an event and is still working on it. Pass a higher `sleepers` when more than
            // the turn is expected to sleep on the clock.
            if (session->snapshot().queued == 0 && clock.sleeperCount() >= sleepers) return;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "the session did not come to rest";
    }

    TurnRun& start(std::vector<LLMPart> input, std::shared_ptr<ToviCore::CancelToken> cancel = nullptr) {
        runs.push_back(std::make_unique<TurnRun>());
        TurnRun& run = *runs.back();
        auto promise = std::make_shared<std::promise<TurnResult>>();
        run.result = promise->get_future();
        // `held` keeps the session alive for the length of the turn, even if the test drops its
        // own pointer meanwhile.
        threads.emplace_back([this, &run, promise, input = std::move(input), cancel, held = session] {
            try {
                promise->set_value(held->turn(
                    input,
                    [&run](const SessionEvent& e) {
                        std::lock_guard<std::mutex> guard(run.lock);
                        run.events.push_back(e);
                    },
                    [this, &run](const ToviCore::ToolCall& call) {
                        {
                            std::lock_guard<std::mutex> guard(run.lock);
                            run.calls.push_back(call);
                        }
                        // Called outside the lock, so a slow tool does not block seen() or
                        // count(). `tools` is read at each call on the turn's thread; replace it
                        // before the turn can get there.
                        return tools(call);
                    },
                    cancel));
            } catch (const LLMError& e) {
                {
                    std::lock_guard<std::mutex> guard(run.lock);
                    // The failure is stored before the promise is set, so whoever sees the future
                    // ready also sees the failure.
                    run.failure = e;
                }
                promise->set_value(TurnResult{});
            }
        });
        return run;
    }
    TurnRun& start(const std::string& request, std::shared_ptr<ToviCore::CancelToken> cancel = nullptr) {
        return start(std::vector<LLMPart>{LLMPart::text(request)}, std::move(cancel));
    }

    // Opens connection `i` of a greeting server for a turn just started and
    // waits until the request went out.
    std::shared_ptr<FakeSocket> greet(std::size_t i, std::optional<bool> toolCalls = std::nullopt) {
        auto s = waitSocket(i);
        idle();
        // With nullopt the Ready event says nothing about tool calls. The function returns as soon
        // as the event is handed over; asked() adds the wait for the request.
        s->say(E::Ready{.toolCalls = toolCalls});
        return s;
    }
    // greet(0), then waits until the request went out and the turn waits.
    std::shared_ptr<FakeSocket> asked(const std::string& request = "user:") {
        auto s = greet(0);
        EXPECT_TRUE(s->waitForSent(request));
        // Rests once more, so that a clock move right after asked() finds the turn already asleep.
        idle();
        return s;
    }
    // A whole answer of the end-signalling server.
    static void answer(FakeSocket& s, const std::string& words, std::optional<std::string> id = std::nullopt) {
        s.say(E::ResponseStarted{.id = id});
        s.say(E::Text{.text = words});
        s.say(E::ResponseDone{});
    }
};

// Without a `status` argument the error must carry no status at all; it is not left unchecked.
inline void expectError(const LLMError& error, LLMError::Kind kind, const std::string& sentence,
                        std::optional<std::int64_t> status = std::nullopt) {
    EXPECT_EQ(error.kind, kind);
    EXPECT_EQ(error.message, sentence);
    EXPECT_EQ(error.status, status);
}

}  // namespace LiveSessionTesting
