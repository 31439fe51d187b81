/*
 * Tests how a step that comes without a look is tied to the front app, and how that app decides
 * whether the step may run. The fixtures drive a provider with a manual clock and a replaceable
 * front app; the second one puts the provider behind a gate and an actuator that passes allowed
 * steps to a recorder. Because answers are remembered for a moment, changing the front app shows
 * only once the clock has moved on, the step differs or the source is replaced.
 */
#include "ToviKit/LiveSystem/AppOnly.h"

#include <gtest/gtest.h>

#include "ToviKit/LiveSystem/FrontAppActuator.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

namespace ToviKit {
namespace {

using namespace ToviReflex::PolicyFixtures;
using ToviCore::Action;
using ToviCore::AppVerb;
using ToviCore::Target;

class AppOnlyTest : public testing::Test {
protected:
    ToviCore::ManualClock clock{100};
    std::optional<ToviCore::AppInfo> front = textEdit();
    // Counts the calls of the source, so an answer from the memo shows as no increase.
    int asked = 0;
    // The source reads the fixture's front app at each call, so a test can switch apps by
    // assigning to it.
    std::shared_ptr<AppOnlyProvider> provider =
        std::make_shared<AppOnlyProvider>(AppOnlyProvider::Parts{.frontApp =
                                                                     [this] {
                                                                         ++asked;
                                                                         return front;
                                                                     },
                                                                 .clock = clock});
};

TEST_F(AppOnlyTest, AnAppOnlyLookHoldsNothingButTheApp) {
    const auto look = AppOnlyObservation::make(textEdit());
    EXPECT_EQ(look.id, AppOnlyObservation::id);
    EXPECT_EQ(look.app, textEdit());
    EXPECT_TRUE(look.elements.empty());
    EXPECT_FALSE(look.screenshot);
    EXPECT_EQ(look.map.imageWidth, 1);
    EXPECT_EQ(look.map.displayFrame.w, 1);
}

// The judgement of a step and its run, both without a look within 0.15 s,
// see one and the same app.
TEST_F(AppOnlyTest, TheSameStepWithinAMomentSeesTheSameApp) {
    const Action click = Action::Click{.target = Target::point(1, 1)};
    const auto first = provider->observation(click);
    front = safari();
    clock.advance(0.1);
    EXPECT_EQ(provider->observation(click)->app, textEdit());
    EXPECT_EQ(asked, 1);
    // The first look was at 100 and it is now 100.2, past the 0.15 s. The answer given at 100.1
    // did not renew the memo, or TextEdit would still be seen here.
    clock.advance(0.1);
    EXPECT_EQ(provider->observation(click)->app, safari());
    EXPECT_EQ(provider->observation(Action::Scroll{})->app, safari()) << "another step asks again";
    EXPECT_EQ(asked, 3);
}

TEST_F(AppOnlyTest, AMemoOfNoAppAnswersNoneUntilItIsForgotten) {
    front.reset();
    const Action click = Action::Click{.target = Target::point(1, 1)};
    EXPECT_FALSE(provider->observation(click));
    front = textEdit();
    EXPECT_FALSE(provider->observation(click));
    // The clock has not moved and the step is the same, so only the new source can have dropped
    // the remembered answer.
    provider->setSource([] { return std::optional(safari()); });
    EXPECT_EQ(provider->observation(click)->app, safari());
}

TEST_F(AppOnlyTest, TheInputAppIsTheFrontAppUnlessATargetIsSet) {
    const auto look = ToviTesting::look({.app = terminalApp()});
    // The look names the terminal while TextEdit is in front, so the two possible answers can be
    // told apart.
    EXPECT_EQ(provider->inputApp(look), textEdit());
    provider->setInputTarget([](const ToviCore::Observation& o) { return o.app; });
    EXPECT_EQ(provider->inputApp(look), terminalApp());
    EXPECT_FALSE(provider->resolveNamedApp("TextEdit"));
}

// An empty result must count as read: a check on the stored text alone would go back to the source
// each time and give three reads instead of one.
TEST(ClipboardRead, ReadsItsSourceOnceEvenWhenItHeldNothing) {
    int reads = 0;
    ClipboardRead read([&] {
        ++reads;
        return std::optional<std::string>();
    });
    EXPECT_FALSE(read.wasRead());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(read.text());
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(read.wasRead());
}

// What reached the inner actuator.
struct RecordingActuator final : ToviCore::Actuator {
    using ToviCore::Actuator::perform;
    ToviCore::ActionResult perform(const Action& action, const ToviCore::Observation* observation,
                                   const ToviCore::ScreenWindow*,
                                   const std::shared_ptr<ToviCore::CancelToken>&) override {
        ran.push_back(action.name());
        // A missing look and a look without an app are both recorded as none.
        seen.push_back(observation ? observation->app : std::nullopt);
        return ToviCore::ActionResult::success("done", "test");
    }
    void releaseAll() override {}
    std::vector<std::string> ran;
    std::vector<std::optional<ToviCore::AppInfo>> seen;
};

class FrontAppActuatorTest : public AppOnlyTest {
protected:
    std::shared_ptr<RecordingActuator> inner = std::make_shared<RecordingActuator>();
    // The gate and the actuator share the fixture's provider, so both judge by the same front app
    // and the same memo.
    std::shared_ptr<LiveGate> gate = std::make_shared<LiveGate>(
        ToviReflex::SafetyPolicy(ToviReflex::Autonomy::balanced, "Juniper"), provider, nullptr);
    FrontAppActuator actuator{{.inner = inner, .provider = provider, .gate = gate}};
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();

    // Folds the result into one string: "ran" on success, otherwise the message of the refusal.
    std::string run(const Action& action, const ToviCore::Observation* look = nullptr) {
        const auto result = actuator.perform(action, look, token);
        return result.ok ? "ran" : result.message;
    }
};

TEST_F(FrontAppActuatorTest, AStoppedStepRunsNothing) {
    token->cancel("stop");
    EXPECT_EQ(run(Action::Say{.text = "hi"}), "stopped");
    EXPECT_TRUE(inner->ran.empty());
}

TEST_F(FrontAppActuatorTest, AStepWithoutALookGetsTheFrontAppsLook) {
    // No look is passed in, so the app the inner actuator records must come from the provider.
    EXPECT_EQ(run(Action::Click{.target = Target::point(1, 1)}), "ran");
    ASSERT_EQ(inner->seen.size(), 1u);
    EXPECT_EQ(inner->seen[0], textEdit());
}

TEST_F(FrontAppActuatorTest, WhileSharingAStepRunsOnlyInTheSharedApp) {
    gate->setSharingTarget(textEdit());
    gate->setSharing(true);
    const std::string changed = "The selected app changed. Return to TextEdit and try again.";
    // A look handed in with the step counts too: it names Safari, and the step is refused although
    // TextEdit is in front.
    const auto stale = ToviTesting::look({.app = safari()});
    // Quitting the shared app is allowed from anywhere, its name compared without regard to case;
    // quitting another app is allowed only while the shared app is in front.
    const struct {
        std::string name;
        Action action;
        std::optional<ToviCore::AppInfo> front;
        const ToviCore::Observation* look;
        std::string expected;
    } cases[] = {
        {"the target in front", Action::Key{.combo = "a"}, textEdit(), nullptr, "ran"},
        {"another app in front", Action::Key{.combo = "a"}, safari(), nullptr, changed},
        {"open is exempt", Action::Open{.what = "x"}, safari(), nullptr, "ran"},
        {"a stale look of another app", Action::Key{.combo = "a"}, textEdit(), &stale, changed},
        {"quit the target, any case", Action::App{.verb = AppVerb::quit, .name = "TEXTEDIT"}, safari(), nullptr, "ran"},
        {"quit another app elsewhere", Action::App{.verb = AppVerb::quit, .name = "Safari"}, safari(), nullptr,
         changed},
        {"quit another app from the target", Action::App{.verb = AppVerb::quit, .name = "Safari"}, textEdit(), nullptr,
         "ran"},
        {"nothing in front", Action::Read{}, std::nullopt, nullptr, changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        front = c.front;
        // Outlasts the memo between rows. The first two rows press the same key, so without this
        // the second would still be given TextEdit and run.
        clock.advance(1);
        EXPECT_EQ(run(c.action, c.look), c.expected);
    }
    // With sharing off and the target cleared, the key that was refused in Safari above now runs
    // there.
    gate->setSharing(false);
    gate->setSharingTarget(std::nullopt);
    front = safari();
    EXPECT_EQ(run(Action::Key{.combo = "a"}), "ran") << "no target, no check";
}

}  // namespace
}  // namespace ToviKit
