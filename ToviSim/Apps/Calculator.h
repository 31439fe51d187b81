#pragma once
// The simulated Calculator's arithmetic: keys pressed in turn on its keypad
// and what its display shows after each.
#include <string>
#include <string_view>

namespace ToviSim::Calculator {

struct State {
    std::string shown = "0";  // the display
    double held = 0;          // the number before the pending operation
    std::string operation;    // "+", "−", "×", "÷"; empty: none pending
    bool entering = false;    // the display is a number being typed
};

// One key: "0"…"9", ".", "+", "−", "×", "÷", "=", "AC", "±", "%". Other keys
// change nothing. Division by zero shows "Error" until AC or a digit.
void press(State& state, std::string_view key);

}  // namespace ToviSim::Calculator
