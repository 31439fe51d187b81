#include "ToviSense/Frames/ChangeGrid.h"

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
    // The column of each sampled x, worked out once.
    std::vector<std::uint16_t> colOf(static_cast<std::size_t>(grid.width));
    for (int x = 0; x < grid.width; ++x) colOf[std::size_t(x)] = std::uint16_t(std::int64_t(x) * cols / grid.width);
    for (int y = 0; y < grid.height; y += 2) {
        const int row = int(std::int64_t(y) * rows / grid.height);
        const std::uint8_t* p = frame.row(y);
        std::uint64_t* rowSums = sums.data() + row * cols;
        std::uint32_t* rowCounts = counts.data() + row * cols;
        for (int x = 0; x < grid.width; x += 2) {
            const std::uint8_t* px = p + 4 * x;
            const auto c = colOf[std::size_t(x)];
            rowSums[c] += 77u * px[r] + 150u * px[1] + 29u * px[b];
            rowCounts[c] += 1;
        }
    }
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
