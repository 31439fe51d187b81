/*
 * Turns single key presses into display text, with the State passed in as the whole memory between
 * presses. Digits and the point edit the display in place, while an operation key parks the
 * displayed number and waits for a second operand. The display string doubles as the current
 * operand, so a result is rounded to what is shown before the next step uses it.
 */
#include "ToviSim/Apps/Calculator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ToviSim::Calculator {
namespace {

double valueOf(const std::string& shown) {
    if (shown == "Error") return 0;
    return std::strtod(shown.c_str(), nullptr);
}

std::string shownOf(double value) {
    if (!std::isfinite(value)) return "Error";
    if (value == 0) return "0";  // also -0
    char buffer[32];
    // Ten significant digits: 2 ÷ 3 shows 0.6666666667, and the next key calculates with that
    // text.
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

bool isOperation(std::string_view key) { return key == "+" || key == "−" || key == "×" || key == "÷"; }

double apply(double a, const std::string& operation, double b) {
    if (operation == "+") return a + b;
    if (operation == "−") return a - b;
    if (operation == "×") return a * b;
    if (operation == "÷") return b == 0 ? NAN : a / b;
    return b;
}

}  // namespace

void press(State& s, std::string_view key) {
    const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
    if (digit || key == ".") {
        if (!s.entering || s.shown == "Error") {
            s.shown = digit ? std::string(key) : "0.";
            s.entering = true;
        } else if (digit) {
            s.shown = s.shown == "0" ? std::string(key) : s.shown + std::string(key);
        } else if (s.shown.find('.') == std::string::npos) {
            s.shown += '.';
        }
        return;
    }
    if (key == "AC") {
        s = State{};
        return;
    }
    if (s.shown == "Error") return;
    if (isOperation(key)) {
        // A step completes here only when a second operand was typed. 3 + × therefore just swaps
        // the operation, while 1 2 + 3 × first shows 15.
        if (s.entering && !s.operation.empty()) s.shown = shownOf(apply(s.held, s.operation, valueOf(s.shown)));
        s.held = valueOf(s.shown);
        s.operation = std::string(key);
        s.entering = false;
    } else if (key == "=") {
        if (s.operation.empty()) return;
        s.shown = shownOf(apply(s.held, s.operation, valueOf(s.shown)));
        s.held = valueOf(s.shown);
        s.operation.clear();
        s.entering = false;
    } else if (key == "±") {
        s.shown = shownOf(-valueOf(s.shown));
    } else if (key == "%") {
        s.shown = shownOf(valueOf(s.shown) / 100);
    }
}

}  // namespace ToviSim::Calculator
