// Drag plans (their waits, threshold steps, eased travel, nudge and
// modifier keys) and the judgement of what a drag did, worded for the model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "ToviAct/Core/DragJudgement.h"
#include "ToviAct/Core/DragPlanner.h"

namespace ToviAct {
namespace {

using K = MouseEventKind;
using ToviCore::Point;
using ToviCore::Rect;

// Checks the drag code in stages, through static calls on plain values, with no desktop or clock
// involved. A plan is built from two points, a style and options, and its steps are compared by
// kind, wait and point. Separately, a role, frame and distance pick what a drag can show, and
// probes from before and after are judged into an outcome. The outcome is then worded as a message
// with an ok flag. The tests share no state; the small helpers reduce a plan to lists or counts
// that one assertion can compare.
std::vector<K> kinds(const DragPlan& plan) {
    std::vector<K> out;
    for (const auto& s : plan.steps) out.push_back(s.event.kind);
    return out;
}

// Stops at the end of the plan, so a plan that is too short gives a shorter list and a failed
// comparison instead of a read out of bounds.
std::vector<double> waits(const DragPlan& plan, std::size_t from, std::size_t count) {
    std::vector<double> out;
    for (std::size_t i = from; i < from + count && i < plan.steps.size(); ++i) out.push_back(plan.steps[i].waitMS);
    return out;
}

// Each comparison adds 0 or 1, so the sum is the number of matching steps.
std::size_t countKind(const DragPlan& plan, K kind) {
    std::size_t n = 0;
    for (const auto& s : plan.steps) n += s.event.kind == kind;
    return n;
}

// A missing role falls back to the object style, as does a role outside the precise set such as a
// table row.
TEST(DragPlanner, StyleByRole) {
    EXPECT_EQ(DragPlanner::style(std::nullopt), DragStyle::object);
    EXPECT_EQ(DragPlanner::style("AXSlider"), DragStyle::precise);
    EXPECT_EQ(DragPlanner::style("AXComboBox"), DragStyle::precise);
    EXPECT_EQ(DragPlanner::style("AXRow"), DragStyle::object);
    EXPECT_EQ(DragPlanner::preciseRoles().size(), 10u);
    // Input outside 0 to 1 is held to the ends, so progress can neither start behind the origin
    // nor overshoot the target.
    EXPECT_EQ(DragPlanner::ease(-1), 0);
    EXPECT_EQ(DragPlanner::ease(0.5), 0.5);
    EXPECT_EQ(DragPlanner::ease(2), 1);
    EXPECT_EQ(DragPlanner::distance({0, 0}, {3, 4}), 5);
}

// The expected layout is move, down, zero to two threshold steps, the travel steps, then the
// ending. The indexes below are computed from that order, so a new kind of step would shift all
// the checks after it.
TEST(DragPlanner, ShapesOfObjectAndPreciseDrags) {
    struct Case {
        double distance;
        DragStyle style;
        std::size_t thresholdSteps;
        // Compared as a prefix of the plan. The entry after the threshold waits belongs to the
        // first travel step, which can differ from the steady travel wait.
        std::vector<double> firstWaits;  // move, down, then the threshold and first travel waits
        std::size_t travelSteps;
        double travelStepMS;
    };
    // Travel time depends on the distance left after the last threshold step, is clamped, and is
    // then divided by the step length and rounded. For 500 points, 198 / 16 = 12.4 gives 12 steps.
    // For 7 points as an object, 0.2 × 3 + 100 = 100.6 is raised to 120, and 7.5 rounds to 8. For
    // 7 points in the precise style, 0.15 × 3 + 40 = 40.45 gives 4 steps of 10 ms.
    const Case cases[] = {
        // No threshold step: the hold is the first travel wait. 120 ms of travel in 16 ms steps.
        {3, DragStyle::object, 0, {0, 30, 60}, 8, 16},
        {500, DragStyle::object, 2, {0, 30, 60, 12, 40}, 12, 16},   // 0.2 × 490 + 100 = 198
        {2000, DragStyle::object, 2, {0, 30, 60, 12, 40}, 20, 16},  // clamped to 320
        {7, DragStyle::object, 1, {0, 30, 60, 40}, 8, 16},
        {100, DragStyle::precise, 2, {0, 0, 25, 10, 10}, 5, 10},  // 0.15 × 90 + 40 = 53.5
        {7, DragStyle::precise, 1, {0, 0, 25, 10}, 4, 10},
    };
    for (const auto& c : cases) {
        const Point from{100, 200};
        // (0.6, 0.8) has length 1, so the drag is exactly as long as the case says while both axes
        // change. A distance of 500 ends at (400, 600).
        const Point to{100 + c.distance * 0.6, 200 + c.distance * 0.8};
        const auto plan = DragPlanner::plan(from, to, c.style, {});
        const bool object = c.style == DragStyle::object;
        // An object drag ends with a nudge, a step back and the release; a precise drag has the
        // release alone.
        const std::size_t ending = object ? 3 : 1;
        SCOPED_TRACE(::testing::Message() << c.distance << " " << rawValue(c.style));
        // The 500 point object drag gives 2 + 2 + 12 + 3 = 19 steps. This must be an assertion
        // that stops the test, because the lines below index into the plan by these counts.
        ASSERT_EQ(plan.steps.size(), 2 + c.thresholdSteps + c.travelSteps + ending);
        EXPECT_EQ(waits(plan, 0, c.firstWaits.size()), c.firstWaits);
        const std::size_t travel = 2 + c.thresholdSteps;
        // Starts at the second travel step, since the first one's wait was already checked through
        // firstWaits.
        for (std::size_t k = travel + 1; k < travel + c.travelSteps; ++k)
            EXPECT_EQ(plan.steps[k].waitMS, c.travelStepMS);
        // Threshold steps lie 4 and 10 points along the way.
        if (c.thresholdSteps >= 1) {
            EXPECT_NEAR(DragPlanner::distance(from, plan.steps[2].event.point), 4, 1e-9);
        }
        if (c.thresholdSteps == 2) {
            EXPECT_NEAR(DragPlanner::distance(from, plan.steps[3].event.point), 10, 1e-9);
        }
        // Travel moves forward and ends exactly at the target.
        for (std::size_t k = travel + 1; k < travel + c.travelSteps; ++k)
            EXPECT_GE(DragPlanner::distance(from, plan.steps[k].event.point),
                      DragPlanner::distance(from, plan.steps[k - 1].event.point));
        // Compared without a tolerance: eased positions may carry rounding error, but the last
        // travel step has to be the target itself.
        EXPECT_EQ(plan.steps[travel + c.travelSteps - 1].event.point, to);
        if (object) {
            // The waits belong to the nudge, the step back and the release, in that order.
            EXPECT_EQ(waits(plan, plan.steps.size() - 3, 3), (std::vector<double>{40, 12, 40}));
            // The nudge goes one point to the right and the next step returns, so the release
            // still happens on the target.
            EXPECT_EQ(plan.steps[plan.steps.size() - 3].event.point, (Point{to.x + 1, to.y}));
            EXPECT_EQ(plan.steps[plan.steps.size() - 2].event.point, to);
        } else {
            EXPECT_EQ(plan.steps.back().waitMS, 20);
        }
        EXPECT_EQ(plan.steps.back().event.kind, K::up);
        EXPECT_EQ(plan.steps.back().event.point, to);
        // The press directly follows the opening move, whatever the style or distance.
        EXPECT_EQ(plan.pressIndex(), 1u);
        EXPECT_EQ(plan.releaseIndex(), plan.steps.size() - 1);
        // Exact equality of doubles holds here because the waits are whole milliseconds, which add
        // up without rounding.
        double sum = 0;
        for (const auto& s : plan.steps) sum += s.waitMS;
        EXPECT_EQ(plan.totalMS(), sum);
        EXPECT_EQ(countKind(plan, K::down), 1u);
    }
}

// Uses the planner's own easing function for the expected values, so this pins where the curve is
// applied, not its shape.
TEST(DragPlanner, TravelIsEased) {
    const auto plan = DragPlanner::plan({0, 0}, {500, 0}, DragStyle::object, {});
    // After the threshold steps at 4 and 10 points: 12 steps over the remaining 490.
    for (std::size_t k = 1; k <= 12; ++k) {
        // Steps 0 to 3 are the move, the press and the two threshold steps, so travel step k sits
        // at index 3 + k. At k = 6 the eased half gives 10 + 490 × 0.5 = 255, and at k = 12 the
        // point is 500.
        const double want = 10 + 490 * DragPlanner::ease(static_cast<double>(k) / 12);
        EXPECT_NEAR(plan.steps[3 + k].event.point.x, want, 1e-9) << k;
    }
}

// With a distance of zero there is no direction to divide by, yet every point must stay at p. No
// threshold steps are made, and the minimum precise travel of 40 ms still gives four drag events.
TEST(DragPlanner, AStillDragTravelsInPlace) {
    const Point p{50, 50};
    const auto plan = DragPlanner::plan(p, p, DragStyle::precise, {});
    EXPECT_EQ(kinds(plan), (std::vector<K>{K::move, K::down, K::drag, K::drag, K::drag, K::drag, K::up}));
    for (const auto& s : plan.steps) EXPECT_EQ(s.event.point, p);
    EXPECT_EQ(plan.steps[2].waitMS, 25);  // the hold before the first movement
}

// A NaN coordinate makes the distance NaN, from which no step count can be worked out, so the plan
// falls back to a single drag event. It is still a complete press and release.
TEST(DragPlanner, UnreadablePointsGiveOneStraightStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Point to{nan, 10};
    const auto plan = DragPlanner::plan({0, 0}, to, DragStyle::precise, {});
    EXPECT_EQ(kinds(plan), (std::vector<K>{K::move, K::down, K::drag, K::up}));
    EXPECT_EQ(plan.steps[2].waitMS, 25);
    // Infinity, unlike NaN, still orders against the limits, so the travel time is clamped as for
    // a very long drag. Only the step count is checked here, not the points.
    const auto far = DragPlanner::plan({0, 0}, {std::numeric_limits<double>::infinity(), 0}, DragStyle::object, {});
    EXPECT_EQ(countKind(far, K::drag), 2 + 20 + 2u);  // thresholds, 320 ms of travel, nudge and back
}

// The requested hold is the wait of step 2, the first movement after the press, and is kept within
// 0 to 3000 ms.
TEST(DragPlanner, HoldTimeIsHeld) {
    struct Case {
        std::optional<double> hold;
        double want;
    };
    // No value and an unusable value differ: a missing hold takes the object default of 60, while
    // NaN becomes 0.
    const Case cases[] = {
        {5000, 3000}, {-5, 0}, {250, 250}, {std::nullopt, 60}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        const auto plan = DragPlanner::plan({0, 0}, {300, 0}, DragStyle::object, {.holdMS = c.hold});
        EXPECT_EQ(plan.steps[2].waitMS, c.want);
    }
}

// Modifier keys are pressed and released as key events of their own around the mouse steps, and
// the full flags also ride on each mouse step.
TEST(DragPlanner, ModifierKeysAndButton) {
    const std::uint64_t flags = 0x100000 | 0x20000 | 0x800000;  // cmd, shift, fn
    const auto plan = DragPlanner::plan({0, 0}, {100, 0}, DragStyle::object,
                                        {.flags = flags, .button = ToviCore::MouseButton::right});
    // The flags build up as keys go down: shift alone is 0x20000, and command on top of it makes
    // 0x120000. The fn bit gets no key event and is left out of these flags.
    EXPECT_EQ(plan.modifierDowns, (std::vector<KeyEventSpec>{{56, true, 0x20000}, {55, true, 0x120000}}));
    // Released in reverse order, each event carrying what is still held afterwards: shift remains
    // once command is up, then nothing.
    EXPECT_EQ(plan.modifierUps, (std::vector<KeyEventSpec>{{55, false, 0x20000}, {56, false, 0}}));
    for (const auto& s : plan.steps) {
        EXPECT_EQ(s.event.flags, flags);  // fn stays on the mouse steps
        EXPECT_EQ(s.event.button, ToviCore::MouseButton::right);
        EXPECT_EQ(s.event.clickState, 1);
    }
    // The order of the bits in the expression does not matter. The keys go down as control,
    // option, shift, command, and each event adds its own bit to the ones before.
    const auto all = ModifierKeys::of(0x40000 | 0x80000 | 0x20000 | 0x100000);
    EXPECT_EQ(all.downs, (std::vector<KeyEventSpec>{
                             {59, true, 0x40000}, {58, true, 0xC0000}, {56, true, 0xE0000}, {55, true, 0x1E0000}}));
    EXPECT_EQ(all.ups.back(), (KeyEventSpec{59, false, 0}));
    // With fn as the only flag there is no key to press, so both lists stay empty.
    EXPECT_EQ(ModifierKeys::of(0x800000), ModifierKeys{});
}

// The role is considered first; the frame and distance matter for roles such as a group, which may
// be a small draggable thing or a large container.
TEST(DragSubject, WhatADragCanShow) {
    struct Case {
        std::optional<std::string> role;
        std::optional<Rect> frame;
        double distance;
        DragSubject want;
    };
    const Rect small{0, 0, 50, 20};
    // For groups, a missing or empty frame shows nothing. A large one counts as an item once three
    // times the distance exceeds its sides: 3 × 150 = 450 passes for 300, while 3 × 100 = 300
    // fails for 310. The 300 by 100 group passes at just 30 points although 130 by 130 fails at
    // 40, so area alone does not separate them. A window is an item despite its size and a 5 point
    // drag.
    const Case cases[] = {
        {std::nullopt, small, 100, DragSubject::none},
        {"AXSlider", std::nullopt, 100, DragSubject::value},
        {"AXLevelIndicator", small, 100, DragSubject::value},
        {"AXStaticText", small, 100, DragSubject::text},
        {"AXSearchField", small, 100, DragSubject::text},
        {"AXWindow", Rect{0, 0, 2000, 2000}, 5, DragSubject::item},
        {"AXScrollArea", small, 100, DragSubject::none},
        {"AXGroup", std::nullopt, 100, DragSubject::none},
        {"AXGroup", Rect{0, 0, 0, 20}, 100, DragSubject::none},
        {"AXGroup", Rect{0, 0, 600, 500}, 100, DragSubject::none},  // above 250,000 square points
        {"AXGroup", Rect{0, 0, 300, 300}, 30, DragSubject::none},
        {"AXGroup", Rect{0, 0, 300, 300}, 150, DragSubject::item},
        {"AXGroup", Rect{0, 0, 300, 100}, 30, DragSubject::item},
        {"AXGroup", Rect{0, 0, 130, 130}, 40, DragSubject::none},
        {"AXGroup", Rect{0, 0, 130, 130}, 44, DragSubject::item},  // three times 44 is above 130
        {"AXGroup", Rect{0, 0, 310, 310}, 100, DragSubject::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DragSubjects::of(c.role, c.frame, c.distance), c.want) << c.role.value_or("(none)");
    EXPECT_EQ(rawValue(DragSubject::item), "item");
}

// The rectangle spans x 100 to 300 and y 100 to 200. A grab near a side, slightly inside or up to
// 8 points outside, counts as taking the edge, which judge uses to tell a resize from a move.
TEST(DragOutcome, GrabbedByTheEdge) {
    const Rect r{100, 100, 200, 100};
    EXPECT_TRUE(DragOutcome::byEdge({297, 150}, r));  // 3 inside the right edge
    EXPECT_TRUE(DragOutcome::byEdge({308, 150}, r));  // 8 outside it
    EXPECT_FALSE(DragOutcome::byEdge({309, 150}, r));
    EXPECT_TRUE(DragOutcome::byEdge({150, 95}, r));    // above the top edge
    EXPECT_FALSE(DragOutcome::byEdge({200, 150}, r));  // the middle
    // Lies 20 points past the right side and 120 below the bottom, too far from any edge.
    EXPECT_FALSE(DragOutcome::byEdge({320, 320}, r));
    EXPECT_TRUE(DragOutcome::byEdge({11, 10}, Rect{10, 10, 8, 8}));  // margins of a quarter side
    // A quarter of 8 is 2, and this point is 3 from the nearest side. Scaling the margin down
    // leaves a small item a middle that can be grabbed.
    EXPECT_FALSE(DragOutcome::byEdge({13, 14}, Rect{10, 10, 8, 8}));
}

// Each case gives the subject, the two probes and where the drag took hold; the order of the
// checks inside judge shows in cases that could match more than one outcome.
TEST(DragOutcome, Judgement) {
    using O = DragOutcome;
    using Kind = O::Kind;
    // Builds a probe for an item. Index and content are optional, so a case can supply just the
    // evidence it needs.
    const auto item = [](Rect frame, std::optional<std::int64_t> index = std::nullopt,
                         std::optional<std::string> content = std::nullopt) {
        return DragProbe{.frame = frame, .content = std::move(content), .index = index};
    };
    // Text and number are separate fields, since an element may report either one or both.
    const auto value = [](std::optional<std::string> text, std::optional<double> number) {
        return DragProbe{.value = std::move(text), .number = number};
    };
    const auto selection = [](std::optional<std::string> text) { return DragProbe{.selection = std::move(text)}; };
    const Rect box{100, 100, 200, 100};
    struct Case {
        const char* name;
        DragSubject subject;
        std::optional<DragProbe> before, after;
        std::optional<Point> grab;
        // The whole outcome is compared, including the frame or text it carries, not just its
        // kind.
        O want;
    };
    // The frame equals the one before, so an outcome of gone proves that a dead element is noticed
    // before its position is compared.
    DragProbe dead = item(box);
    dead.alive = false;
    // Numbers are compared when both sides have one, with a small tolerance, so 0.5 and
    // 0.5000000001 are the same; otherwise both texts are needed. A text is preferred for display,
    // with the number as fallback. For items, 2 points of drift is no move, and a size change of 1
    // or 2 points is ignored. The same growth from 200 to 240 wide is a resize when held by the
    // edge or with no grab point, but a reshape when held in the middle.
    const Case cases[] = {
        {"no subject", DragSubject::none, item(box), item(box), std::nullopt, O::of(Kind::unknown)},
        {"no probe", DragSubject::item, std::nullopt, item(box), std::nullopt, O::of(Kind::unknown)},
        {"gone", DragSubject::item, item(box), dead, std::nullopt, O::of(Kind::gone)},
        {"slider same", DragSubject::value, value(std::nullopt, 0.5), value(std::nullopt, 0.5000000001), std::nullopt,
         O::valueSame("0.5000000001")},
        {"slider moved", DragSubject::value, value("50%", 0.5), value(std::nullopt, 0.75), std::nullopt,
         O::valueChanged("50%", "0.75")},
        {"texts equal", DragSubject::value, value("a", std::nullopt), value("a", 3), std::nullopt, O::valueSame("a")},
        {"texts differ", DragSubject::value, value("a", std::nullopt), value("b", std::nullopt), std::nullopt,
         O::valueChanged("a", "b")},
        {"no value text", DragSubject::value, value(std::nullopt, 1), value("b", std::nullopt), std::nullopt,
         O::of(Kind::unknown)},
        {"selected", DragSubject::text, selection(std::nullopt), selection("hello"), std::nullopt,
         O::selected("hello")},
        {"empty selection", DragSubject::text, selection(std::nullopt), selection(""), std::nullopt,
         O::of(Kind::unchanged)},
        {"no selection", DragSubject::text, selection(std::nullopt), selection(std::nullopt), std::nullopt,
         O::of(Kind::unknown)},
        {"item no frame", DragSubject::item, item(box), DragProbe{}, std::nullopt, O::of(Kind::unknown)},
        {"moved", DragSubject::item, item(box), item({200, 100, 201, 98}), std::nullopt, O::moved({200, 100, 201, 98})},
        {"reordered by index", DragSubject::item, item(box, 2), item({102, 100, 200, 100}, 3), std::nullopt,
         O::of(Kind::reordered)},
        {"reordered by content", DragSubject::item, item(box, 2, "a"), item(box, 2, "b"), std::nullopt,
         O::of(Kind::reordered)},
        {"unchanged", DragSubject::item, item(box, 2, "a"), item(box, 2, "a"), std::nullopt, O::of(Kind::unchanged)},
        {"resized at the edge", DragSubject::item, item(box), item({100, 100, 240, 100}), Point{297, 150},
         O::resized({100, 100, 240, 100})},
        {"moved while growing", DragSubject::item, item(box), item({200, 100, 210, 100}), Point{200, 150},
         O::moved({200, 100, 210, 100})},
        {"reshaped", DragSubject::item, item(box), item({100, 100, 240, 100}), Point{200, 150},
         O::reshaped({100, 100, 240, 100})},
        {"resized without a grab", DragSubject::item, item(box), item({300, 300, 240, 100}), std::nullopt,
         O::resized({300, 300, 240, 100})},
    };
    for (const auto& c : cases) EXPECT_EQ(O::judge(c.subject, c.before, c.after, c.grab), c.want) << c.name;
    EXPECT_TRUE(O::moved(box).isChange());
    // A vanished item counts as a change, whereas an outcome that could not be decided does not.
    EXPECT_TRUE(O::of(Kind::gone).isChange());
    EXPECT_FALSE(O::valueSame("a").isChange());
    EXPECT_FALSE(O::of(Kind::unclear).isChange());
}

// Checks that the message and the ok flag agree for each kind of outcome. An uncertain outcome
// stays ok with advice to look, and failure is kept for a value or item seen not to change.
TEST(DragReport, Sentences) {
    using O = DragOutcome;
    using Kind = O::Kind;
    const std::string recheck = "check the screen before dragging again";
    struct Case {
        std::string what;
        O outcome;
        // A copy-drag leaves the original in place, so this turns an unchanged item from a failure
        // into a success.
        bool copy;
        bool ok;
        std::string message;
    };
    // An empty name gives plain "dragged". Sizes are rounded to whole points, so 320.4 by 199.5
    // reads 320 by 200, and a selection of 70 characters is cut to 60.
    const Case cases[] = {
        {"", O::moved({}), false, true, "dragged; it moved"},
        {"the file", O::resized({0, 0, 320.4, 199.5}), false, true, "dragged the file; it is now 320\u00D7200 points"},
        {"it", O::reshaped({}), false, true,
         "dragged it; Lanternfly could not tell whether it moved (the app may still be updating); " + recheck},
        {"x", O::of(Kind::unclear), false, true,
         "dragged x; Lanternfly could not tell whether it moved (the app may still be updating); " + recheck},
        {"the slider", O::valueChanged("1", "2"), false, true,
         "dragged the slider; the value changed from \u201C1\u201D to \u201C2\u201D"},
        {"the slider", O::valueSame("1"), false, false,
         "dragged the slider, but Lanternfly could not see the value change (still \u201C1\u201D); " + recheck},
        {"", O::selected(std::string(70, 'w')), false, true,
         "dragged; selected \u201C" + std::string(60, 'w') + "\u201D"},
        {"", O::of(Kind::reordered), false, true, "dragged; the list changed: its place now shows another item"},
        {"", O::of(Kind::gone), false, true,
         "dragged; it is no longer where it was (dropped somewhere, moved into the target, or redrawn); look to see "
         "where it went"},
        {"the icon", O::of(Kind::unchanged), true, true,
         "dragged the icon; the original stayed in place, as a copy-drag leaves it; look to find the copy"},
        {"the icon", O::of(Kind::unchanged), false, false,
         "dragged the icon, but Lanternfly could not see the icon move: it still shows where it was; " + recheck},
        {"", O::of(Kind::unknown), false, true,
         "dragged; Lanternfly could not read back what moved (the start is not an element it can check), so look to "
         "confirm"},
    };
    for (const auto& c : cases) {
        // The background flag and the other app's name are switched off here; the next test covers
        // them.
        const auto r = DragReport::result(c.what, c.outcome, c.copy, false, std::nullopt);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.ok, c.ok) << c.message;
    }
}

// A drop on another app cannot be read back, so the message has to say so and the rules for
// success change.
TEST(DragReport, OntoAnotherAppAndInTheBackground) {
    using O = DragOutcome;
    const std::string note = "; Lanternfly cannot see whether Finder took it: check its window";
    // The same unchanged item without an app name is a failure; with one it is a success, because
    // the original normally stays put.
    EXPECT_EQ(DragReport::result("the file", O::of(O::Kind::unchanged), false, false, "Finder"),
              (DragReport::Result{true,
                                  "dragged the file and let go over Finder's window; the original stays where "
                                  "it was, as a drop on another app leaves it" +
                                      note}));
    // Fixes the order of the clauses: background remark, the window dropped on, the outcome, then
    // the closing note.
    EXPECT_EQ(
        DragReport::result("the file", O::moved({}), false, true, "Finder"),
        (DragReport::Result{
            true,
            "dragged the file (sent to the app in the background) and let go over Finder's window; it moved" + note}));
    // The other app's name excuses an item that stayed put, but not a value that failed to change.
    EXPECT_EQ(DragReport::result("", O::valueSame("3"), false, false, "Finder").ok, false);
    EXPECT_EQ(DragReport::result("", O::moved({}), false, true, std::nullopt).message,
              "dragged (sent to the app in the background); it moved");
}

}  // namespace
}  // namespace ToviAct
