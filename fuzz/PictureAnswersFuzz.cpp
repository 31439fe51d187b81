// libFuzzer target: the model's answers about pictures (boxes, grids of
// cells, chess boards, points), read on a picture size taken from the
// input. Whatever comes in, a reader gives nothing or a box inside the
// picture, and a cell's centre lies inside its grid.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviAgent/Sight/PictureAnswers.h"
#include "ToviCore/Models/Pointing.h"

namespace {

bool inside(const ToviCore::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 &&
           r.x + r.w <= 1 + 1e-12 && r.y + r.h <= 1 + 1e-12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviAgent;
    const std::int64_t width = size > 0 ? 1 + data[0] * 16 : 640;
    const std::int64_t height = size > 1 ? 1 + data[1] * 10 : 400;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto box = BoxSight::parse(text); box && !inside(*box)) std::abort();
    if (auto grid = GridSight::parse(text, {width, height})) {
        if (!inside(grid->box) || grid->columns < 1 || grid->columns > 100 || grid->rows < 1 || grid->rows > 100)
            std::abort();
        for (const Sight::Cell cell : {Sight::Cell{1, 1}, Sight::Cell{grid->columns, grid->rows}}) {
            auto c = GridSight::centre(cell, *grid);
            if (!c || !grid->box.contains(c->x, c->y)) std::abort();
        }
        if (GridSight::centre({grid->columns + 1, 1}, *grid)) std::abort();
    }
    if (auto board = BoardSight::parse(text, double(width) / double(height))) {
        if (!inside(board->box)) std::abort();
        const auto c = BoardSight::centre({7, 7}, *board);
        if (!board->box.contains(c.x, c.y)) std::abort();
    }
    if (auto point = ToviCore::Pointing::parse(text))
        if (!(point->x >= 0 && point->x <= 1 && point->y >= 0 && point->y <= 1)) std::abort();
    return 0;
}
