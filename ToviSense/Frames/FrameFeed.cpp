/*
 * Runs one capture stream per display; each frame is measured, announced to the listeners and only
 * then made readable. Stream threads come in through a shared block that can outlive the feed. Its
 * lock lets in one frame at a time and stays held while listeners run; the feed's own lock guards
 * the state and is not held while a listener runs or a stream is stopped, so a listener may call
 * the feed's readers. Both starting and stopping raise the epoch, which tells frames of an earlier
 * run from current ones.
 */
#include "ToviSense/Frames/FrameFeed.h"

#include <cmath>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSense/Frames/DisplayList.h"
#include "ToviSense/Frames/JPEGEncoder.h"

namespace ToviSense {

// Reached by the stream threads; `self` is cleared once the feed is gone,
// under `lock`, so no frame runs into it.
struct FrameFeed::Shared {
    std::mutex lock;
    FrameFeed* self = nullptr;
};

FrameFeed::FrameFeed(Setup setup) : setup_(std::move(setup)), shared_(std::make_shared<Shared>()) {
    if (setup_.clock == nullptr) setup_.clock = &ToviCore::systemTime().clock;
    shared_->self = this;
}

FrameFeed::~FrameFeed() {
    stop();
    // Waits for a frame still being handed over; callbacks that come later find `self` null and
    // return.
    std::lock_guard guard(shared_->lock);
    shared_->self = nullptr;
}

void FrameFeed::start() {
    std::uint64_t epoch = 0;
    {
        std::lock_guard guard(lock_);
        if (running_) return;
        // Set before any stream exists, so a second start returns at once and frames that arrive
        // while the other streams are still starting are accepted.
        running_ = true;
        epoch = ++epoch_;
    }
    const auto& desktop = ToviPlatform::desktop();
    std::map<std::uint32_t, Display> started;
    if (desktop.hasScreenCapture()) {
        ToviPlatform::StreamOptions options;
        options.minimumInterval = setup_.minimumInterval;
        if (setup_.excludedPIDs) options.capture.excludedPIDs = setup_.excludedPIDs();
        for (const DisplayDesc& d : Displays::all()) {
            Display display;
            display.runningSince = setup_.clock->now();
            try {
                // Weak, so a stream's callback does not keep the shared block alive and may still
                // come in after the feed is gone.
                std::weak_ptr<Shared> weak = shared_;
                const std::uint32_t id = d.id;
                display.stream = desktop.screenCapture().startStream(
                    id, options, [weak, epoch, id](const ToviPlatform::CapturedFrame& frame) {
                        const auto shared = weak.lock();
                        if (!shared) return;
                        std::lock_guard guard(shared->lock);
                        if (shared->self) shared->self->received(epoch, id, frame);
                    });
            } catch (const ToviPlatform::CaptureError&) {
                continue;  // no permission or the display went away: no stream for it
            }
            started.emplace(d.id, std::move(display));
        }
    }
    std::vector<std::unique_ptr<ToviPlatform::FrameStream>> late;
    {
        std::lock_guard guard(lock_);
        // The lock was free while the streams started. After a stop and a new start in that time
        // `running_` is true again, and only the epoch shows that these streams belong to the
        // older run.
        if (!running_ || epoch != epoch_) {
            // Stopped while starting: these streams are not wanted.
            for (auto& [id, display] : started) late.push_back(std::move(display.stream));
        } else if (started.empty()) {
            // No stream could start (screen recording not allowed): a later start tries again.
            running_ = false;
        } else {
            for (auto& [id, display] : started) {
                // A frame may have come in already; keep what it set.
                Display& kept = displays_[id];
                kept.stream = std::move(display.stream);
                kept.runningSince = display.runningSince;
            }
        }
    }
    for (auto& stream : late) stream->stop();
}

void FrameFeed::stop() {
    std::vector<std::unique_ptr<ToviPlatform::FrameStream>> streams;
    {
        std::lock_guard guard(lock_);
        if (!running_) return;
        running_ = false;
        // Raised here too, so a frame or a start still under way from this run fails its epoch
        // check.
        ++epoch_;
        for (auto& [id, display] : displays_)
            if (display.stream) streams.push_back(std::move(display.stream));
        // The change counts go with the entries, so counts taken before and after a restart cannot
        // be compared.
        displays_.clear();
    }
    // Outside the lock: a frame being handed over needs it to finish.
    for (auto& stream : streams) stream->stop();
}

bool FrameFeed::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

void FrameFeed::received(std::uint64_t epoch, std::uint32_t displayID, const ToviPlatform::CapturedFrame& frame) {
    // Copying and measuring the picture come before `lock_` is taken, so readers do not wait for
    // them.
    auto copy = std::make_shared<const ToviPlatform::CapturedFrame>(frame);
    const auto grid = ChangeGrid::measure(frame.picture);
    ChangeGrid::CellMask changed;
    std::vector<Listener> listeners;
    {
        std::lock_guard guard(lock_);
        if (!running_ || epoch != epoch_) return;
        const auto found = displays_.find(displayID);
        // Without two grids to compare, as for a display's first frame, the mask stays clear and
        // the frame counts as no change.
        if (grid && found != displays_.end() && found->second.grid) changed = grid->changedMask(*found->second.grid);
        for (const auto& [key, listener] : listeners_) listeners.push_back(listener);
    }
    // The listeners have the frame's changes before anyone sees the frame, so
    // whoever sees it finds its changes with them. Frames of all displays
    // come in one at a time (under the shared lock), so the grid measured
    // against stays the one before.
    for (const auto& listener : listeners) listener(displayID, changed);
    std::lock_guard guard(lock_);
    // Checked again, because the feed may have been stopped while the listeners ran without the
    // lock.
    if (!running_ || epoch != epoch_) return;
    // Creates the entry when a frame comes in before `start` has stored the stream. Until the
    // stream is there, the readers of frames and start times treat the display as not running.
    Display& display = displays_[displayID];
    if (changed.any()) ++display.changes;
    // An empty picture leaves no grid, so the frame after it is treated like a first one.
    display.grid = grid;
    display.newest = std::move(copy);
}

std::shared_ptr<const ToviPlatform::CapturedFrame> FrameFeed::newest(std::uint32_t displayID) const {
    std::lock_guard guard(lock_);
    const auto found = displays_.find(displayID);
    return found == displays_.end() || !found->second.stream ? nullptr : found->second.newest;
}

std::vector<std::shared_ptr<const ToviPlatform::CapturedFrame>> FrameFeed::newestOfAll() const {
    std::vector<std::shared_ptr<const ToviPlatform::CapturedFrame>> out;
    std::lock_guard guard(lock_);
    for (const auto& [id, display] : displays_)
        if (display.stream && display.newest) out.push_back(display.newest);
    return out;
}

std::optional<double> FrameFeed::runningSince(std::uint32_t displayID) const {
    std::lock_guard guard(lock_);
    const auto found = displays_.find(displayID);
    if (found == displays_.end() || !found->second.stream) return std::nullopt;
    return found->second.runningSince;
}

std::uint64_t FrameFeed::changeCount(std::uint32_t displayID) const {
    std::lock_guard guard(lock_);
    const auto found = displays_.find(displayID);
    return found == displays_.end() ? 0 : found->second.changes;
}

std::uint64_t FrameFeed::addListener(Listener listener) {
    std::lock_guard guard(lock_);
    // Keys start at 1, so 0 never names a listener.
    const auto key = ++nextKey_;
    listeners_.emplace(key, std::move(listener));
    return key;
}

// A frame being handed on works from a copy of the listeners, so a removed listener can still get
// that frame's call after this returns.
void FrameFeed::removeListener(std::uint64_t key) {
    std::lock_guard guard(lock_);
    listeners_.erase(key);
}

std::optional<std::string> FrameFeed::jpeg(const ToviPlatform::CapturedFrame& frame, double quality,
                                           std::int64_t maxEdge) {
    if (frame.picture.empty()) return std::nullopt;
    const auto size = Geometry::fitted(frame.picture.width(), frame.picture.height(), maxEdge);
    if (size.width == frame.picture.width() && size.height == frame.picture.height())
        return JPEGEncoder::imageIO(frame.picture, quality);
    const auto scaled = frame.picture.scaled(size.width, size.height);
    if (!scaled) return std::nullopt;
    return JPEGEncoder::imageIO(*scaled, quality);
}

ToviPlatform::PixelRect FrameFeed::pixelsOf(const ToviPlatform::CapturedFrame& frame, const ToviCore::Rect& global) {
    const double s = frame.scale > 0 ? frame.scale : 1;
    // The 1e-9 keeps a rounding error from adding a pixel when an edge lies on a pixel boundary.
    // At scale 2 in an area starting at x 100, a rectangle at x 110.25 with width 5 covers 20.5 to
    // 30.5, so left is 20, right is 31 and the width 11.
    const double left = std::floor((global.x - frame.area.minX()) * s + 1e-9);
    const double top = std::floor((global.y - frame.area.minY()) * s + 1e-9);
    const double right = std::ceil((global.x + global.w - frame.area.minX()) * s - 1e-9);
    const double bottom = std::ceil((global.y + global.h - frame.area.minY()) * s - 1e-9);
    return {static_cast<std::int64_t>(left), static_cast<std::int64_t>(top), static_cast<std::int64_t>(right - left),
            static_cast<std::int64_t>(bottom - top)};
}

}  // namespace ToviSense
