#pragma once
// Drags every desktop back-end must route as a Mac does: the window under
// the press gets every drag until the release, wherever the pointer goes; a
// slider's value follows the pointer (within its range, in its steps); a
// drag in a text view or field selects from the press to the release; the
// title bar moves the window (never above the menu bar) and the edges and
// corners resize it (never below its smallest size); the rows of a
// reorderable list take the place where they are dropped. Drags posted to
// the app's process do the same without moving the pointer.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, DragsContract, ::testing::Values(HarnessFactory(makeDragsHarness)));
//
// The harness stages, on one main display at (0, 0, 1440, 900) with a
// 25-point menu bar and the pointer at (50, 50), a regular app in front
// ("Drags", bundle id "org.lanternfly.drags") with one standard window
// titled "Drags" at (100, 100, 700, 500), no smaller than 300 × 200, its
// title bar the top 28 points, holding (identifiers in quotes):
//   - a slider "level" at (120, 140, 200, 20) from 0 to 100, value 50;
//   - a slider "steps" at (120, 170, 200, 20) from 0 to 10, value 0, whose
//     value moves in steps of 2;
//   - a vertical slider "tall" at (680, 140, 20, 100) from 0 to 1, value 0;
//   - a text view "notes" at (120, 210, 300, 80) holding "alpha beta
//     gamma\nsecond line" and a text field "name" at (120, 300, 300, 24)
//     holding "Hello world", their text starting 8 points in (6 in the
//     field), in lines of 18 points below an inset of 4, each line wider
//     than 30 points and well short of the width;
//   - a reorderable list "tasks" at (450, 140, 200, 96) of four rows of 24
//     points from its top, each showing a static text: One, Two, Three and
//     Four;
//   - a list "fixed" at (450, 260, 200, 48), not reorderable, of the rows
//     showing First and Second;
// and behind it a second regular app ("Other", bundle id
// "org.lanternfly.other") with a window at (900, 100, 400, 300) holding a
// button "poke" at (950, 200, 100, 30) whose press sets the static text
// "poked" (at (950, 250, 200, 24)) to "yes" (it starts as "no").
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractReads.h"

namespace ToviPlatform::Contract {

class DragsContract : public ContractReads {
protected:
    double number(const Element& e) {
        auto v = ax->copyAttributeValue(e, AXAttr::value);
        return v.ok() && v.value && v.value->number() ? *v.value->number() : -1;
    }
    Element required(const std::string& identifier) {
        Element e = identified(app, identifier);
        EXPECT_FALSE(e.isNull()) << identifier;
        return e;
    }
    Element window() {
        auto windows = list(app, AXAttr::windows);
        return windows.empty() || !windows.front().as<Element>() ? Element{} : *windows.front().as<Element>();
    }
    // The text an element shows: its own static text's value, or the first one inside it.
    std::string shown(const Element& e, int depth = 3) {
        if (text(e, AXAttr::role) == AXRoles::staticText) return text(e);
        for (const auto& k : list(e))
            if (const Element* c = k.as<Element>(); c && depth > 0)
                if (std::string t = shown(*c, depth - 1); !t.empty()) return t;
        return {};
    }
    std::vector<std::string> rowTexts(const std::string& identifier) {
        std::vector<std::string> texts;
        for (const auto& r : list(required(identifier), AXAttr::rows))
            if (const Element* e = r.as<Element>()) texts.push_back(shown(*e));
        return texts;
    }
    Element otherApp() {
        for (const auto& a : desk->workspace().runningApplications())
            if (a.bundleIdentifier == "org.lanternfly.other") return ax->applicationElement(a.pid);
        return {};
    }
    // A left-button drag from `from` to `to` in `steps` moves, posted at the HID tap or to `pid`.
    void drag(Point from, Point to, int steps = 4, std::optional<pid_t32> pid = std::nullopt) {
        auto post = [&](std::uint32_t type, Point at) {
            Event e = makeMouseEvent(&*source, type, at, MouseButton::left);
            e.setIntegerField(EventField::mouseEventClickState, 1);
            if (type != EventType::leftMouseUp) e.setDoubleField(EventField::mouseEventPressure, 1);
            if (pid) {
                desk->events().postToPid(*pid, e);
            } else {
                desk->events().post(EventTapLocation::hid, e);
            }
        };
        if (!pid) post(EventType::mouseMoved, from);
        post(EventType::leftMouseDown, from);
        for (int i = 1; i <= steps; ++i)
            post(EventType::leftMouseDragged,
                 Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        post(EventType::leftMouseUp, to);
    }
};

TEST_P(DragsContract, ASlidersValueFollowsThePointerWithinItsRangeAndSteps) {
    struct Case {
        const char* slider;
        Point from, to;
        double value;
    };
    for (const Case& c : {
             Case{"level", {220, 150}, {170, 150}, 25},   // a quarter of the way along
             Case{"level", {170, 150}, {700, 150}, 100},  // past its end: its maximum
             Case{"level", {318, 150}, {20, 150}, 0},     // past its start: its minimum
             Case{"steps", {120, 180}, {186, 180}, 4},    // 3.3 is nearest the step 4
             Case{"steps", {186, 180}, {307, 185}, 10},   // 9.35
             Case{"tall", {690, 238}, {690, 165}, 0.75},  // a vertical one grows upwards
         }) {
        SCOPED_TRACE(::testing::Message() << c.slider << " to " << c.to.x << ", " << c.to.y);
        drag(c.from, c.to);
        EXPECT_NEAR(number(required(c.slider)), c.value, 1e-9);
    }
}

TEST_P(DragsContract, TheWindowUnderThePressGetsTheDragUntilTheRelease) {
    const Element other = otherApp();
    ASSERT_FALSE(other.isNull());
    // Over the other app's button and released there: the slider took it all, the button nothing.
    drag(Point{220, 150}, Point{1000, 215}, 8);
    EXPECT_DOUBLE_EQ(number(required("level")), 100);
    EXPECT_EQ(text(identified(other, "poked")), "no");
    const auto front = desk->workspace().frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, harness->appPid());
    // A click there still presses it.
    click(Point{1000, 215});
    EXPECT_EQ(text(identified(other, "poked")), "yes");
}

TEST_P(DragsContract, DraggingSelectsTextFromThePressToTheRelease) {
    struct Case {
        const char* input;
        Point from, to;
        TextRange selected;
        const char* text;
    };
    // From a line's left edge (before its first character) or past its end, whatever the face.
    for (const Case& c : {
             Case{"notes", {121, 223}, {410, 223}, {0, 16}, "alpha beta gamma"},
             Case{"notes", {410, 223}, {121, 223}, {0, 16}, "alpha beta gamma"},  // backwards
             Case{"notes", {410, 223}, {121, 241}, {16, 1}, "\n"},                // the line's end to the next's start
             Case{"notes", {121, 223}, {410, 241}, {0, 28}, "alpha beta gamma\nsecond line"},
             Case{"name", {415, 312}, {121, 312}, {0, 11}, "Hello world"},
         }) {
        SCOPED_TRACE(c.text);
        drag(c.from, c.to);
        const Element input = required(c.input);
        auto range = ax->copyAttributeValue(input, AXAttr::selectedTextRange);
        ASSERT_TRUE(range.ok() && range.value->as<TextRange>());
        EXPECT_EQ(*range.value->as<TextRange>(), c.selected);
        EXPECT_EQ(text(input, AXAttr::selectedText), c.text);
    }
    // From a few letters in to past the field's end: the end of the text from a character inside it.
    drag({150, 312}, {900, 312});
    const Element name = required("name");
    auto range = ax->copyAttributeValue(name, AXAttr::selectedTextRange);
    ASSERT_TRUE(range.ok() && range.value->as<TextRange>());
    const TextRange selected = *range.value->as<TextRange>();
    EXPECT_GT(selected.location, 0);
    EXPECT_LT(selected.location, 11);
    EXPECT_EQ(selected.location + selected.length, 11);
    EXPECT_EQ(text(name, AXAttr::selectedText), std::string("Hello world").substr(selected.location));
}

TEST_P(DragsContract, TheTitleBarMovesTheWindowButNeverAboveTheMenuBar) {
    struct Case {
        Point from, by;
        Rect frame;
    };
    for (const Case& c : {
             Case{{400, 112}, {100, 50}, makeRect(200, 150, 700, 500)},
             Case{{500, 162}, {-100, -50}, makeRect(100, 100, 700, 500)},
             Case{{400, 112}, {30, -300}, makeRect(130, 25, 700, 500)},  // stops below the menu bar
         }) {
        SCOPED_TRACE(::testing::Message() << c.by.x << ", " << c.by.y);
        drag(c.from, Point{c.from.x + c.by.x, c.from.y + c.by.y});
        EXPECT_EQ(frame(window()), c.frame);
    }
    // What the window holds moved with it.
    EXPECT_EQ(frame(required("level")), makeRect(150, 65, 200, 20));
}

TEST_P(DragsContract, EdgesAndCornersResizeTheWindowButNotBelowItsSmallestSize) {
    struct Case {
        Point from, by;
        Rect frame;
    };
    for (const Case& c : {
             Case{{798, 598}, {100, 50}, makeRect(100, 100, 800, 550)},  // bottom-right corner
             Case{{101, 350}, {-50, 0}, makeRect(50, 100, 850, 550)},    // left edge
             Case{{400, 648}, {0, -500}, makeRect(50, 100, 850, 200)},   // bottom edge: 200 at least
             Case{{51, 101}, {700, 0}, makeRect(600, 100, 300, 200)},    // top-left corner: 300 at least
             Case{{700, 101}, {0, -300}, makeRect(600, 25, 300, 275)},   // top edge: below the menu bar
         }) {
        SCOPED_TRACE(::testing::Message() << c.from.x << ", " << c.from.y);
        drag(c.from, Point{c.from.x + c.by.x, c.from.y + c.by.y});
        EXPECT_EQ(frame(window()), c.frame);
    }
}

TEST_P(DragsContract, RowsOfAReorderableListTakeThePlaceTheyAreDroppedAt) {
    struct Case {
        const char* what;
        Point from, to;
        std::vector<std::string> tasks;
    };
    for (const Case& c : {
             Case{"One below Three's middle", {560, 152}, {560, 206}, {"Two", "Three", "One", "Four"}},
             Case{"Four above One's middle", {560, 224}, {560, 145}, {"Four", "Two", "Three", "One"}},
             Case{"Two to the last place", {560, 176}, {560, 234}, {"Four", "Three", "One", "Two"}},
             Case{"dropped outside the list", {560, 152}, {560, 400}, {"Four", "Three", "One", "Two"}},
         }) {
        SCOPED_TRACE(c.what);
        drag(c.from, c.to);
        EXPECT_EQ(rowTexts("tasks"), c.tasks);
    }
    // The rows moved places: the first place now shows Four.
    auto hit = ax->copyElementAtPosition(app, 560, 152);
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(shown(*hit.value), "Four");
    // A list that does not reorder keeps its order.
    drag(Point{560, 272}, Point{560, 302});
    EXPECT_EQ(rowTexts("fixed"), (std::vector<std::string>{"First", "Second"}));
}

TEST_P(DragsContract, ADragPostedToTheProcessActsWithoutMovingThePointer) {
    const Point pointer = desk->events().pointerLocation();
    drag(Point{220, 150}, Point{270, 150}, 4, harness->appPid());
    EXPECT_DOUBLE_EQ(number(required("level")), 75);
    EXPECT_EQ(desk->events().pointerLocation(), pointer);
}

TEST_P(DragsContract, APressReleasedWhereItWentDownIsAClickNotADrag) {
    const Rect before = frame(window());
    drag(Point{400, 112}, Point{401, 113}, 1);  // a click that wandered a point
    EXPECT_EQ(frame(window()), before);
    drag(Point{220, 150}, Point{220, 150}, 1);
    EXPECT_DOUBLE_EQ(number(required("level")), 50);
}

}  // namespace ToviPlatform::Contract
