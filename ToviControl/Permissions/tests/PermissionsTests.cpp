/*
 * Checks how permission states are read, requested and polled, mostly against a simulated desktop.
 * A test fills a PermissionsSpec, hands it to the simulator with setPermissions and then calls the
 * static Permissions functions, which reach the simulator through the desktop that ScopedDesktop
 * put in place. The last test swaps the simulator for a handwritten facility whose automation
 * prompt blocks on a latch, so that overlapping requests, cancellation and lifetime can be
 * observed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "ToviControl/Input/InputMonitor.h"
#include "ToviControl/Permissions/Permissions.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Permissions.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviControl;
namespace P = ToviPlatform;
using State = PermissionState;
using Kind = PermissionKind;

namespace {

// Member order matters: sim is built on clock and installed on sim, and destruction runs in
// reverse, so the ScopedDesktop ends before the simulator and the clock beneath it.
class PermissionsTest : public ::testing::Test {
protected:
    ToviCore::ManualClock clock;
    ToviSim::SimDesktop sim{clock, ToviSim::Scene::standard()};
    P::ScopedDesktop installed{sim.desktop()};
};

}  // namespace

TEST_F(PermissionsTest, StatesReadWithoutPrompting) {
    ToviSim::PermissionsSpec spec;
    // Accessibility and screen capture are plain yes or no answers, so a false cannot tell a
    // refusal from never having been asked. Both must therefore read as notDetermined.
    spec.accessibility = false;
    spec.screenCapture = false;
    spec.listenEvents = true;
    spec.microphone = P::AuthorizationStatus::denied;
    // PermissionState has no value for restricted, so it is expected to fold into denied.
    spec.camera = P::AuthorizationStatus::restricted;
    spec.speech = P::AuthorizationStatus::notDetermined;
    // state(Kind::automation) takes no target, yet it must follow this entry: the answer for
    // System Events stands for the automation kind.
    spec.automation["com.apple.systemevents"] = P::AutomationStatus::eventNotPermitted;
    sim.setPermissions(spec);
    EXPECT_EQ(Permissions::state(Kind::accessibility), State::notDetermined);  // never denied
    EXPECT_EQ(Permissions::state(Kind::screenRecording), State::notDetermined);
    EXPECT_EQ(Permissions::state(Kind::inputMonitoring), State::granted);
    EXPECT_EQ(Permissions::state(Kind::microphone), State::denied);
    EXPECT_EQ(Permissions::state(Kind::camera), State::denied);
    EXPECT_EQ(Permissions::state(Kind::speechRecognition), State::notDetermined);
    EXPECT_EQ(Permissions::state(Kind::automation), State::denied);
}

TEST_F(PermissionsTest, AutomationAnswers) {
    // The status is a plain integer so that a row can hold -50, which has no named constant here.
    // Apart from granted and eventNotPermitted, the statuses listed must read as notDetermined and
    // not as denied.
    struct Case {
        std::int32_t status;
        State state;
    } cases[] = {
        {P::AutomationStatus::granted, State::granted},
        {P::AutomationStatus::eventNotPermitted, State::denied},
        {P::AutomationStatus::wouldRequireUserConsent, State::notDetermined},
        {P::AutomationStatus::procNotFound, State::notDetermined},
        {-50, State::notDetermined},
    };
    for (const auto& c : cases) {
        ToviSim::PermissionsSpec spec;
        spec.automation["com.apple.systemevents"] = c.status;
        sim.setPermissions(spec);
        EXPECT_EQ(Permissions::automationState(false, "com.apple.systemevents"), c.state) << c.status;
        EXPECT_EQ(Permissions::state(Kind::automation), c.state) << c.status;
        // Where consent is needed a request returns the answer to the prompt, not the current
        // state, so that status is left to the loop below.
        if (c.status != P::AutomationStatus::wouldRequireUserConsent) {
            EXPECT_EQ(Permissions::request(Kind::automation), c.state) << c.status;
        }
    }
    // Asking when consent is needed: the person's answer to the prompt.
    for (bool grants : {false, true}) {
        // The answer given in one round is remembered by the simulator, so each round starts from
        // a fresh undecided spec.
        ToviSim::PermissionsSpec spec;
        spec.automation["com.apple.systemevents"] = P::AutomationStatus::wouldRequireUserConsent;
        spec.grantOnPrompt = grants;
        sim.setPermissions(spec);
        EXPECT_EQ(Permissions::request(Kind::automation), grants ? State::granted : State::denied);
        // The answer outlives the request: a plain read afterwards returns it.
        EXPECT_EQ(Permissions::state(Kind::automation), grants ? State::granted : State::denied);
    }
}

TEST_F(PermissionsTest, RequestsPromptOnlyWhereUndecided) {
    ToviSim::PermissionsSpec spec;
    spec.microphone = P::AuthorizationStatus::denied;
    spec.camera = P::AuthorizationStatus::notDetermined;
    spec.speech = P::AuthorizationStatus::notDetermined;
    // With this set a prompt would end in granted, so a microphone that stays denied shows that
    // its request raised none.
    spec.grantOnPrompt = true;
    sim.setPermissions(spec);
    EXPECT_EQ(Permissions::request(Kind::microphone), State::denied);  // asked before: no prompt
    EXPECT_EQ(Permissions::request(Kind::camera), State::granted);
    EXPECT_EQ(Permissions::request(Kind::speechRecognition), State::granted);
}

TEST_F(PermissionsTest, PollingSeesChangesWhileRunning) {
    ToviSim::PermissionsSpec off;
    off.accessibility = false;
    off.listenEvents = false;
    sim.setPermissions(off);
    InputMonitor monitor(clock, clock);
    // The coordinator's poll: read the states, start the monitor when they allow.
    auto poll = [&] {
        // Either permission is enough, so the monitor can start while accessibility is still off.
        const bool allowed = Permissions::state(Kind::inputMonitoring) == State::granted ||
                             Permissions::state(Kind::accessibility) == State::granted;
        // The isRunning check keeps repeated polls from starting a running monitor again. The
        // result of start is dropped because the test looks at isRunning instead.
        if (allowed && !monitor.isRunning()) (void)monitor.start();
        return allowed;
    };
    EXPECT_FALSE(poll());
    EXPECT_FALSE(monitor.isRunning());
    clock.advance(1);
    // Copied from off so that listenEvents is the only difference: the monitor has to start on
    // input monitoring alone.
    ToviSim::PermissionsSpec on = off;
    on.listenEvents = true;
    sim.setPermissions(on);
    EXPECT_EQ(Permissions::state(Kind::inputMonitoring), State::granted);
    EXPECT_TRUE(poll());
    EXPECT_TRUE(monitor.isRunning());
    // Trust changes while the monitor runs, and the next read must already see it.
    sim.setTrusted(true);
    EXPECT_EQ(Permissions::state(Kind::accessibility), State::granted);
    monitor.stop();
}

TEST_F(PermissionsTest, OpeningSettingsSaysWhenItCannot) {
    // No System Settings in this scene.
    EXPECT_FALSE(Permissions::openSettings(Kind::inputMonitoring));
    // The text names the pane by the display name of the kind, so the person can find it by hand
    // when opening fails.
    EXPECT_EQ(Permissions::settingsUnavailable(Kind::inputMonitoring),
              "Lanternfly could not open System Settings. Open Privacy & Security, then Input Monitoring, to "
              "change it.");
}

// Does not use the fixture, since that builds its simulator from the standard scene and the
// settings app has to be in the scene before the simulator is made.
TEST(PermissionsSettings, OpensThePaneOfTheKind) {
    ToviCore::ManualClock clock;
    auto scene = ToviSim::Scene::standard();
    auto settings = ToviSim::AppSpec::make("System Settings", "com.apple.systempreferences", "settings");
    // The app exists but is not running, so openSettings must succeed without an open window to go
    // to.
    settings.running = false;
    scene.addApp(std::move(settings));
    ToviSim::SimDesktop sim(clock, scene);
    P::ScopedDesktop installed(sim.desktop());
    EXPECT_TRUE(Permissions::openSettings(Kind::screenRecording));
    // back on an empty list would be undefined, so the test stops here if nothing was opened.
    ASSERT_FALSE(sim.openedURLs().empty());
    EXPECT_EQ(sim.openedURLs().back(), settingsURL(Kind::screenRecording));
    EXPECT_TRUE(sim.openedURLs().back().ends_with("?Privacy_ScreenCapture"));
}

namespace {

// A system whose automation prompt stays up until the person answers.
class HeldPrompt : public P::Permissions {
public:
    // The other facilities answer no at once, with their completions called before they return, so
    // automation is the one call that can block.
    bool preflightScreenCaptureAccess() override { return false; }
    bool requestScreenCaptureAccess() override { return false; }
    bool preflightListenEventAccess() override { return false; }
    bool requestListenEventAccess() override { return false; }
    P::AuthorizationStatus captureAuthorizationStatus(P::CaptureMedia) override {
        return P::AuthorizationStatus::denied;
    }
    void requestCaptureAccess(P::CaptureMedia, std::function<void(bool)> completion) override { completion(false); }
    P::AuthorizationStatus speechAuthorizationStatus() override { return P::AuthorizationStatus::denied; }
    void requestSpeechAuthorization(std::function<void(P::AuthorizationStatus)> completion) override {
        completion(P::AuthorizationStatus::denied);
    }
    std::int32_t determinePermissionToAutomate(std::string_view, bool) override {
        // Counted before shown opens, so whoever has waited on shown already finds this call in
        // asked.
        ++asked;
        shown.countDown();
        // Holds the calling thread until the test opens answered; a wait that returns false is
        // reported as a failure.
        EXPECT_TRUE(answered.wait());
        return P::AutomationStatus::granted;
    }

    // Atomic because the request that raises the prompt runs alongside the test thread, which
    // reads the count.
    std::atomic<int> asked{0};
    ToviTesting::Latch shown{1};
    ToviTesting::Latch answered{1};
};

}  // namespace

// A request cancelled while the prompt is up returns at once and leaves that
// one prompt open; its answer goes to whoever still waits, and then nothing
// of it holds the desktop.
TEST(PermissionsPrompt, RequestsShareTheOnePromptThatEndsWithItsAnswer) {
    auto prompt = std::make_shared<HeldPrompt>();
    auto desktop = std::make_shared<P::Desktop>();
    desktop->permissionsFacility = prompt;
    // Watches the desktop without owning it. The local pointer is moved into the ScopedDesktop
    // below, so after that scope only a leftover of the request could keep the desktop alive.
    std::weak_ptr<const P::Desktop> asked = desktop;
    {
        P::ScopedDesktop installed(std::move(desktop));
        auto waiting = ToviTesting::runAsync([] { return Permissions::request(Kind::automation); });
        // Makes the overlap certain: the second request is not started until the first one is
        // inside the prompt.
        ASSERT_TRUE(prompt->shown.wait());
        // Asked again while the prompt is up, and cancelled: no second prompt.
        auto token = ToviCore::CancelToken::make();
        auto cancelled = ToviTesting::runAsync([token] { return Permissions::request(Kind::automation, token.get()); });
        // The cancel may land before or after the second request begins to wait; either way it
        // must come back as notDetermined. It has to settle while answered is still closed, which
        // shows that it does not wait for the prompt.
        token->cancel("the person moved on");
        ASSERT_TRUE(ToviTesting::settles(cancelled));
        EXPECT_EQ(cancelled.get(), State::notDetermined);
        // Opened only after the cancelled request has returned, so the answer can reach just the
        // first one.
        prompt->answered.countDown();
        ASSERT_TRUE(ToviTesting::settles(waiting));
        EXPECT_EQ(waiting.get(), State::granted);
        EXPECT_EQ(prompt->asked.load(), 1) << "one prompt at a time";
    }
    // Polled and not checked once, because the work behind the prompt may let go of the desktop a
    // moment after its answer is delivered.
    EXPECT_TRUE(ToviTesting::eventually([&] { return asked.expired(); })) << "the prompt let go of the desktop";
}
