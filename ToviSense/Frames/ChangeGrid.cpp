/*
 * Reduces a picture to 640 mean brightness values from 0 to 255 and compares two such grids cell
 * by cell. Sums stay in integers until one division per cell at the end, and the count of changed
 * cells is taken from the mask, so both follow the same tolerance.
 */
#include "ToviSense/Frames/ChangeGrid.h"

#include <algorithm>
#include <cmath>

namespace ToviSense {

std::optional<ChangeGrid> ChangeGrid::measure(const ToviPlatform::Picture& frame) {
    if (frame.empty()) return std::nullopt;
    ChangeGrid grid;
    grid.width = frame.width();
    grid.height = frame.height();
    const bool bgra = frame.order() == ToviPlatform::PixelOrder::bgra;
    const int r = bgra ? 2 : 0, b = bgra ? 0 : 2;
    std::array<std::uint64_t, cols * rows> sums{};
    std::array<std::uint32_t, cols * rows> counts{};
    // The sampled (even) x of each column run from its first to one past its last, worked out once.
    std::array<int, cols + 1> firstX{};
    for (int c = 0; c <= cols; ++c) {
        // Division rounded up: at width 100, column 1 starts at 4 and column 2 at 7, which the
        // next line moves to 8. With even bounds no sampled pixel falls in two columns.
        const int bound = int((std::int64_t(c) * grid.width + cols - 1) / cols);  // first x of the column
        firstX[std::size_t(c)] = std::min(grid.width, bound + (bound & 1));
    }
    for (int y = 0; y < grid.height; y += 2) {
        const int row = int(std::int64_t(y) * rows / grid.height);
        const std::uint8_t* p = frame.row(y);
        std::uint64_t* rowSums = sums.data() + row * cols;
        std::uint32_t* rowCounts = counts.data() + row * cols;
        for (int c = 0; c < cols; ++c) {
            const int from = firstX[std::size_t(c)], to = firstX[std::size_t(c) + 1];
            std::uint64_t sum = 0;
            for (int x = from; x < to; x += 2) {
                const std::uint8_t* px = p + 4 * x;
                // The weights add up to 256, so a white pixel adds 255 × 256.
                sum += 77u * px[r] + 150u * px[1] + 29u * px[b];
            }
            rowSums[c] += sum;
            rowCounts[c] += std::uint32_t((to - from + 1) / 2);
        }
    }
    // Small pictures can leave cells without a sample; these read 0 in each grid of that size and
    // so never count as changed.
    for (std::size_t i = 0; i < grid.means.size(); ++i)
        grid.means[i] = counts[i] ? float(double(sums[i]) / double(counts[i]) / 256.0) : 0.0f;
    return grid;
}

std::int64_t ChangeGrid::changedCells(const ChangeGrid& other) const {
    return static_cast<std::int64_t>(changedMask(other).count());
}

ChangeGrid::CellMask ChangeGrid::changedMask(const ChangeGrid& other) const {
    CellMask mask;
    if (width != other.width || height != other.height) return mask.set();
    for (std::size_t i = 0; i < means.size(); ++i)
        if (std::fabs(means[i] - other.means[i]) > tolerance) mask.set(i);
    return mask;
}

}  // namespace ToviSense
