#pragma once
// Whether another process plays sound: the desktop's playback streams of
// other processes that run (this process's own sounds never count). The
// monitor looks every 2 s while all is quiet and every 0.25 s while
// something plays or the output runs; a change the desktop tells of pulls
// the next look forward (20 ms after it at the soonest, 100 ms after the
// previous look), bursts making one look.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviVoice {

class PlaybackMonitoring {
public:
    virtual ~PlaybackMonitoring() = default;
    // As of the last look.
    [[nodiscard]] virtual bool isPlaying() const = 0;
    // Told the new isPlaying when it changes, and again with true when another player starts.
    virtual void setOnChange(std::function<void(bool)> callback) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class SystemPlaybackMonitor : public PlaybackMonitoring {
public:
    static constexpr double quietPoll = 2.0;
    static constexpr double activePoll = 0.25;

    // The clock and its sleeper must outlive the monitor. The desktop is the
    // one installed when watching starts.
    SystemPlaybackMonitor(const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper);
    ~SystemPlaybackMonitor() override;

    [[nodiscard]] bool isPlaying() const override;
    void setOnChange(std::function<void(bool)> callback) override;
    // Also from inside the change callback.
    void start() override;
    void stop() override;
    // For tests, which move their clock only once the worker has taken
    // every change and waits on the clock: whether a change waits for it,
    // and its thread while watching.
    [[nodiscard]] bool announcementPending();
    [[nodiscard]] std::optional<std::thread::id> workerThread();

private:
    void run();
    void look();
    void announced(bool deviceChanged);

    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    const ToviPlatform::pid_t32 ownPid_;

    mutable std::mutex lock_;
    bool playing_ = false;
    std::function<void(bool)> onChange_;

    std::mutex state_;  // what watching keeps
    bool running_ = false;
    std::shared_ptr<const ToviPlatform::Desktop> desktop_;
    std::shared_ptr<ToviPlatform::Watch> watch_;
    std::set<std::uint32_t> players_;
    double nextLook_ = 0;
    double lastLook_ = 0;
    bool lookPending_ = false;
    bool announcement_ = false;
    bool deviceChanged_ = false;
    std::optional<std::thread::id> workerThread_;
    ToviPlatform::ThreadGroup worker_{"tovi.voice.playback"};
};

}  // namespace ToviVoice
