/*
 * Holds the shared default options, the rectangle arithmetic used to compare and clip frames, and
 * the tables that pair enum values with their words.
 */
#include "ToviSense/Seen/SeenVocabulary.h"

#include <algorithm>

namespace ToviSense {

const SeenOptions& SeenOptions::standard() {
    static const SeenOptions value{};
    return value;
}

ToviCore::Rect intersection(const ToviCore::Rect& a, const ToviCore::Rect& b) {
    const double left = std::max(a.x, b.x);
    const double right = std::min(a.x + a.w, b.x + b.w);
    const double top = std::max(a.y, b.y);
    const double bottom = std::min(a.y + a.h, b.y + b.h);
    // {0, 0, 10, 10} and {5, 5, 10, 10} give {5, 5, 5, 5}.
    if (left < right && top < bottom) return {left, top, right - left, bottom - top};
    return ToviCore::Rect::zero();
}

// Each side is clamped before multiplying, so two negative sides cannot make a positive area: -2
// by -3 gives 0, not 6.
double area(const ToviCore::Rect& r) { return std::max(r.w, 0.0) * std::max(r.h, 0.0); }

}  // namespace ToviSense

namespace ToviCore {
namespace {
constexpr RawTable::Table<ToviSense::SeenKind, 3> kindWords{{
    {ToviSense::SeenKind::text, "text"},
    {ToviSense::SeenKind::mark, "mark"},
    {ToviSense::SeenKind::cell, "cell"},
}};
constexpr RawTable::Table<ToviSense::SeenOptions::Recognition, 2> recognitionWords{{
    {ToviSense::SeenOptions::Recognition::fast, "fast"},
    {ToviSense::SeenOptions::Recognition::accurate, "accurate"},
}};
}  // namespace

TOVI_RAW_WORDS(ToviSense::SeenKind, kindWords)
TOVI_RAW_WORDS(ToviSense::SeenOptions::Recognition, recognitionWords)

}  // namespace ToviCore
