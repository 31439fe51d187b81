/*
 * Tests when settling after an action tells the actuator that its last click had no visible
 * effect. Each row runs the wrapper around a real screen settler on a fake screen, then compares
 * the number of notes and checks that the wrapper hands on the inner settler's findings. A note
 * needs a click, a successful result, a still screen and a token that is not cancelled.
 */
#include "ToviKit/LiveSystem/ClickAwareSettler.h"

#include <gtest/gtest.h>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/SteppingSleeper.h"

namespace ToviKit {
namespace {

using ToviCore::Action;
using ToviCore::ActionResult;

using ToviTesting::SteppingSleeper;

class CountingActuator : public ToviCore::Actuator {
public:
    using ToviCore::Actuator::perform;
    ActionResult perform(const Action&, const ToviCore::Observation*, const ToviCore::ScreenWindow*,
                         const std::shared_ptr<ToviCore::CancelToken>&) override {
        return ActionResult::success("done", "test");
    }
    void releaseAll() override {}
    // Counting, rather than setting a flag, also catches a note that is sent twice.
    void noteLastClickHadNoVisibleEffect() override { ++notes; }
    int notes = 0;
};

// A screen that stays still, or one whose picture flips at every look.
struct Screen {
    bool flickers = false;
    int looks = 0;
    ToviPlatform::Picture frame() {
        // A flickering screen gives black, white, black and so on, so two looks in a row always
        // differ; a still one stays black.
        const bool light = flickers && (looks++ % 2 == 1);
        return ToviPlatform::Picture(64, 40, light ? ToviPlatform::Colour::white() : ToviPlatform::Colour::black());
    }
};

TEST(ClickAwareSettler, OnlyAClickThatWorkedAndLeftTheScreenStillIsReported) {
    struct Case {
        std::string name;
        Action action;
        bool ok;
        bool flickers;
        bool cancelled;
        int notes;
    };
    const std::vector<Case> cases{
        {"a click without effect", Action::Click{}, true, false, false, 1},
        {"a failed click", Action::Click{}, false, false, false, 0},
        {"a click the screen answered", Action::Click{}, true, true, false, 0},
        {"a cancelled task", Action::Click{}, true, false, true, 0},
        {"a scroll", Action::Scroll{.dy = 3}, true, false, false, 0},
        {"a key", Action::Key{.combo = "cmd+n"}, true, false, false, 0},
    };
    for (const auto& c : cases) {
        // Clock, screen, settlers and actuator are built anew for each row, so no count or outcome
        // carries over.
        ToviCore::ManualClock clock;
        SteppingSleeper sleeper{clock};
        Screen screen{.flickers = c.flickers};
        // The window source gives nothing, which leaves the pictures as the only sign of change.
        // The setup points at the locals above, so they must outlive the settler.
        auto inner = std::make_shared<ToviSense::ScreenSettler>(ToviSense::ScreenSettler::Setup{
            .clock = &clock,
            .sleeper = &sleeper,
            .frame = [&screen] { return std::optional(screen.frame()); },
            .windows = [] { return std::optional<std::vector<ToviSense::WindowEntry>>(); },
        });
        auto actuator = std::make_shared<CountingActuator>();
        ClickAwareSettler settler(inner, actuator);
        auto cancel = ToviCore::CancelToken::make();
        // The token is cancelled before settling starts, not during it.
        if (c.cancelled) cancel->cancel("stopped");
        const auto result = c.ok ? ActionResult::success("clicked", "hid-events")
                                 : ActionResult::failure("no such button", "hid-events");
        const double ms = settler.settle(c.action, result, cancel);
        EXPECT_EQ(actuator->notes, c.notes) << c.name;
        // An outcome is expected even for the failed and cancelled rows; the assertion stops the
        // test before the next line would read an empty one.
        ASSERT_TRUE(settler.lastOutcome()) << c.name;
        EXPECT_DOUBLE_EQ(ms, settler.lastOutcome()->ms) << c.name;
        EXPECT_EQ(settler.lastSawChange(), inner->lastSawChange()) << c.name;
    }
}

}  // namespace
}  // namespace ToviKit
