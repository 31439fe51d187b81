#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ToviSim/Apps/Calculator.h"

namespace ToviSim::Calculator {
namespace {

// Keys separated by spaces, pressed in turn; the display after the last.
std::string after(const std::string& keys) {
    State state;
    std::istringstream in(keys);
    std::string key;
    while (in >> key) press(state, key);
    return state.shown;
}

TEST(CalculatorTest, WorksOutWhatItsKeysAsk) {
    struct Case {
        const char* keys;
        const char* shown;
    };
    const Case cases[] = {
        {"", "0"},
        {"0 0 7", "7"},
        {"1 2 × 7 =", "84"},
        {"1 2 + 3 × 2 =", "30"},  // left to right, as the basic keypad does
        {"9 − 1 2 =", "-3"},
        {"1 ÷ 4 =", "0.25"},
        {"2 ÷ 3 =", "0.6666666667"},
        {"1 . 5 . 5 + 1 =", "2.55"},
        {". 5", "0.5"},
        {"5 ±", "-5"},
        {"5 0 %", "0.5"},
        {"7 ÷ 0 =", "Error"},
        {"7 ÷ 0 = + =", "Error"},
        {"7 ÷ 0 = 4", "4"},
        {"4 2 AC", "0"},
        {"3 =", "3"},
        {"3 +", "3"},
        {"2 + 3 = 4", "4"},
        {"2 + 3 = + 1 =", "6"},
        {"1 2 ? 3", "123"},
    };
    for (const Case& c : cases) EXPECT_EQ(after(c.keys), c.shown) << c.keys;
}

}  // namespace
}  // namespace ToviSim::Calculator
