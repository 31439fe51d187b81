// Stroke plans through points, mouse holds, waits cut into pieces, and key
// holds with auto-repeat at the system's timing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ToviAct/Core/StrokePlanner.h"

namespace ToviAct {
namespace {

using K = MouseEventKind;
using ToviCore::KeyCombo;
using ToviCore::MouseButton;
using ToviCore::Point;
using Step = HoldPlanner::KeyStep;

// Keeps just the drag events in their order, so the tests can count and index movements without
// the move, down and up steps around them.
std::vector<DragStep> drags(const DragPlan& plan) {
    std::vector<DragStep> out;
    for (const auto& s : plan.steps)
        if (s.event.kind == K::drag) out.push_back(s);
    return out;
}

// The length is the sum of the straight segments: 5 for the 3-4-5 triangle plus 6 straight on
// makes 11. Fewer than two points have no length.
TEST(StrokePlanner, Length) {
    EXPECT_EQ(StrokePlanner::length({}), 0);
    EXPECT_EQ(StrokePlanner::length({{1, 1}}), 0);
    EXPECT_EQ(StrokePlanner::length({{0, 0}, {3, 4}, {3, 10}}), 11);
}

// Even without movement the plan has its three steps. Each wait is the time before its own event:
// the pointer moves at once, the button goes down 30 ms later and comes up 30 ms after that.
TEST(StrokePlanner, OnePointPressesAndReleasesInPlace) {
    const Point p{40, 50};
    const auto plan = StrokePlanner::plan({p}, 0, MouseButton::left);
    ASSERT_EQ(plan.steps.size(), 3u);
    EXPECT_EQ(plan.steps[0], (DragStep{0, {.kind = K::move, .point = p}}));
    EXPECT_EQ(plan.steps[1], (DragStep{30, {.kind = K::down, .point = p}}));
    EXPECT_EQ(plan.steps[2], (DragStep{30, {.kind = K::up, .point = p}}));
    EXPECT_EQ(plan.style, DragStyle::precise);
    // Repeated points add no movement either.
    EXPECT_EQ(StrokePlanner::plan({p, p, p}, 0, MouseButton::left).steps.size(), 3u);
}

TEST(StrokePlanner, MovementsAreSpacedAlongThePath) {
    struct Case {
        std::vector<Point> points;
        std::size_t drags;
        double firstX;  // of the first movement
    };
    // Spacing is 4 points, or a 200th of the path when that is more, which keeps long strokes at
    // 200 movements: 2000 / 200 = 10. The count is rounded up and the segment divided evenly, so a
    // length of 5 gives two movements of 2.5 instead of one of 4 and a short rest.
    const Case cases[] = {
        {{{0, 0}, {100, 0}}, 25, 4},       // spacing 4
        {{{0, 0}, {2000, 0}}, 200, 10},    // spacing 2000 / 200
        {{{0, 0}, {3, 0}}, 1, 3},          // one drag straight to the end
        {{{0, 0}, {5, 0}}, 2, 2.5},        // ⌈5 / 4⌉ = 2
        {{{0, 0}, {0, 0}, {3, 0}}, 1, 3},  // the repeated point adds nothing
    };
    for (const auto& c : cases) {
        const auto plan = StrokePlanner::plan(c.points, 0, MouseButton::left);
        const auto moves = drags(plan);
        ASSERT_EQ(moves.size(), c.drags);
        EXPECT_EQ(moves.front().event.point.x, c.firstX);
        // The first movement waits 40 ms after the press; the later ones follow at 120 a second,
        // about 8.33 ms apart.
        EXPECT_EQ(moves.front().waitMS, 40);
        for (std::size_t i = 1; i < moves.size(); ++i) EXPECT_EQ(moves[i].waitMS, 1000.0 / 120);
        // The last movement has to hit the final point exactly, with no rounding left over,
        // because the release happens at that same point.
        EXPECT_EQ(moves.back().event.point, c.points.back());
        EXPECT_EQ(plan.steps.back(), (DragStep{30, {.kind = K::up, .point = c.points.back()}}));
    }
    // The first loop checks only the first and last positions; this one checks those in between,
    // at 4, 8, 12 and so on up to 100.
    const auto spaced = drags(StrokePlanner::plan({{0, 0}, {100, 0}}, 0, MouseButton::left));
    for (std::size_t i = 0; i < spaced.size(); ++i) EXPECT_DOUBLE_EQ(spaced[i].event.point.x, 4.0 * (i + 1));
}

// Rounding up happens in each segment, not over the whole path. The 30 points as one path would
// give 8 movements at spacing 4 and could pass by the corners; three for each side make 9, and
// movements 2, 5 and 8 land on the points.
TEST(StrokePlanner, SeveralSegmentsEachEndExactlyAtTheirPoint) {
    const std::vector<Point> points{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto moves = drags(StrokePlanner::plan(points, 0, MouseButton::left));
    // ⌈10 / 4⌉ = 3 moves a segment.
    ASSERT_EQ(moves.size(), 9u);
    EXPECT_EQ(moves[2].event.point, points[1]);
    EXPECT_EQ(moves[5].event.point, points[2]);
    EXPECT_EQ(moves[8].event.point, points[3]);
}

TEST(StrokePlanner, UnreadablePointsAddNoMovement) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN or infinite coordinate must not reach the length, or the spacing and the count would
    // be unusable. The readable points, 8 apart, need two movements, five steps in all; the bound
    // of seven leaves some room but rules out a runaway plan. The button must still come up at the
    // end.
    const auto plan = StrokePlanner::plan({{0, 0}, {nan, 5}, {inf, 0}, {8, 0}}, 0, MouseButton::left);
    EXPECT_LE(plan.steps.size(), 7u);
    EXPECT_EQ(plan.steps.back().event.kind, K::up);
}

TEST(StrokePlanner, ModifiersAndButton) {
    const std::uint64_t flags = 0x100000 | 0x20000;
    const auto plan = StrokePlanner::plan({{0, 0}, {20, 0}}, flags, MouseButton::middle);
    // Flags build up as the keys go down: the first event carries its own 0x20000, the second
    // both, 0x120000. The releases run in reverse order and each carries what is still held after
    // it, so the last one has 0.
    EXPECT_EQ(plan.modifierDowns, (std::vector<KeyEventSpec>{{56, true, 0x20000}, {55, true, 0x120000}}));
    EXPECT_EQ(plan.modifierUps, (std::vector<KeyEventSpec>{{55, false, 0x20000}, {56, false, 0}}));
    for (const auto& s : plan.steps) {
        EXPECT_EQ(s.event.button, MouseButton::middle);
        EXPECT_EQ(s.event.flags, flags);
        EXPECT_EQ(s.event.clickState, 1);
    }
    // The flag 0x800000 has no key stroke of its own here, so there is nothing to press or
    // release. It still has to appear on the mouse events, which the line after checks on the
    // first drag.
    const auto fnOnly = StrokePlanner::modifierKeys(0x800000);
    EXPECT_TRUE(fnOnly.downs.empty());
    EXPECT_TRUE(fnOnly.ups.empty());
    EXPECT_EQ(StrokePlanner::plan({{0, 0}, {20, 0}}, 0x800000, MouseButton::left).steps[2].event.flags, 0x800000u);
}

TEST(HoldPlanner, MouseHold) {
    struct Case {
        std::int64_t ms;
        double held;
    };
    // The hold is kept between 1 and 5000 ms. Zero and the most negative number both become 1, so
    // the release never comes at the same instant as the press.
    const Case cases[] = {{0, 1}, {9000, 5000}, {700, 700}, {std::numeric_limits<std::int64_t>::min(), 1}};
    for (const auto& c : cases) {
        const auto plan = HoldPlanner::press({3, 4}, c.ms, MouseButton::right);
        ASSERT_EQ(plan.steps.size(), 3u);
        EXPECT_EQ(plan.steps[0], (DragStep{0, {.kind = K::move, .point = {3, 4}, .button = MouseButton::right}}));
        EXPECT_EQ(plan.steps[1], (DragStep{30, {.kind = K::down, .point = {3, 4}, .button = MouseButton::right}}));
        EXPECT_EQ(plan.steps[2], (DragStep{c.held, {.kind = K::up, .point = {3, 4}, .button = MouseButton::right}}));
        EXPECT_TRUE(plan.modifierDowns.empty());
    }
}

TEST(HoldPlanner, WaitsCutIntoPieces) {
    // Pieces are at most 250 ms, with the rest last: 250 + 250 + 100 = 600. Nothing is rounded up,
    // so half a millisecond stays as it is. Zero, negative, NaN and infinite waits give no pieces
    // at all.
    EXPECT_EQ(HoldPlanner::chunks(600), (std::vector<double>{250, 250, 100}));
    EXPECT_EQ(HoldPlanner::chunks(250), (std::vector<double>{250}));
    EXPECT_EQ(HoldPlanner::chunks(0.5), (std::vector<double>{0.5}));
    EXPECT_TRUE(HoldPlanner::chunks(0).empty());
    EXPECT_TRUE(HoldPlanner::chunks(-5).empty());
    EXPECT_TRUE(HoldPlanner::chunks(std::numeric_limits<double>::quiet_NaN()).empty());
    EXPECT_TRUE(HoldPlanner::chunks(std::numeric_limits<double>::infinity()).empty());
    // A wait too long to cut ends all the same.
    EXPECT_EQ(HoldPlanner::chunks(1e300).size(), 40000u);
}

TEST(HoldPlanner, RepeatTiming) {
    using T = HoldPlanner::RepeatTiming;
    EXPECT_EQ(HoldPlanner::repeatTiming(std::nullopt, std::nullopt), (T{375, 90}));
    // The settings count in units of 15 ms: 15 becomes 225 and 2 becomes 30. A missing setting
    // takes its default, 375 or 90, each on its own, and anything below one unit is raised to 15
    // ms.
    EXPECT_EQ(HoldPlanner::repeatTiming(15, 2), (T{225, 30}));
    EXPECT_EQ(HoldPlanner::repeatTiming(0, 0), (T{15, 15}));
    EXPECT_EQ(HoldPlanner::repeatTiming(-4, std::nullopt), (T{15, 90}));
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // The product has to be formed in floating point; as a 64-bit integer, the highest value times
    // 15 would overflow.
    EXPECT_EQ(HoldPlanner::repeatTiming(most, most).initialMS, static_cast<double>(most) * 15);
}

TEST(HoldPlanner, WhichCombosRepeat) {
    struct Case {
        const char* combo;
        bool repeats;
    };
    // A key repeats alone or with shift or option, but not with cmd or control. The listed keys
    // such as return, tab and delete do not repeat even without modifiers.
    const Case cases[] = {{"a", true},          {"shift+a", true}, {"option+left", true},   {"cmd+a", false},
                          {"control+a", false}, {"return", false}, {"tab", false},          {"space", false},
                          {"escape", false},    {"delete", false}, {"forwarddelete", false}};
    for (const auto& c : cases) {
        const auto combo = KeyCombo::parse(c.combo);
        ASSERT_TRUE(combo) << c.combo;
        EXPECT_EQ(HoldPlanner::repeats(*combo), c.repeats) << c.combo;
    }
}

// The strokes of a combo: modifier downs, the key, modifier ups.
std::vector<KeyEventSpec> strokes(std::uint16_t code, bool shift) {
    std::vector<KeyEventSpec> out;
    if (shift) out.push_back({56, true, 0x20000});
    // The key's own down and up both carry the shift flag, since shift is still held around them;
    // only the release of shift itself goes back to 0.
    const std::uint64_t flags = shift ? 0x20000 : 0;
    out.push_back({code, true, flags});
    out.push_back({code, false, flags});
    if (shift) out.push_back({56, false, 0});
    return out;
}

TEST(HoldPlanner, HoldingOneKeyRepeatsItUntilTheRelease) {
    const KeyCombo a{.key = "a"};
    const auto steps = HoldPlanner::key(strokes(0, false), a, 1000, {375, 90});
    ASSERT_TRUE(steps);
    std::vector<double> waits;
    for (const auto& s : *steps) waits.push_back(s.waitMS);
    // The first repeat comes after 375 ms and six more follow 90 ms apart, which reaches 915. The
    // next would come at 1005, after the release, so the key comes up after the 85 ms that are
    // left of 1000.
    EXPECT_EQ(waits, (std::vector<double>{0, 375, 90, 90, 90, 90, 90, 90, 85}));
    EXPECT_FALSE(steps->front().repeated);
    // Repeats are further downs of the same key with no up between them, told from the first press
    // only by the repeated mark.
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ((*steps)[i], (Step{waits[i], {0, true, 0}, true}));
    EXPECT_EQ(steps->back(), (Step{85, {0, false, 0}, false}));
}

TEST(HoldPlanner, KeysThatDoNotRepeatAreHeldTheWholeTime) {
    struct Case {
        const char* combo;
        std::uint16_t code;
        std::int64_t ms;
        double held;
    };
    // Two steps mean a down and an up with the whole hold between them. A repeat has to come
    // strictly before the release, so 375 ms gives none. The strokes passed for cmd+a hold no
    // modifier: the combo, not the strokes, decides whether the key repeats.
    const Case cases[] = {
        {"cmd+a", 0, 1000, 1000}, {"return", 36, 1000, 1000},
        {"tab", 48, 1000, 1000},  {"a", 0, 300, 300},  // shorter than the initial delay
        {"a", 0, 0, 1},           {"a", 0, 375, 375},  // the first repeat would come exactly at the release
    };
    for (const auto& c : cases) {
        const auto combo = KeyCombo::parse(c.combo);
        const auto steps = HoldPlanner::key(strokes(c.code, false), *combo, c.ms, {375, 90});
        ASSERT_TRUE(steps);
        ASSERT_EQ(steps->size(), 2u) << c.combo;
        EXPECT_EQ((*steps)[0], (Step{0, {c.code, true, 0}, false}));
        EXPECT_EQ((*steps)[1], (Step{c.held, {c.code, false, 0}, false}));
    }
}

TEST(HoldPlanner, ALongHoldStopsRepeatingAfterTwoHundred) {
    // The 60000 ms are cut to 5000. At 15 ms each, 200 repeats take 3000 ms, where 5000 would have
    // room for over 300; the remaining 2000 ms pass in silence before the release.
    const auto steps = HoldPlanner::key(strokes(0, true), KeyCombo{.key = "a"}, 60000, {15, 15});
    ASSERT_TRUE(steps);
    std::size_t repeats = 0;
    double total = 0;
    double downAt = 0;
    for (const auto& s : *steps) {
        total += s.waitMS;
        repeats += s.repeated;
        // Marks the time of the real press, so that the hold is measured from there and not from
        // the modifier before it.
        if (s.event == KeyEventSpec{0, true, 0x20000} && !s.repeated) downAt = total;
    }
    EXPECT_EQ(repeats, 200u);
    EXPECT_EQ(total - downAt, 5000);  // released after the longest hold
    EXPECT_EQ(steps->front(), (Step{0, {56, true, 0x20000}, false}));
    EXPECT_EQ(steps->back(), (Step{0, {56, false, 0}, false}));
}

TEST(HoldPlanner, SequencesWithoutAHoldableKeyHaveNoPlan) {
    const KeyCombo a{.key = "a"};
    const HoldPlanner::RepeatTiming timing{375, 90};
    // A plan needs a key that goes down and then comes up again with the same code. Each row
    // breaks that in another way, and the answer is no plan rather than a partly held key.
    const std::vector<std::vector<KeyEventSpec>> bad{
        {},
        {{56, true, 0x20000}, {56, false, 0}},  // modifiers only
        {{0, true, 0}},                         // no release
        {{0, true, 0}, {1, false, 0}},          // released another key
        {{0, true, 0}, {0, true, 0}},
    };
    for (const auto& specs : bad) EXPECT_FALSE(HoldPlanner::key(specs, a, 1000, timing));
}

TEST(HoldPlanner, HoldingSeveralCombosAtOnce) {
    const KeyCombo a{.modifiers = {ToviCore::KeyModifier::shift}, .key = "a"};
    const KeyCombo b{.modifiers = {ToviCore::KeyModifier::shift}, .key = "b"};
    const auto steps = HoldPlanner::keys({strokes(0, true), strokes(11, true)}, {a, b}, 600, {375, 90});
    ASSERT_TRUE(steps);
    // Shift, shared by both strokes, goes down once and comes up once. The keys go down 8 ms apart
    // and come up in reverse order, also 8 ms apart. The hold counts from the last down: 375 + 90
    // + 90 = 555, which leaves 45 of the 600. Only the last key repeats.
    const std::vector<Step> want{
        {0, {56, true, 0x20000}, false},   {0, {0, true, 0x20000}, false},  {8, {11, true, 0x20000}, false},
        {375, {11, true, 0x20000}, true},  {90, {11, true, 0x20000}, true}, {90, {11, true, 0x20000}, true},
        {45, {11, false, 0x20000}, false}, {8, {0, false, 0x20000}, false}, {0, {56, false, 0}, false},
    };
    EXPECT_EQ(*steps, want);

    // The last combo decides the repeats: here it holds cmd.
    const KeyCombo cmdB{.modifiers = {ToviCore::KeyModifier::cmd}, .key = "b"};
    // With no repeats, four steps are left: both downs and both ups, with the full 600 ms before
    // the first release.
    const auto noRepeat = HoldPlanner::keys({strokes(0, false), strokes(11, false)}, {a, cmdB}, 600, {375, 90});
    ASSERT_TRUE(noRepeat);
    EXPECT_EQ(noRepeat->size(), 4u);
    EXPECT_EQ((*noRepeat)[2], (Step{600, {11, false, 0}, false}));
}

TEST(HoldPlanner, CombosThatCannotBeHeldTogether) {
    const KeyCombo a{.key = "a"};
    const HoldPlanner::RepeatTiming timing{375, 90};
    EXPECT_FALSE(HoldPlanner::keys({strokes(0, false)}, {a}, 500, timing));                       // one combo
    EXPECT_FALSE(HoldPlanner::keys({strokes(0, false), strokes(1, false)}, {a}, 500, timing));    // counts differ
    EXPECT_FALSE(HoldPlanner::keys({strokes(0, true), strokes(1, false)}, {a, a}, 500, timing));  // prefixes differ
    EXPECT_FALSE(HoldPlanner::keys({strokes(0, false), {}}, {a, a}, 500, timing));
    // Codes and downs agree here and only the flags of the final release differ. That is enough to
    // refuse, because the shared ending is sent once for all the combos.
    auto otherSuffix = strokes(1, true);
    otherSuffix.back().flags = 0x1;
    EXPECT_FALSE(HoldPlanner::keys({strokes(0, true), otherSuffix}, {a, a}, 500, timing));
}

}  // namespace
}  // namespace ToviAct
