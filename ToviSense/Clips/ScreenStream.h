#pragma once
// The live picture of the screen: the frames of every active display (the
// perceiver's, or its own), each measured on the 32 × 20 change grid, and a
// change log of the cells that changed and of the front application's
// notifications (from the tree watcher). It is the screen watch of the engine: marks, what
// changed since a mark, and crops of the newest frame with masks painted
// black.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/ScreenWatch.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviSense/Frames/ChangeGrid.h"
#include "ToviSense/Frames/FrameFeed.h"
#include "ToviSense/Tree/TreeWatcher.h"

namespace ToviSense {

class ScreenPerceiver;

class ScreenStream : public ToviCore::ScreenWatch {
public:
    struct Setup {
        // The watch's time: marks and log entries. By default the system clock.
        const ToviCore::Clock* clock = nullptr;
        // Its notifications become the log's notes while the stream runs.
        std::shared_ptr<TreeWatcher> watcher;
        // The frames of another owner (the perceiver's), which starts and
        // stops them; none: frames of its own, running while the stream runs.
        std::shared_ptr<FrameFeed> frames;
        // For frames of its own: processes whose windows they leave out (the agent's own).
        std::function<std::vector<std::int32_t>()> excludedPIDs;
        double minimumInterval = 1.0 / 10;
        // How far back the log reaches, in seconds.
        double logSeconds = 300;
    };

    explicit ScreenStream(Setup setup);
    // The stream over a perceiver: its frames (without the windows of the
    // agent and of the applications it keeps out) and its tree watcher's
    // notifications as notes; by default on the perceiver's clock.
    [[nodiscard]] static Setup over(ScreenPerceiver& perceiver, const ToviCore::Clock* clock = nullptr);
    // The running processes of these bundle identifiers.
    [[nodiscard]] static std::vector<std::int32_t> pidsOf(const std::set<std::string>& bundleIDs);
    ~ScreenStream() override;
    ScreenStream(const ScreenStream&) = delete;
    ScreenStream& operator=(const ScreenStream&) = delete;

    // Attaches its frame and tree listeners (starting frames of its own);
    // harmless when running. Without screen recording allowed, or while the
    // perceiver's frames do not run, the log is unreliable.
    void start();
    // Detaches everything; nothing when not started.
    void stop();
    [[nodiscard]] bool isRunning() const;

    // The newest frame of a display (the active one by default).
    [[nodiscard]] std::shared_ptr<const ToviPlatform::CapturedFrame> newestFrame(
        std::optional<std::uint32_t> displayID = std::nullopt) const;
    // The newest frame of the active display as JPEG, its longest edge at most `maxEdge`.
    [[nodiscard]] std::optional<std::string> newestFrameJPEG(double quality, std::int64_t maxEdge) const;

    ToviCore::WatchMark mark() override;
    ToviCore::ScreenChanges changes(const ToviCore::WatchMark& since) override;
    [[nodiscard]] std::optional<ToviCore::Screenshot> crop(const ToviCore::Rect& region,
                                                           const ToviCore::Observation& of, double quality,
                                                           const std::vector<ToviCore::Rect>& mask) override;

    // The changed cells as rectangles in fractions of the display: one
    // bounding box per group of touching cells (corners count), in the
    // order of each group's first cell, row by row.
    [[nodiscard]] static std::vector<ToviCore::Rect> regionsOf(const ChangeGrid::CellMask& cells);

    // The frame's pixels of `region` (screenshot pixels of a look with
    // `map`), scaled to the region's size, with `mask` painted black; none
    // when the region holds no pixels of the frame.
    [[nodiscard]] static std::optional<ToviPlatform::Picture> cut(const ToviPlatform::CapturedFrame& frame,
                                                                  const ToviCore::ScreenMap& map,
                                                                  const ToviCore::Rect& region,
                                                                  const std::vector<ToviCore::Rect>& mask);

private:
    struct Entry {
        double time = 0;
        std::uint32_t displayID = 0;
        ChangeGrid::CellMask cells;
        std::string note;  // a notification name when not empty
    };
    struct Shared;

    void received(std::uint32_t displayID, const ChangeGrid::CellMask& cells);
    void noted(double time, const std::string& name);
    void trimLocked(double now);
    // The display whose changes the log reports: the main display.
    [[nodiscard]] std::uint32_t activeLocked() const;

    Setup setup_;
    std::shared_ptr<FrameFeed> frames_;
    bool ownFrames_ = false;
    std::shared_ptr<Shared> shared_;  // what the stream threads reach, outliving a stop
    mutable std::mutex lock_;
    bool running_ = false;
    double attachedAt_ = 0;
    std::deque<Entry> log_;
    double trimmedUpTo_ = -1e300;  // the newest time dropped from the log
    std::optional<std::uint64_t> listener_;
    std::optional<std::uint64_t> frameListener_;
};

}  // namespace ToviSense
