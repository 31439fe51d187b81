/*
 * Reads a picture of a screen region into text, mark and cell items, adds them to an observation
 * as elements and can paint their ids on the screenshot. A reading blacks out excluded areas,
 * recognises text, finds marks in a grey copy with one pixel per unit, settles the two against
 * each other in combine and drops what known elements already cover in dedupe. Later calls filter
 * the items, give them ids and draw tags from those ids, so ids must come before tags. Readings
 * share one gate and one set of counters, and the gate lets a single reading through at a time.
 */
#include "ToviSense/Seen/SeenReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Frames/JPEGEncoder.h"
#include "ToviSense/Seen/SeenMarks.h"
#include "ToviSense/Seen/SeenStage.h"

namespace ToviSense {

namespace Roles = ToviCore::ElementRoles;
using ToviCore::Rect;
using ToviPlatform::Picture;

// dedupe treats an element with one of these roles as an anchor even when it has neither label nor
// value. The set holds views, not strings, so an entry must point at text that lives as long as
// the program, as the literal does.
const std::set<std::string_view>& SeenCoverage::interactiveRoles() {
    static const std::set<std::string_view> roles{Roles::button,      Roles::link,
                                                  Roles::checkBox,    Roles::radioButton,
                                                  Roles::textField,   Roles::textArea,
                                                  Roles::searchField, Roles::comboBox,
                                                  Roles::popUpButton, Roles::menuButton,
                                                  Roles::menuItem,    Roles::tab,
                                                  Roles::slider,      Roles::switchButton,
                                                  Roles::incrementor, Roles::row,
                                                  Roles::cell,        Roles::disclosureTriangle,
                                                  Roles::colorWell,   Roles::secureTextField,
                                                  "segmentedcontrol", Roles::stepper,
                                                  Roles::toggle,      Roles::menuBarItem,
                                                  Roles::dockItem};
    return roles;
}

namespace SeenReader {

namespace {

using Steady = std::chrono::steady_clock;
// Measured on the steady clock, so a change to the system time during a reading can't bend or
// reverse a timing.
double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// One reading at a time, waited for with a ceiling. A flag under a plain
// mutex: timed mutex waits are invisible to the thread sanitizer.
class OneReading {
public:
    // Gives false once patience runs out with the gate still busy; the caller then doesn't own the
    // gate and must not call leave. The mutex is held only while the flag is checked and set, not
    // during the reading itself, and the predicate covers spurious wake-ups.
    [[nodiscard]] bool enter(std::chrono::duration<double> patience) {
        std::unique_lock hold(lock_);
        if (!free_.wait_for(hold, patience, [&] { return !busy_; })) return false;
        busy_ = true;
        return true;
    }
    // Must follow a successful enter exactly once. The flag is cleared under the lock so a waiter
    // can't miss the change, and the notify comes after the lock is released so the woken thread
    // doesn't run straight into a held mutex.
    void leave() {
        {
            std::lock_guard hold(lock_);
            busy_ = false;
        }
        free_.notify_one();
    }

private:
    std::mutex lock_;
    std::condition_variable free_;
    bool busy_ = false;
};

// A function-local static gives the whole process one gate, built thread-safely on first use.
OneReading& oneReading() {
    static OneReading gate;
    return gate;
}

// characters counts clusters while alphanumerics counts single scalars, both without white space,
// so alphanumerics can be larger than characters when a cluster holds several letters.
struct Counted {
    std::string compact;
    std::size_t characters = 0;
    std::size_t alphanumerics = 0;
    bool allDigits = true;
};
// Strips white space first and counts afterwards: "A 1" gives compact "A1", 2 characters, 2
// alphanumerics and allDigits false, while "1 2" gives allDigits true.
Counted countOf(const std::string& text) {
    Counted c;
    for (char32_t s : ToviPlatform::Text::scalars(text))
        if (!ToviPlatform::Text::isWhiteSpace(s)) c.compact += ToviPlatform::Text::fromScalar(s);
    c.characters = ToviPlatform::Text::clusterCount(c.compact);
    for (char32_t s : ToviPlatform::Text::scalars(c.compact)) {
        if (ToviPlatform::Text::isLetter(s) || ToviPlatform::Text::isNumber(s)) ++c.alphanumerics;
        if (!ToviPlatform::Text::isDecimalDigit(s)) c.allDigits = false;
    }
    // With nothing left to count the loop above never runs, and allDigits would keep its starting
    // value of true.
    if (c.compact.empty()) c.allDigits = false;
    return c;
}
// At least one rather than exactly one, because a single cluster may contain more than one letter
// or number scalar.
bool oneAlphanumeric(const Counted& c) { return c.characters == 1 && c.alphanumerics >= 1; }

Rect grown(const Rect& r, double by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

// Gives a BGRA picture of exactly w by h. A failed scaling comes back as an empty Picture, so
// callers must test empty() before they use the result.
Picture redrawn(const Picture& pixels, std::int64_t w, std::int64_t h) {
    if (pixels.width() == w && pixels.height() == h) return pixels.inOrder(ToviPlatform::PixelOrder::bgra);
    auto s = pixels.scaled(w, h);
    return s ? s->inOrder(ToviPlatform::PixelOrder::bgra) : Picture();
}

// Rectangles count from the picture's top left corner, in units that factor turns into pixels.
// Edges round outwards so that a partly covered pixel is blacked too: with factor 1.5, x 3 and
// width 3 run from 4.5 to 9 and fill pixels 4 to 8.
void paintBlack(Picture& picture, const std::vector<Rect>& rects, double factor) {
    for (const auto& r : rects) {
        const auto x0 = static_cast<std::int64_t>(std::floor(r.x * factor));
        const auto y0 = static_cast<std::int64_t>(std::floor(r.y * factor));
        const auto x1 = static_cast<std::int64_t>(std::ceil((r.x + r.w) * factor));
        const auto y1 = static_cast<std::int64_t>(std::ceil((r.y + r.h) * factor));
        picture.fill({x0, y0, x1 - x0, y1 - y0}, ToviPlatform::Colour::black());
    }
}

SeenResult emptyResult() { return SeenResult{}; }

}  // namespace

const std::set<std::string_view>& interactiveRoles() {
    static const std::set<std::string_view> copy = SeenCoverage::interactiveRoles();
    return copy;
}

// Guards counters(), which has no locking of its own; take this lock before touching any of its
// fields. It is separate from the reading gate, so a caller that timed out at the gate can still
// record that.
std::mutex& countLock() {
    static std::mutex lock;
    return lock;
}
Counters& counters() {
    static Counters value;
    return value;
}

// Builds a function that shrinks a rectangle to the box around its ink, or gives nothing when it
// finds none. The function keeps a reference to grey, so that vector must outlive it, and grey
// must hold width times height values with one pixel per unit from origin.
SeenText::InkProbe inkProbe(const std::vector<std::uint8_t>& grey, int width, int height, ToviCore::Point origin) {
    return [&grey, width, height, origin](const Rect& r) -> std::optional<Rect> {
        // Limits a coordinate to 0 through hi, with hi allowed because the right and bottom edges
        // are exclusive. A rectangle wholly outside the picture collapses to zero size and is
        // turned away below, before any pixel is read.
        auto clampTo = [](double v, int hi) { return static_cast<int>(std::clamp(std::trunc(v), 0.0, double(hi))); };
        const int x0 = clampTo(r.x - origin.x, width), y0 = clampTo(r.y - origin.y, height);
        const int x1 = clampTo(r.x - origin.x + r.w, width), y1 = clampTo(r.y - origin.y + r.h, height);
        if (x0 >= x1 || y0 >= y1) return std::nullopt;
        // Ink is judged against the rectangle's own top left pixel, so the same pixel can count as
        // ink in one rectangle and as background in another.
        const int reference = grey[std::size_t(y0) * width + x0];
        int firstX = x1, lastX = -1, firstY = y1, lastY = -1;
        // Looks at every second pixel in both directions, about a quarter of the area, to keep the
        // many probes cheap.
        for (int y = y0; y < y1; y += 2)
            for (int x = x0; x < x1; x += 2)
                if (std::abs(int(grey[std::size_t(y) * width + x]) - reference) > 40) {
                    firstX = std::min(firstX, x), lastX = std::max(lastX, x);
                    firstY = std::min(firstY, y), lastY = std::max(lastY, y);
                }
        if (lastX < 0) return std::nullopt;
        // The extra 2 covers the last sampled pixel and the skipped one after it: ink sampled from
        // x 10 to x 14 gives a width of 6, which is pixels 10 to 15.
        return Rect{origin.x + firstX, origin.y + firstY, double(lastX - firstX + 2), double(lastY - firstY + 2)};
    };
}

// Item frames come back in the same coordinates as region, known and options.exclude, whatever the
// pixel size of the picture. The result is empty when the gate stays busy too long, the region is
// under 16 units on a side or too large, or the picture is empty or can't be scaled.
SeenResult read(const Rect& region, const Picture& pixels, const std::vector<ToviCore::UIElementInfo>& known,
                const SeenOptions& options) {
    auto& gate = oneReading();
    if (!gate.enter(std::chrono::duration<double>(SeenScheduler::defaultCeilingSeconds))) {
        // stuck stays set until a later reading gets through the gate and clears it.
        std::lock_guard guard(countLock());
        counters().stuck = true;
        return emptyResult();
    }
    // Releases the gate on every way out, early returns and exceptions included. It is built only
    // after enter succeeded, since a caller that timed out must not open a gate another reading
    // holds.
    struct Turn {
        OneReading& gate;
        ~Turn() { gate.leave(); }
    } turn{gate};
    {
        std::lock_guard guard(countLock());
        auto& c = counters();
        c.stuck = false;
        ++c.running;
        c.peakRunning = std::max(c.peakRunning, c.running);
    }
    // Declared after turn and so destroyed before it: running goes down before the gate opens, and
    // the next reading can't be counted on top of this one.
    struct Leave {
        ~Leave() {
            std::lock_guard guard(countLock());
            --counters().running;
        }
    } leave;
    const auto start = Steady::now();
    const auto W = std::llround(region.w), H = std::llround(region.h);
    std::vector<Rect> shifted;
    // Excluded rectangles arrive in screen coordinates, while paintBlack counts from the picture's
    // corner.
    for (const auto& e : options.exclude) shifted.push_back({e.x - region.x, e.y - region.y, e.w, e.h});
    // The size test multiplies as doubles, so a huge region can't overflow, and it runs before any
    // scaled picture is allocated.
    if (W < 16 || H < 16 || pixels.empty() || double(W) * double(H) > double(ToviPlatform::maxPicturePixels))
        return emptyResult();
    // One pixel per unit, so pixel x in this picture is origin.x + x on screen; the ink probe and
    // the mark finder both get their frames from that. Excluded areas are painted before the grey
    // copy is taken, which keeps their content out of both.
    Picture point = redrawn(pixels, W, H);
    if (point.empty()) return emptyResult();
    paintBlack(point, shifted, 1);
    const auto grey = point.grey();
    const ToviCore::Point origin{region.x, region.y};
    const int gw = int(W), gh = int(H);

    // Picture pixels per unit of the region, taken from the width alone.
    const double native = double(pixels.width()) / std::max(region.w, 1.0);
    double wanted;
    if (!options.pointsPerPixel)
        wanted = native < 1.5 ? 2 * native : std::min(native, 2.0);
    else
        wanted = *options.pointsPerPixel * options.textPixelsPerPoint.value_or(textPixelsPerPoint);
    // The square root is the scale at which the region would fill maxTextPixels, so a large region
    // is read at a lower scale than wanted. The next line then stops at native, because enlarging
    // the picture adds no detail.
    const double ideal = std::min(std::sqrt(maxTextPixels / std::max(region.w * region.h, 1.0)), wanted);
    const double scale = std::min(ideal, native);

    std::optional<Picture> textPicture;
    if (options.text) {
        // Near scale 1 the point picture serves as it is, with its excluded areas already black.
        if (std::fabs(scale - 1) < 0.01) {
            textPicture = point;
        } else {
            const auto tw = std::llround(region.w * scale), th = std::llround(region.h * scale);
            if (tw >= 1 && th >= 1) {
                // Scaled from the full picture and not from point, which has already lost detail.
                // The excluded areas therefore have to be painted again, this time at this scale.
                auto made = redrawn(pixels, tw, th);
                if (!made.empty()) {
                    paintBlack(made, shifted, scale);
                    textPicture = std::move(made);
                }
            }
        }
    }
    // Whatever scale the picture couldn't supply is passed on to the recogniser. At native 1 the
    // wanted scale is 2, the picture stays at 1 and this becomes 2; at native 3 the picture is
    // drawn at 2 and this is 1. Both assume the pixel budget allows a scale of 2.
    const double recognitionScale = options.textScale.value_or(std::max(ideal / scale, 1.0));
    const double prepareMS = msSince(start);

    const auto ink = inkProbe(grey, gw, gh, origin);
    std::vector<SeenItem> text;
    double textMS = 0;
    if (textPicture) {
        const auto t0 = Steady::now();
        if (options.twoStage)
            text = twoStage(point, *textPicture, region, options, ink, recognitionScale);
        else
            text = SeenText::read(*textPicture, region, recognitionScale, options, ink);
        text = SeenText::splitAtGaps(text, grey, gw, gh, origin);
        text = SeenText::dropStrayTokens(text, grey, gw, gh, origin);
        textMS = msSince(t0);
    }
    std::vector<SeenItem> marks;
    std::int64_t busy = 0;
    double marksMS = 0;
    if (options.marks) {
        const auto t0 = Steady::now();
        auto found = SeenMarks::find(grey, gw, gh, origin);
        marks = std::move(found.marks);
        busy = found.busyCells;
        marksMS = msSince(t0);
    }
    auto combined = combine(text, marks, options);
    auto items = dedupe(combined.items, known);
    // Painting an area black doesn't stop an item beside it from having a frame that reaches into
    // it, so anything that overlaps an excluded rectangle at all is removed here.
    std::erase_if(items, [&](const SeenItem& item) {
        return std::any_of(options.exclude.begin(), options.exclude.end(),
                           [&](const Rect& e) { return overlapArea(item.frame, e) > 0; });
    });
    SeenResult result{.items = std::move(items),
                      .textMS = textMS,
                      .marksMS = marksMS,
                      .prepareMS = prepareMS,
                      .totalMS = msSince(start),
                      .busyCells = busy};
    result.truncated = combined.truncated;
    return result;
}

// Reads part of a picture whose top left corner is 0,0 and whose size in units may differ from its
// size in pixels. Without a height, the height follows from the picture's proportions: 3000 by
// 2000 pixels with a width of 1500 gives 1000 units and 2 pixels per unit.
SeenResult read(const Picture& image, std::optional<Rect> region, std::optional<double> pictureWidth,
                std::optional<double> pictureHeight, const std::vector<ToviCore::UIElementInfo>& known,
                const SeenOptions& options) {
    if (image.empty()) return emptyResult();
    const double pw = pictureWidth.value_or(double(image.width()));
    const double ph = pictureHeight.value_or(std::round(pw * double(image.height()) / double(image.width())));
    Rect r = intersection(region.value_or(Rect{0, 0, pw, ph}), Rect{0, 0, pw, ph});
    const double x0 = std::floor(r.x), y0 = std::floor(r.y);
    // Grows the region to whole units, so the reading's rounded pixel size matches it and frames
    // aren't stretched. x 10.4 with width 100.2 becomes x 10 with width 101; at 2 pixels per unit
    // the crop starts at 20 and is 202 wide.
    r = {x0, y0, std::ceil(r.x + r.w) - x0, std::ceil(r.y + r.h) - y0};
    if (r.w < 16 || r.h < 16) return emptyResult();
    const double perUnit = double(image.width()) / pw;
    auto crop = image.cropped({std::llround(r.x * perUnit), std::llround(r.y * perUnit), std::llround(r.w * perUnit),
                               std::llround(r.h * perUnit)});
    if (!crop) return emptyResult();
    return read(r, *crop, known, options);
}

// Reads the small picture whole, then goes back to the sharper one only where there is ink that no
// text from the first pass accounts for. Leftover ink is gathered into patches on a grid of
// 40-unit cells, each patch is read as a tile of its own, and mergeTiles joins the results.
std::vector<SeenItem> twoStage(const Picture& pointPicture, const Picture& textPicture, const Rect& region,
                               const SeenOptions& options, const SeenText::InkProbe& ink, double recognitionScale) {
    const auto coarse = SeenText::read(pointPicture, region, 1, options, ink);
    const std::int64_t cols = std::max<std::int64_t>(1, std::int64_t(std::ceil(region.w / 40)));
    const std::int64_t rows = std::max<std::int64_t>(1, std::int64_t(std::ceil(region.h / 40)));
    std::vector<std::uint8_t> marked(std::size_t(cols * rows), 0);
    for (std::int64_t i = 0; i < rows; ++i)
        for (std::int64_t j = 0; j < cols; ++j) {
            const Rect cell = intersection(region, Rect{region.x + 40.0 * j, region.y + 40.0 * i, 40, 40});
            if (!(area(cell) > 0) || !ink(cell)) continue;
            const bool explained = std::any_of(coarse.begin(), coarse.end(), [&](const SeenItem& c) {
                return overlapArea(cell, c.frame) > 0.3 * std::min(area(cell), area(c.frame));
            });
            if (!explained) marked[std::size_t(i * cols + j)] = 1;
        }
    // Slot 0 is kept for the coarse items, which can only be chosen once the fine ones are known;
    // more than one slot at the end means at least one patch was read.
    std::vector<std::vector<SeenText::TileItem>> tiles(1);
    std::vector<std::uint8_t> seen(marked.size(), 0);
    std::vector<SeenItem> fineItems;
    // Separate factors, because the text picture's width and height were rounded independently.
    const double fx = double(textPicture.width()) / region.w, fy = double(textPicture.height()) / region.h;
    for (std::int64_t s = 0; s < rows * cols; ++s) {
        if (!marked[std::size_t(s)] || seen[std::size_t(s)]) continue;
        std::int64_t c0 = s % cols, c1 = c0, r0 = s / cols, r1 = r0;
        // Collects the marked cells that touch side to side, tracking the range of columns and
        // rows they span. A cell is flagged in seen when pushed, not when popped, so it enters the
        // stack once; the explicit stack avoids deep recursion on large patches.
        std::vector<std::int64_t> stack{s};
        seen[std::size_t(s)] = 1;
        while (!stack.empty()) {
            const auto p = stack.back();
            stack.pop_back();
            const auto r = p / cols, c = p % cols;
            c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
            const std::int64_t next[4][2] = {{r, c + 1}, {r, c - 1}, {r + 1, c}, {r - 1, c}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[0] >= rows || n[1] < 0 || n[1] >= cols) continue;
                const auto q = std::size_t(n[0] * cols + n[1]);
                if (marked[q] && !seen[q]) {
                    seen[q] = 1;
                    stack.push_back(std::int64_t(q));
                }
            }
        }
        // Adds half a cell around the patch so that letters reaching slightly into a neighbouring
        // cell aren't cut off. A patch of just column 2 covers 80 to 120 and is read from 60 to
        // 140, clipped to the region.
        const Rect fine =
            intersection(region, Rect{region.x + (double(c0) - 0.5) * 40, region.y + (double(r0) - 0.5) * 40,
                                      double(c1 - c0 + 2) * 40, double(r1 - r0 + 2) * 40});
        if (!(area(fine) > 0)) continue;
        auto crop = textPicture.cropped({std::llround(fx * (fine.x - region.x)), std::llround(fy * (fine.y - region.y)),
                                         std::llround(fine.w * fx), std::llround(fine.h * fy)});
        if (!crop) continue;
        std::vector<SeenText::TileItem> tile;
        for (auto& item : SeenText::read(*crop, fine, recognitionScale, options)) {
            // Copied before the next line moves the item away; swapping the two would store an
            // emptied item.
            fineItems.push_back(item);
            tile.push_back({std::move(item), false});
        }
        tiles.push_back(std::move(tile));
    }
    for (const auto& c : coarse) {
        // Where both passes read the same place the fine reading wins, and the coarse item goes
        // once they share over 30 percent of the smaller frame.
        if (tiles.size() > 1 && std::any_of(fineItems.begin(), fineItems.end(), [&](const SeenItem& f) {
                return overlapArea(c.frame, f.frame) > 0.3 * std::min(area(c.frame), area(f.frame));
            }))
            continue;
        tiles[0].push_back({c, false});
    }
    return SeenText::mergeTiles(tiles);
}

// Tells real text from a row of icons that the recogniser took for letters. It turns down strings
// with under half letters or numbers, and strings of two or more characters that are taller than
// wide; what remains is weighed against the marks beneath it.
bool plainlyText(const SeenItem& t, const std::vector<SeenItem>& marks) {
    const auto c = countOf(t.text);
    if (c.compact.empty() || double(c.alphanumerics) < double(c.characters) / 2) return false;
    if (c.characters >= 2 && t.frame.w < t.frame.h) return false;
    // Confident, tightly set digits count as text without looking at the marks, since separate
    // digits can themselves be found as marks. At height 10, "2024" may be up to 35.2 wide.
    if (c.characters >= 2 && t.confidence >= 0.95 && c.allDigits &&
        t.frame.w <= t.frame.h * 0.88 * double(c.characters))
        return true;
    double covered = 0;
    std::size_t covering = 0;
    for (const auto& m : marks) {
        if (m.kind != SeenKind::mark) continue;
        const double longer = std::max(m.frame.w, m.frame.h), shorter = std::min(m.frame.w, m.frame.h);
        const double shared = overlapArea(m.frame, t.frame);
        // Counts roughly square marks that lie at least half inside the text. One such mark is no
        // objection, but several that cover half the text frame are: four 10 by 10 marks inside a
        // 60 by 12 frame cover 400 of 720, so the text is refused.
        if (longer <= 1.6 * shorter && shared >= 0.5 * area(m.frame)) {
            ++covering;
            covered += shared;
        }
    }
    if (covering <= 1) return true;
    return covered < 0.5 * area(t.frame);
}

// Limits the number of cells without cutting through a board. Neighbouring cells of similar size
// form a board, and boards are taken whole, largest total area first; one that doesn't fit is
// skipped and smaller ones still get a chance. With max 150 and boards of 100, 64 and 40 equal
// cells, the first and last stay. The flag tells whether cells were lost.
std::pair<std::vector<SeenItem>, bool> capBoards(const std::vector<SeenItem>& cells, std::size_t max) {
    if (max >= cells.size()) return {cells, false};
    const std::size_t n = cells.size();
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    // Finds the representative of a cell's group and shortens the chain on the way, which keeps
    // later lookups quick.
    auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cells[a].frame.x < cells[b].frame.x; });
    for (std::size_t a = 0; a < n; ++a) {
        const auto& ci = cells[order[a]].frame;
        for (std::size_t b = a + 1; b < n; ++b) {
            const auto& cj = cells[order[b]].frame;
            // Cells are visited from left to right, so once one starts too far away all later ones
            // do too. Without the sort above, this break would lose neighbours.
            if (cj.x > ci.x + 1.5 * ci.w + 4) break;
            const double s = std::max({ci.w, ci.h, cj.w, cj.h});
            if (std::fabs(ci.w - cj.w) > 0.2 * s || std::fabs(ci.h - cj.h) > 0.2 * s) continue;
            // Both gaps must be within 30 percent of the longest side, so diagonal neighbours join
            // as well. Two 40-unit cells at x 0 and x 50 in one row have a gap of 10 against a
            // limit of 12. vGap may be negative when the cells overlap in height, which passes.
            const double hGap = std::max(0.0, std::max(ci.x, cj.x) - std::min(ci.x + ci.w, cj.x + cj.w));
            const double vGap = std::max(ci.y, cj.y) - std::min(ci.y + ci.h, cj.y + cj.h);
            if (hGap <= 0.3 * s && vGap <= 0.3 * s) parent[root(order[a])] = root(order[b]);
        }
    }
    struct Board {
        std::vector<std::size_t> members;
        double area = 0;
        std::size_t smallest = 0;
    };
    std::map<std::size_t, Board> boards;
    for (std::size_t i = 0; i < n; ++i) {
        auto& b = boards[root(i)];
        // Indexes rise, so the first member seen is the lowest one. It settles ties between boards
        // of equal area and makes the choice repeatable, as std::sort doesn't keep the order of
        // equals.
        if (b.members.empty()) b.smallest = i;
        b.members.push_back(i);
        b.area += area(cells[i].frame);
    }
    std::vector<Board> list;
    for (auto& [_, b] : boards) list.push_back(std::move(b));
    std::sort(list.begin(), list.end(), [](const Board& a, const Board& b) {
        if (a.area != b.area) return a.area > b.area;
        return a.smallest < b.smallest;
    });
    std::vector<bool> keep(n, false);
    std::size_t taken = 0;
    for (const auto& b : list)
        if (taken + b.members.size() <= max) {
            taken += b.members.size();
            for (auto i : b.members) keep[i] = true;
        }
    std::vector<SeenItem> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) kept.push_back(cells[i]);
    return {kept, kept.size() < n};
}

// Decides for each text whether it belongs to a cell, labels a mark or stands alone, in that
// order. Weak texts are then dropped, marks lying under the remaining texts go too, and the limits
// are applied last.
Combined combine(const std::vector<SeenItem>& textIn, const std::vector<SeenItem>& marksIn,
                 const SeenOptions& options) {
    auto marks = SeenMarks::dropTextLike(marksIn);
    std::vector<SeenItem> texts;
    for (const auto& t : textIn) {
        const auto c = countOf(t.text);
        const double tArea = area(t.frame);
        bool handled = false;
        for (auto& m : marks) {
            // A text belongs to the first cell that holds at least 70 percent of its area, and is
            // then not listed as text.
            if (m.kind != SeenKind::cell || !(overlapArea(m.frame, t.frame) >= 0.7 * tArea)) continue;
            // Only a single letter or digit read with confidence of 0.9 or more becomes the cell's
            // text. A longer or less certain reading just shows that something is there, noted as
            // "filled".
            if (oneAlphanumeric(c) && t.confidence >= 0.9 && m.text.empty()) {
                m.text = c.compact;
                m.fill.clear();
            } else {
                m.text.clear();
                m.fill = "filled";
            }
            handled = true;
            break;
        }
        if (handled) continue;
        // Picks the mark that shares the most area with the text, if that is at least 30 percent
        // of the smaller frame. The pointer stays valid because marks isn't resized during the
        // loop.
        SeenItem* best = nullptr;
        double bestShared = 0;
        for (auto& m : marks) {
            if (m.kind != SeenKind::mark) continue;
            const double shared = overlapArea(m.frame, t.frame);
            if (!(shared >= 0.3 * std::min(area(m.frame), tArea))) continue;
            if (best == nullptr || shared > bestShared) {
                best = &m;
                bestShared = shared;
            }
        }
        // With fewer than two letters or digits, a text on a mark is taken for part of its
        // drawing. A lone letter or digit becomes the mark's label if it has none; the text itself
        // is not listed.
        if (best != nullptr && c.alphanumerics < 2) {
            if (oneAlphanumeric(c) && best->text.empty()) best->text = c.compact;
            continue;
        }
        if (best == nullptr || c.alphanumerics >= 2) {
            if (plainlyText(t, marks)) texts.push_back(t);
        }
    }
    // Removes uncertain texts, those without a letter or digit, and those too wide for their
    // length, at over 1.5 heights per character. "OK" at height 10 may be at most 30 wide; a
    // height under 1 counts as 1.
    std::erase_if(texts, [](const SeenItem& t) {
        const auto c = countOf(t.text);
        const double n = double(ToviPlatform::Text::clusterCount(t.text));
        const double limit = t.frame.h < 1 ? n * 1.5 : t.frame.h * n * 1.5;
        return t.confidence < 0.5 || c.alphanumerics == 0 || t.frame.w > limit;
    });
    std::vector<SeenItem> icons, cells;
    for (const auto& m : marks) {
        if (m.kind == SeenKind::cell) {
            cells.push_back(m);
            continue;
        }
        // A mark gives way to text that hides 40 percent of it, that contains its centre within 1
        // unit, or that it covers by 60 percent. This has to follow the clean-up of texts above,
        // or a rejected text would take its mark with it.
        const bool covered = !texts.empty() && std::any_of(texts.begin(), texts.end(), [&](const SeenItem& t) {
            const double shared = overlapArea(t.frame, m.frame);
            const auto mc = m.centre();
            const bool centreInside = mc.x >= t.frame.x - 1 && mc.x < t.frame.x + t.frame.w + 1 &&
                                      mc.y >= t.frame.y - 1 && mc.y < t.frame.y + t.frame.h + 1;
            return shared >= 0.4 * area(m.frame) || (centreInside && shared > 0) || shared >= 0.6 * area(t.frame);
        });
        if (!covered) icons.push_back(m);
    }
    texts = readingOrder(texts);
    icons = readingOrder(icons);
    // Cells have this limit of their own and don't count towards maxMarks.
    auto [boards, cut] = capBoards(cells, 150);
    Combined out;
    // A negative limit becomes 0 here; converted straight to an unsigned size it would turn into a
    // huge one.
    const auto maxText = std::size_t(std::max<std::int64_t>(options.maxText, 0));
    const auto maxMarks = std::size_t(std::max<std::int64_t>(options.maxMarks, 0));
    // The lists are already in reading order, so the limits keep the topmost items and cut from
    // the end.
    std::vector<SeenItem> all(texts.begin(), texts.begin() + std::ptrdiff_t(std::min(maxText, texts.size())));
    all.insert(all.end(), icons.begin(), icons.begin() + std::ptrdiff_t(std::min(maxMarks, icons.size())));
    all.insert(all.end(), boards.begin(), boards.end());
    out.items = readingOrder(all);
    out.truncated = texts.size() > maxText || icons.size() > maxMarks || cut;
    return out;
}

// Keeps only letters and numbers in lower case, so spacing and punctuation don't matter when names
// are compared: "Save As..." becomes "saveas".
std::string normalised(const std::string& s) {
    std::string out;
    for (char32_t c : ToviPlatform::Text::scalars(ToviPlatform::Text::lowercased(s)))
        if (ToviPlatform::Text::isLetter(c) || ToviPlatform::Text::isNumber(c))
            out += ToviPlatform::Text::fromScalar(c);
    return out;
}

// Drops items the known elements already describe, by two tests. Any item goes if its centre falls
// on a small meaningful element; a text also goes if a nearby element has its wording as label or
// value.
std::vector<SeenItem> dedupe(const std::vector<SeenItem>& items, const std::vector<ToviCore::UIElementInfo>& known) {
    std::vector<const ToviCore::UIElementInfo*> anchors;
    std::vector<std::pair<const ToviCore::UIElementInfo*, std::pair<std::string, std::string>>> named;
    for (const auto& e : known) {
        // Elements flagged seen stem from an earlier reading and are replaced in adding. Comparing
        // against them would make a repeated reading cancel its own items.
        if (e.seen) continue;
        named.push_back({&e, {normalised(e.label), normalised(e.value)}});
        const double a = area(e.frame);
        // Elements above 40,000 square units, such as 200 by 200, are no anchors, because a large
        // container would swallow everything inside it. They can still match by name.
        if (a > 0 && a <= 40'000 && (!e.label.empty() || !e.value.empty() || interactiveRoles().count(e.role)))
            anchors.push_back(&e);
    }
    std::vector<SeenItem> out;
    for (const auto& item : items) {
        const auto c = item.centre();
        const double itemArea = area(item.frame);
        const bool inAnchor = std::any_of(anchors.begin(), anchors.end(), [&](const ToviCore::UIElementInfo* e) {
            const Rect g = grown(e->frame, 3);
            // The 3-unit margin allows for small differences between frames. The area limit keeps
            // a large item that merely has its centre over a small element: a 20 by 20 element
            // absorbs items up to 1600 square units.
            return c.x >= g.x && c.x <= g.x + g.w && c.y >= g.y && c.y <= g.y + g.h && itemArea <= 4 * area(e->frame);
        });
        if (inAnchor) continue;
        if (item.kind == SeenKind::text) {
            const auto n = normalised(item.text);
            if (!n.empty()) {
                const bool repeats = std::any_of(named.begin(), named.end(), [&](const auto& entry) {
                    const auto& e = *entry.first;
                    const auto ec = e.centre();
                    // Centres may lie apart by half the element's longer side plus 40, so 140 for
                    // an element 200 by 30. Farther away, the same words count as a separate item.
                    const double reach = std::max(e.frame.w, e.frame.h) / 2 + 40;
                    if (std::hypot(ec.x - c.x, ec.y - c.y) > reach) return false;
                    const auto& [label, value] = entry.second;
                    // The text must contain the whole label or value, not the reverse. Label
                    // "Save" removes the text "Save file", but label "Save file" leaves the text
                    // "Save" in place.
                    return (!label.empty() && (label == n || n.find(label) != std::string::npos)) ||
                           (!value.empty() && n.find(value) != std::string::npos);
                });
                if (repeats) continue;
            }
        }
        out.push_back(item);
    }
    return out;
}

// Sorts items into lines from top to bottom, then each line from left to right. Both sorts are
// stable, so items with equal centres keep their input order.
std::vector<SeenItem> readingOrder(const std::vector<SeenItem>& items) {
    std::vector<SeenItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SeenItem& a, const SeenItem& b) { return a.centre().y < b.centre().y; });
    std::vector<std::vector<SeenItem>> lines;
    for (auto& item : sorted) {
        if (!lines.empty()) {
            const auto& first = lines.back().front();
            // Compared with the line's first item and not its last, so a slanting row can't drag
            // ever lower items into one line. Heights 20 and 16 allow centres 8 apart; the floor
            // of 6 serves very small items.
            const double reach = std::max(6.0, std::min(first.frame.h, item.frame.h) / 2);
            if (item.centre().y - first.centre().y <= reach) {
                lines.back().push_back(std::move(item));
                continue;
            }
        }
        lines.push_back({std::move(item)});
    }
    std::vector<SeenItem> out;
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const SeenItem& a, const SeenItem& b) { return a.centre().x < b.centre().x; });
        for (auto& item : line) out.push_back(std::move(item));
    }
    return out;
}

// --- Elements of the look ----------------------------------------------------

ToviCore::Observation adding(const std::vector<SeenItem>& items, const ToviCore::Observation& obs, SeenIDs& ids) {
    // New elements take the smallest depth among the elements not flagged seen, or 0 when there
    // are none.
    std::optional<std::int64_t> depth;
    for (const auto& e : obs.elements)
        if (!e.seen) depth = depth ? std::min(*depth, e.depth) : e.depth;
    const auto ordered = readingOrder(items);
    const auto given = ids.assign(ordered);
    std::vector<ToviCore::UIElementInfo> fresh;
    // Stops at the shorter list, so an item that was given no id is left out rather than read past
    // the end.
    for (std::size_t i = 0; i < std::min(ordered.size(), given.size()); ++i) {
        const auto& item = ordered[i];
        const std::string_view role = item.kind == SeenKind::text   ? Roles::text
                                      : item.kind == SeenKind::mark ? Roles::icon
                                                                    : Roles::cell;
        fresh.push_back({.id = given[i],
                         .role = std::string(role),
                         .label = item.text,
                         .value = item.kind == SeenKind::cell && item.text.empty() ? item.fill : std::string(),
                         .frame = item.frame,
                         .enabled = true,
                         .focused = false,
                         .secure = false,
                         .depth = depth.value_or(0),
                         .actions = {},
                         .seen = true});
    }
    // The added elements end up in id order, whatever order assign handed the ids out in.
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const ToviCore::UIElementInfo& a, const ToviCore::UIElementInfo& b) { return a.id < b.id; });
    auto out = obs;
    // Seen elements from an earlier call are removed before the new ones go in, so calling this
    // again replaces them instead of piling them up.
    std::erase_if(out.elements, [](const ToviCore::UIElementInfo& e) { return e.seen; });
    out.elements.insert(out.elements.end(), fresh.begin(), fresh.end());
    return out;
}

ToviCore::Observation adding(const std::vector<SeenItem>& items, const ToviCore::Observation& obs) {
    // A fresh SeenIDs knows nothing of earlier calls; to carry ids on from one look to the next,
    // use the overload that takes one.
    SeenIDs ids;
    return adding(items, obs, ids);
}

namespace {
// Icons get a tag at any size, cells only from 64 units on their shorter side, where a tag leaves
// most of the cell visible. Texts are never tagged.
bool isTagged(const ToviCore::UIElementInfo& e) {
    return e.seen && (e.role == Roles::icon || (e.role == Roles::cell && std::min(e.frame.w, e.frame.h) >= 64));
}
}  // namespace

bool needsTags(const std::vector<ToviCore::UIElementInfo>& elements) {
    return std::any_of(elements.begin(), elements.end(), isTagged);
}

// Gives back the observation as it came when there is nothing to tag or when drawing or encoding
// fails. obs must already hold the seen elements with their final ids, because the tags show those
// ids.
ToviCore::Observation withTags(ToviCore::Observation obs, const Picture& image, const std::vector<Rect>& mask,
                               double quality) {
    if (!needsTags(obs.elements)) return obs;
    auto picture = tagged(image, obs.elements, mask);
    if (!picture) return obs;
    auto jpeg = JPEGEncoder::imageIO(*picture, quality);
    if (!jpeg) return obs;
    // Has to come before the next assignment, which replaces the screenshot it is copied from.
    obs.untaggedJPEG = obs.screenshot ? std::optional<std::string>(obs.screenshot->jpeg) : std::nullopt;
    obs.screenshot =
        ToviCore::Screenshot{.jpeg = std::move(*jpeg), .width = picture->width(), .height = picture->height()};
    return obs;
}

ToviCore::Observation annotate(const ToviCore::Observation& obs, const std::vector<SeenItem>& items,
                               const Picture& image, const std::vector<Rect>& mask, SeenIDs& ids, double quality) {
    return withTags(adding(items, obs, ids), image, mask, quality);
}

ToviCore::Observation annotate(const ToviCore::Observation& obs, const std::vector<SeenItem>& items,
                               const Picture& image, const std::vector<Rect>& mask, double quality) {
    SeenIDs ids;
    return annotate(obs, items, image, mask, ids, quality);
}

// --- Id tags -------------------------------------------------------------------

std::vector<Placement> tagPlacements(const std::vector<ToviCore::UIElementInfo>& elements, double imageWidth,
                                     double imageHeight) {
    // Tags should stay off small tagged elements and seen texts. Small elements are shrunk by 3 on
    // each side because an outside tag overlaps its element's corner by that much; larger ones are
    // left out since their tags go inside.
    std::vector<Rect> obstacles;
    for (const auto& e : elements) {
        if (isTagged(e) && (e.frame.w < 48 || e.frame.h < 40))
            obstacles.push_back({e.frame.x + 3, e.frame.y + 3, e.frame.w - 6, e.frame.h - 6});
        else if (e.seen && e.role == Roles::text)
            obstacles.push_back(e.frame);
    }
    std::vector<Placement> out;
    for (const auto& e : elements) {
        if (!isTagged(e)) continue;
        const double x = e.frame.x, y = e.frame.y, w = e.frame.w, h = e.frame.h, r = x + w;
        // Tag width follows the number of digits: id 42 gives 2 times 7 plus 6, so 20 wide, and
        // the height is always 14.
        const double b = 7.0 * double(std::to_string(e.id).size()) + 6, bh = 14;
        std::vector<ToviCore::Point> corners;
        // Elements with enough room try their four inner corners first, 3 units from the edges; 17
        // is the tag height plus that margin.
        if (w >= 48 && h >= 40)
            corners = {{x + 3, y + 3}, {r - b - 3, y + 3}, {x + 3, y + h - 17}, {r - b - 3, y + h - 17}};
        // Places around the element: above, beside at mid-height, and below, left before right.
        // Those above and below reach 3 units into the corner, the side ones stand 1 unit clear.
        const std::vector<ToviCore::Point> outside{{x - b + 3, y - 11},        {r - 3, y - 11},
                                                   {x - b - 1, y + h / 2 - 7}, {r + 1, y + h / 2 - 7},
                                                   {x - b + 3, y + h - 3},     {r - 3, y + h - 3}};
        corners.insert(corners.end(), outside.begin(), outside.end());
        std::optional<Rect> chosen;
        for (const auto& p : corners) {
            const Rect c{p.x, p.y, b, bh};
            if (c.x < 0 || c.y < 0 || c.x + c.w > imageWidth || c.y + c.h > imageHeight) continue;
            auto hits = [&](const Rect& o) { return overlapArea(c, o) > 0; };
            if (std::any_of(obstacles.begin(), obstacles.end(), hits)) continue;
            // Tags already placed are obstacles too, so the order of elements matters: earlier
            // ones choose first.
            if (std::any_of(out.begin(), out.end(), [&](const Placement& p2) { return hits(p2.rect); })) continue;
            chosen = c;
            break;
        }
        // With no free place the first candidate is used even if it covers something, then moved
        // inside the picture, so a tagged element always gets a tag.
        Rect rect = chosen.value_or(Rect{corners.front().x, corners.front().y, b, bh});
        rect.x = std::min(imageWidth - b, std::max(rect.x, 0.0));
        rect.y = std::min(imageHeight - bh, std::max(rect.y, 0.0));
        out.push_back({e.id, rect});
    }
    return out;
}

// Frames and mask are used as pixel positions without scaling, so image must have one pixel per
// unit. Only an empty picture gives nothing; with no tags to place, the masked copy is still
// returned.
std::optional<Picture> tagged(const Picture& image, const std::vector<ToviCore::UIElementInfo>& elements,
                              const std::vector<Rect>& mask) {
    if (image.empty()) return std::nullopt;
    Picture out = image.inOrder(ToviPlatform::PixelOrder::bgra);
    // Masked before the tags are drawn, so a tag that lands on a blacked area stays readable.
    paintBlack(out, mask, 1);
    const auto placements = tagPlacements(elements, out.width(), out.height());
    if (placements.empty()) return out;
    ToviPlatform::Canvas canvas(out);
    const ToviPlatform::Font font{ToviPlatform::FontFace::sansBold, 11};
    const ToviPlatform::Colour crimson{217, 26, 115, 255};
    for (const auto& p : placements) {
        const ToviPlatform::DrawRect r{p.rect.x, p.rect.y, p.rect.w, p.rect.h};
        canvas.fillRoundedRect(r, 3, crimson);
        // Moved in by half a pixel so that the 1-wide outline falls on whole pixels inside the tag
        // instead of straddling its edge.
        canvas.strokeRoundedRect({r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1}, 3, 1,
                                 ToviPlatform::Colour::white());
        const auto label = std::to_string(p.id);
        const auto extent = canvas.measure(label, font);
        canvas.text(label, r.x + r.width / 2 - extent.width / 2, r.y + r.height - 3, font,
                    ToviPlatform::Colour::white());
    }
    canvas.flush();
    return out;
}

// Last step from items to a finished observation: removes items touching mask or drop, compares
// the rest with the elements in obs, adds them with ids and, if asked, draws the tags. truncated
// is only recorded, as the cutting happened in combine.
ToviCore::Observation attach(const std::vector<SeenItem>& items, const ToviCore::Observation& obs, const Picture& image,
                             const std::vector<Rect>& mask, const std::vector<Rect>& drop, SeenIDs& ids, bool truncated,
                             double quality, bool tags) {
    std::vector<SeenItem> kept;
    for (const auto& item : items) {
        auto hits = [&](const Rect& r) { return overlapArea(item.frame, r) > 0; };
        if (std::any_of(mask.begin(), mask.end(), hits) || std::any_of(drop.begin(), drop.end(), hits)) continue;
        kept.push_back(item);
    }
    kept = dedupe(kept, obs.elements);
    auto out = adding(kept, obs, ids);
    if (tags) out = withTags(std::move(out), image, mask, quality);
    // A count stored among the timings, not a duration; it is taken after filtering and dedupe.
    out.timings["seenItems"] = double(kept.size());
    out.seenTruncated = truncated;
    return out;
}

}  // namespace SeenReader
}  // namespace ToviSense
