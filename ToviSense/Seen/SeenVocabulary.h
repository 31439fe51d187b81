#pragma once
// The vocabulary of picture readings: what one reading does (SeenOptions),
// one thing read from the picture (SeenItem) and the outcome of a reading
// (SeenResult). Plain values, copied freely between threads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviCore/Support/RawValue.h"

namespace ToviSense {

enum class SeenKind { text, mark, cell };

struct SeenOptions {
    enum class Recognition { fast, accurate };

    bool text = true;
    bool marks = true;
    Recognition recognition = Recognition::accurate;
    std::optional<double> textScale;
    bool languageCorrection = false;
    std::optional<std::vector<std::string>> languages;
    std::int64_t maxText = 80;
    std::int64_t maxMarks = 60;
    std::optional<double> pointsPerPixel;
    std::optional<double> textPixelsPerPoint;
    std::optional<std::int64_t> tileWidth;
    std::optional<std::int64_t> tileHeight;
    bool twoStage = false;
    std::vector<ToviCore::Rect> exclude;

    bool operator==(const SeenOptions&) const = default;

    [[nodiscard]] static const SeenOptions& standard();
};

struct SeenItem {
    SeenKind kind = SeenKind::text;
    std::string text;
    ToviCore::Rect frame;
    double confidence = 0;
    std::string fill;

    [[nodiscard]] ToviCore::Point centre() const { return {frame.x + frame.w * 0.5, frame.y + frame.h * 0.5}; }
    bool operator==(const SeenItem&) const = default;
};

struct SeenResult {
    std::vector<SeenItem> items;
    double textMS = 0;
    double marksMS = 0;
    double prepareMS = 0;
    double totalMS = 0;
    std::int64_t busyCells = 0;
    bool truncated = false;
    double captureMS = 0;
    bool nativeUsed = false;
    std::int64_t reuseWhy = 0;
    std::int64_t changedCells = -1;
    std::int64_t nativeWhy = 0;

    bool operator==(const SeenResult&) const = default;
};

// The overlap of two rectangles; the zero rectangle when they do not
// overlap with positive extent on both axes (touching edges give zero).
[[nodiscard]] ToviCore::Rect intersection(const ToviCore::Rect& a, const ToviCore::Rect& b);
// Width × height, a negative side counting as 0.
[[nodiscard]] double area(const ToviCore::Rect& r);
// The area the two share (0 when they do not overlap).
[[nodiscard]] inline double overlapArea(const ToviCore::Rect& a, const ToviCore::Rect& b) {
    return area(intersection(a, b));
}

}  // namespace ToviSense

namespace ToviCore {
[[nodiscard]] std::string rawValue(ToviSense::SeenKind value);
template <>
std::optional<ToviSense::SeenKind> fromRaw<ToviSense::SeenKind>(std::string_view text);
[[nodiscard]] std::string rawValue(ToviSense::SeenOptions::Recognition value);
template <>
std::optional<ToviSense::SeenOptions::Recognition> fromRaw<ToviSense::SeenOptions::Recognition>(std::string_view text);
}  // namespace ToviCore
