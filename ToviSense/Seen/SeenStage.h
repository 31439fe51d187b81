#pragma once
// When to read the picture of a look and when an earlier reading still
// holds; readings as jobs any number of waiters await with a time limit;
// one runner for the whole process that drops a reading overtaken before it
// began and gives up on one that runs past its ceiling.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Pictures/Picture.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviSense/Seen/PatchMeans.h"
#include "ToviSense/Seen/SeenIDs.h"
#include "ToviSense/Seen/SeenVocabulary.h"

namespace ToviSense {

namespace SeenReuse {
enum class Why {
    reused = 0,
    nothingRemembered = 1,
    noSampleTime = 2,
    pictureSizeDiffers = 3,
    regionMoved = 4,
    regionChanged = 5
};
enum class NativeWhy { read = 0, notAsked = 1, failed = 2, timedOut = 3, changedSince = 4 };
[[nodiscard]] std::optional<Why> whyFromRaw(std::int64_t raw);
[[nodiscard]] std::optional<NativeWhy> nativeWhyFromRaw(std::int64_t raw);
}  // namespace SeenReuse

// The outcome of one reading job.
struct SeenRun {
    SeenResult result;
    std::int64_t reuse = 0;  // 1 when taken from the remembered reading
    ToviCore::Rect region;
    bool operator==(const SeenRun&) const = default;
};

// Finished exactly once; waiters block on the clock it was made with.
class SeenJob {
public:
    SeenJob(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper) : clock_(clock), sleeper_(sleeper) {}

    // The first call stores the run and wakes every waiter; later calls change nothing.
    void finish(std::optional<SeenRun> run);
    // The run once finished, or nothing after `seconds` (negative counts as 0).
    [[nodiscard]] std::optional<SeenRun> wait(double seconds);
    [[nodiscard]] bool finished() const;
    [[nodiscard]] bool cancelled() const;
    void cancel();
    [[nodiscard]] std::optional<SeenRun> run() const;

private:
    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    mutable std::mutex lock_;
    std::optional<SeenRun> run_;
    bool finished_ = false;
    bool cancelled_ = false;
};

// Runs one reading at a time; at most one waits, the newest submission winning.
class SeenScheduler {
public:
    static constexpr double defaultCeilingSeconds = 10.0;

    SeenScheduler(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper,
                  double ceilingSeconds = defaultCeilingSeconds);
    ~SeenScheduler();
    SeenScheduler(const SeenScheduler&) = delete;
    SeenScheduler& operator=(const SeenScheduler&) = delete;

    // The process-wide runner on the system clock.
    static SeenScheduler& shared();

    void submit(const std::shared_ptr<SeenJob>& job, std::function<void()> work);

private:
    void runJob(std::shared_ptr<SeenJob> job, std::function<void()> work, std::uint64_t generation);
    void next(std::uint64_t generation);

    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    double ceiling_;
    std::mutex lock_;
    bool busy_ = false;
    std::uint64_t running_ = 0;
    std::optional<std::pair<std::shared_ptr<SeenJob>, std::function<void()>>> pending_;
    std::unique_ptr<ToviPlatform::ThreadPool> pool_;  // last: its workers stop first
};

// Per-app pacing of readings.
struct SeenPace {
    struct App {
        std::int64_t lateInARow = 0;
        std::int64_t noWaitLooks = 0;
        double coolUntil = 0;
        double lastUsed = 0;
    };
    std::map<std::int32_t, App> apps;

    void noteOnTime(std::optional<std::int32_t> pid);
};

class SeenStage {
public:
    struct Memory {
        std::optional<std::int32_t> pid;
        bool wanted = true;
        double at = 0;
        std::optional<double> frameTime;
        ToviCore::Rect region;
        std::int64_t imageWidth = 0;
        std::int64_t imageHeight = 0;
        std::vector<SeenItem> items;
        bool truncated = false;
        std::optional<PatchMeans> means;
    };
    struct InFlight {
        std::shared_ptr<SeenJob> job;
        std::optional<double> frameTime;
        std::optional<PatchMeans> means;
    };
    using Reader = std::function<SeenResult(const ToviCore::Rect&, const ToviPlatform::Picture&, const SeenOptions&)>;
    using NativeCapture = std::function<std::optional<ToviPlatform::Picture>()>;
    using MeansNow = std::function<std::optional<PatchMeans>(const ToviPlatform::Picture&, const ToviCore::Rect&)>;
    // Whether a process has gone (by default: the null signal fails with ESRCH).
    using ProcessGone = std::function<bool(std::int32_t)>;

    struct Setup {
        SeenOptions options = SeenOptions::standard();
        const ToviCore::Clock* clock = nullptr;  // both none: the system clock
        ToviCore::Sleeper* sleeper = nullptr;
        SeenScheduler* scheduler = nullptr;  // none: SeenScheduler::shared()
        Reader reader;                       // none: SeenReader::read with no known elements
        ProcessGone processGone;
    };

    static constexpr double waitSeconds = 0.3;
    static constexpr double nativeLimitSeconds = 0.15;

    explicit SeenStage(Setup setup);
    // Finishes its unfinished jobs with nothing and waits for those still
    // running (a capture or a reading), so that nothing of it touches what
    // it was lent afterwards.
    ~SeenStage();
    SeenStage(const SeenStage&) = delete;
    SeenStage& operator=(const SeenStage&) = delete;

    [[nodiscard]] bool wantsEarly(std::optional<std::int32_t> pid, double now);

    struct StartRequest {
        ToviPlatform::Picture picture;  // the screenshot
        ToviCore::Rect region;          // in the screenshot's pixels
        std::optional<std::int32_t> pid;
        std::optional<double> frameTime;
        double now = 0;
        SeenOptions options;
        NativeCapture native;  // the region afresh at native resolution
        std::optional<PatchMeans> means;
        MeansNow meansNow;
    };
    [[nodiscard]] std::shared_ptr<SeenJob> start(StartRequest request);

    // With lock() held.
    struct InFlightAnswer {
        std::shared_ptr<SeenJob> same;
        std::optional<InFlight> other;
    };
    [[nodiscard]] InFlightAnswer inFlightReading(std::optional<std::int32_t> pid, std::optional<double> frameTime);
    void pruneLocked(double now);
    [[nodiscard]] std::mutex& lock();
    [[nodiscard]] SeenIDs& idsLocked();
    [[nodiscard]] std::optional<std::int32_t>& idsPIDLocked();
    [[nodiscard]] const SeenOptions& options() const;

    // The capture's picture (none when it failed), or timedOut when the limit passed first.
    struct Captured {
        bool timedOut = false;
        std::optional<ToviPlatform::Picture> picture;
    };

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ToviSense
