// A task the engine ends as failed from beside its model turn (the ceilings,
// the same failure three times, the time-ceiling watchdog) stays failed: the
// turn that the end interrupts comes back on its own thread, and it must
// find the task sealed already. The session here serves the tool calls as
// the loop session does, each on a thread of its own, and its turn comes back
// interrupted as soon as the task's token is cancelled. The cancel then holds
// whoever cancelled until the task is sealed (or a bound passes), so the turn
// always comes back first: the race an end used to lose now and then is lost
// every time it can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviAgent/Engine/tests/ModelFakes.h"
#include "ToviAgent/Turns/tests/TurnTestSupport.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using EngineTesting::OneSessionBackend;

constexpr std::int64_t confirmButton = 3;

class RacingSession final : public ToviCore::ModelSession {
public:
    // `batches`: the tool calls of the one turn, in order; with none the
    // turn waits for its cancel. `sealed` tells when the cancel may let go.
    RacingSession(std::vector<std::string> batches, std::function<bool()> sealed)
        : batches_(std::move(batches)), sealed_(std::move(sealed)) {}
    ~RacingSession() override { join(); }

    std::string label() const override { return "racing"; }
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>&, const EventHandler& onEvent,
                              const ToolHandler& onToolCall,
                              const std::shared_ptr<ToviCore::CancelToken>& token) override {
        onEvent(ToviCore::SessionEvent::requestSent());
        onEvent(ToviCore::SessionEvent::firstToken());
        const auto round = std::make_shared<Round>();
        const auto key = token->addHandler([round, sealed = sealed_] {
            round->cancel();
            (void)ToviTesting::eventually(sealed);
        });
        {
            std::lock_guard<std::mutex> guard(round->lock);
            round->began = true;
        }
        began_.notify();
        for (std::size_t i = 0; i < batches_.size(); ++i) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                callers_.emplace_back([round, onToolCall, i, arguments = batches_[i]] {
                    (void)onToolCall(
                        ToviCore::ToolCall{.id = std::to_string(i + 1), .name = "computer", .arguments = arguments});
                    round->served();
                });
            }
            if (!round->await(i + 1)) return ToviCore::TurnResult{.modelCalls = 1, .interrupted = true};
        }
        if (batches_.empty()) {
            (void)round->await(1);
            return ToviCore::TurnResult{.modelCalls = 1, .interrupted = true};
        }
        token->removeHandler(key);
        return ToviCore::TurnResult{.text = "The order is confirmed.",
                                    .modelCalls = static_cast<std::int64_t>(batches_.size()) + 1};
    }
    void steer(const std::vector<ToviCore::LLMPart>&) override {}
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override {}
    void close() override {}

    // True once the turn has begun (within the guard).
    [[nodiscard]] bool awaitTurn() { return began_.await(); }
    void join() {
        std::vector<std::thread> callers;
        {
            std::lock_guard<std::mutex> guard(lock_);
            callers.swap(callers_);
        }
        for (auto& caller : callers) caller.join();
    }

private:
    // One turn's calls served so far and its cancel, shared with the callers and the cancel's handler.
    struct Round {
        std::mutex lock;
        std::condition_variable changed;
        std::size_t served_ = 0;
        bool cancelled = false;
        bool began = false;
        void served() {
            std::lock_guard<std::mutex> guard(lock);
            ++served_;
            changed.notify_all();
        }
        void cancel() {
            std::lock_guard<std::mutex> guard(lock);
            cancelled = true;
            changed.notify_all();
        }
        // True when `count` calls were served; false once cancelled (or the guard ran out).
        bool await(std::size_t count) {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, ToviTesting::kGuard, [&] { return cancelled || served_ >= count; });
            return !cancelled && served_ >= count;
        }
    };
    struct Flag {
        std::mutex lock;
        std::condition_variable changed;
        bool set = false;
        void notify() {
            std::lock_guard<std::mutex> guard(lock);
            set = true;
            changed.notify_all();
        }
        bool await() {
            std::unique_lock<std::mutex> guard(lock);
            return changed.wait_for(guard, ToviTesting::kGuard, [&] { return set; });
        }
    };

    const std::vector<std::string> batches_;
    const std::function<bool()> sealed_;
    Flag began_;
    std::mutex lock_;
    std::vector<std::thread> callers_;
};

struct EndingCase {
    const char* what;
    std::vector<std::string> batches;
    std::int64_t maxToolCalls = 20000;
    double maxSeconds = 0;
    // The clock moved on once the turn has begun (the watchdog's road).
    double advance = 0;
    std::string reply;
    std::string error;
};
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.what; }

const std::string pressConfirm = R"({"actions":[{"do":"click","id":3}]})";

class EndingRace : public AgentEngineTest, public testing::WithParamInterface<EndingCase> {
protected:
    void SetUp() override {
        const EndingCase& c = GetParam();
        eye->script = [](int, double) {
            return ToviTesting::look(
                {.app = ToviCore::AppInfo{.name = "Safari", .bundleID = "com.apple.Safari", .pid = 40},
                 .windowTitle = "Orders",
                 .url = "https://shop.example/orders",
                 .elements = {ToviTesting::element({.id = confirmButton, .role = "button", .label = "Confirm"})},
                 .windows = {ToviTesting::window(
                     {.number = 1, .app = "Safari", .title = "Orders", .pid = 40, .front = true})}});
        };
        perceiver = eye;
        settler = std::make_shared<TurnTesting::StillScreen>();
        gate = std::make_shared<ToviCore::OpenGate>();
        actuator->answer = ToviCore::ActionResult::failure("The shop is not answering", "ax-press");
        // Pauses jump, but the watchdog's sleep waits for the test to move the clock.
        if (c.advance == 0) sleeper = &jumps;
        EngineSettings settings;
        settings.maxToolCalls = c.maxToolCalls;
        settings.maxSeconds = c.maxSeconds;
        settings.observe.screenshot = false;
        engine = makeEngine(settings, threads.spawn());
        engine->setStepServer(engine->runnerSteps());
        engine->setToolServer(engine->toolTurns());
        session = std::make_shared<RacingSession>(c.batches, [this] { return sealedTask(); });
        engine->swap(std::make_shared<OneSessionBackend>(session));
    }
    void TearDown() override {
        session->join();
        engine->shutdown();
        threads.joinAll();
    }
    // The running task has been sealed (the engine no longer runs it).
    bool sealedTask() { return !engine->isRunning(); }

    std::shared_ptr<TurnTesting::ScriptedPerceiver> eye = std::make_shared<TurnTesting::ScriptedPerceiver>(clock);
    TurnTesting::JumpSleeper jumps{clock};
    std::shared_ptr<RacingSession> session;
    std::shared_ptr<AgentEngine> engine;
    EngineTesting::JoinedSpawn threads;
};

TEST_P(EndingRace, TheTaskEndedAsFailedStaysFailedWithItsSentence) {
    const EndingCase& c = GetParam();
    auto running = ToviTesting::runAsync([this] { return engine->run("confirm the order"); });
    if (c.advance > 0) {
        ASSERT_TRUE(session->awaitTurn());
        clock.advance(c.advance);
    }
    ASSERT_TRUE(ToviTesting::settles(running));
    const TaskRecord record = running.get();
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, c.reply);
    EXPECT_EQ(record.error, c.error);
    // The record comes once its end's events are out.
    const auto lines = events.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "finished:confirm the order"), 1) << "sealed once";
}

INSTANTIATE_TEST_SUITE_P(Roads, EndingRace,
                         testing::Values(EndingCase{.what = "the tool-call ceiling",
                                                    .batches = {pressConfirm},
                                                    .maxToolCalls = 0,
                                                    .reply = "I stopped after 0 steps without finishing.",
                                                    .error = "I stopped after 0 steps without finishing."},
                                         EndingCase{.what = "the same failure three times",
                                                    .batches = {pressConfirm, pressConfirm, pressConfirm, pressConfirm},
                                                    .reply = "I could not click Confirm: The shop is not answering.",
                                                    .error = "the same action failed the same way 3 times"},
                                         EndingCase{.what = "the time-ceiling watchdog",
                                                    .maxSeconds = 90,
                                                    .advance = 90 + 16,
                                                    .reply = "I stopped after 90 seconds without finishing.",
                                                    .error = "I stopped after 90 seconds without finishing."}));

}  // namespace
}  // namespace ToviAgent
