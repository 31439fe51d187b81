// A closed session leaves nothing running: closed at every phase of a turn,
// on a clock the test lends it and takes back right after.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ToviCore/Models/ActionStream.h"
#include "ToviModels/Loop/LoopSession.h"
#include "ToviModels/Loop/tests/LoopTestSupport.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/LentTime.h"

using ToviCore::LLMError;
using ToviCore::LLMEvent;
using ToviCore::ToolCall;
using ToviCore::ToolResult;
using ToviCore::TurnResult;
using ToviModels::LoopSession;
using ToviTesting::LentTime;
using ToviTesting::okResult;
using ToviTesting::text;
using ToviTesting::toolEvent;

namespace {

constexpr double kNever = 1e9;

enum class Phase {
    idle,           // no turn yet
    streaming,      // the model call waits on the clock for its reply
    retrySleep,     // the loop sleeps before trying a failed call again
    toolRunning,    // a tool call waits for its streamed actions
    waitingOnTool,  // the loop waits for the tool call queue
    finished,       // the turn has returned; its loop thread may be ending
};

// A model client that reads the lent time the way a real one does: it
// waits on it for the reply and reads it as it winds down.
class TimedClient : public ToviCore::LLMClient {
public:
    TimedClient(Phase phase, LentTime& time) : phase_(phase), time_(time) {}
    std::string label() const override { return "Timed · test"; }
    void stream(const ToviCore::LLMRequest&, const EventHandler& onEvent,
                const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        switch (phase_) {
            case Phase::streaming:
                (void)time_.waitFor([] { return false; }, kNever, cancel.get());
                (void)time_.now();
                throw LLMError(LLMError::Kind::cancelled, "Stopped.");
            case Phase::retrySleep:
                throw LLMError(LLMError::Kind::network, "The network is down.");
            case Phase::toolRunning:
            case Phase::waitingOnTool:
                onEvent(LLMEvent::toolCall(ToolCall{"a", "computer", "", stream_}));
                onEvent(LLMEvent::done({}));
                return;
            case Phase::idle:
            case Phase::finished:
                onEvent(LLMEvent::text("Done."));
                onEvent(LLMEvent::done({}));
                return;
        }
    }
    const std::shared_ptr<ToviCore::ActionStream> stream_ = std::make_shared<ToviCore::ActionStream>();

private:
    const Phase phase_;
    LentTime& time_;
};

LoopSession::Options options() { return LoopSession::Options{25000, 120000, 0.4, 4, 3, 16, 8, 40, 20}; }

ToviCore::SessionConfig config() {
    return ToviCore::SessionConfig("sys", {ToviCore::ToolSpec{"computer", "acts", "{}"}},
                                   ToviCore::ReasoningEffort::medium, 1000, 3, std::nullopt, 8000);
}

}  // namespace

TEST(LoopSessionLifetime, ClosedAtEveryPhaseNothingRunsAfter) {
    struct Case {
        std::string name;
        Phase phase;
    };
    const std::vector<Case> cases{{"idle", Phase::idle},
                                  {"streaming", Phase::streaming},
                                  {"retry sleep", Phase::retrySleep},
                                  {"tool running", Phase::toolRunning},
                                  {"waiting on the tool", Phase::waitingOnTool},
                                  {"finished", Phase::finished}};
    for (const auto& c : cases) {
        auto time = std::make_unique<LentTime>();
        auto client = std::make_shared<TimedClient>(c.phase, *time);
        auto session = LoopSession::make(client, config(), options(), ToviModels::Timing{time.get(), time.get()});
        struct Tool {
            ToviTesting::Latch started{1};
            std::atomic<bool> ended{false};
        };
        auto tool = std::make_shared<Tool>();
        LentTime* lent = time.get();
        const Phase phase = c.phase;
        // The tool call takes a second of the lent time, after its actions
        // end (when the turn is interrupted) or at once.
        auto handler = [phase, tool, lent](const ToolCall& call) -> ToolResult {
            tool->started.countDown();
            if (phase == Phase::toolRunning) (void)call.stream->next();
            (void)lent->sleep(1);
            tool->ended = true;
            return okResult("ran");
        };
        std::future<TurnResult> turn;
        if (c.phase != Phase::idle)
            turn = ToviTesting::runAsync([session, handler] { return session->turn({text("go")}, {}, handler, {}); });
        if (c.phase == Phase::streaming || c.phase == Phase::retrySleep) {
            ASSERT_TRUE(time->manual.waitForSleepers(1)) << c.name;
        }
        if (c.phase == Phase::toolRunning) {
            ASSERT_TRUE(tool->started.wait()) << c.name;
        }
        if (c.phase == Phase::waitingOnTool) {
            ASSERT_TRUE(time->manual.waitForSleepers(1)) << c.name;
        }
        if (c.phase == Phase::finished) {
            ASSERT_TRUE(ToviTesting::settles(turn)) << c.name;
        }

        // Whether the tool call had ended by the time close() returned.
        auto closing = ToviTesting::runAsync([session, tool] {
            session->close();
            return tool->ended.load();
        });
        if (c.phase == Phase::toolRunning || c.phase == Phase::waitingOnTool) {
            // The tool call's second passes once the interrupt has reached the turn (it ends the tool's actions).
            ASSERT_TRUE(ToviTesting::eventually([&] { return client->stream_->isEnded(); })) << c.name;
            ASSERT_TRUE(time->manual.waitForSleepers(1)) << c.name;
            time->manual.advance(1);
        }
        ASSERT_TRUE(ToviTesting::settles(closing)) << c.name;
        const bool toolEndedFirst = closing.get();
        EXPECT_EQ(time->takeBack(), 0u) << c.name << ": a task was still using the clock when close() returned";
        if (c.phase == Phase::toolRunning || c.phase == Phase::waitingOnTool) {
            EXPECT_TRUE(toolEndedFirst) << c.name << ": close() returned while a tool call ran";
        }
        if (turn.valid()) {
            ASSERT_TRUE(ToviTesting::settles(turn)) << c.name;
            (void)turn.get();
        }
        session.reset();
        client.reset();
        EXPECT_EQ(time->lateUses(), 0u) << c.name << ": the clock was used after close() returned";
        if (c.phase != Phase::idle && c.phase != Phase::finished) {
            EXPECT_GT(time->uses(), 0u) << c.name << ": the phase never used the clock";
        }
        time.reset();  // ASan reports any use from here on
    }
}

// A tool call that closes its own session: the call queued behind it is
// dropped and nothing waits for the caller's own thread.
TEST(LoopSessionLifetime, ClosedFromItsOwnToolCall) {
    auto time = std::make_unique<LentTime>();
    auto client = std::make_shared<ToviTesting::PlayingClient>(std::vector<ToviTesting::PlayingClient::Play>{
        {{toolEvent("a"), toolEvent("b"), LLMEvent::done({})}, std::nullopt, nullptr, nullptr}});
    auto session = LoopSession::make(client, config(), options(), ToviModels::Timing{time.get(), time.get()});
    std::vector<std::string> ran;
    auto turn = ToviTesting::runAsync([&] {
        return session->turn({text("go")}, {},
                             [&](const ToolCall& call) {
                                 ran.push_back(call.id);
                                 if (call.id == "a") session->close();
                                 return okResult("ran " + call.id);
                             },
                             {});
    });
    ASSERT_TRUE(ToviTesting::settles(turn));
    EXPECT_TRUE(turn.get().interrupted);
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    session->close();
    EXPECT_EQ(time->takeBack(), 0u);
}
