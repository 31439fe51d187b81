/*
 * Looks for rectangles by shrinking the picture, splitting its greys at one level and
 * flood-filling each side of the split into connected components. While a component is filled, its
 * four extreme points are collected as corner candidates. detectRectangles then tests the
 * quadrilateral they form for size, aspect, corner angles and how well the component fills it. All
 * measuring is done in the small picture's pixels, and only accepted shapes are scaled back to the
 * picture's own.
 */
#include "ToviPlatform/Vision/RectangleDetection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace ToviPlatform::Vision {

namespace {

constexpr int workingEdge = 320;

// The grey level that best splits the histogram in two (Otsu).
int splitLevel(const std::vector<std::uint8_t>& grey) {
    std::array<double, 256> histogram{};
    for (std::uint8_t g : grey) histogram[g] += 1;
    const double total = static_cast<double>(grey.size());
    double sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += i * histogram[static_cast<std::size_t>(i)];
    double weightBelow = 0, sumBelow = 0, best = -1;
    // Stays in force when the picture has a single grey: the loop then breaks before any level is
    // compared. As best starts at -1, the first real comparison always wins.
    int level = 128;
    for (int t = 0; t < 256; ++t) {
        weightBelow += histogram[static_cast<std::size_t>(t)];
        if (weightBelow == 0) continue;
        const double weightAbove = total - weightBelow;
        if (weightAbove == 0) break;
        sumBelow += t * histogram[static_cast<std::size_t>(t)];
        const double meanBelow = sumBelow / weightBelow;
        const double meanAbove = (sumAll - sumBelow) / weightAbove;
        // Left undivided by the square of the total, which is the same for every level and cannot
        // change the winner.
        const double between = weightBelow * weightAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        // A tie keeps the lowest level. With greys of only 50 and 200, every level from 50 to 199
        // scores the same and 50 is returned; callers must therefore count a grey equal to the
        // level as dark.
        if (between > best) {
            best = between;
            level = t;
        }
    }
    return level;
}

struct Component {
    std::int64_t area = 0;
    // Extremes of x + y and x − y give the four corners.
    int minSum = 1 << 30, maxSum = -(1 << 30), minDiff = 1 << 30, maxDiff = -(1 << 30);
    DrawPoint tl, br, tr, bl;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

// The angle in degrees between the two sides that meet at a corner. Rounding can push the cosine
// just past 1, where acos gives NaN, hence the clamp. A side of no length gives 0.
double cornerAngle(DrawPoint prev, DrawPoint at, DrawPoint next) {
    const double ax = prev.x - at.x, ay = prev.y - at.y, bx = next.x - at.x, by = next.y - at.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la == 0 || lb == 0) return 0;
    return std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) * 180 / M_PI;
}

// The shoelace formula; taking the absolute value makes the winding direction irrelevant. Corners
// (0,0), (10,0), (10,5), (0,5) sum to 100, so the area is 50.
double quadArea(const std::array<DrawPoint, 4>& q) {
    double twice = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const DrawPoint& a = q[i];
        const DrawPoint& b = q[(i + 1) % 4];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

}  // namespace

std::vector<DetectedRectangle> detectRectangles(const Picture& picture, const RectangleRequest& request) {
    std::vector<DetectedRectangle> found;
    if (picture.width() < 8 || picture.height() < 8) return found;
    // Capped at 1, so small pictures are not enlarged. A picture of 1280 by 720 gets 0.25 and is
    // examined at 320 by 180.
    const double factor = std::min(1.0, static_cast<double>(workingEdge) / std::max(picture.width(), picture.height()));
    const int w = std::max(8, static_cast<int>(std::lround(picture.width() * factor)));
    const int h = std::max(8, static_cast<int>(std::lround(picture.height() * factor)));
    const auto small = picture.scaled(w, h);
    if (!small) return found;
    const std::vector<std::uint8_t> grey = small->grey();
    const int level = splitLevel(grey);
    // Each axis has its own scale because rounding and the floor of 8 can change the proportions:
    // 3200 by 20 becomes 320 by 8, with scales of 10 and 2.5.
    const double sx = static_cast<double>(picture.width()) / w;
    const double sy = static_cast<double>(picture.height()) / h;

    // Components of either side of the split, four-connected.
    std::vector<std::int32_t> label(grey.size(), -1);
    std::vector<Component> components;
    std::vector<std::int32_t> stack;
    for (int start = 0; start < w * h; ++start) {
        if (label[static_cast<std::size_t>(start)] >= 0) continue;
        const bool bright = grey[static_cast<std::size_t>(start)] > level;
        const auto id = static_cast<std::int32_t>(components.size());
        Component c;
        stack.assign(1, start);
        // Pixels are labelled when pushed, not when popped, so each enters the stack once and the
        // fill stays linear.
        label[static_cast<std::size_t>(start)] = id;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            ++c.area;
            c.minX = std::min(c.minX, x);
            c.maxX = std::max(c.maxX, x);
            c.minY = std::min(c.minY, y);
            c.maxY = std::max(c.maxY, y);
            const DrawPoint p{static_cast<double>(x), static_cast<double>(y)};
            if (x + y < c.minSum) c.minSum = x + y, c.tl = p;
            if (x + y > c.maxSum) c.maxSum = x + y, c.br = p;
            if (x - y > c.maxDiff) c.maxDiff = x - y, c.tr = p;
            if (x - y < c.minDiff) c.minDiff = x - y, c.bl = p;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                // Checked on coordinates, since an index alone would join the end of one row to
                // the start of the next.
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                const int next = n[1] * w + n[0];
                if (label[static_cast<std::size_t>(next)] >= 0) continue;
                if ((grey[static_cast<std::size_t>(next)] > level) != bright) continue;
                label[static_cast<std::size_t>(next)] = id;
                stack.push_back(next);
            }
        }
        components.push_back(c);
    }

    const double shorterSide = std::min(w, h);
    for (const Component& c : components) {
        // The ground itself touches every edge.
        if (c.minX == 0 && c.minY == 0 && c.maxX == w - 1 && c.maxY == h - 1) continue;
        // Corners on the outer edges of the pixels.
        const std::array<DrawPoint, 4> q = {DrawPoint{c.tl.x, c.tl.y}, DrawPoint{c.tr.x + 1, c.tr.y},
                                            DrawPoint{c.br.x + 1, c.br.y + 1}, DrawPoint{c.bl.x, c.bl.y + 1}};
        const double top = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y);
        const double bottom = std::hypot(q[2].x - q[3].x, q[2].y - q[3].y);
        const double left = std::hypot(q[3].x - q[0].x, q[3].y - q[0].y);
        const double right = std::hypot(q[2].x - q[1].x, q[2].y - q[1].y);
        // Opposite sides are averaged, as a tilted sheet shows them at different lengths.
        const double across = (top + bottom) / 2, down = (left + right) / 2;
        const double shorter = std::min(across, down), longer = std::max(across, down);
        if (longer <= 0 || shorter < request.minimumSize * shorterSide) continue;
        const double aspect = shorter / longer;
        if (aspect < request.minimumAspectRatio || aspect > request.maximumAspectRatio) continue;
        bool square = true;
        for (std::size_t i = 0; i < 4; ++i) {
            // Adding 3 modulo 4 steps back one corner without going negative.
            const double angle = cornerAngle(q[(i + 3) % 4], q[i], q[(i + 1) % 4]);
            if (std::abs(angle - 90) > request.quadratureTolerance) square = false;
        }
        if (!square) continue;
        const double area = quadArea(q);
        if (area <= 0) continue;
        // A rectangle fills its quadrilateral and nothing sticks out of it.
        const double filled = static_cast<double>(c.area) / area;
        // Too few and too many pixels both lower the score: 90 pixels in an area of 100 give 0.9,
        // and 125 give 0.8.
        const double confidence = std::clamp(std::min(filled, 1 / filled), 0.0, 1.0);
        // A request can raise the floor of 0.8 but not lower it.
        if (confidence < std::max(request.minimumConfidence, 0.8)) continue;
        DetectedRectangle r;
        r.topLeft = {q[0].x * sx, q[0].y * sy};
        r.topRight = {q[1].x * sx, q[1].y * sy};
        r.bottomRight = {q[2].x * sx, q[2].y * sy};
        r.bottomLeft = {q[3].x * sx, q[3].y * sy};
        // The extremes are inclusive, so columns 10 to 19 are 10 wide, hence the added 1.
        r.boundingBox = {c.minX * sx, c.minY * sy, (c.maxX - c.minX + 1) * sx, (c.maxY - c.minY + 1) * sy};
        r.confidence = confidence;
        found.push_back(r);
    }
    // Must come before the cut to maximumObservations, which keeps the front of the list. Boxes of
    // equal area stay in the order they were found.
    std::stable_sort(found.begin(), found.end(), [](const DetectedRectangle& a, const DetectedRectangle& b) {
        return a.boundingBox.width * a.boundingBox.height > b.boundingBox.width * b.boundingBox.height;
    });
    if (request.maximumObservations > 0 && found.size() > static_cast<std::size_t>(request.maximumObservations)) {
        found.resize(static_cast<std::size_t>(request.maximumObservations));
    }
    return found;
}

}  // namespace ToviPlatform::Vision
