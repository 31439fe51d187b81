// The person's machine on its own, over session and wake events of the
// test's: the screen's away notices in their words, coming back, the
// takeover gate, and nothing of the side after its shutdown.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Watchers.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviKit {
namespace {

using ToviPlatform::SessionNotice;

// Stands in for the system's session notices. The side's handler is kept in a watcher list that
// the tests can reach, so a test plays the system with deliver and checks with count whether the
// side still watches. Delivery only posts the handler to the run loop given at watch, so nothing
// reaches the side until that loop is run.
struct TestSession final : ToviPlatform::SessionEvents {
    std::shared_ptr<ToviPlatform::Watch> watch(ToviPlatform::RunLoop runLoop,
                                               std::function<void(const SessionNotice&)> handler) override {
        return notices.add(std::move(runLoop), std::move(handler));
    }
    ToviPlatform::Watchers<SessionNotice> notices;
};

// The same arrangement for the machine waking up, which arrives as a WakeEvent and not as a
// SessionNotice.
struct TestWakes final : ToviPlatform::WakeEvents {
    std::shared_ptr<ToviPlatform::Watch> watch(ToviPlatform::RunLoop runLoop,
                                               std::function<void(const ToviPlatform::WakeEvent&)> handler) override {
        return wakes.add(std::move(runLoop), std::move(handler));
    }
    ToviPlatform::Watchers<ToviPlatform::WakeEvent> wakes;
};

// A side wired to fakes, whose callbacks write into the desk's own fields. They capture this, so a
// desk must stay where it was built and outlive the side's work. Parts left out, such as input,
// live and permissions, stay empty: no press is heard and no permission counts as granted.
struct MachineDesk {
    MachineDesk() {
        side = MachineSide::make({
            .model = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>()),
            .main = &main,
            .engine = std::make_shared<EngineBox>(nullptr),
            .stopGeneration = std::make_shared<Locked<std::int64_t>>(0),
            .stopAsked = [](double) {},
            .clock = [] { return 0.0; },
            .sessionEvents = session,
            .wakeEvents = wakes,
            .settings = [this]() -> const ToviSettings& { return settings; },
            .mainWindowKey = [] { return false; },
            .cardOpen = [this] { return cardOpen; },
            .gateChanged = [this] { ++gateChanges; },
            .microphoneGranted = [] {},
            .talkDown = [] {},
            .talkUp = [] {},
            .summon = [] {},
            .escapeDecline = [] {},
            .stopEverything = [](const std::string&) {},
            // As the front door does: what needs the screen stops, and the sentence stands.
            .screenGone =
                [this](const std::string& reason) {
                    gone.push_back(reason);
                    // The side is already assigned here, because a notice can only arrive after
                    // start, long after make has returned.
                    side->setScreenUnavailable(reason);
                },
            .notice = [](const std::string&) {},
            .makeWork = [] { return nullptr; },
            .offMain = [](std::function<void()> work) { work(); },
        });
    }
    // Runs while the fields the callbacks use still exist. A test may have shut the side down
    // already, which is fine because shutdown is idempotent.
    ~MachineDesk() { side->shutdown(); }

    // No desktop: no permission poll, no hot keys.
    ToviPlatform::ScopedDesktop noDesktop{nullptr};
    // Holds posted work until runUntilIdle, which lets a test act between a notice's delivery and
    // its handling.
    ToviPlatform::ManualMainExecutor main;
    std::shared_ptr<TestSession> session = std::make_shared<TestSession>();
    std::shared_ptr<TestWakes> wakes = std::make_shared<TestWakes>();
    // Handed out by reference, so a test can change it after the side is made and the side reads
    // the new value.
    ToviSettings settings;
    bool cardOpen = false;
    int gateChanges = 0;
    std::vector<std::string> gone;
    std::shared_ptr<MachineSide> side;
};

TEST(MachineSide, TheScreenAwayIsToldInItsWordsAndComingBackOnlyClearsIt) {
    MachineDesk desk;
    desk.side->start();
    // The first three pairs leave and return through session notices. Sleep of the machine leaves
    // through one but returns through the wake events, so both watches are needed to pass.
    const struct {
        SessionNotice away;
        const char* sentence;
        std::function<void()> back;
    } cases[] = {
        {SessionNotice::screenLocked, "Stopped: the screen locked.",
         [&] { desk.session->notices.deliver(SessionNotice::screenUnlocked); }},
        {SessionNotice::screensDidSleep, "Stopped: the display went to sleep.",
         [&] { desk.session->notices.deliver(SessionNotice::screensDidWake); }},
        {SessionNotice::sessionDidResignActive, "Stopped: the session was switched away.",
         [&] { desk.session->notices.deliver(SessionNotice::sessionDidBecomeActive); }},
        {SessionNotice::willSleep, "Stopped: the Mac went to sleep.", [&] { desk.wakes->wakes.deliver({.at = 600}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        // One desk serves all four cases, so the earlier sentence has to go before the exact
        // comparison below.
        desk.gone.clear();
        desk.session->notices.deliver(c.away);
        desk.main.runUntilIdle();
        // Compares the whole list, so a sentence told twice fails as well as a wrong one.
        EXPECT_EQ(desk.gone, std::vector<std::string>{c.sentence});
        EXPECT_EQ(desk.side->screenUnavailable(), c.sentence);
        c.back();
        desk.main.runUntilIdle();
        EXPECT_EQ(desk.side->screenUnavailable(), std::nullopt);
        EXPECT_EQ(desk.gone.size(), 1u) << "coming back stops nothing";
    }
}

TEST(MachineSide, NothingIsHeardAfterShutdownAndTheWatchesAreGone) {
    MachineDesk desk;
    desk.side->start();
    EXPECT_EQ(desk.session->notices.count(), 1u);
    EXPECT_EQ(desk.wakes->wakes.count(), 1u);
    // This leaves the handler queued on main when shutdown comes, so the empty list below shows
    // that shutdown also silences work already posted, not just later notices.
    desk.session->notices.deliver(SessionNotice::screenLocked);  // posted, not yet run
    desk.side->shutdown();
    desk.main.runUntilIdle();
    EXPECT_TRUE(desk.gone.empty());
    EXPECT_EQ(desk.session->notices.count(), 0u);
    EXPECT_EQ(desk.wakes->wakes.count(), 0u);
    desk.side->start();
    EXPECT_EQ(desk.session->notices.count(), 0u) << "a side shut down watches nothing again";
}

TEST(MachineSide, TheTakeoverGateFollowsTheOpenCardAndTheSetting) {
    const struct {
        bool cardOpen;
        ToviUI::UITakeover takeover;
        bool stops;
    } cases[] = {
        {false, ToviUI::UITakeover::stop, true},
        {true, ToviUI::UITakeover::stop, false},
        {false, ToviUI::UITakeover::ignore, false},
        {true, ToviUI::UITakeover::ignore, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "card " << c.cardOpen << ", takeover " << ToviUI::rawValue(c.takeover));
        // A fresh desk for each case starts gateChanges at 0.
        MachineDesk desk;
        desk.cardOpen = c.cardOpen;
        desk.settings.takeover = c.takeover;
        // Works without start, since the gate depends only on the card and the setting. With no
        // card and takeover set to stop, the flag stays at its initial true, yet gateChanged is
        // still called once.
        desk.side->updateTakeoverGate();
        EXPECT_EQ(desk.side->takeoverStops()->get(), c.stops);
        EXPECT_EQ(desk.side->waitingForPerson()->get(), c.cardOpen);
        EXPECT_EQ(desk.gateChanges, 1);
    }
}

}  // namespace
}  // namespace ToviKit
