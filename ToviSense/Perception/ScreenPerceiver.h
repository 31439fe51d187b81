#pragma once
// One look at the screen: the front application's elements from its
// accessibility tree, the screenshot of the active display with secure
// fields painted black, the windows, other apps and the Dock, the picture
// reading where the tree is thin, and the look's elements registered so the
// actuator can turn every id back into a live element.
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
#include "ToviSense/Frames/Displays.h"
#include "ToviSense/Seen/SeenStage.h"
#include "ToviSense/Tree/DesktopAX.h"
#include "ToviSense/Tree/WindowEntry.h"

namespace ToviSense {

class ScreenPerceiver : public ToviCore::Perceiver {
public:
    struct Setup {
        const ToviCore::Clock* clock = nullptr;  // both none: the system clock
        ToviCore::Sleeper* sleeper = nullptr;
        std::int32_t ownPID = 0;  // the agent itself, left out of every look
        std::set<std::string> excludedBundleIDs;
        bool readsPictures = true;
        SeenScheduler* scheduler = nullptr;  // none: the shared runner
        SeenStage::Reader seenReader;        // none: the standard reading
    };
    // Fewer listed elements than this in the front window make the tree thin.
    static constexpr std::size_t thinTree = 8;
    static constexpr double seenWaitSeconds = 2.0;  // when the options ask to wait for the reading

    explicit ScreenPerceiver(Setup setup);
    ~ScreenPerceiver() override;
    ScreenPerceiver(const ScreenPerceiver&) = delete;
    ScreenPerceiver& operator=(const ScreenPerceiver&) = delete;

    ToviCore::Observation observe(const ToviCore::ObserveOptions& options) override;
    // One look; with a target process, at that application whatever is in front.
    [[nodiscard]] ToviCore::Observation look(std::optional<std::int32_t> target,
                                             const ToviCore::ObserveOptions& options);

    struct TreeRead {
        LiveSnapshot snapshot;
        double waitMS = 0;
        bool retried = false;
    };
    // The one tree read of a look (reading once more when it came back nearly empty).
    [[nodiscard]] TreeRead readTreeNow(const ToviCore::AppInfo& app, const ToviCore::Rect& screen, double start,
                                       const std::vector<WindowEntry>& rows, const std::set<std::int32_t>& ignoring,
                                       const ToviCore::ObserveOptions& options);
    // The application lookup for the window rules: (name, ok) of a pid.
    [[nodiscard]] std::pair<std::string, bool> regular(std::int32_t pid, const std::set<std::string>& excluded) const;

    void start();
    void stop();
    void release();
    // The agent's own windows that let clicks through; none while it shows no windows of its own.
    void refreshClickThrough(std::function<std::set<std::int64_t>()> ownClickThrough = {});
    void restrictToCompanionApp(std::optional<std::int32_t> pid);

    [[nodiscard]] std::set<std::string> excludedBundleIDs() const;
    void setExcludedBundleIDs(std::set<std::string> ids);
    [[nodiscard]] bool readsPictures() const;
    void setReadsPictures(bool on);
    [[nodiscard]] SeenStage& seenStage() { return *seen_; }

private:
    struct SeenPlan {
        ToviCore::Rect region;             // screenshot pixels
        std::vector<ToviCore::Rect> drop;  // windows above the front one, screenshot pixels
    };
    [[nodiscard]] std::optional<SeenPlan> planSeen(const ToviCore::Observation& obs, std::optional<std::int32_t> pid,
                                                   const std::vector<WindowEntry>& rows) const;

    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    const std::int32_t ownPID_;
    std::unique_ptr<SeenStage> seen_;
    std::shared_ptr<TreeWatcher> watcher_;
    mutable std::mutex lock_;
    std::uint64_t looks_ = 0;
    std::set<std::string> excluded_;
    bool readsPictures_ = true;
    std::set<std::int64_t> clickThrough_;
    std::optional<std::int32_t> companion_;
    bool started_ = false;
    std::unique_ptr<ToviPlatform::SerialQueue> axQueue_;
};

}  // namespace ToviSense
