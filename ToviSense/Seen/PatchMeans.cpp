/*
 * Reduces a region of 32-bit pixels to one weighted brightness mean per block, and counts the
 * blocks that changed between two such grids. Both measure overloads end in measureOrdered, which
 * cuts the region with clip and then fills the grid in one pass over the pixels. The grid starts
 * at the clipped corner, so changedBlocks compares two results only when their clipped regions are
 * equal.
 */
#include "ToviSense/Seen/PatchMeans.h"

#include <algorithm>
#include <cmath>

namespace ToviSense {

namespace {

std::optional<PatchMeans> measureOrdered(const std::uint8_t* bytes, std::int64_t width, std::int64_t height,
                                         std::size_t bytesPerRow, const ToviCore::Rect& region, bool blueFirst) {
    if (bytes == nullptr) return std::nullopt;
    auto c = PatchMeans::clip(region, width, height);
    if (!c) return std::nullopt;
    // Rounds up so a partial block at the right or bottom edge gets its own cell: 17 pixels give
    // (17 + 7) / 8 = 3 columns, the last one pixel wide.
    const std::int64_t cols = (c->x1 - c->x0 + PatchMeans::block - 1) / PatchMeans::block;
    const std::int64_t rows = (c->y1 - c->y0 + PatchMeans::block - 1) / PatchMeans::block;
    // 32 bits are enough: a full block adds at most 64 × 256 × 255 = 4177920.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(cols * rows), 0);
    std::vector<std::uint32_t> counts(sums.size(), 0);
    const int r = blueFirst ? 2 : 0;
    const int b = blueFirst ? 0 : 2;
    for (std::int64_t y = c->y0; y < c->y1; ++y) {
        const std::uint8_t* row = bytes + static_cast<std::size_t>(y) * bytesPerRow;
        const std::size_t blockRow = static_cast<std::size_t>((y - c->y0) / PatchMeans::block * cols);
        for (std::int64_t x = c->x0; x < c->x1; ++x) {
            const std::uint8_t* p = row + 4 * x;
            const std::size_t i = blockRow + static_cast<std::size_t>((x - c->x0) / PatchMeans::block);
            // The weights add up to 256, so white gives 65280 and the division by 256 below brings
            // it back to 255.
            sums[i] += 77u * p[r] + 150u * p[1] + 29u * p[b];
            counts[i] += 1;
        }
    }
    PatchMeans out{.region = {double(c->x0), double(c->y0), double(c->x1 - c->x0), double(c->y1 - c->y0)},
                   .cols = cols,
                   .rows = rows,
                   .means = {}};
    out.means.resize(sums.size());
    // No count is zero here, since clip returns no empty region and the rounding up makes no cell
    // without a pixel.
    for (std::size_t i = 0; i < sums.size(); ++i)
        out.means[i] = static_cast<float>(double(sums[i]) / double(counts[i]) / 256.0);
    return out;
}

}  // namespace

std::optional<PatchMeans::Corners> PatchMeans::clip(const ToviCore::Rect& region, std::int64_t width,
                                                    std::int64_t height) {
    if (!std::isfinite(region.x) || !std::isfinite(region.y) || !std::isfinite(region.w) || !std::isfinite(region.h))
        return std::nullopt;
    // Limits the value before the cast, because converting a double that does not fit the integer
    // is undefined. One step beyond each edge is kept, so a region wholly outside still comes out
    // empty: starting 50 past a width of 100, x0 is 101 and x1 is 100.
    auto bounded = [](double v, std::int64_t hi) {
        return static_cast<std::int64_t>(std::clamp(v, -1.0, double(hi) + 1.0));
    };
    Corners c;
    c.x0 = std::max<std::int64_t>(0, bounded(std::floor(region.x), width));
    c.y0 = std::max<std::int64_t>(0, bounded(std::floor(region.y), height));
    c.x1 = std::min<std::int64_t>(width, bounded(std::ceil(region.x + region.w), width));
    c.y1 = std::min<std::int64_t>(height, bounded(std::ceil(region.y + region.h), height));
    if (c.x0 < c.x1 && c.y0 < c.y1) return c;
    return std::nullopt;
}

std::optional<PatchMeans> PatchMeans::measure(const std::uint8_t* bytes, std::int64_t width, std::int64_t height,
                                              std::size_t bytesPerRow, const ToviCore::Rect& region) {
    return measureOrdered(bytes, width, height, bytesPerRow, region, true);
}

std::optional<PatchMeans> PatchMeans::measure(const ToviPlatform::Picture& picture, const ToviCore::Rect& region) {
    if (picture.empty()) return std::nullopt;
    return measureOrdered(picture.data(), picture.width(), picture.height(), picture.stride(), region,
                          picture.order() == ToviPlatform::PixelOrder::bgra);
}

std::optional<std::int64_t> PatchMeans::changedBlocks(const PatchMeans& other,
                                                      const std::optional<ToviCore::Rect>& area) const {
    // None means the grids cannot be compared, which callers must keep apart from 0, meaning
    // nothing changed.
    if (!(region == other.region) || cols != other.cols || rows != other.rows) return std::nullopt;
    if (means.size() != other.means.size() || means.size() != static_cast<std::size_t>(cols * rows))
        return std::nullopt;
    std::int64_t c0 = 0, r0 = 0, c1 = cols, r1 = rows;
    if (area) {
        auto at = [](double v) { return static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15)); };
        // Floor and ceil take in blocks that are only partly covered: with the region at x 100, an
        // area from 110 to 120 gives floor(1.25) = 1 and ceil(2.5) = 3, so columns 1 and 2.
        c0 = std::max<std::int64_t>(0, at(std::floor((area->x - region.x) / block)));
        r0 = std::max<std::int64_t>(0, at(std::floor((area->y - region.y) / block)));
        c1 = std::min<std::int64_t>(cols, at(std::ceil((area->x + area->w - region.x) / block)));
        r1 = std::min<std::int64_t>(rows, at(std::ceil((area->y + area->h - region.y) / block)));
        if (!(c0 < c1) || !(r0 < r1)) return std::nullopt;
    }
    std::int64_t changed = 0;
    for (std::int64_t r = r0; r < r1; ++r)
        for (std::int64_t c = c0; c < c1; ++c) {
            const auto i = static_cast<std::size_t>(r * cols + c);
            if (std::fabs(means[i] - other.means[i]) > tolerance) ++changed;
        }
    return changed;
}

}  // namespace ToviSense
