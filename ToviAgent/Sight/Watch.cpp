/*
 * Takes timed pictures of the screen, lays them out as one labelled JPEG strip and writes the text
 * that goes with it. The capture holds looks as JPEGs on a fixed schedule while a search for the
 * named area runs on its own thread; decoding and cropping wait until both are over. The strip
 * code picks a grid from the first frame's size, copies the scaled frames in, then draws outlines
 * and times on top. No state outlives a call: what the steps share travels in the frames and the
 * layout.
 */
#include "ToviAgent/Sight/Watch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviAgent/Sight/LiveLoop.h"
#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviAgent/Sight/Waits.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Pictures/JpegCodec.h"

namespace ToviAgent {

using ToviCore::Rect;
using ToviPlatform::Picture;

namespace WatchCapture {

namespace {

// Looks stay compressed while the watch runs, so no decoding holds up the next look.
struct Kept {
    std::string jpeg;
    double t = 0;
};

// A failed decode and an empty picture both give none, which lets run skip the frame.
std::optional<Picture> decode(const std::string& jpeg) {
    auto result = ToviPlatform::Jpeg::decode(jpeg);
    if (auto* p = std::get_if<Picture>(&result); p && !p->empty()) return std::move(*p);
    return std::nullopt;
}

// The region of the picture, made whole and kept inside; none under 8 × 8.
std::optional<Picture> cropped(const Picture& image, const Rect& region) {
    const double w = image.width(), h = image.height();
    // Starts round down and ends round up, so partly covered pixels are kept: at width 1000, x
    // 0.1234 with w 0.1 runs from 123 to 224.
    const double x1 = std::clamp(std::floor(region.x * w), 0.0, w), y1 = std::clamp(std::floor(region.y * h), 0.0, h);
    const double x2 = std::clamp(std::ceil((region.x + region.w) * w), 0.0, w);
    const double y2 = std::clamp(std::ceil((region.y + region.h) * h), 0.0, h);
    // Written as negated comparisons so that a NaN edge is refused as well.
    if (!(x2 - x1 >= 8) || !(y2 - y1 >= 8)) return std::nullopt;
    return image.cropped({std::int64_t(x1), std::int64_t(y1), std::int64_t(x2 - x1), std::int64_t(y2 - y1)});
}

}  // namespace

WatchResult run(double seconds, std::int64_t count, const std::optional<std::string>& see, const LiveHost& host) {
    WatchResult result;
    const std::int64_t n = std::max<std::int64_t>(count, 2);
    const double start = host.now();
    // The first look is at 0 and the last at the full time, so n looks have n - 1 gaps: 5 looks
    // over 4 seconds are 1 second apart. The minimum of 2 keeps the divisor above zero.
    const double interval = seconds / double(n - 1);
    const ToviCore::CancelToken* token = host.cancel.get();
    std::vector<Kept> kept;
    std::shared_ptr<Waits::Running<LiveLoop::Region>> search;
    for (std::int64_t i = 0; i < n; ++i) {
        // Each wait is measured from the start, not from the previous look, so delays don't add
        // up. With 1 second between looks, a first look of 1.5 s makes the second start at once,
        // and the third is back on time at 2 s.
        const double waitMS = (start + interval * double(i) - host.now()) * 1000;
        if (host.cancelled() || !Waits::sleep(waitMS, token, *host.sleeper) || host.cancelled()) {
            result.stopped = true;
            return result;
        }
        const double t0 = host.now();
        auto look = host.look();
        // A look without a picture is skipped and not retried; the times of the other frames still
        // hold.
        if (look && look->screenshot && !look->screenshot->jpeg.empty()) {
            result.lookMS.push_back((host.now() - t0) * 1000);
            kept.push_back({look->screenshot->jpeg, t0 - start});
            // The search starts once, on the first usable picture, and runs beside the remaining
            // looks. It owns copies of the words, the JPEG and the host, because kept may move its
            // entries as it grows. Any return from here on destroys the Running, which joins the
            // thread, so run doesn't end before the search does.
            if (see && !search)
                search = Waits::Running<LiveLoop::Region>::start(
                    [words = *see, jpeg = kept.back().jpeg, host](const ToviCore::CancelToken&) {
                        return LiveLoop::findRegion(words, jpeg, host);
                    },
                    *host.sleeper);
        }
        if (host.cancelled()) {
            result.stopped = true;
            return result;
        }
    }
    if (search) {
        const LiveLoop::Region none{std::nullopt, std::nullopt};
        // There is no time-out here: the wait ends when the search does or when the token is
        // cancelled. A search that threw gives an empty region, the same as nothing found.
        auto found = Waits::await(*search, token, std::nullopt, none, *host.clock, *host.sleeper);
        if (host.cancelled()) {
            result.stopped = true;
            return result;
        }
        result.region = found.first;
    }
    if (see && !result.region)
        result.areaNote = "\u201C" + ActionCodec::clip(*see, 60) +
                          "\u201D was not found in the picture, so the frames are of the whole screen";
    // The region is in fractions, so the area found in the first picture can be cut from each
    // later one, whatever its pixel size.
    for (const Kept& k : kept) {
        auto image = decode(k.jpeg);
        if (!image) continue;
        if (result.region)
            if (auto crop = cropped(*image, *result.region)) image = std::move(crop);
        result.frames.push_back({std::move(*image), k.t});
    }
    // Counted after decoding, since a kept JPEG may still fail to decode. The frames that did
    // decode stay in the result.
    if (result.frames.size() < 2)
        result.failure = ToviCore::AssistantName::named("@NAME@ could not take pictures of the screen.");
    return result;
}

// Every frame is held against the first, so a slow drift can count even when neighbours look
// alike, and so does something that appeared and went away again.
bool changed(const std::vector<WatchFrame>& frames) {
    if (frames.size() < 2) return false;
    const auto first = PictureThumb::of(frames.front().image);
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (PictureThumb::differ(first, PictureThumb::of(frames[i].image))) return true;
    return false;
}

bool changingAtEnd(const std::vector<WatchFrame>& frames, double within) {
    if (frames.size() < 2) return false;
    // The extra millisecond keeps a frame exactly on the limit despite rounding: with the last
    // frame at 5.0 and within 1, the limit is 3.999 and a frame at 4.0 counts.
    const double from = frames.back().t - within - 0.001;
    std::vector<const WatchFrame*> last;
    for (const auto& f : frames)
        if (f.t >= from) last.push_back(&f);
    // When frames are further apart than the window, only the last one falls inside, so the last
    // two are compared instead.
    if (last.size() < 2) last = {&frames[frames.size() - 2], &frames.back()};
    for (std::size_t i = 1; i < last.size(); ++i)
        if (PictureThumb::differ(PictureThumb::of(last[i - 1]->image), PictureThumb::of(last[i]->image))) return true;
    return false;
}

std::string message(const std::vector<WatchFrame>& frames, const std::optional<std::string>& see,
                    const std::optional<std::string>& areaNote) {
    // The span is between the first and last frames present, not the time asked for: frames at 0.5
    // and 3.0 give 2.5.
    const double span = frames.empty() ? 0 : frames.back().t - frames.front().t;
    char spanText[32];
    std::snprintf(spanText, sizeof spanText, "%.1f", span);
    std::string text;
    if (areaNote) text += *areaNote + ". ";
    text += "The picture is " + std::to_string(frames.size()) + " frames";
    if (!areaNote && see) text += " of \u201C" + ActionCodec::clip(*see, 60) + "\u201D only";
    text += std::string(" taken over ") + spanText +
            " s, in reading order (left to right, then the next row), each marked with its time; the screen is live "
            "again after it. Something shown in frames in a row is one showing; shown again after a frame without "
            "it, it is another.";
    // The 1 passed here has to agree with "the last second" in the sentence.
    if (changingAtEnd(frames, 1))
        text +=
            " It was still changing in the last second: it may have gone on after the watch (or begun before "
            "it). To see all of it, send the watch in the same batch as what starts it, and make it longer.";
    return text;
}

}  // namespace WatchCapture

namespace WatchStrip {

Rect Layout::frame(std::int64_t i) const {
    // Cells fill row by row, with a gap before each. With 3 columns, cells of 300 × 200 and gap 4,
    // frame 4 is in column 1, row 1 (from 0), at x 308, y 208.
    const std::int64_t c = std::max<std::int64_t>(columns, 1);
    return Rect{double(gap + (gap + cellWidth) * (i % c)), double(gap + (i / c) * (gap + cellHeight)),
                double(cellWidth), double(cellHeight)};
}

Layout layout(std::int64_t count, std::int64_t frameWidth, std::int64_t frameHeight, std::int64_t maxEdge,
              std::int64_t gap) {
    count = std::max<std::int64_t>(count, 1);
    const double fw = double(frameWidth > 0 ? frameWidth : 1), fh = double(frameHeight > 0 ? frameHeight : 1);
    std::optional<Layout> best;
    // Tries every column count and keeps the largest cell. Four frames of 1280 × 800 with maxEdge
    // 1280 and gap 4 give 504 × 315 in one column but 634 × 396 in two, so 2 × 2 wins with a strip
    // of 1280 × 804.
    for (std::int64_t c = 1; c <= count; ++c) {
        const std::int64_t r = (count + c - 1) / c;
        // The gaps, one more than the cells, are taken off before scaling; the 1.0 keeps small
        // frames from being enlarged.
        const double scale = std::min({1.0, double(maxEdge - gap * (c + 1)) / (fw * double(c)),
                                       double(maxEdge - gap * (r + 1)) / (fh * double(r))});
        if (scale <= 0) continue;
        Layout l{.columns = c,
                 .rows = r,
                 .cellWidth = std::max<std::int64_t>(1, std::int64_t(std::floor(fw * scale))),
                 .cellHeight = std::max<std::int64_t>(1, std::int64_t(std::floor(fh * scale))),
                 .gap = gap};
        l.width = gap * (c + 1) + l.cellWidth * c;
        l.height = gap * (r + 1) + l.cellHeight * r;
        if (!best) {
            best = l;
            continue;
        }
        const auto area = l.cellWidth * l.cellHeight, bestArea = best->cellWidth * best->cellHeight;
        // Equal cells are decided by fewer empty places, and a full tie keeps the fewer columns:
        // three 100 × 100 frames stay in one column.
        if (area > bestArea || (area == bestArea && c * r - count < best->columns * best->rows - count)) best = l;
    }
    if (best) return *best;
    // Reached when the gaps alone use up the edge for every column count, as with maxEdge 8 and
    // gap 4.
    return Layout{.columns = 1,
                  .rows = 1,
                  .cellWidth = 1,
                  .cellHeight = 1,
                  .width = 2 * gap + 1,
                  .height = 2 * gap + 1,
                  .gap = gap};
}

std::string label(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::max(t, 0.0));
    return text;
}

namespace {

// Copies the picture into the canvas picture with its top left at (x, y).
void blit(Picture& onto, const Picture& image, std::int64_t x, std::int64_t y) {
    // Clips at the right and bottom edges only, so x and y must not be negative. The width can
    // fall below zero when x is past the edge, hence the check before it becomes a size. Both
    // pictures need the same 4-byte pixel order.
    const auto width = std::min<std::int64_t>(image.width(), onto.width() - x);
    for (int row = 0; row < image.height() && y + row < onto.height(); ++row)
        if (width > 0) std::memcpy(onto.row(int(y) + row) + x * 4, image.row(row), std::size_t(width) * 4);
}

}  // namespace

std::optional<Strip> compose(const std::vector<WatchFrame>& frames, std::int64_t maxEdge, double quality) {
    if (frames.empty()) return std::nullopt;
    // The first frame sets the cell size for all; a frame of another shape is stretched to it.
    const Layout l =
        layout(std::int64_t(frames.size()), frames.front().image.width(), frames.front().image.height(), maxEdge, gap);
    try {
        Picture strip(l.width, l.height, ToviPlatform::Colour::rgb(51, 51, 51));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Rect cell = l.frame(std::int64_t(i));
            const Picture& image = frames[i].image;
            // Frames are brought to one pixel order before their bytes are copied, and scaled only
            // if they don't already have the cell's size. If scaling fails, the cell keeps the
            // grey background.
            auto scaled = image.width() == l.cellWidth && image.height() == l.cellHeight
                              ? std::optional<Picture>(image.inOrder(ToviPlatform::PixelOrder::bgra))
                              : image.inOrder(ToviPlatform::PixelOrder::bgra).scaled(l.cellWidth, l.cellHeight);
            if (scaled) blit(strip, *scaled, std::int64_t(cell.x), std::int64_t(cell.y));
        }
        ToviPlatform::Canvas canvas(strip);
        // The text is 9% of the cell height, held between 10 and 20: a height of 150 gives 13.5,
        // and 396 gives 20.
        const double size = std::min(20.0, std::max(10.0, double(l.cellHeight) * 0.09));
        const ToviPlatform::Font font{ToviPlatform::FontFace::sansBold, size};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Rect cell = l.frame(std::int64_t(i));
            // The half-pixel inset centres the 1-pixel line on the cell's outermost pixels, so it
            // stays out of the gap.
            canvas.strokeRect({cell.x + 0.5, cell.y + 0.5, cell.w - 1, cell.h - 1}, 1,
                              ToviPlatform::Colour::rgb(217, 217, 217));
            const std::string text = label(frames[i].t);
            const double w = canvas.measure(text, font).width + 6, h = size + 6;
            const ToviPlatform::DrawRect box{cell.x + 1, cell.y + 1, w, h};
            canvas.fillRect(box, ToviPlatform::Colour{0, 0, 0, 179});
            canvas.text(text, box.x + 3, box.y + h - (3 + 0.22 * size), font, ToviPlatform::Colour::white());
        }
        canvas.flush();
        auto jpeg = LivePicture::encode(strip, quality);
        if (!jpeg) return std::nullopt;
        return Strip{std::move(*jpeg), l};
    } catch (const std::exception&) {
        // A strip too large for a picture, or a canvas that cannot be made: no strip.
        return std::nullopt;
    }
}

}  // namespace WatchStrip

}  // namespace ToviAgent
