#pragma once
// Numbers the set-value verb takes from the model and writes back to it.
//
// A target is read as a plain decimal number: an optional sign, digits
// with at most one decimal point, and an optional exponent ("50", "-0.25",
// ".5", "1e3"); percent signs are dropped and white space other than line
// breaks is trimmed first. "nan", "inf", hexadecimal ("0x1p3"), text after
// the number and values beyond the range of a double are refused, so
// nothing that is not a finite number is ever written to a control.
//
// Numbers go back in the shortest decimal form that reads back as the same
// double, always with a fraction or an exponent: 5 is written "5.0", 0.1
// "0.1", 1e21 "1e+21".
#include <optional>
#include <string>
#include <string_view>

namespace ToviAct::ValueNumbers {

[[nodiscard]] std::optional<double> parse(std::string_view text);
[[nodiscard]] std::string write(double value);

}  // namespace ToviAct::ValueNumbers
