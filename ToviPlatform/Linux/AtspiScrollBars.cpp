/*
 * Turns a bar's value into a fraction of its range and back, and tells its orientation from its
 * states or else its shape.
 */
#include "ToviPlatform/Linux/AtspiScrollBars.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cmath>

#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviPlatform::Linux::Atspi {

double barFraction(double value, double minimum, double maximum) {
    // Ruling out an empty range here also keeps the division below from dividing by zero. From 0
    // to 200, a value of 50 gives 0.25 and one of 250 is clamped to 1.
    if (!std::isfinite(value) || !std::isfinite(minimum) || !std::isfinite(maximum) || maximum <= minimum) return 0;
    return std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
}

double barValueAt(double fraction, double minimum, double maximum) {
    if (!std::isfinite(fraction) || maximum <= minimum) return minimum;
    return minimum + std::clamp(fraction, 0.0, 1.0) * (maximum - minimum);
}

std::optional<std::string_view> orientationOf(States states, std::optional<Rect> extents) {
    if (states.has(ATSPI_STATE_VERTICAL)) return AXOrientations::vertical;
    if (states.has(ATSPI_STATE_HORIZONTAL)) return AXOrientations::horizontal;
    if (!extents || extents->size.width == extents->size.height) return std::nullopt;
    return extents->size.width > extents->size.height ? AXOrientations::horizontal : AXOrientations::vertical;
}

}  // namespace ToviPlatform::Linux::Atspi
