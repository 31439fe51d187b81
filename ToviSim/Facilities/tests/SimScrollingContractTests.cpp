#include "ToviPlatform/Desktop/tests/ScrollingContract.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {

Scene scrollingScene() {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Reader", "org.lanternfly.reader", "reader"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Reader", makeRect(100, 100, 700, 500), "reader.window"));
    std::string lines;
    for (int i = 1; i <= 60; ++i) lines += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    auto& document =
        w.add(NodeSpec::scrollArea("document").withIdentifier("document").withFrame(makeRect(120, 140, 400, 300)));
    // As tall as the area: the text view grows to its 60 lines.
    document.add(NodeSpec::textArea("page", lines).withIdentifier("page").withFrame(makeRect(120, 140, 800, 300)));
    auto& list = w.add(NodeSpec::scrollArea("list").withIdentifier("list").withFrame(makeRect(560, 140, 200, 200)));
    auto& rows = list.add(NodeSpec::outline("rows").withIdentifier("rows").withFrame(makeRect(560, 140, 200, 480)));
    for (int i = 0; i < 20; ++i)
        rows.add(NodeSpec::row("Row " + std::to_string(i + 1))
                     .withKey("row." + std::to_string(i + 1))
                     .withFrame(makeRect(560, 140 + 24.0 * i, 200, 24)));
    return scene;
}

namespace {

std::unique_ptr<Contract::ContractHarness> makeScrollingHarness() {
    return std::make_unique<SimHarness>(scrollingScene(), "reader");
}

// What only the simulation stages: a web area with no scroll area around it,
// areas inside areas, and an area whose content fits.
class SimScrolling : public ::testing::Test {
protected:
    static Scene scene() {
        Scene scene;
        auto& app = scene.addApp(AppSpec::make("Pages", "org.lanternfly.pages", "pages"));
        app.frontmost = true;
        auto& w = app.addWindow(WindowSpec::make("Pages", makeRect(0, 30, 1000, 800), "pages.window"));
        // A web area that scrolls itself: its links reach 1200 points below its top.
        auto& web =
            w.add(NodeSpec::webArea("web", "https://example.com/", "Example").withFrame(makeRect(0, 60, 400, 600)));
        web.add(
            NodeSpec::link("Top", "https://example.com/top").withKey("web.top").withFrame(makeRect(20, 80, 100, 20)));
        web.add(
            NodeSpec::link("Far", "https://example.com/far").withKey("web.far").withFrame(makeRect(20, 1240, 100, 20)));
        // An outer area, its content wider and taller than it, holding far down an inner one whose rows
        // reach below it (and not sideways).
        auto& outer = w.add(NodeSpec::scrollArea("outer").withFrame(makeRect(450, 60, 300, 300)));
        outer.add(NodeSpec::group("content").withKey("outer.content").withFrame(makeRect(450, 60, 600, 900)));
        auto& inner = outer.add(NodeSpec::scrollArea("inner").withFrame(makeRect(450, 700, 300, 100)));
        auto& rows = inner.add(NodeSpec::outline("inner.rows").withFrame(makeRect(450, 700, 300, 240)));
        for (int i = 0; i < 10; ++i)
            rows.add(NodeSpec::row("Item " + std::to_string(i + 1))
                         .withKey("inner.row." + std::to_string(i + 1))
                         .withFrame(makeRect(450, 700 + 24.0 * i, 300, 24)));
        // An area whose content fits it.
        auto& fits = w.add(NodeSpec::scrollArea("fits").withFrame(makeRect(800, 60, 150, 150)));
        fits.add(NodeSpec::button("Small").withKey("fits.button").withFrame(makeRect(810, 70, 80, 24)));
        return scene;
    }
    Accessibility& ax() { return h.sim.desktop()->accessibility(); }
    Rect frame(const std::string& key) { return h.sim.element(key)->frame.value_or(Rect{}); }
    void wheel(Point at, std::int32_t vertical, std::int32_t horizontal = 0) {
        h.sim.desktop()->events().post(EventTapLocation::hid,
                                       makeMouseEvent(nullptr, EventType::mouseMoved, at, MouseButton::left));
        h.sim.desktop()->events().post(EventTapLocation::hid,
                                       makeScrollWheelEvent(nullptr, ScrollUnit::line, 2, vertical, horizontal));
    }
    SimHarness h{scene(), "pages"};
};

TEST_F(SimScrolling, AWebAreaOutsideAScrollAreaScrollsItsOwnPage) {
    EXPECT_FALSE(ax().copyAttributeValue(h.sim.axElement("web"), AXAttr::verticalScrollBar).ok())
        << "only scroll areas have bars";
    wheel(Point{200, 400}, -10);  // 160 points down
    EXPECT_EQ(frame("web.top").origin.y, 80 - 160);
    EXPECT_EQ(frame("web"), makeRect(0, 60, 400, 600)) << "the area itself moved";
    // As far as the page goes: its farthest link's foot at the area's bottom.
    for (int i = 0; i < 10; ++i) wheel(Point{200, 400}, -10);
    EXPECT_EQ(frame("web.far").maxY(), 660);
    ASSERT_EQ(ax().performAction(h.sim.axElement("web.top"), AXAction::scrollToVisible), AXErrors::success);
    EXPECT_EQ(frame("web.top").origin.y, 60);
}

TEST_F(SimScrolling, AreasInsideAreasScrollInnerFirstAndPassOnWhatTheyCannotTake) {
    // The inner area's last row, 600 points down the outer content: both areas scroll to show it.
    ASSERT_EQ(ax().performAction(h.sim.axElement("inner.row.10"), AXAction::scrollToVisible), AXErrors::success);
    const Rect row = frame("inner.row.10"), inner = frame("inner"), outer = frame("outer");
    EXPECT_GE(row.minY(), inner.minY());
    EXPECT_LE(row.maxY(), inner.maxY());
    EXPECT_GE(inner.minY(), outer.minY());
    EXPECT_LE(inner.maxY(), outer.maxY());
    EXPECT_EQ(h.sim.axElement("inner.row.10"),
              *ax().copyElementAtPosition(h.sim.axElement("pages"), static_cast<float>(row.minX() + 4),
                                          static_cast<float>(row.center().y))
                   .value);
    // Up over the inner area: it takes the wheel, the outer one stays.
    const Point outerContent = frame("outer.content").origin;
    wheel(inner.center(), 30);
    EXPECT_EQ(frame("inner.row.1").origin.y, inner.minY());
    EXPECT_EQ(frame("outer.content").origin, outerContent);
    // Sideways over the inner area, which cannot move that way: the outer one takes it.
    wheel(inner.center(), 0, -3);
    EXPECT_EQ(frame("outer.content").origin.x, outerContent.x - 48);
    EXPECT_EQ(frame("inner.row.1").origin.x, outerContent.x - 48);
    wheel(Point{600, outer.minY() + 20}, 30);
    EXPECT_EQ(frame("outer.content").origin.y, 60);
}

TEST_F(SimScrolling, AnAreaWhoseContentFitsHasNoBarsAndDoesNotMove) {
    Element fits = h.sim.axElement("fits");
    EXPECT_EQ(ax().copyAttributeValue(fits, AXAttr::verticalScrollBar).error, AXErrors::noValue);
    EXPECT_EQ(ax().copyAttributeValue(fits, AXAttr::horizontalScrollBar).error, AXErrors::noValue);
    auto children = ax().copyAttributeValue(fits, AXAttr::children);
    ASSERT_TRUE(children.ok());
    ASSERT_EQ(children.value->as<AttributeValue::Array>()->size(), 1u);
    EXPECT_EQ(*(*children.value->as<AttributeValue::Array>())[0].as<Element>(), h.sim.axElement("fits.button"));
    wheel(Point{850, 150}, -5, -5);
    EXPECT_EQ(frame("fits.button").origin, (Point{810, 70}));
}

// A document that shrinks while scrolled to its end comes back within its
// content, as a Mac's clip view does: no empty space shows below it.
TEST(SimScrollingContent, ContentThatShrinksPullsTheScrollBack) {
    SimHarness h{scrollingScene(), "reader"};
    Accessibility& ax = h.sim.desktop()->accessibility();
    auto vertical = ax.copyAttributeValue(h.sim.axElement("document"), AXAttr::verticalScrollBar);
    ASSERT_TRUE(vertical.ok());
    ASSERT_EQ(ax.setAttributeValue(*vertical.value->as<Element>(), AXAttr::value, AttributeValue(1.0)),
              AXErrors::success);
    ASSERT_LT(h.sim.element("page")->frame->origin.y, 140 - 500);
    // Twenty lines of the sixty left: 368 points, 68 past the area.
    std::string twenty;
    for (int i = 1; i <= 20; ++i) twenty += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    ASSERT_EQ(ax.setAttributeValue(h.sim.axElement("page"), AXAttr::value, AttributeValue(twenty)), AXErrors::success);
    const Rect page = *h.sim.element("page")->frame;
    EXPECT_EQ(page.maxY(), 440);
    EXPECT_EQ(page.origin.y, 140 - 68);
    // A line left: it fits, and the vertical bar goes.
    ASSERT_EQ(ax.setAttributeValue(h.sim.axElement("page"), AXAttr::value, AttributeValue("line 1")),
              AXErrors::success);
    EXPECT_EQ(h.sim.element("page")->frame->origin.y, 140);
    EXPECT_EQ(ax.copyAttributeValue(h.sim.axElement("document"), AXAttr::verticalScrollBar).error, AXErrors::noValue);
}

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Sim, ScrollingContract, ::testing::Values(HarnessFactory(ToviSim::makeScrollingHarness)));
}  // namespace ToviPlatform::Contract
