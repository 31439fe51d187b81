#include "ToviSense/Tree/AXPort.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ToviSense::AXConvert {

std::string decimalText(double number) {
    if (std::isfinite(number) && std::fabs(number) < 1e15 && number == std::nearbyint(number))
        return std::to_string(static_cast<long long>(number));
    // The shortest text that reads back as the same number.
    char buffer[64];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, number);
        if (std::strtod(buffer, nullptr) == number) break;
    }
    return buffer;
}

}  // namespace ToviSense::AXConvert
