// The scroll verb on the simulated desktop: wheel notches at the real
// pointer and to the app, on both axes, in scroll areas and a web area,
// the front window when no target is named, the scroll bar when events may
// not be posted, and the scrolls that cannot happen answered as failures.
#include <gtest/gtest.h>

#include <limits>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::Target;
namespace P = ToviPlatform;
using ToviSim::NodeSpec;

// Lays out one window with content larger than its views: 480 points of rows in a list 200 high,
// content 900 wide in an area 300 wide, and a web link at y 1400 in a page view that ends at 700.
// The Loose button lies outside all three, for scrolls with no scroll area above the target.
ToviSim::Scene readerScene() {
    auto scene = ToviSim::Scene::standard();
    auto& app = scene.addApp(ToviSim::AppSpec::make("Reader", "org.lanternfly.reader", "reader"));
    app.frontmost = true;
    auto& w = app.addWindow(ToviSim::WindowSpec::make("Reader", P::makeRect(100, 100, 1000, 700), "reader.window"));
    auto& list = w.add(NodeSpec::scrollArea("list").withFrame(P::makeRect(560, 140, 200, 200)));
    auto& rows = list.add(NodeSpec::outline("rows").withFrame(P::makeRect(560, 140, 200, 480)));
    // Row 1 starts at y 140 and each next one 24 lower, so row 2 is at 164 and row 20 ends at 620,
    // the bottom of the outline.
    for (int i = 0; i < 20; ++i)
        rows.add(NodeSpec::row("Row " + std::to_string(i + 1))
                     .withKey("row." + std::to_string(i + 1))
                     .withFrame(P::makeRect(560, 140 + 24.0 * i, 200, 24)));
    auto& wide = w.add(NodeSpec::scrollArea("wide").withFrame(P::makeRect(120, 140, 300, 200)));
    wide.add(NodeSpec::button("Far left").withKey("wide.button").withFrame(P::makeRect(130, 150, 80, 24)));
    wide.add(NodeSpec::group("wide content").withKey("wide.content").withFrame(P::makeRect(120, 140, 900, 200)));
    auto& web =
        w.add(NodeSpec::webArea("web", "https://example.com/", "Page").withFrame(P::makeRect(120, 400, 400, 300)));
    web.add(
        NodeSpec::link("Top", "https://example.com/top").withKey("web.top").withFrame(P::makeRect(130, 410, 100, 20)));
    web.add(
        NodeSpec::link("Far", "https://example.com/far").withKey("web.far").withFrame(P::makeRect(130, 1400, 100, 20)));
    w.add(NodeSpec::button("Loose").withKey("loose").withFrame(P::makeRect(900, 600, 80, 24)));
    return scene;
}

struct ScrollDesk : ::testing::Test {
    ActDesk desk{readerScene()};
    // Taken once, after the desk exists, and handed to each perform call. Its ids stay in use
    // after the content has scrolled.
    ToviCore::Observation look = desk.look();
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();

    // Positive dy scrolls down and positive dx right. An empty target means the front window.
    ToviCore::ActionResult scroll(std::optional<Target> target, std::int64_t dx, std::int64_t dy) {
        return desk.onVirtualTime(
            [&] {
                return desk.actuator->perform(Action::Scroll{target, dx, dy}, &look, token);
            },
            0.005);
    }
    [[nodiscard]] Target id(const std::string& label) const { return Target::element(ActDesk::idOf(look, label)); }
    // Reads the frame at the moment of the call, so content scrolled down or right shows up with a
    // smaller y or x than in the scene.
    [[nodiscard]] double y(const std::string& key) const { return desk.sim->element(key)->frame->minY(); }
    [[nodiscard]] double x(const std::string& key) const { return desk.sim->element(key)->frame->minX(); }
    [[nodiscard]] std::size_t wheels() const {
        std::size_t n = 0;
        for (const auto& posted : desk.sim->agentEvents()) n += posted.event.type == P::EventType::scrollWheel;
        return n;
    }
    void noPermission() {
        ToviSim::PermissionsSpec none;
        none.postEvents = false;
        none.accessibility = false;
        desk.sim->setPermissions(none);
    }
};

TEST_F(ScrollDesk, NotchesAtTheRealPointerMoveTheAreaUnderIt) {
    const auto result = scroll(id("Row 2"), 0, 3);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "hid-events");
    EXPECT_EQ(result.message, "scrolled 3 notches down");
    // Only the direction is checked: the row started at 140 and scrolling down moves it up. How
    // far one notch goes is left open.
    EXPECT_LT(y("row.1"), 140);
    EXPECT_EQ(wheels(), 3u);
    EXPECT_EQ(desk.sim->cursor(), (P::Point{720, 450})) << "the pointer is put back";

    const double before = y("row.1");
    EXPECT_EQ(scroll(id("Row 8"), 0, -1).message, "scrolled 1 notch up");
    EXPECT_GT(y("row.1"), before);
}

TEST_F(ScrollDesk, SidewaysAndInAWebArea) {
    const auto sideways = scroll(id("Far left"), 2, 0);
    EXPECT_EQ(sideways.message, "scrolled 2 right");
    EXPECT_LT(x("wide.button"), 130);
    const auto both = scroll(id("Far left"), -1, 1);
    // With both axes the vertical part comes first and carries the word notch; the sideways part
    // is a bare number, as it is when it stands alone.
    EXPECT_EQ(both.message, "scrolled 1 notch down, 1 left");
    const auto page = scroll(id("Top"), 0, 5);
    EXPECT_EQ(page.message, "scrolled 5 notches down");
    EXPECT_LT(y("web.far"), 1400);
}

TEST_F(ScrollDesk, BackgroundScrollsGoToTheAppAndLeaveThePointer) {
    desk.actuator->updateSettings([](ActuatorSettings& s) { s.style = InputStyle::background; });
    const auto result = scroll(id("Row 2"), 0, 2);
    EXPECT_EQ(result.via, "pid-events");
    EXPECT_LT(y("row.1"), 140);
    // Each event must carry the app's pid. The loop alone would pass with no events, but the row
    // having moved shows that some arrived.
    for (const auto& posted : desk.sim->agentEvents()) EXPECT_EQ(posted.pid, desk.pid("reader"));
    EXPECT_TRUE(Testing::mouseEvents(*desk.sim).empty()) << "no pointer move";
}

TEST_F(ScrollDesk, AmountsAreCappedButReportedAsAsked) {
    const auto result = scroll(id("Top"), 0, 500);
    EXPECT_EQ(result.message, "scrolled 500 notches down");
    EXPECT_EQ(wheels(), 200u);
    desk.sim->clearEvents();
    // The lowest 64-bit value has no positive counterpart in the same type: its size,
    // 9223372036854775808, is one more than the maximum. Negating it as a signed number would
    // overflow, and the size is needed both for the cap of 200 and for the sentence.
    const auto extreme = scroll(id("Loose"), 0, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(extreme.message, "scrolled 9223372036854775808 notches up");
    EXPECT_EQ(wheels(), 200u);
}

TEST_F(ScrollDesk, WithoutATargetTheFrontWindowScrolls) {
    const auto result = scroll(std::nullopt, 0, 1);
    EXPECT_TRUE(result.ok) << result.message;
    // 100 + 1000 / 2 is 600 and 100 + 700 / 2 is 450. That spot lies outside the scene's scroll
    // areas, so the test looks at the point and not at moved content.
    EXPECT_EQ(result.point, (ToviCore::Point{600, 450})) << "the middle of the front window";
}

// The way a scroll takes when events may not be posted: on the simulated
// desktop an untrusted program cannot read the tree either, so the bar is
// moved here directly.
TEST_F(ScrollDesk, TheScrollBarMovesByATwentiethOfItsRangeANotch) {
    const auto row = desk.sim->axElement("row.2");
    // The row is not the scroll area itself; axScroll climbs to the list above it. Four notches of
    // 0.05 bring the bar from 0 to 0.2, while 100 notches would ask for 5 and are held at 1.0.
    EXPECT_TRUE(MacActuator::axScroll(row, 4));
    const auto bar = ToviAX::AX::element(desk.sim->axElement("list"), P::AXAttr::verticalScrollBar);
    ASSERT_TRUE(bar);
    // A bar whose value is not a number becomes -1 and fails the comparison.
    EXPECT_NEAR(ToviAX::AX::value(*bar, P::AXAttr::value)->number().value_or(-1), 0.2, 1e-9);
    EXPECT_LT(y("row.1"), 140);
    EXPECT_TRUE(MacActuator::axScroll(row, 100));
    EXPECT_EQ(ToviAX::AX::value(*bar, P::AXAttr::value)->number(), 1.0) << "held to the range";
    EXPECT_TRUE(MacActuator::axScroll(row, std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(ToviAX::AX::value(*bar, P::AXAttr::value)->number(), 0.0);
    EXPECT_FALSE(MacActuator::axScroll(desk.sim->axElement("loose"), 1)) << "no scroll area above it";
}

TEST_F(ScrollDesk, ScrollsThatCannotHappenAreFailuresWithTheirSentences) {
    struct Case {
        std::string name;
        std::optional<Target> target;
        std::int64_t dx, dy;
        bool permitted;
        std::string message;
    };
    const std::vector<Case> cases{
        {"words", Target::named("the list"), 0, 1, true,
         "\"the list\" was not matched to an element on screen; look again and use its id"},
        {"an old id", Target::element(9999), 0, 1, true,
         "element 9999 is not in the latest look at the screen; look again and use a current id"},
        {"without any permission", id("Row 2"), 0, 2, false,
         "element " + std::to_string(ActDesk::idOf(look, "Row 2")) +
             " (\u201CRow 2\u201D) is no longer on screen; "
             "look again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing gives the permission back, so this case has to be the last one, and the scrolls
        // after the loop run without it as well.
        if (!c.permitted) noPermission();
        const auto result = scroll(c.target, c.dx, c.dy);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.via, "none");
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(wheels(), 0u);
    EXPECT_EQ(y("row.1"), 140);

    // Zero notches succeed even with the permission gone, since nothing has to be sent.
    const auto nothing = scroll(id("Row 2"), 0, 0);
    EXPECT_TRUE(nothing.ok);
    EXPECT_EQ(nothing.via, "noop");
    EXPECT_EQ(nothing.message, "nothing to scroll (0 notches)");
    EXPECT_EQ(nothing.point, std::nullopt);

    token->cancel("test");
    // Without permission this same target got another sentence in the loop. Once the token is
    // cancelled the answer is stopped, so cancellation takes precedence.
    EXPECT_EQ(scroll(id("Row 2"), 0, 1).message, "stopped");
    EXPECT_EQ(wheels(), 0u);
}

}  // namespace
}  // namespace ToviAct
