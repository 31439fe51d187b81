/*
 * Runs a back-end through its harness: a case registers watches, has the harness cause notices,
 * then compares what the watches received with what was caused. The notices used are those the
 * harness lists, so a back-end that can cause just some of them is tested on those. Delivery goes
 * through the run loop given to each watch, which lets a case wait for notices or hold them back.
 */
#pragma once
// The behaviour every SessionEvents back-end must show, as one parameterised
// suite (instantiate it as NetworkPathContract.h shows). Each harness makes
// the screen lock, the displays sleep and the session switch its own way.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/SessionEvents.h"
#include "ToviPlatform/Desktop/tests/WatchRecorder.h"

namespace ToviPlatform::Contract {

class SessionEventsHarness {
public:
    virtual ~SessionEventsHarness() = default;
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<SessionEvents> sessionEvents() = 0;
    // What the back-end can be made to tell.
    virtual std::vector<SessionNotice> canCause() = 0;
    // Makes it happen; returns once the back-end has noticed (its deliveries are posted).
    virtual void cause(SessionNotice notice) = 0;
};

using SessionEventsHarnessFactory = std::function<std::unique_ptr<SessionEventsHarness>()>;

class SessionEventsContract : public ::testing::TestWithParam<SessionEventsHarnessFactory> {
protected:
    // The factory in the parameter is called for each case, so no watch or notice carries over.
    // missing() is asked before sessionEvents(), and a skip here keeps the case's body from
    // running. Past this point causes has at least one entry, which front() and back() in the
    // cases rely on.
    void SetUp() override {
        harness = GetParam()();
        if (auto why = harness->missing()) GTEST_SKIP() << "no session events here: " << *why;
        session = harness->sessionEvents();
        causes = harness->canCause();
        if (causes.empty()) GTEST_SKIP() << "nothing here makes the session change";
    }

    std::unique_ptr<SessionEventsHarness> harness;
    std::shared_ptr<SessionEvents> session;
    std::vector<SessionNotice> causes;
};

// Both watches exist before the first notice, so each must receive the whole list, in the order of
// canCause().
TEST_P(SessionEventsContract, EveryWatcherHearsEachNoticeInOrder) {
    WatchRecorder<SessionNotice> one;
    WatchRecorder<SessionNotice> two;
    auto first = session->watch(one.runLoop(), one.handler());
    auto second = session->watch(two.runLoop(), two.handler());
    for (const auto notice : causes) harness->cause(notice);
    ASSERT_TRUE(one.waitFor(causes.size()));
    ASSERT_TRUE(two.waitFor(causes.size()));
    EXPECT_EQ(one.values(), causes);
    EXPECT_EQ(two.values(), causes);
}

// If the harness can cause just one notice, front and back are the same value, and the count of
// one still shows that the earlier notice was not replayed.
TEST_P(SessionEventsContract, AWatchHearsOnlyWhatComesAfterIt) {
    harness->cause(causes.front());
    WatchRecorder<SessionNotice> recorder;
    auto watch = session->watch(recorder.runLoop(), recorder.handler());
    harness->cause(causes.back());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.values(), std::vector<SessionNotice>{causes.back()});
}

// The held loop keeps the first notice queued until runAll(), so cancel() falls between posting
// and running. The queued task still runs, hence the 1, but must not call the handler.
TEST_P(SessionEventsContract, ACancelledWatchRunsNothingNotEvenWhatWasPosted) {
    HeldRunLoop held;
    int calls = 0;
    auto watch = session->watch(held.runLoop(), [&](const SessionNotice&) { ++calls; });
    harness->cause(causes.front());
    watch->cancel();
    harness->cause(causes.back());
    EXPECT_EQ(held.runAll(), 1u) << "the first notice was posted, the second was not";
    EXPECT_EQ(calls, 0);
}

TEST_P(SessionEventsContract, AWatchMayOutliveItsBackEnd) {
    WatchRecorder<SessionNotice> recorder;
    auto watch = session->watch(recorder.runLoop(), recorder.handler());
    // Both references the fixture holds are dropped before cancel(), so the watch has to work
    // without them.
    session.reset();
    harness.reset();
    watch->cancel();
    EXPECT_TRUE(watch->isCancelled());
}

}  // namespace ToviPlatform::Contract
