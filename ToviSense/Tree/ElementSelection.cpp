#include "ToviSense/Tree/ElementSelection.h"

#include <cstdio>
#include <limits>

namespace ToviSense::ElementSelection {

namespace {

std::string whole(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    return std::to_string(static_cast<long long>(v));
}

}  // namespace

std::string duplicateKey(std::string_view role, std::string_view label, const ToviCore::Rect& frame) {
    const ToviCore::Rect f = Geo::standardized(frame);
    const double x0 = std::floor(f.x), y0 = std::floor(f.y);
    const double x1 = std::ceil(f.x + f.w), y1 = std::ceil(f.y + f.h);
    std::string key(role);
    key += '|';
    key += ElementRules::canonical(label);
    key += '|';
    key += whole(x0) + "," + whole(y0) + "," + whole(x1 - x0) + "," + whole(y1 - y0);
    return key;
}

}  // namespace ToviSense::ElementSelection
