// Loop memory: screen states, strikes, refusals and their texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Prompt/LoopMemory.h"
#include "ToviAgent/ScreenText/tests/ScreenTextFixtures.h"

namespace ToviAgent {
namespace {

using ToviCore::Observation;
using Thumb = std::vector<std::uint8_t>;

// The default thumb has 64 bytes of value 100; passing std::nullopt builds a state without one.
ScreenState state(const Observation& look = ScreenFixtures::mailLook(), std::optional<Thumb> thumb = Thumb(64, 100)) {
    return ScreenState(look, std::move(thumb));
}

// Two states may differ slightly and still be the same, so small shifts and picture noise don't
// pass for progress. Frames may be off by up to 16. A thumb byte counts as different from a gap of
// 41 on, and up to 16 such bytes are tolerated. Texts, the enabled flag and the number of elements
// must agree exactly, while pointer and window list are ignored.
TEST(LoopMemory, ScreenStateSameness) {
    struct Case {
        const char* what;
        std::function<void(Observation&, std::optional<Thumb>&)> change;
        bool same;
    };
    auto moveAll = [](double by) {
        return [by](Observation& o, std::optional<Thumb>&) {
            for (auto& e : o.elements) e.frame.x += by, e.frame.h += by;
        };
    };
    auto bytes = [](std::size_t n, int delta) {
        return [n, delta](Observation&, std::optional<Thumb>& t) {
            // The largest sum is 100 + 41 = 141, which fits a byte, so the cast does not wrap and
            // the gap is exactly delta.
            for (std::size_t i = 0; i < n; ++i) (*t)[i] = static_cast<std::uint8_t>((*t)[i] + delta);
        };
    };
    std::vector<Case> cases{
        {"unchanged", [](Observation&, std::optional<Thumb>&) {}, true},
        {"moved 10", moveAll(10), true},
        {"moved 16", moveAll(16), true},
        {"moved 17", moveAll(17), false},
        {"16 bytes differ", bytes(16, 41), true},
        {"17 bytes differ", bytes(17, 41), false},
        {"many bytes differ a little", bytes(64, 40), true},
        {"thumb missing", [](Observation&, std::optional<Thumb>& t) { t.reset(); }, false},
        {"thumb shorter", [](Observation&, std::optional<Thumb>& t) { t->pop_back(); }, false},
        {"extra element", [](Observation& o, std::optional<Thumb>&) { o.elements.push_back(o.elements[0]); }, false},
        {"label", [](Observation& o, std::optional<Thumb>&) { o.elements[2].label = "x"; }, false},
        {"value", [](Observation& o, std::optional<Thumb>&) { o.elements[3].value = "x"; }, false},
        {"enabled", [](Observation& o, std::optional<Thumb>&) { o.elements[2].enabled = true; }, false},
        {"title", [](Observation& o, std::optional<Thumb>&) { o.windowTitle = "x"; }, false},
        {"notice", [](Observation& o, std::optional<Thumb>&) { o.notice = "x"; }, false},
        {"pointer and windows", [](Observation& o, std::optional<Thumb>&) { o.cursor.reset(), o.windows.clear(); },
         true},
    };
    const ScreenState base = state();
    for (const auto& c : cases) {
        Observation look = ScreenFixtures::mailLook();
        std::optional<Thumb> thumb = Thumb(64, 100);
        c.change(look, thumb);
        EXPECT_EQ(base.same(ScreenState(look, thumb)), c.same) << c.what;
        // Asked in the other direction too, since the answer must not depend on which state came
        // first.
        EXPECT_EQ(ScreenState(look, thumb).same(base), c.same) << c.what;
    }
    // A missing thumb on both sides is no difference; on one side alone it is, as the case above
    // shows.
    EXPECT_TRUE(state(ScreenFixtures::mailLook(), std::nullopt).same(state(ScreenFixtures::mailLook(), std::nullopt)));
    EXPECT_TRUE(base.structure.has_value());
}

// A run that ends in a state the entry already knows adds a strike. The first run meets a new
// state and gets 0, so five runs on one screen give 0, 1, 2, 3, 4, and the action is refused from
// the fourth strike on.
TEST(LoopMemory, StrikesClimbOnKnownStatesAndRefuse) {
    LoopMemory memory;
    const ScreenState s = state();
    EXPECT_FALSE(memory.refuses("click 3", s));
    // A strike against an unknown key is dropped and must not create an entry.
    EXPECT_EQ(memory.strike("click 3"), std::nullopt);
    EXPECT_TRUE(memory.entries.empty());
    std::vector<std::int64_t> strikes;
    for (int i = 0; i < 5; ++i) {
        strikes.push_back(memory.record("click 3", "click Get Mail", s).strikes);
        EXPECT_EQ(memory.refuses("click 3", s), i == 4) << i;
    }
    EXPECT_EQ(strikes, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    auto refused = memory.strike("click 3");
    ASSERT_TRUE(refused);
    // A direct strike raises the strikes from 4 to 5 but leaves the runs at 5, because a refused
    // action did not run.
    EXPECT_EQ(refused->strikes, 5);
    EXPECT_EQ(refused->runs, 5);
    EXPECT_EQ(LoopMemory::refusal(*refused, false),
              "not run: you have done this 5 times with no lasting effect on the screen. Do something different: "
              "read the screen again and find what is actually wrong");
    EXPECT_EQ(LoopMemory::note(*refused, true),
              "You have now done click Get Mail 5 times, and the screen keeps coming back to how it already was "
              "after it: it has had no lasting effect. Do something different: read the screen and the picture "
              "again and find what is actually wrong.");
    // A different screen is not refused, and a new state resets the strikes.
    Observation other = ScreenFixtures::mailLook();
    other.windowTitle = "Sent";
    // Strikes alone don't refuse: the current screen must also be one the entry has seen, and this
    // title is new to it.
    EXPECT_FALSE(memory.refuses("click 3", state(other)));
    auto fresh = memory.record("click 3", "click Get Mail", state(other));
    // The new state clears the strikes, but runs go on counting and the earlier state stays known.
    // That is why the old screen is no longer refused below although it is still remembered.
    EXPECT_EQ(fresh.strikes, 0);
    EXPECT_EQ(fresh.runs, 6);
    EXPECT_EQ(fresh.states.size(), 2u);
    EXPECT_FALSE(memory.refuses("click 3", s));
}

TEST(LoopMemory, CapsOnStatesAndEntries) {
    LoopMemory memory;
    // The title alone makes the states distinct, so nine calls with different numbers give nine
    // states.
    auto titled = [](int n) {
        Observation o = ScreenFixtures::mailLook();
        o.windowTitle = "t" + std::to_string(n);
        return state(o);
    };
    for (int i = 0; i < 9; ++i) memory.record("k", "k", titled(i));
    auto entry = memory.entry("k");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->states.size(), LoopMemory::maxStates);
    // Of the nine states t0 to t8 the oldest, t0, has been pushed out, so t1 now stands in front.
    EXPECT_EQ(entry->states.front(), titled(1));
    // Sixteen further keys bring the total to seventeen, one over the limit, and "k" goes because
    // it was touched least recently.
    for (int i = 0; i < 16; ++i) memory.record("other " + std::to_string(i), "x", titled(0));
    EXPECT_EQ(memory.entries.size(), LoopMemory::maxEntries);
    EXPECT_FALSE(memory.entry("k"));
    // Touching an entry moves it to the end, so the least recently touched goes first.
    memory.strike("other 0");
    // The strike has moved "other 0" behind the rest, which leaves "other 1" in front as the entry
    // this record evicts.
    memory.record("new", "x", titled(0));
    EXPECT_TRUE(memory.entry("other 0"));
    EXPECT_FALSE(memory.entry("other 1"));
    EXPECT_EQ(memory.entries.back().key, "new");
}

// Two long texts typed into one field share their first 40 characters: the
// second is no repeat of the first.
TEST(LoopMemory, AStepKeyTellsLongTextsApartByTheirWhole) {
    using ToviCore::Action;
    using ToviCore::Target;
    const Observation look = ScreenFixtures::mailLook();
    // Forty equal characters, so the texts built from it differ only after the point where a key
    // shortened to that length would end.
    const std::string head(40, 'a');
    struct Case {
        const char* what;
        Action one;
        Action other;
        bool same;
    };
    const std::vector<Case> cases{
        {"long typed texts", Action(Action::Type{.text = head + " first", .into = Target::element(1)}),
         Action(Action::Type{.text = head + " second", .into = Target::element(1)}), false},
        {"long values set", Action(Action::SetValue{1, head + " first"}), Action(Action::SetValue{1, head + " second"}),
         false},
        {"one long text twice", Action(Action::Type{.text = head + " first", .into = Target::element(1)}),
         Action(Action::Type{.text = head + " first", .into = Target::element(1)}), true},
        {"short texts", Action(Action::Type{.text = "Dinner", .into = Target::element(1)}),
         Action(Action::Type{.text = "Lunch", .into = Target::element(1)}), false},
    };
    // The key decides whether two steps share strikes. If both long texts had one key, typing the
    // second could be counted, and refused, as a repeat of the first.
    for (const auto& c : cases) {
        const std::string a = LoopMemory::stepKey(c.one, nullptr, &look);
        const std::string b = LoopMemory::stepKey(c.other, nullptr, &look);
        EXPECT_EQ(a == b, c.same) << c.what << ": " << a << " / " << b;
    }
    // A short text keeps the key it always had.
    const Action dinner(Action::Type{.text = "Dinner", .into = Target::element(1)});
    // For a short text the description already holds all of it, so the key is exactly that
    // description with nothing added.
    EXPECT_EQ(LoopMemory::stepKey(dinner, nullptr, &look), ActionCodec::describe(dinner, &look));
}

}  // namespace
}  // namespace ToviAgent
