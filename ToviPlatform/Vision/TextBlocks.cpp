#include "ToviPlatform/Vision/TextBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ToviPlatform::Vision {

namespace {

// A run of pixels is blank when no step between neighbours exceeds this and
// its greys span at most `blankSpan`: one colour, or a smooth gradient.
constexpr int blankStep = 6;
constexpr int blankSpan = 48;
// Pieces smaller than this hold no readable text.
constexpr int smallestSide = 4;
constexpr int inkPadding = 2;

struct Span {
    int start = 0;
    int end = 0;  // exclusive
};

// Inside a window, steps in the first and last few pixels of a run are not
// counted: the rounded corners of a frame's edge.
constexpr int cornerPixels = 4;

template <class Pixel>
bool blankRun(int count, bool corners, Pixel pixel) {
    const int skip = corners && count > 3 * cornerPixels ? cornerPixels : 0;
    const int from = skip, to = count - skip;
    int low = pixel(from), high = low, previous = low;
    for (int i = from + 1; i < to; ++i) {
        const int p = pixel(i);
        if (std::abs(p - previous) > blankStep) return false;
        low = std::min(low, p), high = std::max(high, p);
        if (high - low > blankSpan) return false;
        previous = p;
    }
    return true;
}

// The inked stretches of a line of `count` positions, split at blank runs
// of at least `gap`; blank ends are trimmed.
std::vector<Span> inkedSpans(const std::vector<bool>& blank, int gap) {
    std::vector<Span> out;
    const int count = static_cast<int>(blank.size());
    int i = 0;
    while (i < count) {
        while (i < count && blank[i]) ++i;
        if (i == count) break;
        const int start = i;
        int lastInk = i;
        int blanks = 0;
        for (; i < count; ++i) {
            if (blank[i]) {
                if (++blanks >= gap) break;
            } else {
                blanks = 0;
                lastInk = i;
            }
        }
        out.push_back({start, lastInk + 1});
    }
    return out;
}

// One cut of `given`: a block it holds goes to `out`, or the pieces to cut
// further go to `pieces`, each smaller than `given`.
void cutOnce(const GreyPicture& grey, const PixelRect& given, const BlockCut& how, std::vector<PixelRect>& pieces,
             std::vector<PixelRect>& out) {
    const int rowGap = std::max(how.rowGap, 1), columnGap = std::max(how.columnGap, 1);
    PixelRect region = given;
    std::vector<bool> blankRows(static_cast<std::size_t>(region.height));
    for (int y = 0; y < region.height; ++y)
        blankRows[y] =
            blankRun(region.width, how.withinTrimmed, [&](int i) { return grey.at(region.x + i, region.y + y); });
    const auto rows = inkedSpans(blankRows, rowGap);
    if (rows.empty()) return;
    // A few rows beyond the ink stay in, so that a letter's stem down the
    // whole line is not taken for a blank column.
    auto padded = [&](const Span& r) {
        const std::int64_t top = std::max<std::int64_t>(0, r.start - inkPadding);
        const std::int64_t bottom = std::min<std::int64_t>(region.height, r.end + inkPadding);
        return PixelRect{region.x, region.y + top, region.width, bottom - top};
    };
    if (rows.size() > 1) {
        for (const Span& r : rows) {
            // Padded across a narrow gap, a row can span the whole region again.
            const PixelRect piece = padded(r);
            pieces.push_back(piece != given ? piece
                                            : PixelRect{region.x, region.y + r.start, region.width, r.end - r.start});
        }
        return;
    }
    region = padded(rows[0]);
    std::vector<bool> blankColumns(static_cast<std::size_t>(region.width));
    for (int x = 0; x < region.width; ++x)
        blankColumns[x] =
            blankRun(region.height, how.withinTrimmed, [&](int i) { return grey.at(region.x + x, region.y + i); });
    const auto columns = inkedSpans(blankColumns, columnGap);
    if (columns.empty()) return;
    if (columns.size() > 1) {
        for (const Span& c : columns) pieces.push_back({region.x + c.start, region.y, c.end - c.start, region.height});
        return;
    }
    const PixelRect trimmed{region.x + columns[0].start, region.y, columns[0].end - columns[0].start, region.height};
    // Trimmed to a window, its own rows and columns may now be blank.
    if (how.withinTrimmed && trimmed != given) {
        pieces.push_back(trimmed);
        return;
    }
    if (trimmed.width >= smallestSide && trimmed.height >= smallestSide) out.push_back(trimmed);
}

// Cuts depth first, in reading order, on a stack of its own: a hostile
// picture can nest pieces as deep as it is wide and high.
void cut(const GreyPicture& grey, const PixelRect& whole, const BlockCut& how, std::vector<PixelRect>& out) {
    std::vector<PixelRect> pending{whole};
    std::vector<PixelRect> pieces;
    while (!pending.empty()) {
        const PixelRect given = pending.back();
        pending.pop_back();
        pieces.clear();
        cutOnce(grey, given, how, pieces, out);
        pending.insert(pending.end(), pieces.rbegin(), pieces.rend());
    }
}

}  // namespace

std::vector<PixelRect> textBlocks(const GreyPicture& grey, const PixelRect& region, const BlockCut& how) {
    std::vector<PixelRect> out;
    const std::int64_t x0 = std::max<std::int64_t>(region.x, 0), y0 = std::max<std::int64_t>(region.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(region.x + region.width, grey.width);
    const std::int64_t y1 = std::min<std::int64_t>(region.y + region.height, grey.height);
    if (x1 <= x0 || y1 <= y0) return out;
    cut(grey, {x0, y0, x1 - x0, y1 - y0}, how, out);
    return out;
}

namespace {

// Greys this far apart across an edge part two panels.
constexpr int panelStep = 12;

// The longest stretch of rows down which column x of the block is a panel
// edge: [first, last) in the block's rows, with its length.
struct Stretch {
    int x = -1;
    int first = 0;
    int last = 0;
    [[nodiscard]] int length() const { return last - first; }
};

Stretch longestEdge(const GreyPicture& grey, const PixelRect& block, const PanelEdges& how) {
    const int w = int(block.width), h = int(block.height);
    auto at = [&](int x, int y) { return int(grey.at(block.x + x, block.y + y)); };
    // Whether each row's column x is an edge, as runs per column.
    std::vector<int> first(std::size_t(w), -1), lastEdge(std::size_t(w), -1);
    Stretch best;
    const int inside = std::max(how.margin, how.run + 2);
    for (int y = 0; y < h; ++y) {
        for (int x = inside; x < w - inside; ++x) {
            // Column x - 1 may blend the two sides (an enlarged picture).
            const int left = at(x - 2, y), right = at(x + 1, y);
            bool edge = std::abs(left - right) > panelStep;
            for (int k = 1; edge && k < how.run; ++k)
                edge =
                    std::abs(at(x - 2 - k, y) - left) <= blankStep && std::abs(at(x + 1 + k, y) - right) <= blankStep;
            auto& from = first[std::size_t(x)];
            auto& seen = lastEdge[std::size_t(x)];
            if (!edge) {
                if (seen >= 0 && y - seen > how.gap) from = -1, seen = -1;
                continue;
            }
            if (from < 0) from = y;
            seen = y;
            if (seen + 1 - from > best.length()) best = {x, from, seen + 1};
        }
    }
    return best;
}

void cutPanels(const GreyPicture& grey, const PixelRect& block, const PanelEdges& how, std::vector<PixelRect>& out) {
    const Stretch edge = longestEdge(grey, block, how);
    if (edge.x < 0 || edge.length() < how.shortest) {
        out.push_back(block);
        return;
    }
    auto rows = [&](int from, int to) {  // the block's rows [from, to), when it holds any
        if (to - from >= smallestSide) out.push_back({block.x, block.y + from, block.width, to - from});
    };
    rows(0, edge.first);
    const std::int64_t top = block.y + edge.first, height = edge.length();
    // Column x - 1, where the two greys may blend, goes with neither side:
    // a line of it down a gutter would join the gutter's numbers.
    cutPanels(grey, {block.x, top, edge.x - 1, height}, how, out);
    cutPanels(grey, {block.x + edge.x, top, block.width - edge.x, height}, how, out);
    rows(edge.last, int(block.height));
}

}  // namespace

std::vector<PixelRect> cutAtPanelEdges(const GreyPicture& grey, const PixelRect& block, const PanelEdges& how) {
    std::vector<PixelRect> out;
    cutPanels(grey, block, how, out);
    return out;
}

std::vector<PixelRect> textBands(const GreyPicture& grey, const PixelRect& block, int height) {
    if (block.height <= height * 3 / 2) return {block};
    std::vector<bool> blankRows(static_cast<std::size_t>(block.height));
    for (int y = 0; y < block.height; ++y)
        blankRows[y] = blankRun(int(block.width), false, [&](int i) { return grey.at(block.x + i, block.y + y); });
    std::vector<PixelRect> out;
    std::int64_t start = 0;
    for (const Span& line : inkedSpans(blankRows, 2)) {
        // A band ends in the blank rows before the first line that would take it past the height.
        if (line.end - start > height && line.start > start) {
            const std::int64_t end = line.start;
            out.push_back({block.x, block.y + start, block.width, end - start});
            start = end;
        }
    }
    if (start < block.height) out.push_back({block.x, block.y + start, block.width, block.height - start});
    return out;
}

NormalisedBlock normalisedBlock(const GreyPicture& grey, const PixelRect& block, int margin, int inkDistance) {
    std::array<int, 256> histogram{};
    for (int y = block.y; y < block.y + block.height; ++y)
        for (int x = block.x; x < block.x + block.width; ++x) ++histogram[grey.at(x, y)];
    const int background = static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    int darker = 0, lighter = 0;
    for (int v = 0; v < 256; ++v) {
        if (v < background - inkDistance) darker += histogram[v];
        if (v > background + inkDistance) lighter += histogram[v];
    }
    if (darker == 0 && lighter == 0) return {};
    const bool inverted = lighter > darker;
    // The text's own grey: the furthest one that a twentieth of the text reaches.
    const int inkCount = inverted ? lighter : darker;
    int ink = inverted ? 255 : 0;
    for (int seen = 0, step = inverted ? -1 : 1;; ink += step) {
        seen += histogram[ink];
        if (seen * 20 >= inkCount) break;
    }
    const double range = std::max(std::abs(background - ink), 1);
    std::array<std::uint8_t, 256> mapped{};
    for (int v = 0; v < 256; ++v) {
        const double share = (inverted ? ink - v : v - ink) / range;
        mapped[v] = static_cast<std::uint8_t>(std::clamp(share, 0.0, 1.0) * 255 + 0.5);
    }
    NormalisedBlock out;
    out.width = block.width + 2 * margin;
    out.height = block.height + 2 * margin;
    out.inverted = inverted;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
    for (int y = 0; y < block.height; ++y) {
        std::uint8_t* row = out.pixels.data() + std::size_t(y + margin) * std::size_t(out.width) + margin;
        for (int x = 0; x < block.width; ++x) row[x] = mapped[grey.at(block.x + x, block.y + y)];
    }
    return out;
}

}  // namespace ToviPlatform::Vision

namespace ToviPlatform::Vision {

void eraseRules(NormalisedBlock& block, int length, int thickness) {
    const int w = block.width, h = block.height;
    auto dark = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && block.pixels[std::size_t(y) * std::size_t(w) + x] < 128;
    };
    std::vector<std::size_t> erased;
    // Along each line (a row when `across`, else a column): a dark run is a
    // rule when the lines `thickness` beyond it on both sides are mostly
    // light along its length; its dark pixels within that are erased.
    auto scan = [&](bool across) {
        const int lines = across ? h : w, along = across ? w : h;
        auto at = [&](int i, int line) { return across ? dark(i, line) : dark(line, i); };
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < along;) {
                if (!at(i, line)) {
                    ++i;
                    continue;
                }
                const int start = i;
                while (i < along && at(i, line)) ++i;
                if (i - start < length) continue;
                int before = 0, after = 0;
                for (int k = start; k < i; ++k) before += at(k, line - thickness), after += at(k, line + thickness);
                if (2 * before >= i - start || 2 * after >= i - start) continue;
                for (int k = start; k < i; ++k)
                    for (int t = 1 - thickness; t < thickness; ++t) {
                        const int x = across ? k : line + t, y = across ? line + t : k;
                        if (dark(x, y)) erased.push_back(std::size_t(y) * std::size_t(w) + x);
                    }
            }
        }
    };
    scan(true);
    scan(false);
    for (std::size_t at : erased) block.pixels[at] = 255;
}

}  // namespace ToviPlatform::Vision

namespace ToviPlatform::Vision {

InkedLines inkedLines(const NormalisedBlock& block) {
    const GreyPicture grey{block.pixels.data(), block.width, block.height};
    std::vector<bool> blankRows(static_cast<std::size_t>(block.height));
    for (int y = 0; y < block.height; ++y)
        blankRows[y] = blankRun(block.width, false, [&](int i) { return grey.at(i, y); });
    std::vector<int> heights;
    for (const Span& line : inkedSpans(blankRows, 1))
        if (line.end - line.start >= smallestSide) heights.push_back(line.end - line.start);
    if (heights.empty()) return {};
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    return {.count = int(heights.size()), .height = heights[heights.size() / 2]};
}

int lineHeight(const NormalisedBlock& block) { return inkedLines(block).height; }

NormalisedBlock enlarged(const NormalisedBlock& block, double factor) {
    NormalisedBlock out;
    out.width = std::max(1, int(std::lround(block.width * factor)));
    out.height = std::max(1, int(std::lround(block.height * factor)));
    out.inverted = block.inverted;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    const double sx = double(block.width) / out.width, sy = double(block.height) / out.height;
    for (int y = 0; y < out.height; ++y) {
        const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(block.height - 1));
        const int y0 = int(fy), y1 = std::min(y0 + 1, block.height - 1);
        const double wy = fy - y0;
        for (int x = 0; x < out.width; ++x) {
            const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(block.width - 1));
            const int x0 = int(fx), x1 = std::min(x0 + 1, block.width - 1);
            const double wx = fx - x0;
            auto at = [&](int px, int py) { return double(block.pixels[std::size_t(py) * block.width + px]); };
            const double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
            const double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
            out.pixels[std::size_t(y) * out.width + x] = std::uint8_t(std::lround(top * (1 - wy) + bottom * wy));
        }
    }
    return out;
}

}  // namespace ToviPlatform::Vision

namespace ToviPlatform::Vision {

namespace {

// Pixels darker than this belong to a frame's ink or its shading.
constexpr std::uint8_t shadeLevel = 236;

// One look for frames among the pixels darker than `level`; those found are
// made white with their shading and their insides added to `out`. Every
// pixel is visited a fixed number of times.

void eraseFramesAt(NormalisedBlock& block, int smallest, std::uint8_t level, std::vector<PixelRect>& out) {
    const int w = block.width, h = block.height;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    std::vector<std::int32_t> label(count, -1);
    struct Ring {
        int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
        std::int64_t pixels = 0;
        std::int64_t inner = 0;  // pixels deeper than `depth` from its box's edges
        int depth = 0;
        bool frame = false;
    };
    std::vector<Ring> rings;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < count; ++start) {
        if (label[start] >= 0 || block.pixels[start] >= level) continue;
        const auto id = static_cast<std::int32_t>(rings.size());
        Ring ring{.left = int(start % w), .top = int(start / w), .right = int(start % w), .bottom = int(start / w)};
        label[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            const int x = int(at % w), y = int(at / w);
            ++ring.pixels;
            ring.left = std::min(ring.left, x), ring.right = std::max(ring.right, x);
            ring.top = std::min(ring.top, y), ring.bottom = std::max(ring.bottom, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const std::size_t next = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                    if (label[next] >= 0 || block.pixels[next] >= level) continue;
                    label[next] = id;
                    stack.push_back(next);
                }
        }
        // An enlarged frame is drawn thicker, with its shading.
        ring.depth = std::max(3, std::min(ring.right - ring.left + 1, ring.bottom - ring.top + 1) / 8);
        rings.push_back(ring);
    }
    for (std::size_t at = 0; at < count; ++at) {
        if (label[at] < 0) continue;
        Ring& r = rings[std::size_t(label[at])];
        const int x = int(at % w), y = int(at / w);
        if (x >= r.left + r.depth && x <= r.right - r.depth && y >= r.top + r.depth && y <= r.bottom - r.depth)
            ++r.inner;
    }
    for (std::size_t id = 0; id < rings.size(); ++id) {
        Ring& r = rings[id];
        const int rw = r.right - r.left + 1, rh = r.bottom - r.top + 1;
        // Round most of each side, a ring has at least this many pixels.
        if (rw < smallest || rh < smallest || r.inner > 0 || r.pixels < rw + rh) continue;
        auto mine = [&](int x, int y) { return label[std::size_t(y) * std::size_t(w) + std::size_t(x)] == int(id); };
        auto covered = [&](bool across, bool far) {
            const int along = across ? rw : rh;
            int hit = 0;
            for (int i = 0; i < along; ++i)
                for (int t = 0; t < r.depth; ++t) {
                    const int x = across ? r.left + i : (far ? r.right - t : r.left + t);
                    const int y = across ? (far ? r.bottom - t : r.top + t) : r.top + i;
                    if (mine(x, y)) {
                        ++hit;
                        break;
                    }
                }
            return 4 * hit >= 3 * along;
        };
        if (!covered(true, false) || !covered(true, true) || !covered(false, false) || !covered(false, true)) continue;
        r.frame = true;
        out.push_back({r.left + r.depth, r.top + r.depth, rw - 2 * r.depth, rh - 2 * r.depth});
    }
    // A frame goes with its shading: the paler pixels joined to it along
    // its edges, never further in than the frame's depth (where its text is).
    std::vector<std::pair<std::size_t, std::size_t>> shading;  // pixel, ring
    for (std::size_t at = 0; at < count; ++at)
        if (label[at] >= 0 && rings[std::size_t(label[at])].frame) shading.emplace_back(at, std::size_t(label[at]));
    while (!shading.empty()) {
        const auto [at, id] = shading.back();
        shading.pop_back();
        block.pixels[at] = 255;
        const Ring& r = rings[id];
        const int x = int(at % w), y = int(at / w);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const bool edge =
                    nx < r.left + r.depth || nx > r.right - r.depth || ny < r.top + r.depth || ny > r.bottom - r.depth;
                const bool near = nx >= r.left - 2 && nx <= r.right + 2 && ny >= r.top - 2 && ny <= r.bottom + 2;
                const std::size_t next = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                if (!edge || !near || block.pixels[next] >= shadeLevel) continue;
                block.pixels[next] = 255;
                shading.emplace_back(next, id);
            }
    }
}

}  // namespace

std::vector<PixelRect> eraseFrames(NormalisedBlock& block, int smallest) {
    if (block.width <= 0 || block.height <= 0 ||
        block.pixels.size() < std::size_t(block.width) * std::size_t(block.height))
        return {};
    std::vector<PixelRect> out;
    // Dark frames first, which may stand a pixel or two apart; then light
    // grey ones (beside black text), whose shaded corners are paler still.
    for (const std::uint8_t level : {std::uint8_t(128), shadeLevel}) eraseFramesAt(block, smallest, level, out);
    std::sort(out.begin(), out.end(),
              [](const PixelRect& a, const PixelRect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return out;
}

std::optional<PixelRect> inkBox(const NormalisedBlock& block) {
    int left = block.width, top = block.height, right = -1, bottom = -1;
    for (int y = 0; y < block.height; ++y)
        for (int x = 0; x < block.width; ++x)
            if (block.pixels[std::size_t(y) * std::size_t(block.width) + std::size_t(x)] < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    return PixelRect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace ToviPlatform::Vision
