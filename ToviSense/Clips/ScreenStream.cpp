/*
 * Keeps a timed log of screen changes and answers what changed since a mark; it also hands out the
 * newest frames and cuts from them. The frame feed reports changed grid cells through received()
 * and the tree watcher reports names through noted(), while changes() merges the entries after the
 * mark and says whether the log reaches back far enough. `lock_` guards the log and the running
 * state, and is not held during calls into the frame feed or the watcher. Callbacks take the lock
 * in Shared first and `lock_` second.
 */
#include "ToviSense/Clips/ScreenStream.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSense/Frames/DisplayList.h"
#include "ToviSense/Frames/JPEGEncoder.h"
#include "ToviSense/Perception/ScreenPerceiver.h"

namespace ToviSense {

// Reached by the stream threads and the tree listener; `self` is cleared
// once the stream is gone, under `lock`, so no callback runs into it.
struct ScreenStream::Shared {
    // Held for the whole of a callback, so the destructor waits for one that is under way before
    // it clears `self`.
    std::mutex lock;
    ScreenStream* self = nullptr;
};

namespace {

// Half a unit of slack absorbs rounding between the two sources: widths of 1440 and 1440.4 match,
// 1440 and 1441 do not.
bool sameArea(const ToviPlatform::Rect& area, const ToviCore::Rect& frame) {
    auto near = [](double a, double b) { return std::fabs(a - b) < 0.5; };
    return near(area.minX(), frame.x) && near(area.minY(), frame.y) && near(area.width(), frame.w) &&
           near(area.height(), frame.h);
}

}  // namespace

ScreenStream::ScreenStream(Setup setup) : setup_(std::move(setup)), shared_(std::make_shared<Shared>()) {
    if (setup_.clock == nullptr) setup_.clock = &ToviCore::systemTime().clock;
    frames_ = setup_.frames;
    // Only a feed made here is started and stopped by this object; one passed in keeps running
    // under its owner.
    if (!frames_) {
        ownFrames_ = true;
        frames_ = std::make_shared<FrameFeed>(FrameFeed::Setup{
            .clock = setup_.clock, .excludedPIDs = setup_.excludedPIDs, .minimumInterval = setup_.minimumInterval});
    }
    shared_->self = this;
}

// Shares the perceiver's feed and watcher instead of opening a second capture. The reference to
// the watcher keeps it alive as long as this setup.
ScreenStream::Setup ScreenStream::over(ScreenPerceiver& perceiver, const ToviCore::Clock* clock) {
    return {.clock = clock != nullptr ? clock : &perceiver.clock(),
            .watcher = perceiver.treeWatcher().shared_from_this(),
            .frames = perceiver.frames()};
}

// One bundle can have several processes, and each is listed. Applications without a bundle
// identifier are passed over.
std::vector<std::int32_t> ScreenStream::pidsOf(const std::set<std::string>& bundleIDs) {
    std::vector<std::int32_t> pids;
    const auto& desktop = ToviPlatform::desktop();
    if (bundleIDs.empty() || !desktop.workspaceFacility) return pids;
    for (const auto& app : desktop.workspaceFacility->runningApplications())
        if (app.bundleIdentifier && bundleIDs.count(*app.bundleIdentifier)) pids.push_back(app.pid);
    return pids;
}

ScreenStream::~ScreenStream() {
    // Must come before taking the shared lock: a callback that is under way needs that lock, and
    // removing its listener may wait for it.
    stop();
    std::lock_guard guard(shared_->lock);
    shared_->self = nullptr;
}

void ScreenStream::start() {
    {
        std::lock_guard guard(lock_);
        if (running_) return;
        // Set before the listeners are attached, so a second start() returns at once and the first
        // callbacks are not turned away.
        running_ = true;
        attachedAt_ = setup_.clock->now();
    }
    // The listeners hold a weak reference, so one that outlives this object finds nothing and
    // returns.
    std::weak_ptr<Shared> weak = shared_;
    const auto frameListener = frames_->addListener([weak](std::uint32_t displayID, const ChangeGrid::CellMask& cells) {
        const auto shared = weak.lock();
        if (!shared) return;
        std::lock_guard guard(shared->lock);
        if (shared->self) shared->self->received(displayID, cells);
    });
    // Started after the listener is in place, so it hears the feed's first changes.
    if (ownFrames_) frames_->start();
    std::optional<std::uint64_t> listener;
    if (setup_.watcher) {
        listener = setup_.watcher->addListener([weak](double time, const std::string& name) {
            const auto shared = weak.lock();
            if (!shared) return;
            std::lock_guard guard(shared->lock);
            if (shared->self) shared->self->noted(time, name);
        });
    }
    std::lock_guard guard(lock_);
    listener_ = listener;
    frameListener_ = frameListener;
}

void ScreenStream::stop() {
    std::optional<std::uint64_t> listener, frameListener;
    {
        std::lock_guard guard(lock_);
        if (!running_) return;
        running_ = false;
        // The ids are taken out under the lock, so each listener is removed once even if two
        // threads call stop().
        listener = listener_;
        listener_.reset();
        frameListener = frameListener_;
        frameListener_.reset();
        // Whatever comes before a new start is unknown.
        trimmedUpTo_ = setup_.clock->now();
        log_.clear();
    }
    // Outside the lock: a frame being handed over needs it to finish.
    if (frameListener) frames_->removeListener(*frameListener);
    if (ownFrames_) frames_->stop();
    if (listener && setup_.watcher) setup_.watcher->removeListener(*listener);
}

bool ScreenStream::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

// The main display, or 0 without a windows facility. Callers hold `lock_`.
std::uint32_t ScreenStream::activeLocked() const {
    const auto& desktop = ToviPlatform::desktop();
    return desktop.windowsFacility ? desktop.windowsFacility->mainDisplayID() : 0;
}

void ScreenStream::received(std::uint32_t displayID, const ChangeGrid::CellMask& cells) {
    // A frame in which no cell changed leaves no entry.
    if (cells.none()) return;
    const double now = setup_.clock->now();
    std::lock_guard guard(lock_);
    // A callback that arrives after stop() must not add to the cleared log.
    if (!running_) return;
    log_.push_back({.time = now, .displayID = displayID, .cells = cells, .note = {}});
    trimLocked(now);
}

void ScreenStream::noted(double time, const std::string& name) {
    std::lock_guard guard(lock_);
    // An empty name is refused because changes() takes an entry with an empty note for a frame
    // entry.
    if (!running_ || name.empty()) return;
    log_.push_back({.time = time, .displayID = 0, .cells = {}, .note = name});
    trimLocked(time);
}

// Drops entries older than `logSeconds` and remembers the latest time dropped. With 60 s kept and
// the time at 100, an entry at 39 goes, and a mark at 39 or earlier is no longer reliable. The
// maximum keeps the limit set by stop() from moving back.
void ScreenStream::trimLocked(double now) {
    while (!log_.empty() && log_.front().time < now - setup_.logSeconds) {
        trimmedUpTo_ = std::max(trimmedUpTo_, log_.front().time);
        log_.pop_front();
    }
}

// A mark is only a time; nothing is stored for it, so marks need no release.
ToviCore::WatchMark ScreenStream::mark() { return {.time = setup_.clock->now()}; }

ToviCore::ScreenChanges ScreenStream::changes(const ToviCore::WatchMark& since) {
    ToviCore::ScreenChanges out;
    ChangeGrid::CellMask cells;
    std::uint32_t active = 0;
    {
        std::lock_guard guard(lock_);
        active = activeLocked();
    }
    // Asked between two holds of `lock_`, so the feed is not called with it held.
    const auto framesSince = frames_->runningSince(active);
    std::lock_guard guard(lock_);
    // Reliable only if the feed and this listener were both there by the mark and nothing after it
    // was dropped. Attached at 10 and trimmed up to 12, a mark at 11 is not reliable and one at 13
    // is. The changes found are reported either way.
    out.reliable =
        running_ && framesSince && *framesSince <= since.time && attachedAt_ <= since.time && trimmedUpTo_ < since.time;
    for (const Entry& e : log_) {
        if (e.time <= since.time) continue;
        if (!e.note.empty()) {
            // Each name is listed once, in the order of first appearance. Notes count whatever the
            // display and do not touch the change times.
            if (std::find(out.notes.begin(), out.notes.end(), e.note) == out.notes.end()) out.notes.push_back(e.note);
            continue;
        }
        if (e.displayID != active) continue;
        cells |= e.cells;
        // Seconds after the mark, not clock time: a change at 15 for a mark at 13 gives 2.
        const double after = e.time - since.time;
        if (!out.firstChange) out.firstChange = after;
        out.lastChange = after;
    }
    // Counts the union, so a cell that changed ten times counts once.
    out.fraction = double(cells.count()) / double(cells.size());
    out.regions = regionsOf(cells);
    return out;
}

// Flood-fills the changed cells into groups, where touching at a corner is enough, and returns
// each group's bounding box as fractions of the display. The box of an L-shaped group also covers
// unchanged cells.
std::vector<ToviCore::Rect> ScreenStream::regionsOf(const ChangeGrid::CellMask& cells) {
    constexpr int cols = ChangeGrid::cols, rows = ChangeGrid::rows;
    std::vector<ToviCore::Rect> out;
    ChangeGrid::CellMask seen;
    std::vector<int> pending;
    for (int start = 0; start < cols * rows; ++start) {
        if (!cells.test(std::size_t(start)) || seen.test(std::size_t(start))) continue;
        int minC = cols, minR = rows, maxC = -1, maxR = -1;
        pending.assign(1, start);
        // Marked when queued, not when visited, so no cell enters the list twice.
        seen.set(std::size_t(start));
        while (!pending.empty()) {
            const int cell = pending.back();
            pending.pop_back();
            const int c = cell % cols, r = cell / cols;
            minC = std::min(minC, c), maxC = std::max(maxC, c), minR = std::min(minR, r), maxR = std::max(maxR, r);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int nc = c + dc, nr = r + dr;
                    // Without the column test, a neighbour right of the last column would wrap to
                    // the start of the next row.
                    if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
                    const auto n = std::size_t(nr * cols + nc);
                    if (cells.test(n) && !seen.test(n)) {
                        seen.set(n);
                        pending.push_back(int(n));
                    }
                }
        }
        // The maxima are inclusive, hence the + 1: columns 2 to 4 give x = 2/cols and a width of
        // 3/cols.
        out.push_back(
            {double(minC) / cols, double(minR) / rows, double(maxC - minC + 1) / cols, double(maxR - minR + 1) / rows});
    }
    return out;
}

// Null unless running; without a display given, the main one is used.
std::shared_ptr<const ToviPlatform::CapturedFrame> ScreenStream::newestFrame(
    std::optional<std::uint32_t> displayID) const {
    std::uint32_t id = 0;
    {
        std::lock_guard guard(lock_);
        if (!running_) return nullptr;
        id = displayID ? *displayID : activeLocked();
    }
    return frames_->newest(id);
}

std::optional<std::string> ScreenStream::newestFrameJPEG(double quality, std::int64_t maxEdge) const {
    const auto frame = newestFrame();
    if (!frame) return std::nullopt;
    return FrameFeed::jpeg(*frame, quality, maxEdge);
}

// `region` and `mask` are in pixels of the look's picture, while the content comes from the
// captured frame. The result has the region's size in the look's pixels, so a point in it is the
// look's point less the region's corner.
std::optional<ToviPlatform::Picture> ScreenStream::cut(const ToviPlatform::CapturedFrame& frame,
                                                       const ToviCore::ScreenMap& map, const ToviCore::Rect& region,
                                                       const std::vector<ToviCore::Rect>& mask) {
    if (!std::isfinite(region.x) || !std::isfinite(region.y) || !std::isfinite(region.w) || !std::isfinite(region.h) ||
        map.imageWidth <= 0 || map.imageHeight <= 0)
        return std::nullopt;
    // The region within the look's picture, in whole pixels.
    const double x0 = std::max(0.0, std::floor(region.x)), y0 = std::max(0.0, std::floor(region.y));
    // Rounded outward and cut to the picture: x 10.4 with width 5.2 covers 10 to 16, six pixels.
    const double x1 = std::min(double(map.imageWidth), std::ceil(region.x + region.w));
    const double y1 = std::min(double(map.imageHeight), std::ceil(region.y + region.h));
    if (x1 - x0 < 1 || y1 - y0 < 1) return std::nullopt;
    const ToviCore::Rect inImage{x0, y0, x1 - x0, y1 - y0};
    const auto part = frame.picture.cropped(FrameFeed::pixelsOf(frame, map.toGlobal(inImage)));
    if (!part) return std::nullopt;
    const auto width = static_cast<std::int64_t>(inImage.w), height = static_cast<std::int64_t>(inImage.h);
    // The frame can hold more or fewer pixels than the look did, so the part is scaled to the
    // look's size when they differ.
    std::optional<ToviPlatform::Picture> out =
        part->width() == width && part->height() == height ? part : part->scaled(width, height);
    if (!out) return std::nullopt;
    for (const ToviCore::Rect& m : mask) {
        if (!std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.w) || !std::isfinite(m.h)) continue;
        // Moves the mask into the cut's own pixels, rounding outward so partly covered pixels turn
        // black too. With x0 = 10, a mask from 12.5 to 14.2 fills 2 to 5.
        const double left = std::floor(std::max(m.x, x0) - x0), top = std::floor(std::max(m.y, y0) - y0);
        const double right = std::ceil(std::min(m.x + m.w, x1) - x0), bottom = std::ceil(std::min(m.y + m.h, y1) - y0);
        if (right <= left || bottom <= top) continue;
        out->fill({static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
                   static_cast<std::int64_t>(right - left), static_cast<std::int64_t>(bottom - top)},
                  ToviPlatform::Colour::black());
    }
    return out;
}

std::optional<ToviCore::Screenshot> ScreenStream::crop(const ToviCore::Rect& region, const ToviCore::Observation& of,
                                                       double quality, const std::vector<ToviCore::Rect>& mask) {
    if (!isRunning()) return std::nullopt;
    std::shared_ptr<const ToviPlatform::CapturedFrame> frame;
    // Finds the frame by the area of the display the look was taken on. If that display has since
    // moved or changed size, none matches and there is no crop.
    for (const auto& newest : frames_->newestOfAll())
        if (sameArea(newest->area, of.map.displayFrame)) frame = newest;
    if (!frame) return std::nullopt;
    const auto picture = cut(*frame, of.map, region, mask);
    if (!picture) return std::nullopt;
    auto jpeg = JPEGEncoder::imageIO(*picture, quality);
    if (!jpeg) return std::nullopt;
    return ToviCore::Screenshot{.jpeg = std::move(*jpeg), .width = picture->width(), .height = picture->height()};
}

}  // namespace ToviSense
