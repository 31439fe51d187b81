#pragma once
// Where the text of a text input lies, as the painter draws it: the world
// hit-tests clicks, reports lines and sizes text views from the same layout,
// so what the accessibility tree says matches the picture.
//
// A text view's text starts 8 points in from its left edge and 4 below its
// top, in lines of 18 points, wrapped at spaces to its width less 16; a
// field's one line starts 6 points in (14 in a search field). Text is
// DejaVu Sans at 13 points.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Pictures/Canvas.h"

namespace ToviSim::TextLayout {

inline constexpr double lineHeight = 18, topInset = 4, viewInset = 8, fieldInset = 6, searchFieldInset = 14;

// The font text inputs and labels draw in.
[[nodiscard]] ToviPlatform::Font font();

// One laid-out line: the bytes [start, end) of the text. The space a line
// wraps at, and the line feed ending a paragraph, belong to neither line.
struct Line {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Line&) const = default;
};

// The lines of a text: a paragraph per line feed, each wrapped at spaces to
// `width` points (a word wider than that stays whole on its own line).
[[nodiscard]] std::vector<Line> lines(std::string_view text, double width);

// The line a caret at `byte` shows on: the first line reaching it that the
// next line does not start at or before (0 for no lines).
[[nodiscard]] std::size_t lineOf(const std::vector<Line>& lines, std::size_t byte);

// What a field shows of its text: a password field a dot per cluster.
[[nodiscard]] std::string fieldText(std::string_view text, bool secure);

// Points from the start of `text` to `byte` in it.
[[nodiscard]] double advanceTo(std::string_view text, std::size_t byte);

// The cluster boundary of `text` nearest to `x` points from its start.
[[nodiscard]] std::size_t nearestBoundary(std::string_view text, double x);

// A text view's layout kept with the text and width it was made for, so the
// world lays a text out again only when it changes.
class Cache {
public:
    const std::vector<Line>& lines(std::string_view text, double width);

private:
    std::string text_;
    double width_ = -1;
    std::vector<Line> lines_;
};

}  // namespace ToviSim::TextLayout
