#pragma once
// A scroll bar's AT-SPI value in the system's words: the Value interface
// tells where the bar stands between its minimum and maximum, and AXValue
// is that place as a fraction, 0 at the top or left and 1 at the other end.
#include <optional>
#include <string_view>

#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Linux/AtspiRoles.h"

namespace ToviPlatform::Linux::Atspi {

// Where `value` stands between `minimum` and `maximum`, from 0 to 1 (0 for a
// bar that cannot move).
[[nodiscard]] double barFraction(double value, double minimum, double maximum);
// The bar's value at `fraction` (clamped to 0…1) of its way.
[[nodiscard]] double barValueAt(double fraction, double minimum, double maximum);
// AXOrientation from the states, else from the bar's extents (Qt's bars tell
// no orientation state): a bar wider than tall lies horizontal. None when
// neither tells.
[[nodiscard]] std::optional<std::string_view> orientationOf(States states, std::optional<Rect> extents);

}  // namespace ToviPlatform::Linux::Atspi
