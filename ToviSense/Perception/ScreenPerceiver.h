#pragma once
// One look at the screen: the front application's elements from its
// accessibility tree, the screenshot of the active display with secure
// fields painted black, the windows, other apps and the Dock, the picture
// reading where the tree is thin, and the look's elements registered so the
// actuator can turn every id back into a live element. While it runs, its
// frames of the screen keep a kept tree reading longer when nothing
// changed, and tell whether picture-read items may still be there.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviSense/Tree/Displays.h"
#include "ToviSense/Frames/FrameFeed.h"
#include "ToviSense/Perception/MeansMemo.h"
#include "ToviSense/Seen/SeenStage.h"
#include "ToviSense/Tree/DesktopAX.h"
#include "ToviSense/Tree/WindowEntry.h"

namespace ToviSense {

class ScreenPerceiver : public ToviCore::Perceiver {
public:
    // One of the agent's own windows, as its window layer knows it.
    struct OwnWindow {
        std::int64_t number = 0;
        bool visible = false;
        bool ignoresMouse = false;
    };
    struct Setup {
        const ToviCore::Clock* clock = nullptr;  // both none: the system clock
        ToviCore::Sleeper* sleeper = nullptr;
        std::int32_t ownPID = 0;  // the agent itself, left out of every look
        std::set<std::string> excludedBundleIDs;
        bool readsPictures = true;
        SeenScheduler* scheduler = nullptr;  // none: the shared runner
        SeenStage::Reader seenReader;        // none: the standard reading
        // Where the agent's own windows are read (none: on the caller's thread).
        ToviPlatform::MainExecutor* main = nullptr;
        std::function<std::vector<OwnWindow>()> ownWindows;  // none: no windows of its own
        double frameInterval = 1.0 / 10;                     // the least time between two frames of the screen
    };
    // Fewer listed elements than this over the front window make the tree thin.
    static constexpr std::size_t thinTree = 8;
    static constexpr double seenWaitSeconds = 2.0;  // when the options ask to wait for the reading
    static constexpr std::int64_t maxTreeBudgetMS = 400;
    static constexpr double retryAllowance = 0.4;   // seconds from the start of a tree read
    static constexpr double freshRowsAfterMS = 50;  // a capture this slow reads the window list again

    explicit ScreenPerceiver(Setup setup);
    ~ScreenPerceiver() override;
    ScreenPerceiver(const ScreenPerceiver&) = delete;
    ScreenPerceiver& operator=(const ScreenPerceiver&) = delete;

    ToviCore::Observation observe(const ToviCore::ObserveOptions& options) override;
    // Starts the text recogniser loading in the background when this
    // perceiver reads pictures.
    void prepareReading() override;
    // Whether the screen inside the rectangles (screenshot pixels of `since`)
    // still shows what the frames showed at that look; none without frames
    // or without the means kept of that look (only looks with picture-read items keep them).
    [[nodiscard]] std::optional<bool> seenUnchanged(const std::vector<ToviCore::Rect>& rects,
                                                    const ToviCore::Observation& since) override;
    // One look; with a target process, at that application whatever is in front.
    [[nodiscard]] ToviCore::Observation look(std::optional<std::int32_t> target,
                                             const ToviCore::ObserveOptions& options);

    struct TreeRead {
        LiveSnapshot snapshot;
        double waitMS = 0;
        bool retried = false;
        bool cached = false;
    };
    // The one way a look reads the tree: a recent reading when nothing says
    // it changed, else a read on "tovi.sense.ax" (once more when it came back
    // nearly empty). `start` is the clock time the read began.
    [[nodiscard]] TreeRead readTreeNow(const ToviPlatform::RunningApplication& app, const ToviCore::Rect& screen,
                                       double start, const std::vector<WindowEntry>& rows,
                                       const std::set<std::int32_t>& ignoring, const ToviCore::ObserveOptions& options);
    // The application lookup for the window rules: (name, ok) of a pid among
    // the running apps a look read.
    [[nodiscard]] static std::pair<std::string, bool> regular(const std::vector<ToviPlatform::RunningApplication>& apps,
                                                              std::int32_t pid, const std::set<std::string>& excluded);

    // Starts the frames of the screen, warms the Dock caches and watches the
    // front application; when started, only starts the frames that could
    // not start before (screen recording was not allowed).
    void start();
    void stop();
    // Ends the watcher for good; the destructor calls it.
    void release();
    // Reads the own windows that let clicks through, on the main executor when there is one.
    void refreshClickThrough();
    [[nodiscard]] std::set<std::int64_t> clickThrough() const;
    // Limits looks to one application (none lifts the limit); either way a
    // new scope without the cached tree or the picture-read ids.
    void restrictToCompanionApp(std::optional<std::int32_t> pid);
    // The newest frame of the display of the last look (the main display
    // before any) as JPEG, its longest edge at most `maxEdge`; none while
    // the frames do not run or have none yet.
    [[nodiscard]] std::optional<std::string> newestFrameJPEG(double quality, std::int64_t maxEdge) const;

    // The main display for the settler's change grid, captured as a look
    // with no picture to read captures it (at the last look's size when that
    // look was there, else a point a pixel; the same apps left out), so a
    // settle's last frame and the look after it share one paint. None
    // without screen capture or its permission.
    [[nodiscard]] std::optional<ToviPlatform::Picture> settleFrame() const;

    [[nodiscard]] std::set<std::string> excludedBundleIDs() const;
    void setExcludedBundleIDs(std::set<std::string> ids);
    [[nodiscard]] bool readsPictures() const;
    void setReadsPictures(bool on);
    [[nodiscard]] TreeWatcher& treeWatcher() { return *watcher_; }
    // The frames of the screen, running between start and stop; others
    // listen to them and never start or stop them.
    [[nodiscard]] std::shared_ptr<FrameFeed> frames() const { return frames_; }
    [[nodiscard]] const ToviCore::Clock& clock() const { return clock_; }

private:
    // One look in the making (look's steps).
    struct Looking;
    struct SeenPlan {
        ToviCore::Rect region;             // screenshot pixels
        std::vector<ToviCore::Rect> drop;  // windows above the front one, screenshot pixels
    };
    [[nodiscard]] std::optional<SeenPlan> planSeen(const ToviCore::Observation& obs, std::optional<std::int32_t> pid,
                                                   const std::vector<WindowEntry>& rows) const;
    struct CachedTree {
        LiveSnapshot snapshot;
        double at = 0;
        std::uint64_t generation = 0;
        std::optional<AXElement> focusedWindow;
        std::uint64_t scope = 0;
        // The shown display and its frames' change count as the reading began.
        std::uint32_t display = 0;
        std::uint64_t changesBefore = 0;
    };
    [[nodiscard]] std::optional<LiveSnapshot> reusable(const ToviPlatform::RunningApplication& app,
                                                       const std::vector<WindowEntry>& rows,
                                                       const ToviCore::ObserveOptions& options,
                                                       const std::optional<AXElement>& focusedWindow,
                                                       const std::optional<AXElement>& focusedElement);
    // Where the frames stood as a reading began.
    struct FramesMark {
        std::uint32_t display = 0;
        std::uint64_t changes = 0;
    };
    [[nodiscard]] FramesMark framesMark() const;
    void keep(const LiveSnapshot& snapshot, double at, FramesMark frames, std::uint64_t generation,
              std::optional<AXElement> focusedWindow);
    [[nodiscard]] std::set<std::int32_t> excludedPIDs(const std::set<std::string>& excluded,
                                                      const std::vector<ToviPlatform::RunningApplication>& apps) const;
    // The display of the last look, else the main display.
    [[nodiscard]] std::uint32_t shownDisplay() const;

    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    const std::int32_t ownPID_;
    ToviPlatform::MainExecutor* main_;
    std::function<std::vector<OwnWindow>()> ownWindows_;
    // Shared with a refresh still waiting on the main executor, which may outlive the perceiver.
    struct ClickThrough {
        std::mutex lock;
        std::set<std::int64_t> numbers;
    };
    std::shared_ptr<ClickThrough> clickThrough_ = std::make_shared<ClickThrough>();
    std::unique_ptr<SeenStage> seen_;
    std::shared_ptr<TreeWatcher> watcher_;
    std::unique_ptr<WebAccessibility> web_;
    std::shared_ptr<FrameFeed> frames_;
    MeansMemo memo_;
    mutable std::mutex lock_;
    std::uint64_t looks_ = 0;
    std::uint64_t scope_ = 0;
    std::set<std::string> excluded_;
    bool readsPictures_ = true;
    std::optional<std::int32_t> companion_;
    std::optional<CachedTree> cache_;
    // The app and window whose tree was still thin when read again: a thin
    // reading of it is the window as it is, not one still being built.
    std::optional<std::pair<std::int32_t, std::int64_t>> thinWindow_;
    std::optional<std::uint32_t> lookDisplay_;
    double lookScale_ = 0;  // of the last look's picture, pixels a point
    bool started_ = false;
    bool released_ = false;
    std::unique_ptr<ToviPlatform::SerialQueue> axQueue_;
};

}  // namespace ToviSense
