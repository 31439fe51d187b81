#pragma once
// The picture work sight shares: grey thumbnails of a look, the change
// between two screenshots, labelled grids drawn over a picture, and the
// crops, scales and renderings of gridded and closer looks. Coordinates are
// screenshot pixels unless said otherwise; pictures are JPEG bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Sight/PictureAnswers.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviAgent {

namespace PictureThumb {

using Thumb = std::vector<std::uint8_t>;  // 32 rows of 32 grey bytes

inline constexpr int side = 32;

// The front window of the look's untagged picture (the whole picture when
// there is no usable front window), 32 × 32 in grey; none without a picture
// or when it does not decode.
[[nodiscard]] std::optional<Thumb> make(const ToviCore::Observation& observation);
// The whole picture 32 × 32 in grey; none for an empty one.
[[nodiscard]] std::optional<Thumb> of(const ToviPlatform::Picture& picture);
// At least two bytes differ by more than 10; one missing counts as a
// difference, two of different lengths do not.
[[nodiscard]] bool differ(const std::optional<Thumb>& a, const std::optional<Thumb>& b);

}  // namespace PictureThumb

namespace PictureChange {

using Cells = std::vector<std::uint8_t>;  // 100 rows of 160 grey bytes

inline constexpr int columns = 160;
inline constexpr int rows = 100;

struct Change {
    enum class Kind { none, most, areas };
    Kind kind = Kind::none;
    std::vector<ToviCore::Rect> areas;  // one or two, in cells of the 160 × 100 grid
    bool operator==(const Change&) const = default;
};

// The 160 × 100 grey grid of a screenshot; none for empty or unreadable data.
[[nodiscard]] std::optional<Cells> cells(std::string_view jpeg);
// Cells that differ by more than 18, grouped into at most two areas; none
// when either grid is not 160 × 100.
[[nodiscard]] Change compare(const Cells& before, const Cells& after);
// The sentence for the model, in the pixels of a picture of that size.
[[nodiscard]] std::string line(const Change& change, std::int64_t width, std::int64_t height);

}  // namespace PictureChange

namespace GridLabels {

// "A1 to C4" for 3 columns and 4 rows.
[[nodiscard]] std::string range(std::int64_t columns, std::int64_t rows);
// The text names a label of such a grid ("click B3"; lower case does not count).
[[nodiscard]] bool mentions(std::string_view text, std::int64_t columns, std::int64_t rows);

struct Style {
    enum class Kind { inCells, edges };
    Kind kind = Kind::inCells;
    double size = 9;  // of the label font
};

struct Place {
    std::string text;
    ToviCore::Rect rect;  // picture pixels, top-left origin
    bool operator==(const Place&) const = default;
};

// The label style that fits cells of the box: labels in every cell at the
// largest size from 18 down to 9 that fits, else labels along the edges.
[[nodiscard]] Style fit(const ToviCore::Rect& box, std::int64_t columns, std::int64_t rows);
[[nodiscard]] std::vector<Place> places(const ToviCore::Rect& box, std::int64_t columns, std::int64_t rows,
                                        Style style);
// The grid's lines and labels over the box (picture pixels) of a bgra picture.
void draw(ToviPlatform::Picture& picture, const ToviCore::Rect& box, std::int64_t columns, std::int64_t rows);

}  // namespace GridLabels

namespace Pictures {

struct View {
    ToviCore::Rect crop;  // whole pixels inside the picture
    double scale = 1;
    bool operator==(const View&) const = default;
};

// The crop around a rect of a picture of that size for a gridded look, and
// the scale that shows it with its longer side near 1280 pixels (1 to 4).
[[nodiscard]] View gridView(const ToviCore::Rect& rect, std::int64_t width, std::int64_t height);
// The same for a closer look, with wider margins.
[[nodiscard]] View closerView(const ToviCore::Rect& rect, std::int64_t width, std::int64_t height);
[[nodiscard]] std::optional<std::string> encode(const ToviPlatform::Picture& picture, double quality);
// The picture cut to the crop (the whole picture without one), scaled, with
// the grid (its box in fractions of the whole picture) drawn; none for
// unreadable data, an empty crop or a scale of 0 or less.
[[nodiscard]] std::optional<std::string> render(std::string_view jpeg, const std::optional<ToviCore::Rect>& crop,
                                                double scale, const std::optional<GridSight::Grid>& grid);

}  // namespace Pictures

}  // namespace ToviAgent
