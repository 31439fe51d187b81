// The monitor's states, passes, loop, tunnel attempts and generations on
// virtual time, with its work run by the test.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/tests/MonitorDesk.h"

namespace ToviKit {
namespace {

using namespace MonitorTesting;
using Result = ServerProbeResult;
using ToviUI::UIModelServer;

const std::string sharedFailure = "Shared model unavailable. Try again later.";

bool everUp(const std::vector<UIModelServer>& changes) {
    for (const auto& state : changes)
        if (state.isUp()) return true;
    return false;
}

TEST(ModelServerMonitorConfigure, TakesTheAddressesFromTheSettings) {
    struct Row {
        ToviUI::UIProvider provider;
        std::string baseURL;
        std::string decisionURL;
        std::optional<std::string> text;
        std::optional<std::string> decision;
    };
    const auto selfHosted = ToviUI::UIProvider::selfHosted;
    const std::vector<Row> rows = {
        {ToviUI::UIProvider::openAI, ownServer, "", std::nullopt, std::nullopt},
        {selfHosted, "", "", std::nullopt, std::nullopt},
        {selfHosted, " \n\t", "", std::nullopt, std::nullopt},
        {selfHosted, "not an address", "", std::nullopt, std::nullopt},
        {selfHosted, "http://", "", std::nullopt, std::nullopt},
        {selfHosted, "http://local host:18000/v1", "", std::nullopt, std::nullopt},
        {selfHosted, "  http://127.0.0.1:18000/v1 \n", "", ownModels, std::nullopt},
        {selfHosted, "http://192.0.2.7:8000/v1/", "", otherModels, std::nullopt},
        {selfHosted, "http://192.0.2.7:8000", "", "http://192.0.2.7:8000/models", std::nullopt},
        {selfHosted, "http://192.0.2.7:8000/v1?x=1", "", "http://192.0.2.7:8000/v1/models?x=1", std::nullopt},
        {selfHosted, ownServer, " http://127.0.0.1:18001 ", ownModels, ownDecisionModels},
        {selfHosted, ownServer, "http://192.0.2.9:18001", ownModels, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.baseURL + " | " + row.decisionURL);
        MonitorDesk desk;
        auto settings = MonitorDesk::settings(row.baseURL, row.decisionURL);
        settings.provider = row.provider;
        desk.monitor->configure(settings, true);
        EXPECT_EQ(desk.monitor->textURL(), row.text);
        EXPECT_EQ(desk.monitor->decisionURL(), row.decision);
        EXPECT_EQ(desk.state(), row.text ? UIModelServer::checking() : UIModelServer::notApplicable());
        desk.pump();
        EXPECT_EQ(desk.probe->calls.size(), (row.text ? 1u : 0u) + (row.decision ? 1u : 0u));
        EXPECT_EQ(desk.monitor->loopScheduled(), row.text.has_value());
        if (row.text) {
            EXPECT_EQ(desk.monitor->decisionUp(), row.decision ? std::optional<bool>(false) : std::nullopt);
        }
    }
}

TEST(ModelServerMonitorConfigure, GoingAwayStopsTheLoopAndIsNotApplicable) {
    MonitorDesk desk;
    desk.configure(ownServer);
    ASSERT_EQ(desk.state(), UIModelServer::down(true));
    ASSERT_TRUE(desk.monitor->loopScheduled());
    auto settings = MonitorDesk::settings(ownServer);
    settings.provider = ToviUI::UIProvider::anthropic;
    desk.monitor->configure(settings, false);
    EXPECT_EQ(desk.state(), UIModelServer::notApplicable());
    EXPECT_FALSE(desk.monitor->loopScheduled());
    desk.advance(600);
    EXPECT_EQ(desk.monitor->probeCount(), 1);
    EXPECT_EQ(desk.monitor->checkTask(), nullptr);
}

TEST(ModelServerMonitorConfigure, UnchangedAddressesProbeOnlyWhenForced) {
    MonitorDesk desk;
    desk.probe->answers[ownModels] = Result::up;
    desk.configure(ownServer);
    ASSERT_EQ(desk.state(), UIModelServer::up());
    const auto changes = desk.changes.size();
    desk.configure(ownServer, false);
    EXPECT_EQ(desk.monitor->probeCount(), 1);
    EXPECT_EQ(desk.changes.size(), changes);
    desk.monitor->configure(MonitorDesk::settings(ownServer), true);
    EXPECT_EQ(desk.state(), UIModelServer::up()) << "no pass through checking";
    desk.pump();
    EXPECT_EQ(desk.monitor->probeCount(), 2);
    EXPECT_EQ(desk.changes.size(), changes);
}

TEST(ModelServerMonitorConfigure, AChangeOfTheTunnelFallbackProbesAgain) {
    MonitorDesk desk;
    desk.configure(ownServer);
    desk.eligible = true;
    desk.configure(ownServer, false);
    EXPECT_EQ(desk.monitor->probeCount(), 2);
}

// What a pass's result makes of the state, for the own server started by
// the person (no shared connection).
TEST(ModelServerMonitorPass, ResultsMoveTheState) {
    struct Row {
        std::string name;
        bool script;
        bool hold;          // a scheduled start waits for its retry
        bool failedBefore;  // the state is failed before the pass
        Result result;
        UIModelServer expected;
        bool holdAfter;
    };
    const std::string retry = "AWS has no machine free right now. Trying again at 9:05.";
    const std::string refused(ModelServerMonitor::refusedMessage);
    const std::vector<Row> rows = {
        {"up", true, false, false, Result::up, UIModelServer::up(), false},
        {"refused", true, false, false, Result::refused, UIModelServer::failed(refused), false},
        {"down, can start", true, false, false, Result::down, UIModelServer::down(true), false},
        {"down, no script", false, false, false, Result::down, UIModelServer::down(false), false},
        {"down under a hold", true, true, false, Result::down, UIModelServer::starting(retry), true},
        {"up ends a hold", true, true, false, Result::up, UIModelServer::up(), false},
        {"refused under a hold", true, true, false, Result::refused, UIModelServer::failed(refused), true},
        {"down keeps failed", true, false, true, Result::down, UIModelServer::failed(refused), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MonitorDesk desk({.script = row.script});
        desk.probe->next[ownModels] = {row.failedBefore ? Result::refused : Result::down};
        desk.configure(ownServer);
        if (row.hold) desk.monitor->holdForRetry(retry);
        desk.probe->answers[ownModels] = row.result;
        desk.monitor->check();
        desk.pump();
        EXPECT_EQ(desk.state(), row.expected);
        EXPECT_EQ(desk.monitor->retryHold(), row.holdAfter);
    }
}

TEST(ModelServerMonitorPass, TwoCallersShareOnePass) {
    MonitorDesk desk;
    desk.configure(ownServer);
    desk.work->hold("check");
    auto first = desk.monitor->checkTask();
    auto second = desk.monitor->checkTask();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(desk.monitor->probeCount(), 2);
    int ended = 0;
    first->whenDone([&](const auto&) { ++ended; });
    second->whenDone([&](const auto&) { ++ended; });
    desk.work->release("check");
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(desk.probe->callsTo(ownModels), 2u);
}

TEST(ModelServerMonitorPass, AResultOfAnOlderAddressIsDropped) {
    MonitorDesk desk;
    desk.probe->answers[ownModels] = Result::up;
    desk.work->hold("check");
    desk.configure(ownServer);
    desk.configure(otherServer);
    EXPECT_EQ(desk.state(), UIModelServer::checking());
    desk.work->release("check");
    EXPECT_FALSE(everUp(desk.changes)) << "the old server's up never shows";
    EXPECT_EQ(desk.state(), UIModelServer::down(false));
    EXPECT_EQ(desk.probe->callsTo(otherModels), 1u);
    EXPECT_EQ(desk.monitor->probeCount(), 2);
}

TEST(ModelServerMonitorPass, TheHostedModelGetsTheLongerTimeout) {
    MonitorDesk desk;
    desk.configure(std::string(ToviUI::UIModelSettings::sharedModelURL()));
    desk.configure(otherServer);
    ASSERT_EQ(desk.probe->calls.size(), 2u);
    EXPECT_EQ(desk.probe->calls[0].second, 12);
    EXPECT_EQ(desk.probe->calls[1].second, 2);
}

TEST(ModelServerMonitorTunnel, ADownServerOpensTheTunnelAndLooksAgain) {
    struct Row {
        std::string name;
        ServerConnectOutcome outcome;
        Result after;
        UIModelServer expected;
    };
    const std::vector<Row> rows = {
        {"connected, answers", ServerConnectOutcome::connected(), Result::up, UIModelServer::up()},
        {"connected, silent", ServerConnectOutcome::connected(), Result::down, UIModelServer::down(false)},
        {"machine off", ServerConnectOutcome::off(), Result::down, UIModelServer::down(false)},
        {"failed", ServerConnectOutcome::failed(sharedFailure), Result::down, UIModelServer::failed(sharedFailure)},
        {"failed, refused after", ServerConnectOutcome::failed(sharedFailure), Result::refused,
         UIModelServer::failed(std::string(ModelServerMonitor::refusedMessage))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SharedDesk desk;
        desk.connector->outcome = row.outcome;
        desk.probe->next[ownModels] = {Result::down, row.after};
        desk.configure(ownServer);
        EXPECT_EQ(desk.connects(), 1);
        EXPECT_EQ(desk.connector->timeouts.at(0), 30);
        EXPECT_EQ(desk.connector->scripts.at(0), "/opt/lanternfly/models.sh");
        EXPECT_EQ(desk.probe->callsTo(ownModels), 2u);
        EXPECT_EQ(desk.state(), row.expected);
    }
}

TEST(ModelServerMonitorTunnel, NoConnectorOrNoScriptMeansNoTunnel) {
    SharedDesk desk;
    desk.hasScript = false;
    desk.configure(ownServer);
    EXPECT_FALSE(desk.monitor->connectsItself());
    EXPECT_FALSE(desk.monitor->canStart());
    EXPECT_EQ(desk.connects(), 0);
    EXPECT_EQ(desk.state(), UIModelServer::down(false));
}

TEST(ModelServerMonitorTunnel, AttemptsAreSpacedByTheGap) {
    struct Row {
        std::string name;
        std::function<void(SharedDesk&)> trigger;
        double wait;
        int connects;
    };
    auto plain = [](SharedDesk& desk) { desk.monitor->check(); };
    auto refresh = [](SharedDesk& desk) { desk.monitor->checkEagerly(); };
    auto unreachable = [](SharedDesk& desk) { desk.monitor->noteUnreachable(); };
    auto wake = [](SharedDesk& desk) {
        desk.monitor->watchSystem();
        desk.wakes->wake();
    };
    const std::vector<Row> rows = {
        {"pass at 14.9 s", plain, 14.9, 1},
        {"pass at 15 s", plain, 15, 2},
        {"unreachable at 14.9 s", unreachable, 14.9, 1},
        {"refresh at 4.9 s", refresh, 4.9, 1},
        {"refresh at 5 s", refresh, 5, 2},
        {"wake at 4.9 s", wake, 4.9, 1},
        {"wake at 5 s", wake, 5, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SharedDesk desk;
        desk.visible = false;  // no loop passes in between
        desk.configure(ownServer);
        ASSERT_EQ(desk.connects(), 1);
        desk.advance(row.wait);
        row.trigger(desk);
        desk.pump();
        EXPECT_EQ(desk.connects(), row.connects);
    }
}

TEST(ModelServerMonitorTunnel, WhileAnAttemptRunsEveryPassWaitsOnIt) {
    SharedDesk desk;
    desk.work->hold("connect");
    desk.configure(ownServer);
    ASSERT_EQ(desk.work->queued("connect"), 1u);
    desk.advance(40);  // loop passes may come; none starts a second attempt
    desk.monitor->checkEagerly();
    desk.pump();
    EXPECT_EQ(desk.work->queued("connect"), 1u);
    desk.work->release("connect");
    EXPECT_EQ(desk.connects(), 1);
}

TEST(ModelServerMonitorTunnel, AServerThatWasUpIsLookedAtAgainBeforeTheTunnel) {
    struct Row {
        std::string name;
        Result second;
        int connects;
        UIModelServer expected;
    };
    const std::vector<Row> rows = {
        {"one miss", Result::up, 0, UIModelServer::up()},
        {"two misses", Result::down, 1, UIModelServer::down(false)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SharedDesk desk;
        desk.probe->answers[ownModels] = Result::up;
        desk.configure(ownServer);
        ASSERT_EQ(desk.state(), UIModelServer::up());
        desk.probe->answers[ownModels] = Result::down;
        desk.probe->next[ownModels] = {Result::down, row.second};
        desk.monitor->check();
        desk.pump();
        EXPECT_EQ(desk.probe->callsTo(ownModels), 2u);
        desk.advance(2.9);
        EXPECT_EQ(desk.probe->callsTo(ownModels), 2u) << "the second look waits 3 s";
        desk.advance(0.1);
        EXPECT_EQ(desk.connects(), row.connects);
        EXPECT_EQ(desk.state(), row.expected);
    }
}

TEST(ModelServerMonitorTunnel, LeavingTheSharedServerClosesTheTunnel) {
    SharedDesk desk;
    desk.work->hold("connect");
    desk.configure(ownServer);
    desk.configure(otherServer);
    desk.pump();
    EXPECT_EQ(desk.connector->disconnects, 1);
    desk.work->release("connect");
    EXPECT_EQ(desk.state(), UIModelServer::down(false)) << "the old attempt's outcome is not applied";
}

TEST(ModelServerMonitorTamarin, TheTunnelModelStandsInWhileTheServerIsDown) {
    struct Row {
        std::string name;
        bool serves;
        bool inForce;  // what selectTamarin answers
        UIModelServer expected;
    };
    const std::vector<Row> rows = {
        {"serves, switched", true, true, UIModelServer::up()},
        {"serves, switch refused", true, false, UIModelServer::down(true)},
        {"does not serve", false, true, UIModelServer::down(true)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MonitorDesk desk({.eligible = true});
        desk.probe->tamarin = row.serves;
        std::vector<bool> asked;
        desk.monitor->selectTamarin = [&](bool tamarin) {
            asked.push_back(tamarin);
            return row.inForce;
        };
        desk.monitor->configure(MonitorDesk::settings(ownServer, "http://127.0.0.1:18001"), true);
        desk.pump();
        EXPECT_EQ(asked, std::vector<bool>{row.serves});
        EXPECT_EQ(desk.probe->tamarinTimeouts, std::vector<double>{2});
        EXPECT_EQ(desk.state(), row.expected);
        if (row.serves && row.inForce) {
            EXPECT_EQ(desk.monitor->decisionUp(), std::nullopt);
        }
    }
}

TEST(ModelServerMonitorTamarin, AnAnsweringServerNeedsNoStandIn) {
    MonitorDesk desk({.eligible = true});
    desk.probe->answers[ownModels] = Result::up;
    std::vector<bool> asked;
    desk.monitor->selectTamarin = [&](bool tamarin) {
        asked.push_back(tamarin);
        return true;
    };
    desk.configure(ownServer);
    EXPECT_TRUE(desk.probe->tamarinTimeouts.empty());
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_EQ(desk.state(), UIModelServer::up());
}

TEST(ModelServerMonitorTamarin, ASwitchThatChangesTheSettingsAppliesNothing) {
    MonitorDesk desk({.eligible = true});
    desk.probe->tamarin = true;
    desk.monitor->selectTamarin = [&](bool) {
        desk.eligible = false;
        desk.monitor->configure(MonitorDesk::settings(otherServer), true);
        return true;
    };
    desk.configure(ownServer);
    EXPECT_FALSE(everUp(desk.changes)) << "the own server's stand-in never shows for the other server";
    EXPECT_EQ(desk.state(), UIModelServer::down(false));
    EXPECT_EQ(desk.probe->callsTo(otherModels), 1u);
}

TEST(ModelServerMonitorTamarin, ByDefaultTheTunnelsOwnDecisionSays) {
    struct Row {
        ToviUI::UIServerHost host;
        std::string model;
        std::size_t tamarinChecks;
    };
    const std::vector<Row> rows = {
        {ToviUI::UIServerHost::runpod, std::string(ToviUI::UIModelSettings::toviServerModel), 1},
        {ToviUI::UIServerHost::aws, std::string(ToviUI::UIModelSettings::toviServerModel), 0},
        {ToviUI::UIServerHost::runpod, "another-model", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        MonitorDesk desk;
        desk.monitor.reset();  // closes its work
        desk.work = std::make_shared<QueuedWork>(desk.main, desk.clock);
        auto parts = desk.parts();
        parts.tunnelEligible = nullptr;
        desk.monitor = std::make_unique<ModelServerMonitor>(parts);
        ToviSettings settings;  // the own server's defaults
        settings.serverHost = row.host;
        settings.model = row.model;
        desk.monitor->configure(settings, true);
        desk.pump();
        EXPECT_EQ(desk.probe->tamarinTimeouts.size(), row.tamarinChecks);
    }
}

TEST(ModelServerMonitorLoop, SleepsUntilTheNextPassIsDue) {
    MonitorDesk desk;
    desk.configure(ownServer);
    const double start = desk.clock->now();
    ASSERT_EQ(desk.monitor->loopWakesAt(), start + 20);
    EXPECT_EQ(desk.work->timers(), 1u);
    desk.advance(19.9);
    EXPECT_EQ(desk.monitor->probeCount(), 1);
    desk.advance(0.1);
    EXPECT_EQ(desk.monitor->probeCount(), 2);
    desk.probe->answers[ownModels] = Result::up;
    desk.advance(20);
    EXPECT_EQ(desk.state(), UIModelServer::up());
    EXPECT_EQ(desk.monitor->loopWakesAt(), start + 40 + 60);
    desk.advance(59.9);
    EXPECT_EQ(desk.monitor->probeCount(), 3);
    desk.advance(0.1);
    EXPECT_EQ(desk.monitor->probeCount(), 4);
}

TEST(ModelServerMonitorLoop, AHiddenWindowAndAnIdlePersonHoldPassesBack) {
    MonitorDesk desk;
    desk.visible = false;
    desk.configure(ownServer);
    desk.advance(100);
    EXPECT_EQ(desk.monitor->probeCount(), 1) << "down and hidden: no passes";
    desk.visible = true;
    desk.monitor->windowVisibilityChanged();
    desk.pump();
    EXPECT_EQ(desk.monitor->probeCount(), 2);

    desk.probe->answers[ownModels] = Result::up;
    desk.monitor->check();
    desk.pump();
    ASSERT_EQ(desk.state(), UIModelServer::up());
    desk.visible = false;
    desk.monitor->noteActivity();
    desk.advance(60);
    EXPECT_EQ(desk.monitor->probeCount(), 4) << "up, hidden, the person active";
    desk.advance(400);
    EXPECT_EQ(desk.monitor->probeCount(), 7) << "passes stop once idle for 300 s";
    desk.monitor->noteActivity();
    desk.pump();
    EXPECT_EQ(desk.monitor->probeCount(), 8);
}

TEST(ModelServerMonitorWatching, ABurstOfNetworkChangesCostsOnePass) {
    SharedDesk desk;
    desk.visible = false;
    desk.configure(ownServer);
    desk.monitor->watchSystem();
    desk.pump();  // the path as it is now counts as a change
    desk.advance(10);
    const auto before = desk.monitor->probeCount();
    desk.network->set(true);
    desk.pump();
    desk.advance(1);
    desk.network->set(false);
    desk.pump();
    desk.advance(1.9);
    EXPECT_EQ(desk.monitor->probeCount(), before);
    desk.advance(0.1);
    EXPECT_EQ(desk.monitor->probeCount(), before + 1);
    EXPECT_EQ(desk.connects(), 2) << "a network change uses the 5 s gap";
}

TEST(ModelServerMonitorWatching, AWakeForgetsWhenTheServerWasUp) {
    SharedDesk desk;
    desk.probe->answers[ownModels] = Result::up;
    desk.configure(ownServer);
    desk.monitor->watchSystem();
    desk.work->hold("check");
    desk.wakes->wake();
    desk.pump();
    EXPECT_EQ(desk.monitor->probeCount(), 2);
    // A request right after the wake checks the shared server again, though it was up a moment ago.
    std::optional<bool> ready;
    desk.monitor->readyForRequest([&](bool ok) { ready = ok; });
    desk.work->release("check");
    EXPECT_EQ(desk.probe->callsTo(ownModels), 3u);
    EXPECT_EQ(ready, true);
}

TEST(ModelServerMonitorRetryHold, CancellingTheHoldShowsDownAndTheNotice) {
    MonitorDesk desk;
    desk.configure(ownServer);
    desk.monitor->cancelStart(std::nullopt);
    EXPECT_TRUE(desk.notices.empty());
    EXPECT_EQ(desk.changes.size(), 2u) << "nothing to cancel changes nothing";
    desk.monitor->holdForRetry("Runpod has no GPU free right now. Trying again at 9:05.");
    EXPECT_EQ(desk.state(), UIModelServer::starting("Runpod has no GPU free right now. Trying again at 9:05."));
    desk.advance(100);
    EXPECT_EQ(desk.monitor->probeCount(), 1) << "the loop is idle while starting";
    desk.monitor->cancelStart("Stopped waiting. The machine may still be starting.");
    EXPECT_EQ(desk.state(), UIModelServer::down(true));
    EXPECT_FALSE(desk.monitor->retryHold());
    EXPECT_EQ(desk.notices, std::vector<std::string>{"Stopped waiting. The machine may still be starting."});
}

TEST(ModelServerMonitorRetryHold, UnreachableLeavesFailedAndProbes) {
    MonitorDesk desk;
    desk.probe->answers[ownModels] = Result::refused;
    desk.configure(ownServer);
    desk.monitor->noteUnreachable();
    EXPECT_TRUE(desk.state().asFailed());
    desk.pump();
    EXPECT_EQ(desk.monitor->probeCount(), 2);
    desk.probe->answers[ownModels] = Result::up;
    desk.monitor->check();
    desk.pump();
    desk.monitor->noteUnreachable();
    EXPECT_EQ(desk.state(), UIModelServer::down(true));
}

TEST(ModelServerMonitorShutdown, NothingProbesOrConnectsAfterwards) {
    SharedDesk desk;
    desk.configure(ownServer);
    desk.monitor->watchSystem();
    desk.pump();
    desk.monitor->shutdown();
    EXPECT_EQ(desk.connector->disconnects, 1);
    EXPECT_EQ(desk.monitor->checkTask(), nullptr);
    EXPECT_FALSE(desk.monitor->loopScheduled());
    const auto calls = desk.probe->calls.size();
    desk.network->set(true);
    desk.wakes->wake();
    desk.advance(600);
    EXPECT_EQ(desk.probe->calls.size(), calls);
    EXPECT_EQ(desk.connects(), 1);
    desk.monitor->shutdown();
    EXPECT_EQ(desk.connector->disconnects, 1);
}

TEST(ModelServerMonitorShutdown, APassInFlightEndsWithoutApplying) {
    MonitorDesk desk;
    desk.probe->answers[ownModels] = Result::up;
    desk.work->hold("check");
    desk.configure(ownServer);
    auto pass = desk.monitor->checkTask();
    ASSERT_NE(pass, nullptr);
    desk.monitor->shutdown();
    desk.pump();
    EXPECT_TRUE(pass->isDone());
    EXPECT_EQ(desk.state(), UIModelServer::checking());
}

TEST(ModelServerMonitorShutdown, DestroyedAtEveryStepOfAPass) {
    // The pass of the shared server: first look, the second look's pause,
    // the tunnel attempt, the look after it.
    for (int steps = 0; steps < 8; ++steps) {
        SCOPED_TRACE(steps);
        SharedDesk desk;
        desk.probe->answers[ownModels] = Result::up;
        desk.configure(ownServer);
        desk.probe->answers[ownModels] = Result::down;
        desk.work->hold("check");
        desk.work->hold("connect");
        desk.monitor->check();
        const std::vector<std::string> order = {"check", "", "check", "connect", "check", "", "", ""};
        for (int i = 0; i < steps; ++i) {
            if (order[static_cast<std::size_t>(i)].empty()) {
                desk.advance(3);
            } else {
                desk.work->release(order[static_cast<std::size_t>(i)]);
                desk.work->hold(order[static_cast<std::size_t>(i)]);
            }
        }
        const auto changes = desk.changes.size();
        desk.monitor.reset();
        desk.advance(100);
        EXPECT_EQ(desk.changes.size(), changes);
    }
}

}  // namespace
}  // namespace ToviKit
