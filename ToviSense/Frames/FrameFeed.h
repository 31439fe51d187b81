#pragma once
// The live frames of the screen: one capture stream per active display, the
// newest frame of each, measured on the 32 × 20 change grid against the one
// before, and when a display last changed. Listeners get each display's
// changed cells as the frames come in, on the stream's thread, before the
// frame is the newest one.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviSense/Frames/ChangeGrid.h"

namespace ToviSense {

class FrameFeed {
public:
    struct Setup {
        // Change times and start times. By default the system clock.
        const ToviCore::Clock* clock = nullptr;
        // Processes whose windows the frames leave out, asked at each start.
        std::function<std::vector<std::int32_t>()> excludedPIDs;
        double minimumInterval = 1.0 / 10;
    };
    // One frame handed on: its display and the cells that changed since the
    // display's frame before (none for a display's first frame).
    using Listener = std::function<void(std::uint32_t displayID, const ChangeGrid::CellMask& changed)>;

    explicit FrameFeed(Setup setup);
    ~FrameFeed();
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // Starts a stream for each active display; harmless when running.
    // Without screen recording allowed no stream runs and the feed is not
    // running, so a start once it is allowed begins them.
    void start();
    // Stops the streams and forgets their frames; nothing when not running.
    void stop();
    [[nodiscard]] bool isRunning() const;

    // The newest frame of a display; none when its stream is not running or has no frame yet.
    [[nodiscard]] std::shared_ptr<const ToviPlatform::CapturedFrame> newest(std::uint32_t displayID) const;
    // The newest frame of every display whose stream runs.
    [[nodiscard]] std::vector<std::shared_ptr<const ToviPlatform::CapturedFrame>> newestOfAll() const;
    // The clock time the display's stream started; none when it does not run.
    [[nodiscard]] std::optional<double> runningSince(std::uint32_t displayID) const;
    // How many of the display's frames differed from the one before: a count
    // that grew since a reading began tells a change after it, even at the
    // same clock time.
    [[nodiscard]] std::uint64_t changeCount(std::uint32_t displayID) const;

    [[nodiscard]] std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t key);

    // The frame as JPEG, scaled so its longest edge is at most `maxEdge`.
    [[nodiscard]] static std::optional<std::string> jpeg(const ToviPlatform::CapturedFrame& frame, double quality,
                                                         std::int64_t maxEdge);
    // The pixels of a rectangle of global points in the frame, edges rounded outwards (not clipped).
    [[nodiscard]] static ToviPlatform::PixelRect pixelsOf(const ToviPlatform::CapturedFrame& frame,
                                                          const ToviCore::Rect& global);

private:
    struct Display {
        std::unique_ptr<ToviPlatform::FrameStream> stream;
        std::optional<ChangeGrid> grid;
        std::shared_ptr<const ToviPlatform::CapturedFrame> newest;
        double runningSince = 0;
        std::uint64_t changes = 0;
    };
    struct Shared;

    void received(std::uint64_t epoch, std::uint32_t displayID, const ToviPlatform::CapturedFrame& frame);

    Setup setup_;
    std::shared_ptr<Shared> shared_;  // what the stream threads reach
    mutable std::mutex lock_;
    bool running_ = false;
    std::uint64_t epoch_ = 0;  // one per start, so a late frame of an earlier run is dropped
    std::map<std::uint32_t, Display> displays_;
    std::map<std::uint64_t, Listener> listeners_;
    std::uint64_t nextKey_ = 0;
};

}  // namespace ToviSense
