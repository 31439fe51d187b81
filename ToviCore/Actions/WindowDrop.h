#pragma once
// Where a dragged item is dropped onto a numbered window of a look. Window
// frames, covers and drop areas are in global points; drop points are in
// screenshot pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviCore {

// Why a drop is refused: a sentence for the model and a short reason for the person.
struct DropRefusal {
    std::string message;
    std::string person;
    bool operator==(const DropRefusal&) const = default;
};

namespace WindowDrop {

inline constexpr double topStrip = 110;
inline constexpr double edgeStrip = 96;
inline constexpr double minSide = 40;

// The drop point in screenshot pixels, or the refusal.
using Placement = std::variant<Point, DropRefusal>;

Placement point(std::int64_t window, const Observation& observation);
// The listed window (never the one in front) whose drop point lies within
// 1 pixel of p, or null.
const ScreenWindow* window(Point p, const Observation& observation);

[[nodiscard]] std::optional<Rect> intersect(const Rect& a, const Rect& b);
bool inFront(const ScreenWindow& a, const ScreenWindow& of);
[[nodiscard]] std::optional<Rect> dropArea(const Rect& frame, const std::vector<Rect>& covers, const Rect& screen);
Point centre(const Rect& r);
[[nodiscard]] std::optional<Rect> largestUncovered(const Rect& area, const std::vector<Rect>& covers);

}  // namespace WindowDrop
}  // namespace ToviCore
