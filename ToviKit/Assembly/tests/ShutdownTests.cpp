// The running system destroyed while a request is at each phase of its task:
// the destructor returns once nothing it started runs, the request's run()
// returns as stopped before the parts go, and nothing touches the desktop
// afterwards. The simulated desktop and the clock are freed right after, so
// a late job fails under the address sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using Testing::TaskDesk;
using ToviAgent::AgentEvent;
using ToviAgent::Phase;
using ToviAgent::TaskState;

enum class At { looking, thinking, acting, settling, askingThePerson, held, sealing };

std::string name(At at) {
    switch (at) {
        case At::looking:
            return "looking";
        case At::thinking:
            return "thinking";
        case At::acting:
            return "acting";
        case At::settling:
            return "settling";
        case At::askingThePerson:
            return "asking the person";
        case At::held:
            return "held";
        case At::sealing:
            return "sealing";
    }
    return "?";
}

std::optional<Phase> phaseOf(At at) {
    switch (at) {
        case At::looking:
            return Phase::observing;
        case At::thinking:
            return Phase::thinking;
        case At::acting:
        case At::held:
            return Phase::acting;
        case At::settling:
            return Phase::settling;
        default:
            return std::nullopt;
    }
}

TEST(RunningSystemShutdown, DestroyedAtEachPhaseOfARequest) {
    const auto script = libraryScript("mail", "write an email to ana@example.com saying the report is ready");
    ASSERT_TRUE(script);
    for (const At at :
         {At::looking, At::thinking, At::acting, At::settling, At::askingThePerson, At::held, At::sealing}) {
        SCOPED_TRACE(name(at));
        ToviTesting::Latch reached(1);
        std::atomic<bool> once{false};
        std::atomic<bool> gone{false};
        std::atomic<int> lateEvents{0};
        ToviAgent::AgentEngine* engine = nullptr;
        // Waits, on the engine's own thread, until the system is being destroyed.
        const auto holdUntilShutdown = [&] {
            EXPECT_TRUE(ToviTesting::eventually([&] { return engine->isShutDown(); }));
        };
        const auto arrive = [&] {
            if (!once.exchange(true)) reached.countDown();
        };
        auto desk = std::make_unique<TaskDesk>(
            *script, ToviAgent::EngineSettings{}, ToviUI::UIAutonomy::balanced, [&](const AgentEvent& event) {
                if (gone) ++lateEvents;
                if (const auto* p = std::get_if<AgentEvent::PhaseChanged>(&event.value)) {
                    if (phaseOf(at) == p->phase) arrive();
                } else if (std::holds_alternative<AgentEvent::TaskFinished>(event.value) && at == At::sealing) {
                    arrive();
                    holdUntilShutdown();
                }
            });
        engine = &desk->system->engine();
        if (at == At::askingThePerson)
            desk->onAsked = [&] {
                arrive();
                holdUntilShutdown();
            };
        auto* system = desk->system.get();
        auto run = ToviTesting::runAsync([system, request = script->request] { return system->run(request); });
        ASSERT_TRUE(reached.wait()) << "the request never got there";
        if (at == At::held) engine->hold(60);

        auto destroyed = ToviTesting::runAsync([&desk] { desk->system.reset(); });
        ASSERT_TRUE(ToviTesting::settles(destroyed)) << "the system's destruction did not end";
        gone = true;
        ASSERT_TRUE(ToviTesting::settles(run));
        const auto record = run.get();
        // The person's no ends the mail task stopped too, but in its own words and with no error.
        if (at == At::sealing)
            EXPECT_TRUE(record.reply != "Stopped." && !record.error) << "sealed before the system went";
        else
            EXPECT_EQ(record.state, TaskState::stopped) << record.reply;
        desk.reset();
        EXPECT_EQ(lateEvents.load(), 0) << "an event came after the system was gone";
    }
}

}  // namespace
}  // namespace ToviKit
