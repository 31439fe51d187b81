// The engine destroyed at each phase of a task and of its background work:
// the destructor returns once nothing it started runs, and nothing touches
// its parts or the clock it was lent afterwards. The clock is freed right
// after the engine, so a late job fails under the address sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using ToviCore::CancelToken;

// Set once the engine is gone: any part called after it records the call.
struct Gone {
    std::atomic<bool> engineGone{false};
    std::atomic<int> lateCalls{0};
    void called() {
        if (engineGone) ++lateCalls;
    }
};

// A blocking call that returns once released or once its token is cancelled.
class Hold {
public:
    // Blocks; true when released, false when cancelled (or the guard ran out).
    bool block(const std::shared_ptr<CancelToken>& token) {
        std::optional<std::int64_t> key;
        if (token) key = token->addHandler([this] { release(); });
        std::unique_lock<std::mutex> guard(lock_);
        ++entered_;
        changed_.notify_all();
        changed_.wait_for(guard, ToviTesting::kGuard, [&] { return released_; });
        guard.unlock();
        if (token) token->removeHandler(key);
        return !(token && token->isCancelled());
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    [[nodiscard]] bool awaitEntered() {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ToviTesting::kGuard, [&] { return entered_ > 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    int entered_ = 0;
};

class HeldPerceiver : public ToviCore::Perceiver {
public:
    explicit HeldPerceiver(Gone& gone) : gone_(gone) {}
    ToviCore::Observation observe(const ToviCore::ObserveOptions&) override {
        gone_.called();
        if (holding) (void)hold.block(nullptr);
        ToviCore::Observation look;
        look.windowTitle = "Report";
        return look;
    }
    std::atomic<bool> holding{false};
    Hold hold;

private:
    Gone& gone_;
};

// A session whose turn thinks until it is interrupted or its token is cancelled.
class ThinkingSession : public ToviCore::ModelSession {
public:
    explicit ThinkingSession(Gone& gone) : gone_(gone) {}
    std::string label() const override { return "thinking"; }
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>&, const EventHandler&, const ToolHandler&,
                              const std::shared_ptr<CancelToken>& token) override {
        gone_.called();
        (void)thinking.block(token);
        throw ToviCore::CancellationError();
    }
    void steer(const std::vector<ToviCore::LLMPart>&) override {}
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override { thinking.release(); }
    void close() override { ++closes; }
    Hold thinking;
    std::atomic<int> closes{0};

private:
    Gone& gone_;
};

// Builds sessions; with `holding`, a build waits until its token is cancelled.
class HeldBackend : public ToviCore::ModelBackend {
public:
    explicit HeldBackend(Gone& gone) : gone_(gone), session(std::make_shared<ThinkingSession>(gone)) {}
    std::string label() const override { return "held"; }
    void warm() override { gone_.called(); }
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig&,
                                                        const std::shared_ptr<CancelToken>& token) override {
        gone_.called();
        if (holding && !build.block(token)) throw ToviCore::CancellationError();
        return session;
    }
    void shutdown() override {}
    std::atomic<bool> holding{false};
    Hold build;

private:
    Gone& gone_;

public:
    std::shared_ptr<ThinkingSession> session;
};

// Acts until the action's token is cancelled.
class HeldActuator : public ToviCore::Actuator {
public:
    explicit HeldActuator(Gone& gone) : gone_(gone) {}
    ToviCore::ActionResult perform(const ToviCore::Action&, const ToviCore::Observation*, const ToviCore::ScreenWindow*,
                                   const std::shared_ptr<CancelToken>& token) override {
        gone_.called();
        (void)acting.block(token);
        return ToviCore::ActionResult::failure("stopped", "test");
    }
    void releaseAll() override { gone_.called(); }
    Hold acting;

private:
    Gone& gone_;
};

EngineSettings noCeiling() {
    EngineSettings settings;
    settings.maxSeconds = 0;
    return settings;
}

struct AllowAll final : ToviCore::ActionGate {
    ToviCore::GateVerdict assess(const ToviCore::Action&, const ToviCore::Observation*, const std::string&) override {
        return ToviCore::GateVerdict::allow();
    }
};

// Public: the tables of cases reach into it.
class EngineShutdown : public testing::Test {
public:
    std::shared_ptr<AgentEngine> makeEngine(EngineSettings settings = {}) {
        auto made = AgentEngine::make({.backend = backend,
                                       .perceiver = perceiver,
                                       .actuator = actuator,
                                       .gate = std::make_shared<AllowAll>(),
                                       .settings = std::move(settings),
                                       .clock = *clock,
                                       .sleeper = *clock,
                                       .wall = *clock});
        made->setOnEvent([this](const AgentEvent&) {
            gone.called();
            ++events;
        });
        return made;
    }

    // Destroys the engine on a thread of its own while `release` lets go of
    // what a part holds that no cancellation reaches; then frees the clock.
    void destroy(std::shared_ptr<AgentEngine>& engine, const std::function<void()>& release = {}) {
        std::weak_ptr<AgentEngine> weak = engine;
        auto destroyed = ToviTesting::runAsync([moved = std::move(engine)]() mutable { moved.reset(); });
        if (release) release();
        ASSERT_TRUE(ToviTesting::settles(destroyed)) << "the engine's destruction did not end";
        EXPECT_TRUE(weak.expired()) << "a job kept the engine alive past its owner";
        gone.engineGone = true;
        const int eventsThen = events.load();
        clock.reset();
        EXPECT_EQ(gone.lateCalls.load(), 0) << "a part was used after the engine was gone";
        EXPECT_EQ(events.load(), eventsThen);
    }

    Gone gone;
    std::unique_ptr<ToviCore::ManualClock> clock = std::make_unique<ToviCore::ManualClock>(1000);
    std::shared_ptr<HeldPerceiver> perceiver = std::make_shared<HeldPerceiver>(gone);
    std::shared_ptr<HeldBackend> backend = std::make_shared<HeldBackend>(gone);
    std::shared_ptr<HeldActuator> actuator = std::make_shared<HeldActuator>(gone);
    std::atomic<int> events{0};
};

// The watchdog of a task never ended sleeps on the lent clock; the engine
// goes with its owner and takes the watchdog with it.
TEST_F(EngineShutdown, ATaskLeftRunningWithItsWatchdog) {
    auto engine = makeEngine();
    auto task = engine->begin("tell Carla we meet at noon", "model");
    ASSERT_TRUE(clock->waitForSleepers(1));
    destroy(engine);
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(task->token->reason(), AgentEngine::shutDownError);
}

// A request at each phase of its route: the engine's owner drops it, the
// request's run() ends as stopped and nothing runs after.
TEST_F(EngineShutdown, ARequestAtEachPhase) {
    struct Case {
        const char* phase;
        std::function<void(EngineShutdown&)> arm;               // before the request
        std::function<bool(EngineShutdown&)> reached;           // once the request is there
        std::function<void(EngineShutdown&)> releaseUnreached;  // what no cancellation reaches
    };
    const std::vector<Case> cases = {
        {"looking", [](EngineShutdown& t) { t.perceiver->holding = true; },
         [](EngineShutdown& t) { return t.perceiver->hold.awaitEntered(); },
         [](EngineShutdown& t) { t.perceiver->hold.release(); }},
        {"opening a session",
         [](EngineShutdown& t) { t.backend->holding = true; },
         [](EngineShutdown& t) { return t.backend->build.awaitEntered(); },
         {}},
        {"thinking", {}, [](EngineShutdown& t) { return t.backend->session->thinking.awaitEntered(); }, {}},
        {"held while thinking", {}, [](EngineShutdown& t) { return t.backend->session->thinking.awaitEntered(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        gone.engineGone = false;
        gone.lateCalls = 0;
        clock = std::make_unique<ToviCore::ManualClock>(1000);
        perceiver = std::make_shared<HeldPerceiver>(gone);
        backend = std::make_shared<HeldBackend>(gone);
        if (c.arm) c.arm(*this);
        auto engine = makeEngine();
        auto* raw = engine.get();
        auto run = ToviTesting::runAsync([raw] { return raw->run("open the report"); });
        ASSERT_TRUE(c.reached(*this));
        if (std::string(c.phase) == "held while thinking") raw->hold(60);
        destroy(engine, [&] {
            if (c.releaseUnreached) c.releaseUnreached(*this);
        });
        ASSERT_TRUE(ToviTesting::settles(run));
        const TaskRecord record = run.get();
        EXPECT_EQ(record.state, TaskState::stopped);
        EXPECT_EQ(record.error, std::optional<std::string>(AgentEngine::shutDownError));
    }
}

// Work done ahead of a request: a pre-look in flight, a session being built
// and an action carried out while the person still speaks.
TEST_F(EngineShutdown, WorkAheadOfARequest) {
    perceiver->holding = true;
    backend->holding = true;
    auto engine = makeEngine();
    engine->prepare();
    ASSERT_TRUE(perceiver->hold.awaitEntered());
    ASSERT_TRUE(backend->build.awaitEntered());
    auto* raw = engine.get();
    auto ahead = ToviTesting::runAsync([raw] {
        return raw->actAhead(ToviCore::Action::App{ToviCore::AppVerb::activate, "Mail"}, "open mail and");
    });
    ASSERT_TRUE(actuator->acting.awaitEntered());
    destroy(engine, [&] { perceiver->hold.release(); });
    ASSERT_TRUE(ToviTesting::settles(ahead));
    EXPECT_TRUE(ahead.get()) << "the action was carried out, whatever it came to";
}

// A sealed task whose end events are still on their way: they are delivered
// before the destructor returns, and none after.
TEST_F(EngineShutdown, WhileTheEndEventsAreDelivered) {
    Hold delivering;
    auto engine = AgentEngine::make({.actuator = actuator, .clock = *clock, .sleeper = *clock, .wall = *clock});
    engine->setOnEvent([&](const AgentEvent& event) {
        gone.called();
        if (std::holds_alternative<AgentEvent::TaskFinished>(event.value)) (void)delivering.block(nullptr);
        ++events;
    });
    auto* raw = engine.get();
    auto run = ToviTesting::runAsync([raw] { return raw->run("open the report"); });
    ASSERT_TRUE(delivering.awaitEntered());
    destroy(engine, [&] { delivering.release(); });
    ASSERT_TRUE(ToviTesting::settles(run));
    EXPECT_EQ(run.get().state, TaskState::failed) << "the route without a model ends as it does";
}

// After shutdown a request ends at once, and the session kept is closed.
TEST_F(EngineShutdown, RequestsAfterShutdownEndAtOnce) {
    auto engine = makeEngine(noCeiling());
    auto* raw = engine.get();
    auto first = ToviTesting::runAsync([raw] { return raw->run("open the report"); });
    ASSERT_TRUE(backend->session->thinking.awaitEntered());
    engine->stop();
    ASSERT_TRUE(ToviTesting::settles(first));
    engine->shutdown();
    EXPECT_EQ(backend->session->closes.load(), 1);
    const TaskRecord later = engine->run("open the report again");
    EXPECT_EQ(later.state, TaskState::stopped);
    EXPECT_EQ(later.error, std::optional<std::string>(AgentEngine::shutDownError));
    destroy(engine);
}

// A route that throws ends its task as failed instead of leaving run() waiting.
TEST_F(EngineShutdown, ARouteThatThrowsEndsItsTask) {
    struct Throws final : ToviCore::Perceiver {
        ToviCore::Observation observe(const ToviCore::ObserveOptions&) override {
            throw std::runtime_error("the screen is gone");
        }
    };
    auto engine = AgentEngine::make({.backend = backend,
                                     .perceiver = std::make_shared<Throws>(),
                                     .actuator = actuator,
                                     .settings = noCeiling(),
                                     .clock = *clock,
                                     .sleeper = *clock,
                                     .wall = *clock});
    auto* raw = engine.get();
    auto run = ToviTesting::runAsync([raw] { return raw->run("open the report"); });
    ASSERT_TRUE(ToviTesting::settles(run)) << "run() waited for a seal that never came";
    const TaskRecord record = run.get();
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, AgentEngine::modelFailed);
    destroy(engine);
}

// An action done ahead whose actuator throws still lets actAhead return.
TEST_F(EngineShutdown, AnActionAheadThatThrowsEnds) {
    struct Throws final : ToviCore::Actuator {
        ToviCore::ActionResult perform(const ToviCore::Action&, const ToviCore::Observation*,
                                       const ToviCore::ScreenWindow*, const std::shared_ptr<CancelToken>&) override {
            throw std::runtime_error("no keyboard");
        }
        void releaseAll() override {}
    };
    auto engine = AgentEngine::make({.actuator = std::make_shared<Throws>(),
                                     .gate = std::make_shared<AllowAll>(),
                                     .clock = *clock,
                                     .sleeper = *clock,
                                     .wall = *clock});
    auto* raw = engine.get();
    auto ahead = ToviTesting::runAsync([raw] {
        return raw->actAhead(ToviCore::Action::App{ToviCore::AppVerb::activate, "Mail"}, "open mail and");
    });
    ASSERT_TRUE(ToviTesting::settles(ahead)) << "actAhead waited for an action that had ended";
    destroy(engine);
}

}  // namespace
}  // namespace ToviAgent
