// Request admission: the immediate answers, the one quick check, the
// bounded wait for the tunnel and the whole-pass cases.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/tests/MonitorDesk.h"

namespace ToviKit {
namespace {

using namespace MonitorTesting;
using Result = ServerProbeResult;
using ToviUI::UIModelServer;

// Puts requests to a model server monitor and checks the answer, the checks and tunnel attempts it
// cost, and the state left behind. A desk supplies the monitor with a scripted probe, connector
// and clock. A typical test configures the monitor so that it makes its own pass, moves the clock
// on, changes what the probe will find, and only then asks. Where the order of work matters, a
// test holds a named kind of work in its queue and releases it later.
std::optional<bool> ask(MonitorDesk& desk) {
    std::optional<bool> ready;
    desk.monitor->readyForRequest([&ready](bool ok) {
        EXPECT_FALSE(ready.has_value()) << "answered twice";
        ready = ok;
    });
    // The callback writes to a local of this function, so the answer has to come within pump(); a
    // test whose request is left waiting passes a callback of its own. With no answer the result
    // is empty, which equals neither true nor false, so the caller's comparison fails.
    desk.pump();
    return ready;
}

TEST(ModelServerAdmission, AnswersByStateAndOneQuickCheck) {
    struct Row {
        std::string name;
        bool shared;  // the tunnel to the shared server
        std::string baseURL;
        Result first;  // the monitor's own pass
        double upAgo;  // seconds before the request (after the pass)
        Result quick;  // what the request's check finds
        bool ready;
        std::size_t quickChecks;  // checks the request made
        UIModelServer after;
    };
    const std::string refused(ModelServerMonitor::refusedMessage);
    // Where no check is expected, the quick result contradicts the first one, so a needless check
    // would show in the answer or the state. The shared rows at 60 s and 100 s stand on either
    // side of the age at which an "up" has to be checked again; a server without the tunnel has no
    // such age, even at 500 s.
    const std::vector<Row> rows = {
        {"own server up", false, ownServer, Result::up, 0, Result::down, true, 0, UIModelServer::up()},
        {"own server down, answers", false, ownServer, Result::down, 0, Result::up, true, 1, UIModelServer::up()},
        {"own server down, silent", false, ownServer, Result::down, 0, Result::down, false, 1,
         UIModelServer::down(true)},
        {"own server failed, refuses", false, ownServer, Result::refused, 0, Result::refused, false, 1,
         UIModelServer::failed(refused)},
        {"shared, up 60 s ago", true, ownServer, Result::up, 60, Result::down, true, 0, UIModelServer::up()},
        {"shared, up 100 s ago, answers", true, ownServer, Result::up, 100, Result::up, true, 1, UIModelServer::up()},
        {"shared, up 100 s ago, refuses", true, ownServer, Result::up, 100, Result::refused, false, 1,
         UIModelServer::up()},
        {"other server up", false, otherServer, Result::up, 500, Result::down, true, 0, UIModelServer::up()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MonitorDesk desk({.connector = row.shared});
        desk.visible = false;
        desk.monitor->upInterval = 1000;  // no loop pass after the request's activity
        const std::string models = row.baseURL == ownServer ? ownModels : otherModels;
        desk.probe->answers[models] = row.first;
        if (row.shared) desk.connector->outcome = ServerConnectOutcome::off();
        desk.configure(row.baseURL);
        desk.advance(row.upAgo);
        desk.probe->answers[models] = row.quick;
        // Counted after the monitor's own pass, so that the difference holds only what the request
        // caused.
        const auto before = desk.probe->calls.size();
        EXPECT_EQ(ask(desk), row.ready);
        EXPECT_EQ(desk.probe->calls.size() - before, row.quickChecks);
        if (row.quickChecks > 0) {
            EXPECT_EQ(desk.probe->calls.back().second, 0.7);
        }
        // The request's answer and the state can differ: a shared server that refuses the quick
        // check turns the request down, yet the state stays up.
        EXPECT_EQ(desk.state(), row.after);
    }
}

// A request is the person's activity: with the server up and the window
// hidden, the loop keeps checking for the idle limit after it, and stops.
TEST(ModelServerAdmission, ARequestKeepsAnUpServerCheckedWhileTheWindowIsHidden) {
    MonitorDesk desk;
    desk.visible = false;
    desk.probe->answers[ownModels] = Result::up;
    desk.configure(ownServer);
    ASSERT_EQ(desk.state(), UIModelServer::up());
    // Longer than the 300 s idle limit, so the passes that followed configure() have ended before
    // the count is taken.
    desk.advance(400);
    const auto idle = desk.monitor->probeCount();
    // Two one-minute intervals, so a loop still running would raise the count.
    desk.advance(120);
    EXPECT_EQ(desk.monitor->probeCount(), idle) << "idle and hidden: no passes";
    EXPECT_EQ(ask(desk), true);
    // With the request at 0 s, passes fall at 0, 60 and 120 s, which makes 3 by 125 s. Those at
    // 180 and 240 s make 5, and the one due at 300 s is no longer run.
    desk.advance(125);
    EXPECT_EQ(desk.monitor->probeCount(), idle + 3) << "a pass at once, then one each minute";
    desk.advance(400);
    EXPECT_EQ(desk.monitor->probeCount(), idle + 5) << "passes stop once idle for 300 s";
}

TEST(ModelServerAdmission, NoServerNeedsNoCheck) {
    MonitorDesk desk;
    auto settings = MonitorDesk::settings(ownServer);
    // The address stays set, so it is the provider alone that lets the request through without a
    // check.
    settings.provider = ToviUI::UIProvider::openAI;
    desk.monitor->configure(settings, true);
    EXPECT_EQ(ask(desk), true);
    EXPECT_TRUE(desk.probe->calls.empty());
}

TEST(ModelServerAdmission, WhileCheckingOnlyTheSharedServerIsChecked) {
    struct Row {
        bool shared;
        std::size_t checks;
    };
    for (const auto& row : std::vector<Row>{{false, 0}, {true, 1}}) {
        SCOPED_TRACE(row.shared);
        MonitorDesk desk({.connector = row.shared});
        // Held before configure(), so the first pass stays queued and the state remains at
        // checking while the request comes in.
        desk.work->hold("check");
        desk.monitor->configure(MonitorDesk::settings(ownServer), true);
        ASSERT_EQ(desk.state(), UIModelServer::checking());
        std::optional<bool> ready;
        desk.monitor->readyForRequest([&](bool ok) { ready = ok; });
        // The 1 is the monitor's own held pass. Without the tunnel the request adds nothing and is
        // let through at once; with it, a check of its own joins the queue.
        EXPECT_EQ(desk.work->queued("check"), 1 + row.checks);
        if (!row.shared) {
            EXPECT_EQ(ready, true);
        }
    }
}

TEST(ModelServerAdmission, ADownSharedServerOpensTheTunnelForTheRequest) {
    struct Row {
        std::string name;
        // The rows at 5 s and 3 s show that a request may start a new attempt only when the last
        // one is old enough.
        double sinceAttempt;
        ServerConnectOutcome outcome;
        Result after;
        bool ready;
        int connects;
    };
    const std::vector<Row> rows = {
        {"connects and answers", 5, ServerConnectOutcome::connected(), Result::up, true, 2},
        {"connects, silent", 5, ServerConnectOutcome::connected(), Result::down, false, 2},
        {"machine off", 5, ServerConnectOutcome::off(), Result::down, false, 2},
        {"an attempt 3 s ago is not repeated", 3, ServerConnectOutcome::connected(), Result::up, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SharedDesk desk;
        desk.visible = false;
        desk.configure(ownServer);  // down; one attempt, machine off
        ASSERT_EQ(desk.state(), UIModelServer::down(false));
        desk.advance(row.sinceAttempt);
        desk.connector->outcome = row.outcome;
        // Taken in order: the request's quick check finds the server down, and the check after the
        // tunnel opens finds row.after. In the 3 s row no tunnel is opened, so the waiting "up"
        // does not help and the request is refused.
        desk.probe->next[ownModels] = {Result::down, row.after};
        EXPECT_EQ(ask(desk), row.ready);
        // The attempt made during configure() is counted too, so 2 means one for the request and 1
        // means none.
        EXPECT_EQ(desk.connects(), row.connects);
    }
}

TEST(ModelServerAdmission, ASlowTunnelRefusesTheRequestAndRecoversLater) {
    SharedDesk desk;
    desk.visible = false;
    desk.configure(ownServer);
    desk.advance(5);
    // Keeps the tunnel attempt from finishing, so that both requests run into the limit on their
    // wait.
    desk.work->hold("connect");
    std::vector<bool> answers;
    desk.monitor->readyForRequest([&](bool ok) { answers.push_back(ok); });
    desk.pump();
    ASSERT_EQ(desk.work->queued("connect"), 1u);
    // A second request waits on the same attempt.
    desk.monitor->readyForRequest([&](bool ok) { answers.push_back(ok); });
    desk.pump();
    EXPECT_EQ(desk.work->queued("connect"), 1u);
    // 7.9 s and then 0.1 s pin the wait at 8 s. Both requests were made at the same clock time, so
    // they give up together.
    desk.advance(7.9);
    EXPECT_TRUE(answers.empty());
    desk.advance(0.1);
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    // The outcome and the probe's answer are set while the attempt is still held, since it meets
    // them only once released.
    desk.connector->outcome = ServerConnectOutcome::connected();
    desk.probe->answers[ownModels] = Result::up;
    desk.work->release("connect");
    EXPECT_EQ(desk.connects(), 2);
    EXPECT_EQ(desk.state(), UIModelServer::up());
    EXPECT_EQ(desk.recovered, 2) << "once for each request that gave up";
}

TEST(ModelServerAdmission, ASilentCheckDoesNotOverruleUp) {
    SharedDesk desk;
    desk.visible = false;
    desk.connector->outcome = ServerConnectOutcome::connected();
    // The first check fails, the tunnel opens, and the second check brings the state to up. That
    // leaves one recent attempt behind.
    desk.probe->next[ownModels] = {Result::down, Result::up};
    desk.configure(ownServer);
    ASSERT_EQ(desk.state(), UIModelServer::up());
    desk.advance(3);
    // Makes the 3 s old "up" stale, so the request has to check. Waiting out the usual age instead
    // would also make the last attempt old enough to repeat, and the case under test would be
    // lost.
    desk.monitor->sharedStaleAfter = 2;
    desk.probe->answers[ownModels] = Result::down;
    EXPECT_EQ(ask(desk), true) << "the last attempt is too recent for another, and the state said up";
    EXPECT_EQ(desk.connects(), 1);
    EXPECT_EQ(desk.state(), UIModelServer::up());
}

TEST(ModelServerAdmission, TheHostedModelAndTheFallbackWaitForAWholePass) {
    struct Row {
        std::string name;
        bool eligible;
        std::string baseURL;
        bool serves;
        bool ready;
        double timeout;
    };
    const std::vector<Row> rows = {
        {"hosted, silent", false, std::string(ToviUI::UIModelSettings::sharedModelURL()), false, false, 12},
        {"fallback serves", true, ownServer, true, true, 2},
        {"fallback does not serve", true, ownServer, false, false, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MonitorDesk desk({.eligible = row.eligible});
        desk.monitor->selectTamarin = [](bool) { return true; };
        desk.configure(row.baseURL);
        // Changed only after configure(), so it is the request's own pass that has to find it.
        desk.probe->tamarin = row.serves;
        const auto before = desk.monitor->probeCount();
        EXPECT_EQ(ask(desk), row.ready);
        // probeCount() rises by one whole pass here, and the time allowed for its last call
        // depends on the case: 12 s for the hosted model, 2 s for the fallback.
        EXPECT_EQ(desk.monitor->probeCount(), before + 1);
        EXPECT_EQ(desk.probe->calls.back().second, row.timeout);
    }
}

TEST(ModelServerAdmission, ACheckOfAnOlderAddressLetsTheRequestThrough) {
    MonitorDesk desk;
    desk.configure(ownServer);
    // Held only after the first configure(), so that pass is done and the request's check is the
    // one left waiting.
    desk.work->hold("check");
    std::optional<bool> ready;
    desk.monitor->readyForRequest([&](bool ok) { ready = ok; });
    // The address changes while the check is queued, so its result will be about a server no
    // longer in use, and the request is not refused on it.
    desk.monitor->configure(MonitorDesk::settings(otherServer), true);
    desk.work->release("check");
    EXPECT_EQ(ready, true);
}

}  // namespace
}  // namespace ToviKit
