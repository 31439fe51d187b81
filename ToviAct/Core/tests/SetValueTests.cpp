// The decisions behind setting a control to a value: its kind, on/off
// words and values, whether to press, whether a number was reached, steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ToviAct/Core/SetValueLogic.h"

namespace ToviAct {
namespace {

using Kind = SetValueKind;
using ToviPlatform::AttributeValue;

// The role decides first and the subrole counts only for some roles: a button with the AXSwitch
// subrole is a toggle, but a text field with the same subrole stays text. Names must match in
// exact case, so "axcheckbox" falls through to other.
TEST(SetValueLogic, KindOfControl) {
    struct Case {
        std::string role;
        std::optional<std::string> subrole;
        Kind want;
    };
    const Case cases[] = {
        {"AXCheckBox", std::nullopt, Kind::toggle},   {"AXButton", "AXSwitch", Kind::toggle},
        {"AXButton", "AXToggle", Kind::toggle},       {"AXButton", std::nullopt, Kind::other},
        {"AXRow", std::nullopt, Kind::disclosure},    {"AXScrollBar", std::nullopt, Kind::numeric},
        {"AXTextField", "AXSwitch", Kind::text},      {"AXComboBox", std::nullopt, Kind::choice},
        {"AXSearchField", std::nullopt, Kind::text},  {"AXSwitch", std::nullopt, Kind::toggle},
        {"AXStepper", std::nullopt, Kind::numeric},   {"axcheckbox", std::nullopt, Kind::other},
        {"AXMenuButton", std::nullopt, Kind::choice}, {"AXDisclosureTriangle", std::nullopt, Kind::disclosure},
    };
    for (const auto& c : cases) EXPECT_EQ(SetValueLogic::kind(c.role, c.subrole), c.want) << c.role;
    // Each kind must survive the trip to its raw value and back, so a kind added without its name
    // being readable again would fail here once it is put in this list.
    for (const auto kind : {Kind::text, Kind::toggle, Kind::numeric, Kind::choice, Kind::disclosure, Kind::other})
        EXPECT_EQ(setValueKind(rawValue(kind)), kind);
    // Raw values are read in exact case; an unknown word gives nothing instead of falling back to
    // other.
    EXPECT_EQ(setValueKind("Toggle"), std::nullopt);
}

TEST(SetValueLogic, OnAndOffWords) {
    struct Case {
        std::string text;
        std::optional<bool> want;
    };
    // Case is ignored and blanks and tabs at both ends are dropped, but a line break is not:
    // "\ton\t" is on, while "on\n" is unknown. The whole word has to match, so "onn" and "o n"
    // give no answer, and neither does empty text.
    const Case cases[] = {
        {"  Checked  ", true},  {"OFF", false},     {"unchecked", false},  {"maybe", std::nullopt},
        {"on\n", std::nullopt}, {"\ton\t", true},   {"1", true},           {"0", false},
        {"expanded", true},     {"closed", false},  {"o n", std::nullopt}, {"onn", std::nullopt},
        {"", std::nullopt},     {"Selected", true}, {"disable", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SetValueLogic::parseBool(c.text), c.want) << c.text;
}

TEST(SetValueLogic, StateOfAValue) {
    struct Case {
        std::optional<AttributeValue> value;
        std::optional<bool> want;
    };
    // Numbers are cut to their integer part and anything but 0 is on: 0.4 becomes 0 and is off,
    // -2.5 becomes -2 and is on. NaN is off and infinity is on, cases a plain cast to an integer
    // would leave undefined in C++. Text, plain or attributed, is read as an on/off word. An array
    // or a missing value leaves the state unknown, which differs from off.
    const Case cases[] = {
        {AttributeValue(1), true},
        {AttributeValue(0), false},
        {AttributeValue(true), true},
        {AttributeValue(false), false},
        {AttributeValue(0.4), false},  // its integer part
        {AttributeValue(-2.5), true},
        {AttributeValue(std::numeric_limits<double>::quiet_NaN()), false},
        {AttributeValue(std::numeric_limits<double>::infinity()), true},
        {AttributeValue("selected"), true},
        {AttributeValue(ToviPlatform::AttributedString{"Off"}), false},
        {AttributeValue("maybe"), std::nullopt},
        {AttributeValue(AttributeValue::Array{AttributeValue(1)}), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SetValueLogic::currentState(cases[i].value), cases[i].want) << "case " << i;
}

TEST(SetValueLogic, ShouldPress) {
    // An unknown current state leads to a press, even when off is wanted; only a state known to be
    // the wanted one saves the press.
    EXPECT_TRUE(SetValueLogic::shouldPress(std::nullopt, false));
    EXPECT_FALSE(SetValueLogic::shouldPress(true, true));
    EXPECT_TRUE(SetValueLogic::shouldPress(false, true));
}

TEST(SetValueLogic, CloseEnough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double got, wanted;
        std::optional<double> min, max;
        bool want;
    };
    // With a real range the rows fit a tolerance of half a percent of its width: 0.5 for 0 to 100,
    // 0.005 for 0 to 1, with no floor. Without one they fit 1 percent of the wanted number, at
    // least 0.5: for 1000 that is 10, so 990 passes and 989 fails. NaN on either side is never
    // close.
    const Case cases[] = {
        {50.4, 50, 0.0, 100.0, true},
        {50.6, 50, 0.0, 100.0, false},
        {0.4, 0, std::nullopt, std::nullopt, true},  // the floor of 0.5
        {990, 1000, std::nullopt, std::nullopt, true},
        {989, 1000, std::nullopt, std::nullopt, false},
        {0.4, 0, 0.0, std::nullopt, true},  // one bound alone is no range
        {0.4, 0, 5.0, 5.0, true},           // an empty range neither
        {0.004, 0, 0.0, 1.0, true},
        {0.006, 0, 0.0, 1.0, false},
        {nan, 0, 0.0, 1.0, false},
        {0, nan, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SetValueLogic::closeEnough(c.got, c.wanted, c.min, c.max), c.want) << c.got;
}

TEST(SetValueLogic, StepsHeldToTheCap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        double current, target, step;
        std::int64_t cap;
        std::int64_t want;
    };
    // The distance divided by the step is rounded, then held between -cap and cap: 1 / 0.3 is
    // 3.33, so 3 steps. A step that is zero, negative or NaN gives 0, as does a NaN target. 1e300
    // / 1e-300 overflows to infinity and must end at the cap, not in a cast out of range. The
    // lowest integer is tested as a cap because negating it would overflow.
    const Case cases[] = {
        {10, 13, 1, 100, 3},
        {10, 7.5, 1, 100, -3},  // −2.5 rounds away from zero
        {10, 13, 1, 2, 2},
        {10, 13, 0, 100, 0},
        {10, 13, -1, 100, 0},
        {10, 13, nan, 100, 0},
        {0, 1, 0.3, 100, 3},
        {0, inf, 1, 50, 50},
        {0, -inf, 1, 50, -50},
        {0, nan, 1, 50, 0},
        {0, 1e300, 1e-300, highest, highest},
        {0, -1e300, 1e-300, highest, -highest},
        {10, 13, 1, -4, 0},      // a negative cap counts as 0
        {10, 13, 1, lowest, 0},  // even the most negative one
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetValueLogic::steps(c.current, c.target, c.step, c.cap), c.want) << c.target << " " << c.cap;
}

}  // namespace
}  // namespace ToviAct
