#pragma once
// The questions put to the model about a picture of the screen and the
// readers of its JSON answers. Positions in answers run from 0 to 1000
// across the picture, 0,0 at the top left; the readers give fractions 0…1.
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "ToviAgent/Sight/SightAsks.h"
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAgent {

namespace PictureQuestions {
// The sentence of a picture question that failed: the model error's own,
// else that talking to the model went wrong.
[[nodiscard]] std::string failure(const std::exception_ptr& error);
}  // namespace PictureQuestions

namespace BoxSight {
// "x1", "y1", "x2", "y2" of an answer's object, each a number within 0…1000.
[[nodiscard]] std::optional<std::array<double, 4>> edges(const ToviPlatform::Json& object);
// The box of {"x1","y1","x2","y2"}: each within 0…1000, x1 < x2, y1 < y2.
[[nodiscard]] std::optional<ToviCore::Rect> parse(std::string_view answer);
// The schema of a box answer, and of one whose edges are bounded to 0…1000.
[[nodiscard]] const std::string& schema();
[[nodiscard]] const std::string& boundedSchema();
}  // namespace BoxSight

namespace GridSight {

struct Grid {
    ToviCore::Rect box;  // fractions of the picture
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    bool operator==(const Grid&) const = default;
};

struct PictureSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

[[nodiscard]] std::string outlineQuestion(std::string_view words);
[[nodiscard]] std::string question(std::string_view words, bool recount);
[[nodiscard]] const std::string& schema();
// A shown grid of 1…100 columns and rows, not the whole picture, with cells
// of at least 8 pixels in a picture of that size.
[[nodiscard]] std::optional<Grid> parse(std::string_view answer, PictureSize size);
// The centre of the cell in fractions of the picture; none outside the grid.
[[nodiscard]] std::optional<ToviCore::Point> centre(Sight::Cell cell, const Grid& grid);
[[nodiscard]] std::string noSuchCell(Sight::Cell cell, const Grid& grid, std::string_view name);
[[nodiscard]] std::string uncounted(std::string_view name);

}  // namespace GridSight

namespace BoardSight {

struct Board {
    ToviCore::Rect box;  // fractions of the picture
    bool whiteAtBottom = false;
    bool operator==(const Board&) const = default;
};

[[nodiscard]] std::string question();
[[nodiscard]] const std::string& schema();
// A square board (aspect is the picture's width over its height) whose top
// row is numbered "8" or "1".
[[nodiscard]] std::optional<Board> parse(std::string_view answer, double aspect);
// The centre of the square in fractions of the picture.
[[nodiscard]] ToviCore::Point centre(Square square, const Board& board);

}  // namespace BoardSight

}  // namespace ToviAgent
