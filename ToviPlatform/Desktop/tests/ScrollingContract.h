#pragma once
// Scrolling every desktop back-end must show, as a Mac scroll view does:
// wheel events by line and by pixel, vertical and horizontal, at the
// pointer or posted to the app, move what shows; the scroll area's bars are
// elements whose value (0 at the top or left, 1 at the other end) follows
// the content and scrolls it when set; AXScrollToVisible brings an element
// into view; frames, hit tests and the visible rows and characters follow.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, ScrollingContract, ::testing::Values(HarnessFactory(makeScrollingHarness)));
//
// The harness stages one regular app in front ("Reader", bundle id
// "org.lanternfly.reader") with one window titled "Reader" at
// (100, 100, 700, 500) holding
//   - a scroll area identified "document" at (120, 140, 400, 300) whose
//     document is a text view identified "page" at (120, 140, 800, …): 60
//     lines "line 1" … "line 60", so it is wider and taller than the area;
//   - a scroll area identified "list" at (560, 140, 200, 200) holding an
//     outline identified "rows" at (560, 140, 200, 480) of 20 rows of 24
//     points each from its top ("Row 1" … "Row 20");
// on one main display at (0, 0). Nothing is scrolled at the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractSuite.h"

namespace ToviPlatform::Contract {

class ScrollingContract : public ContractSuite {
protected:
    void SetUp() override {
        ContractSuite::SetUp();
        if (IsSkipped()) return;
        source = desk->events().createEventSource(-1);
        document = identified(app, "document");
        page = identified(app, "page");
        scroller = identified(app, "list");
        rows = identified(app, "rows");
        ASSERT_FALSE(document.isNull());
        ASSERT_FALSE(page.isNull());
        ASSERT_FALSE(scroller.isNull());
        ASSERT_FALSE(rows.isNull());
    }

    Point position(const Element& e) {
        auto v = ax->copyAttributeValue(e, AXAttr::position);
        return v.ok() && v.value && v.value->as<Point>() ? *v.value->as<Point>() : Point{-1e9, -1e9};
    }
    Rect frameOf(const Element& e) {
        auto p = ax->copyAttributeValue(e, AXAttr::position), s = ax->copyAttributeValue(e, AXAttr::size);
        if (!p.ok() || !s.ok() || !p.value->as<Point>() || !s.value->as<Size>()) return {};
        return Rect{*p.value->as<Point>(), *s.value->as<Size>()};
    }
    double number(const Element& e, std::string_view attribute = AXAttr::value) {
        auto v = ax->copyAttributeValue(e, attribute);
        return v.ok() && v.value && v.value->number() ? *v.value->number() : -1;
    }
    Element bar(std::string_view attribute) { return element(document, attribute); }
    // The n-th row (from 1), in the outline's order.
    Element row(std::size_t n) {
        const auto all = list(rows, AXAttr::rows);
        return n >= 1 && n <= all.size() && all[n - 1].as<Element>() ? *all[n - 1].as<Element>() : Element{};
    }
    bool listed(const AttributeValue::Array& elements, const Element& e) {
        for (const auto& x : elements)
            if (x.as<Element>() && *x.as<Element>() == e) return true;
        return false;
    }
    // One wheel event at the pointer, after the pointer moved to `at`.
    void wheel(Point at, ScrollUnit unit, std::int32_t vertical, std::int32_t horizontal = 0) {
        Event move = makeMouseEvent(&*source, EventType::mouseMoved, at, MouseButton::left);
        desk->events().post(EventTapLocation::hid, move);
        desk->events().post(EventTapLocation::hid, makeScrollWheelEvent(&*source, unit, 2, vertical, horizontal));
    }

    const Point inDocument{320, 290};
    Element document, page, scroller, rows;
    std::optional<EventSource> source;
};

TEST_P(ScrollingContract, TheScrollAreaNamesItsBarsWhichStartAtZero) {
    struct Case {
        std::string_view attribute;
        std::string_view orientation;
    };
    for (const Case& c : {Case{AXAttr::verticalScrollBar, AXOrientations::vertical},
                          Case{AXAttr::horizontalScrollBar, AXOrientations::horizontal}}) {
        SCOPED_TRACE(std::string(c.attribute));
        Element b = bar(c.attribute);
        ASSERT_FALSE(b.isNull()) << "no bar though the content overflows";
        EXPECT_EQ(text(b, AXAttr::role), AXRoles::scrollBar);
        EXPECT_EQ(text(b, AXAttr::orientation), c.orientation);
        EXPECT_EQ(element(b, AXAttr::parent), document);
        EXPECT_DOUBLE_EQ(number(b), 0);
        EXPECT_EQ(ax->isAttributeSettable(b, AXAttr::value).value, true);
    }
}

TEST_P(ScrollingContract, WheelLinesMoveTheContentAndTheBarsFollow) {
    struct Case {
        std::int32_t vertical, horizontal;
        bool movesUp, movesLeft;
    };
    for (const Case& c : {Case{-3, 0, true, false}, Case{0, -3, false, true}, Case{-3, -3, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.vertical << ", " << c.horizontal);
        ASSERT_EQ(ax->setAttributeValue(bar(AXAttr::verticalScrollBar), AXAttr::value, AttributeValue(0.0)),
                  AXErrors::success);
        ASSERT_EQ(ax->setAttributeValue(bar(AXAttr::horizontalScrollBar), AXAttr::value, AttributeValue(0.0)),
                  AXErrors::success);
        const Point before = position(page);
        ASSERT_EQ(before.x, 120);
        ASSERT_EQ(before.y, 140);
        wheel(inDocument, ScrollUnit::line, c.vertical, c.horizontal);
        const Point after = position(page);
        EXPECT_EQ(after.y < before.y, c.movesUp);
        EXPECT_EQ(after.x < before.x, c.movesLeft);
        EXPECT_EQ(number(bar(AXAttr::verticalScrollBar)) > 0, c.movesUp);
        EXPECT_EQ(number(bar(AXAttr::horizontalScrollBar)) > 0, c.movesLeft);
    }
}

TEST_P(ScrollingContract, PixelEventsMoveTheContentByTheirPoints) {
    wheel(inDocument, ScrollUnit::pixel, -37, -11);
    EXPECT_EQ(position(page).y, 140 - 37);
    EXPECT_EQ(position(page).x, 120 - 11);
    wheel(inDocument, ScrollUnit::pixel, 7);
    EXPECT_EQ(position(page).y, 140 - 30);
}

TEST_P(ScrollingContract, ScrollingStopsAtEitherEnd) {
    wheel(inDocument, ScrollUnit::line, 5, 5);  // up and left, at the start already
    EXPECT_EQ(position(page).y, 140);
    EXPECT_EQ(position(page).x, 120);
    Element vertical = bar(AXAttr::verticalScrollBar);
    ASSERT_EQ(ax->setAttributeValue(vertical, AXAttr::value, AttributeValue(1.0)), AXErrors::success);
    const Point end = position(page);
    // The last line shows at the bottom of the area, and no wheel goes further.
    EXPECT_LE(end.y + frameOf(page).size.height, 140 + 300 + 0.5);
    EXPECT_GE(end.y + frameOf(page).size.height, 140 + 300 - 0.5);
    wheel(inDocument, ScrollUnit::line, -10);
    EXPECT_EQ(position(page).y, end.y);
    EXPECT_DOUBLE_EQ(number(vertical), 1);
}

TEST_P(ScrollingContract, SettingABarsValueScrollsItsAxis) {
    Element vertical = bar(AXAttr::verticalScrollBar);
    Element horizontal = bar(AXAttr::horizontalScrollBar);
    ASSERT_EQ(ax->setAttributeValue(vertical, AXAttr::value, AttributeValue(0.5)), AXErrors::success);
    const double down = 140 - position(page).y;
    EXPECT_GT(down, 0);
    EXPECT_NEAR(number(vertical), 0.5, 0.01);
    EXPECT_EQ(position(page).x, 120) << "the vertical bar moved the content sideways";
    ASSERT_EQ(ax->setAttributeValue(vertical, AXAttr::value, AttributeValue(0.25)), AXErrors::success);
    EXPECT_NEAR(140 - position(page).y, down / 2, 1);
    ASSERT_EQ(ax->setAttributeValue(horizontal, AXAttr::value, AttributeValue(1.0)), AXErrors::success);
    // The text view is 800 wide in an area of 400.
    EXPECT_NEAR(position(page).x, 120 - 400, 16);
    EXPECT_EQ(ax->setAttributeValue(vertical, AXAttr::value, AttributeValue("down")), AXErrors::illegalArgument);
}

TEST_P(ScrollingContract, TheVisibleCharactersFollowTheScroll) {
    auto range = [&] {
        auto v = ax->copyAttributeValue(page, AXAttr::visibleCharacterRange);
        return v.ok() && v.value && v.value->as<TextRange>() ? *v.value->as<TextRange>() : TextRange{-1, -1};
    };
    const TextRange top = range();
    EXPECT_EQ(top.location, 0);
    EXPECT_GT(top.length, 0);
    ASSERT_EQ(ax->setAttributeValue(bar(AXAttr::verticalScrollBar), AXAttr::value, AttributeValue(1.0)),
              AXErrors::success);
    const TextRange bottom = range();
    EXPECT_GT(bottom.location, top.location + top.length / 2);
    auto count = ax->copyAttributeValue(page, AXAttr::numberOfCharacters);
    ASSERT_TRUE(count.ok() && count.value->number());
    EXPECT_EQ(bottom.location + bottom.length, static_cast<std::int64_t>(*count.value->number()));
}

TEST_P(ScrollingContract, OnlyTheRowsThatShowAreVisibleAndOnlyTheyAreHit) {
    EXPECT_EQ(list(rows, AXAttr::rows).size(), 20u);
    const auto visible = list(rows, AXAttr::visibleRows);
    EXPECT_TRUE(listed(visible, row(1)));
    EXPECT_TRUE(listed(visible, row(9))) << "a row that shows in part is visible";
    EXPECT_FALSE(listed(visible, row(10)));
    EXPECT_FALSE(listed(visible, row(20)));
    // Row 10 lies below the area's bottom edge: nothing of it is hit there.
    const Rect tenth = frameOf(row(10));
    auto below = ax->copyElementAtPosition(app, static_cast<float>(tenth.origin.x + 20),
                                           static_cast<float>(tenth.origin.y + 12));
    EXPECT_TRUE(!below.ok() || *below.value != row(10));
}

TEST_P(ScrollingContract, ScrollToVisibleBringsARowIntoView) {
    Element last = row(20);
    ASSERT_FALSE(last.isNull());
    auto actions = ax->copyActionNames(last);
    ASSERT_TRUE(actions.ok());
    EXPECT_NE(std::find(actions.value->begin(), actions.value->end(), AXAction::scrollToVisible), actions.value->end());
    ASSERT_EQ(ax->performAction(last, AXAction::scrollToVisible), AXErrors::success);
    const Rect area = frameOf(scroller), shown = frameOf(last);
    EXPECT_GE(shown.minY(), area.minY());
    EXPECT_LE(shown.maxY(), area.maxY());
    const auto visible = list(rows, AXAttr::visibleRows);
    EXPECT_TRUE(listed(visible, last));
    EXPECT_FALSE(listed(visible, row(1)));
    auto hit = ax->copyElementAtPosition(app, static_cast<float>(shown.origin.x + 20),
                                         static_cast<float>(shown.origin.y + 12));
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(*hit.value, last);
    // Already in view: nothing moves.
    ASSERT_EQ(ax->performAction(last, AXAction::scrollToVisible), AXErrors::success);
    EXPECT_EQ(frameOf(last), shown);
}

TEST_P(ScrollingContract, WheelEventsPostedToTheAppScrollWhereTheySay) {
    Event scroll = makeScrollWheelEvent(&*source, ScrollUnit::line, 2, -3, 0);
    scroll.location = Point{660, 240};  // over the list, wherever the pointer is
    desk->events().postToPid(harness->appPid(), scroll);
    EXPECT_LT(position(row(1)).y, 140);
    EXPECT_EQ(position(page).y, 140) << "the area under the pointer scrolled instead";
}

}  // namespace ToviPlatform::Contract
