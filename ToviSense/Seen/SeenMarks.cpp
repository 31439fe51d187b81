/*
 * Finds small compact shapes in a grey image. The commonest grey counts as background, pixels far
 * enough from it as ink, and connected ink is gathered into boxes that must pass tests of size,
 * proportion and surroundings to become marks. dropTextLike is a separate filter that find does
 * not call.
 */
#include "ToviSense/Seen/SeenMarks.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ToviSense::SeenMarks {

namespace {
constexpr int inkDifference = 40;
constexpr int busyCell = 64;
constexpr int smallest = 8;
constexpr int largest = 128;
}  // namespace

Found find(const std::vector<std::uint8_t>& grey, int width, int height, ToviCore::Point origin) {
    Found out;
    if (width <= 0 || height <= 0 || grey.size() < std::size_t(width) * std::size_t(height)) return out;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    std::array<std::uint32_t, 256> histogram{};
    for (std::size_t i = 0; i < n; ++i) ++histogram[grey[i]];
    // On a tie the first maximum wins, which is the darker grey.
    const int background = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    std::vector<std::uint8_t> ink(n);
    // With a background of 200, greys up to 159 and from 241 are ink; a difference of exactly 40
    // is not.
    for (std::size_t i = 0; i < n; ++i) ink[i] = std::abs(int(grey[i]) - background) > inkDifference ? 1 : 0;

    // Cells more than half inked are busy: photographs and filled areas.
    const int cellCols = (width + busyCell - 1) / busyCell, cellRows = (height + busyCell - 1) / busyCell;
    std::vector<std::uint8_t> busy(std::size_t(cellCols) * std::size_t(cellRows), 0);
    for (int cr = 0; cr < cellRows; ++cr)
        for (int cc = 0; cc < cellCols; ++cc) {
            std::int64_t inked = 0, total = 0;
            // Cells at the right and bottom are cut to the image, so total counts real pixels and
            // the half is measured fairly there too.
            for (int y = cr * busyCell; y < std::min(height, (cr + 1) * busyCell); ++y)
                for (int x = cc * busyCell; x < std::min(width, (cc + 1) * busyCell); ++x) {
                    inked += ink[std::size_t(y) * width + x];
                    ++total;
                }
            if (inked * 2 > total) {
                busy[std::size_t(cr) * cellCols + cc] = 1;
                ++out.busyCells;
            }
        }

    std::vector<std::uint8_t> visited(n, 0);
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < n; ++start) {
        if (!ink[start] || visited[start]) continue;
        int minX = width, minY = height, maxX = -1, maxY = -1;
        std::int64_t count = 0;
        stack.assign(1, start);
        // Pixels are marked when pushed, not when popped, so none enters the stack twice and count
        // stays exact.
        visited[start] = 1;
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            const int x = int(p % std::size_t(width)), y = int(p / std::size_t(width));
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            ++count;
            auto visit = [&](std::size_t q) {
                if (ink[q] && !visited[q]) {
                    visited[q] = 1;
                    stack.push_back(q);
                }
            };
            // The column checks stop a step from wrapping into the neighbouring row. Only four
            // neighbours are followed, so shapes touching at a corner stay separate.
            if (x > 0) visit(p - 1);
            if (x + 1 < width) visit(p + 1);
            if (y > 0) visit(p - std::size_t(width));
            if (y + 1 < height) visit(p + std::size_t(width));
        }
        const int w = maxX - minX + 1, h = maxY - minY + 1;
        if (w < smallest || h < smallest || w > largest || h > largest) continue;
        // A box of 30 by 10 passes, 31 by 10 does not.
        if (std::max(w, h) > 3 * std::min(w, h)) continue;
        const int cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        // Only the cell under the box's centre decides, so a mark may still reach into a busy
        // cell.
        if (busy[std::size_t(cy / busyCell) * cellCols + std::size_t(cx / busyCell)]) continue;
        // A 20 by 20 box with 300 inked pixels has 0.75 filled, giving confidence 0.875 and the
        // fill "filled"; a thin outline with 76 gets 0.595 and an empty fill.
        const double filled = double(count) / (double(w) * double(h));
        out.marks.push_back({.kind = SeenKind::mark,
                             .text = {},
                             .frame = {origin.x + minX, origin.y + minY, double(w), double(h)},
                             .confidence = std::min(1.0, 0.5 + filled / 2),
                             .fill = filled > 0.6 ? "filled" : ""});
    }
    return out;
}

std::vector<SeenItem> dropTextLike(const std::vector<SeenItem>& marks) {
    std::vector<SeenItem> out;
    for (const auto& m : marks) {
        // At height 10 a mark 26 wide is dropped and one 25 wide stays; items of other kinds pass
        // through whatever their shape.
        if (m.kind == SeenKind::mark && m.frame.h < 12 && m.frame.w > 2.5 * m.frame.h) continue;
        out.push_back(m);
    }
    return out;
}

}  // namespace ToviSense::SeenMarks
