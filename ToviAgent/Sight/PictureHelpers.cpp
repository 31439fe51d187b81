/*
 * Does the pixel work around screenshots: shrinks them to grey samples to tell what changed, and
 * cuts, enlarges and labels them for the model. For changes, cells() samples a picture, compare()
 * gathers the differing samples into at most two areas, and line() puts those into words. For
 * looks, a view function works out a crop and a scale of the kind render() takes, and render()
 * decodes, cuts, scales, draws the grid and encodes, in that order. Nothing is kept between calls,
 * and a picture that cannot be decoded, cut or scaled comes back as nullopt.
 */
#include "ToviAgent/Sight/PictureHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "ToviAgent/Sight/SightAsks.h"
#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Pictures/JpegCodec.h"

namespace ToviAgent {

using ToviCore::Rect;
using ToviPlatform::Picture;

namespace {

// Thumbnails and change cells need no more than a few hundred pixels across.
constexpr std::int64_t reducedEdge = 320;

// The picture whole, or reduced to about `reducedEdge` across for thumbnails.
std::optional<Picture> decoded(std::string_view jpeg, bool reduced = true) {
    if (jpeg.empty()) return std::nullopt;
    auto result = reduced ? ToviPlatform::Jpeg::decodeReduced(jpeg, reducedEdge) : ToviPlatform::Jpeg::decode(jpeg);
    // A failed decode and a picture without pixels both end as nullopt, so callers need only one
    // check.
    if (auto* picture = std::get_if<Picture>(&result); picture && !picture->empty()) return std::move(*picture);
    return std::nullopt;
}

// The grey bytes of the picture stretched to width × height.
std::optional<std::vector<std::uint8_t>> greyAt(const Picture& picture, int width, int height) {
    // The proportions are not kept: the result has width * height samples whatever the shape of
    // the picture, so two results can be compared index by index.
    auto small = picture.scaled(width, height);
    if (!small) return std::nullopt;
    return small->grey();
}

}  // namespace

namespace PictureThumb {

// Samples the front window where it can, so that changes elsewhere on the screen do not count.
// Without a front window, or with a frame or display of no size, the whole picture is used.
std::optional<Thumb> make(const ToviCore::Observation& observation) {
    auto jpeg = observation.plainJPEG();
    if (!jpeg || jpeg->empty()) return std::nullopt;
    auto picture = decoded(*jpeg);
    if (!picture) return std::nullopt;
    ToviPlatform::PixelRect area = picture->bounds();
    const auto front = std::find_if(observation.windows.begin(), observation.windows.end(),
                                    [](const ToviCore::ScreenWindow& w) { return w.front; });
    const Rect& display = observation.map.displayFrame;
    if (front != observation.windows.end() && front->frame.w > 0 && front->frame.h > 0 && display.w > 0 &&
        display.h > 0) {
        // Window frames are in display units while the picture was reduced, so each axis gets its
        // own factor. A display 1600 wide shown 320 across gives 0.2, and a window from 100 to 503
        // covers pixels 20 to 101.
        const double sx = picture->width() / display.w;
        const double sy = picture->height() / display.h;
        const double x1 = std::floor((front->frame.x - display.x) * sx);
        const double y1 = std::floor((front->frame.y - display.y) * sy);
        const double x2 = std::ceil((front->frame.x + front->frame.w - display.x) * sx);
        const double y2 = std::ceil((front->frame.y + front->frame.h - display.y) * sy);
        // Clamping comes before the cast, which keeps the cast in range. A window partly off the
        // display keeps its visible part; one wholly off it ends with no width or height and fails
        // the size test below.
        auto clampSide = [](double v, int side) { return static_cast<std::int64_t>(std::clamp(v, 0.0, double(side))); };
        const std::int64_t left = clampSide(x1, picture->width());
        const std::int64_t top = clampSide(y1, picture->height());
        const ToviPlatform::PixelRect window{left, top, clampSide(x2, picture->width()) - left,
                                             clampSide(y2, picture->height()) - top};
        if (window.width >= 8 && window.height >= 8) area = window;
    }
    // The area is compared before the picture is moved from, and the picture is not used again
    // afterwards.
    std::optional<Picture> crop = area == picture->bounds() ? std::move(picture) : picture->cropped(area);
    if (!crop) return std::nullopt;
    return of(*crop);
}

std::optional<Thumb> of(const Picture& picture) { return greyAt(picture, side, side); }

// A missing thumb differs from a present one, but two missing ones are equal. Thumbs of different
// lengths count as equal too.
bool differ(const std::optional<Thumb>& a, const std::optional<Thumb>& b) {
    if (!a || !b) return a.has_value() != b.has_value();
    if (a->size() != b->size()) return false;
    int count = 0;
    // One differing sample is let pass; the second ends the search. A step from 100 to 110 does
    // not count, one to 111 does.
    for (std::size_t i = 0; i < a->size(); ++i)
        if (std::abs(int((*a)[i]) - int((*b)[i])) > 10 && ++count >= 2) return true;
    return false;
}

}  // namespace PictureThumb

namespace PictureChange {

namespace {

// Corners in cells, both inclusive: a single cell has x1 == x2 and y1 == y2.
struct Box {
    int x1, y1, x2, y2;
};

// The larger of the distances across and down, 0 when the boxes touch or overlap. Boxes over
// columns 0 to 4 and 10 to 12 in the same rows are 6 apart.
int gap(const Box& l, const Box& m) {
    return std::max({0, std::max(m.x1 - l.x2, l.x1 - m.x2), std::max(m.y1 - l.y2, l.y1 - m.y2)});
}

std::string corner(double x, double y) {
    return std::to_string(static_cast<std::int64_t>(x)) + "," + std::to_string(static_cast<std::int64_t>(y));
}

}  // namespace

// Brings the picture down to at most 320 on its longer edge, then stretches it to the fixed
// columns by rows that compare() requires.
std::optional<Cells> cells(std::string_view jpeg) {
    auto picture = decoded(jpeg);
    if (!picture) return std::nullopt;
    const double fit = std::min(1.0, 320.0 / std::max(picture->width(), picture->height()));
    // A very thin picture would round to no pixels on its short edge, so each edge is kept at 1 or
    // more.
    auto thumb = fit < 1 ? picture->scaled(std::max<std::int64_t>(1, std::llround(picture->width() * fit)),
                                           std::max<std::int64_t>(1, std::llround(picture->height() * fit)))
                         : std::move(picture);
    if (!thumb) return std::nullopt;
    return greyAt(*thumb, columns, rows);
}

// Scans the cells row by row, lets each changed cell widen a nearby box or start a new one, then
// joins the boxes until at most two are left.
Change compare(const Cells& before, const Cells& after) {
    constexpr std::size_t total = std::size_t(columns) * rows;
    if (before.size() != total || after.size() != total) return {};
    std::vector<Box> boxes;
    int changed = 0;
    for (std::size_t i = 0; i < total; ++i) {
        // A difference of 18 grey levels is still taken as unchanged; 19 counts.
        if (std::abs(int(before[i]) - int(after[i])) <= 18) continue;
        ++changed;
        const int x = int(i % columns), y = int(i / columns);
        // The first box within 8 cells takes the cell. A box over columns 10 to 12 reaches column
        // 20, while 21 starts a new box. Boxes can grow towards each other this way, and the
        // joining loop below deals with that.
        auto box = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) {
            return b.x1 - 8 <= x && x <= b.x2 + 8 && b.y1 - 8 <= y && y <= b.y2 + 8;
        });
        if (box == boxes.end()) {
            boxes.push_back({x, y, x, y});
        } else {
            box->x1 = std::min(box->x1, x);
            box->y1 = std::min(box->y1, y);
            box->x2 = std::max(box->x2, x);
            box->y2 = std::max(box->y2, y);
        }
    }
    // A single changed cell is too little to report.
    if (changed <= 1) return {};
    if (changed > 8000) return {Change::Kind::most, {}};
    // Joins the closest pair in each round. Ties go to the pair found first, because only a
    // smaller gap replaces the best.
    while (boxes.size() > 1) {
        std::size_t bestL = 0, bestM = 1;
        int best = std::numeric_limits<int>::max();
        for (std::size_t l = 0; l < boxes.size(); ++l)
            for (std::size_t m = l + 1; m < boxes.size(); ++m)
                if (int g = gap(boxes[l], boxes[m]); g < best) {
                    best = g;
                    bestL = l;
                    bestM = m;
                }
        // Two boxes more than 8 apart stay separate. With three or more the closest pair is joined
        // however far apart it is, which brings the count down to the two areas line() can name.
        if (best > 8 && boxes.size() < 3) break;
        Box& l = boxes[bestL];
        const Box& m = boxes[bestM];
        l = {std::min(l.x1, m.x1), std::min(l.y1, m.y1), std::max(l.x2, m.x2), std::max(l.y2, m.y2)};
        // bestM is larger than bestL, so the erase does not move the box just widened. Both
        // references may be stale afterwards and are not used again.
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bestM));
    }
    Change change{Change::Kind::areas, {}};
    // The corners are inclusive, hence the + 1: a box of one cell is 1 wide, not 0.
    for (const Box& b : boxes)
        change.areas.push_back(Rect{double(b.x1), double(b.y1), double(b.x2 - b.x1 + 1), double(b.y2 - b.y1 + 1)});
    return change;
}

// Turns areas in cells into pixels of a picture of the given size.
std::string line(const Change& change, std::int64_t width, std::int64_t height) {
    if (change.kind == Change::Kind::most) return "Picture: most of the screen changed.";
    if (change.kind == Change::Kind::none || change.areas.empty()) return "Picture: nothing visibly changed.";
    const double w = double(width), h = double(height);
    std::vector<std::string> texts;
    // Starts round down and ends round up, so the named area covers the whole changed cells. When
    // width is 10 times columns, cell 5 reads as 50 to 60.
    for (const Rect& r : change.areas)
        texts.push_back(corner(std::floor(r.x * w / columns), std::floor(r.y * h / rows)) + "\u2013" +
                        corner(std::ceil((r.x + r.w) * w / columns), std::ceil((r.y + r.h) * h / rows)));
    if (texts.size() == 1) return "Picture: changed in the area " + texts.front() + ".";
    std::string joined;
    // The wording relies on compare() leaving no more than two areas.
    for (std::size_t i = 0; i < texts.size(); ++i) joined += (i ? " and " : "") + texts[i];
    return "Picture: changed in two areas, " + joined + ".";
}

}  // namespace PictureChange

namespace GridLabels {

namespace {

const ToviPlatform::Font labelFont(double size) { return {ToviPlatform::FontFace::sansBold, size}; }

double textWidth(const std::string& text, double size) {
    return ToviPlatform::measureText(text, labelFont(size)).width;
}

// Leaves 2 pixels above and below the text: size 10 gives 14.5. fit() and places() both use this,
// so the size that was tested is the size that is drawn.
double labelHeight(double size) { return size * 1.05 + 4; }

}  // namespace

std::string range(std::int64_t columns, std::int64_t rows) { return "A1 to " + column(columns) + std::to_string(rows); }

// Tells whether the text names a cell of this grid. It tests whole runs of ASCII letters and
// digits, so a label inside a longer word is not picked out.
bool mentions(std::string_view text, std::int64_t columns, std::int64_t rows) {
    auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!alnum(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && alnum(text[end])) ++end;
        const std::string_view run = text.substr(i, end - i);
        i = end;
        // A run must start with a capital and end with a digit: "B3" goes on to the cell reader,
        // "b3" does not.
        if (run.front() < 'A' || run.front() > 'Z' || run.back() < '0' || run.back() > '9') continue;
        if (auto c = cell(run); c && c->column <= columns && c->row <= rows) return true;
    }
    return false;
}

// Chooses between a label in each cell and labels along the edges, taking the last cell's label as
// the sample for them all.
Style fit(const Rect& box, std::int64_t columns, std::int64_t rows) {
    const double cw = box.w / double(std::max<std::int64_t>(columns, 1));
    const double ch = box.h / double(std::max<std::int64_t>(rows, 1));
    const std::string sample = column(columns) + std::to_string(rows);
    // Starts at 30 percent of the cell height, held between 9 and 18, and goes down by 1 until the
    // label fits. A cell 100 by 40 starts at 12, where the label is 16.6 high against the 18
    // allowed and may be up to 50 wide.
    for (double size = std::clamp(ch * 0.3, 9.0, 18.0); size >= 9; size -= 1) {
        const double w = textWidth(sample, size) + 4, h = labelHeight(size);
        if (w * h <= cw * ch * 0.25 && w <= cw * 0.5 && h <= ch * 0.45) return {Style::Kind::inCells, size};
    }
    // No size fitted. The smaller cell side sets the edge labels: 15 pixels give 12, while 20
    // would give 16 and are held at 14.
    return {Style::Kind::edges, std::min(std::max(std::min(cw, ch) * 0.8, 9.0), 14.0)};
}

// Gives the text and backing rectangle of each label, in the same pixels as the box. draw() relies
// on the 4 extra pixels of width for its 2 pixel inset.
std::vector<Place> places(const Rect& box, std::int64_t columns, std::int64_t rows, Style style) {
    std::vector<Place> out;
    if (columns <= 0 || rows <= 0) return out;
    const double cw = box.w / double(columns), ch = box.h / double(rows);
    const double g = labelHeight(style.size);
    if (style.kind == Style::Kind::inCells) {
        for (std::int64_t r = 1; r <= rows; ++r)
            for (std::int64_t c = 1; c <= columns; ++c) {
                std::string text = column(c) + std::to_string(r);
                const double w = textWidth(text, style.size) + 4;
                out.push_back(
                    {std::move(text), Rect{box.x + cw * double(c - 1) + 2, box.y + ch * double(r - 1) + 2, w, g}});
            }
        return out;
    }
    // Labels only each k-th column when they would run into each other: a widest label of 24 over
    // cells 10 wide gives k = 3, so columns 1, 4 and 7 are labelled.
    const auto k = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil((textWidth(column(columns), style.size) + 4) / std::max(cw, 1.0))));
    for (std::int64_t c = 1; c <= columns; c += k) {
        std::string text = column(c);
        const double w = textWidth(text, style.size) + 4;
        // Column labels sit above the grid if there is room in the picture, otherwise just inside
        // its top edge. Row labels below do the same at the left.
        const double y = box.y >= g + 2 ? box.y - g - 1 : box.y + 1;
        out.push_back({std::move(text), Rect{box.x + cw * (double(c) - 0.5) - w / 2, y, w, g}});
    }
    // The same thinning for rows, by label height: 13.45 over cells 10 high labels each second
    // row.
    const auto j = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(g / std::max(ch, 1.0))));
    for (std::int64_t r = 1; r <= rows; r += j) {
        std::string text = std::to_string(r);
        const double tw = textWidth(text, style.size);
        const double x = box.x >= tw + 6 ? box.x - (tw + 4) - 1 : box.x + 1;
        out.push_back({std::move(text), Rect{x, box.y + ch * (double(r) - 0.5) - g / 2, tw + 4, g}});
    }
    return out;
}

void draw(Picture& picture, const Rect& box, std::int64_t columns, std::int64_t rows) {
    // The negated tests refuse NaN as well as boxes of no size.
    if (columns <= 0 || rows <= 0 || !(box.w > 0) || !(box.h > 0)) return;
    const double cw = box.w / double(columns), ch = box.h / double(rows);
    ToviPlatform::Canvas canvas(picture);
    const ToviPlatform::Colour shade{0, 0, 0, 89}, light{255, 255, 255, 179};
    // All the wide dark lines are drawn before the thin light ones, so a grid shows on bright and
    // dark pictures and no dark line covers a light one at a crossing.
    for (const auto& [width, colour] : {std::make_pair(2.0, shade), std::make_pair(1.0, light)}) {
        // One line more than there are columns, to close the right side.
        for (std::int64_t i = 0; i <= columns; ++i) {
            const double x = box.x + cw * double(i);
            canvas.line({x, box.y}, {x, box.y + box.h}, width, colour);
        }
        for (std::int64_t j = 0; j <= rows; ++j) {
            const double y = box.y + ch * double(j);
            canvas.line({box.x, y}, {box.x + box.w, y}, width, colour);
        }
    }
    const Style style = fit(box, columns, rows);
    const ToviPlatform::Colour backing{0, 0, 0, 199}, ink{255, 235, 51, 255};
    // Labels come after the lines so that their backing covers the lines beneath.
    for (const Place& p : places(box, columns, rows, style)) {
        canvas.fillRect({p.rect.x, p.rect.y, p.rect.w, p.rect.h}, backing);
        canvas.text(p.text, p.rect.x + 2, p.rect.y + p.rect.h - 2 - style.size * 0.2, labelFont(style.size), ink);
    }
    canvas.flush();
}

}  // namespace GridLabels

namespace Pictures {

namespace {

// Start and length of one axis of a crop with margin m, inside 0…side.
std::pair<double, double> span(double x, double w, double m, double side) {
    const double start = std::max(std::floor(x - m), 0.0);
    // The sum comes to x + w + m. With x 100, w 200, m 30 and side 310 the span starts at 70, its
    // end of 330 is cut to 310, and its length is 240.
    const double end = std::min(std::ceil(x - m + w + 2 * m), side);
    return {start, std::max(end - start, 0.0)};
}

View viewOf(const Rect& rect, double mx, double my, std::int64_t width, std::int64_t height) {
    const auto [x, w] = span(rect.x, rect.w, mx, double(width));
    const auto [y, h] = span(rect.y, rect.h, my, double(height));
    const double longer = std::max(w, h);
    // Enlarges the longer side towards 1280, at most 4 times, and does not shrink: 640 gives 2,
    // 200 gives 4 and 2000 gives 1. An empty crop gets 1 instead of a division by zero.
    const double scale = longer > 0 ? std::max(1.0, std::min(1280 / longer, 4.0)) : 1;
    return {Rect{x, y, w, h}, scale};
}

std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }

}  // namespace

// Uses one margin on both axes, taken from the longer side: a rectangle of 1000 by 400 gets 30 all
// round.
View gridView(const Rect& rect, std::int64_t width, std::int64_t height) {
    const double m = std::max(0.03 * std::max(rect.w, rect.h), 16.0);
    return viewOf(rect, m, m, width, height);
}

// Each axis has its own margin here: 200 by 100 gets 30 at the sides and 20 above and below.
View closerView(const Rect& rect, std::int64_t width, std::int64_t height) {
    return viewOf(rect, std::max(0.15 * rect.w, 20.0), std::max(0.15 * rect.h, 20.0), width, height);
}

std::optional<std::string> encode(const Picture& picture, double quality) {
    return ToviPlatform::Jpeg::encode(picture, quality);
}

// The crop is in pixels of the full picture but the grid is in fractions of it, so the picture is
// decoded at full size.
std::optional<std::string> render(std::string_view jpeg, const std::optional<Rect>& crop, double scale,
                                  const std::optional<GridSight::Grid>& grid) {
    auto picture = decoded(jpeg, false);
    if (!picture) return std::nullopt;
    const double pw = picture->width(), ph = picture->height();
    ToviPlatform::PixelRect area = picture->bounds();
    if (crop) {
        // Checked before the rounding and casts, since casting NaN or infinity to an integer is
        // undefined.
        if (!std::isfinite(crop->x) || !std::isfinite(crop->y) || !std::isfinite(crop->w) || !std::isfinite(crop->h))
            return std::nullopt;
        const double x = std::max(std::floor(crop->x), 0.0), y = std::max(std::floor(crop->y), 0.0);
        // Measured from the clamped start, so a crop that begins left of the picture loses the
        // part outside instead of shifting right.
        const double w = std::max(std::min(std::ceil(crop->x + crop->w), pw) - x, 0.0);
        const double h = std::max(std::min(std::ceil(crop->y + crop->h), ph) - y, 0.0);
        if (x >= pw || y >= ph) return std::nullopt;
        area = {static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), static_cast<std::int64_t>(w),
                static_cast<std::int64_t>(h)};
    }
    if (area.width < 1 || area.height < 1 || !(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    const std::int64_t outW = std::max<std::int64_t>(rounded(scale * double(area.width)), 1);
    const std::int64_t outH = std::max<std::int64_t>(rounded(scale * double(area.height)), 1);
    // From here on the picture may have been moved from; its size is already held in pw and ph.
    std::optional<Picture> cut = area == picture->bounds() ? std::move(picture) : picture->cropped(area);
    if (!cut) return std::nullopt;
    std::optional<Picture> out =
        outW == cut->width() && outH == cut->height() ? std::move(cut) : cut->scaled(outW, outH);
    if (!out) return std::nullopt;
    if (grid) {
        // Taken from the rounded output size rather than from scale, so the grid stays in line
        // with the scaled pixels.
        const double fx = double(outW) / double(area.width), fy = double(outH) / double(area.height);
        // Moves the grid from the whole picture into the crop. With a picture 1000 wide, box x
        // 0.3, a crop starting at 250 and a factor of 2, it begins at 2 * (300 - 250) = 100.
        const Rect box{fx * (grid->box.x * pw - double(area.x)), fy * (grid->box.y * ph - double(area.y)),
                       fx * (grid->box.w * pw), fy * (grid->box.h * ph)};
        // Drawn after scaling, so line widths and label sizes are in output pixels and do not grow
        // with the enlargement.
        GridLabels::draw(*out, box, grid->columns, grid->rows);
    }
    return encode(*out, 0.8);
}

}  // namespace Pictures

}  // namespace ToviAgent
