#pragma once
// Keeps the listener's contextual words filled with the names of the
// applications that run and are installed: rebuilt when an application
// launches or quits or the installed ones change, every ten seconds while
// active, and on request (a talk-key press). All its work runs on one thread of its own, so reading
// application lists never delays the main thread or the audio; rebuilds
// are at least three seconds apart, a burst of requests costing one. It
// serves only the older recogniser, and switches itself off for another.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/LiveSystem/Locked.h"
#include "ToviKit/VoicePipeline/VocabularyTarget.h"
#include "ToviPlatform/Desktop/Workspace.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviKit {

class VocabularyFeed : public std::enable_shared_from_this<VocabularyFeed> {
public:
    using Names = std::function<std::vector<std::string>()>;
    using Build = std::function<std::vector<std::string>(const std::vector<std::string>& running,
                                                         const std::vector<std::string>& installed, std::size_t limit)>;
    // Calls `changed` (on any thread) whenever an application launches or
    // quits, until the closure it gives back is called.
    using WatchApps = std::function<std::function<void()>(std::function<void()> changed)>;

    struct Parts {
        std::weak_ptr<VocabularyTarget> listener;
        // The running applications with a Dock icon, by name.
        Names running = [] { return std::vector<std::string>(); };
        // The installed names the app index already holds; nothing is scanned.
        Names installed = [] { return std::vector<std::string>(); };
        Build build;
        // None: launches and quits are not watched.
        WatchApps watchApps;
        // Uptime seconds and its sleeper; they outlive the feed.
        std::shared_ptr<const ToviCore::Clock> clock;
        std::shared_ptr<ToviCore::Sleeper> sleeper;
    };

    static constexpr double refreshSeconds = 10;
    static constexpr double spacingSeconds = 3;
    // How soon a listener with no recogniser yet is looked at again.
    static constexpr double recognizerWaitSeconds = 0.25;
    static constexpr std::size_t wordLimit = 100;
    // The older recogniser's name, the only one fed.
    static constexpr const char* fedRecognizer = "SFSpeechRecognizer";

    [[nodiscard]] static std::shared_ptr<VocabularyFeed> make(Parts parts);
    // Ends the watch and joins the feed's thread.
    ~VocabularyFeed();
    VocabularyFeed(const VocabularyFeed&) = delete;
    VocabularyFeed& operator=(const VocabularyFeed&) = delete;

    // Watching on or off; on asks for a rebuild at once. Any thread.
    void setActive(bool on);
    // A rebuild soon. Any thread.
    void request();
    // Ends the watch and the thread; nothing runs afterwards. Idempotent.
    void close();
    [[nodiscard]] bool isActive() const;
    // The list a rebuild gives the listener now.
    [[nodiscard]] std::vector<std::string> words() const;
    // Rebuilds finished so far.
    [[nodiscard]] std::int64_t rebuildCount() const;

    // The feed in use, if any; replacing it switches the old one off.
    [[nodiscard]] static Locked<std::shared_ptr<VocabularyFeed>>& current();

    // The names of the applications with a Dock icon that have not quit;
    // nameless ones are left out.
    [[nodiscard]] static std::vector<std::string> dockNames(const std::vector<ToviPlatform::RunningApplication>& apps);
    // Those of a workspace, and its launch and quit notifications.
    [[nodiscard]] static Names runningNames(std::shared_ptr<ToviPlatform::Workspace> workspace);
    [[nodiscard]] static WatchApps watchLaunches(std::shared_ptr<ToviPlatform::Workspace> workspace);
    // Both watches at once; an empty one is left out.
    [[nodiscard]] static WatchApps both(WatchApps first, WatchApps second);

private:
    explicit VocabularyFeed(Parts parts);
    // When the next refresh or rebuild is due; none: nothing is.
    [[nodiscard]] std::optional<double> nextDue() const;
    [[nodiscard]] bool due() const;
    void turn();
    // `at`: the time of the turn that asked for it.
    void rebuild(double at);
    // Takes the watch's end out under the lock; called outside it.
    [[nodiscard]] std::function<void()> stopWatchingLocked();

    Parts parts_;
    const std::shared_ptr<ToviCore::CancelToken> closing_ = ToviCore::CancelToken::make();
    mutable std::mutex lock_;
    bool active_ = false;
    bool pending_ = false;
    double pendingAt_ = 0;  // when the scheduled rebuild is due
    double lastBuilt_ = -1000;
    std::optional<double> nextRefresh_;  // while active
    std::function<void()> unwatch_;
    std::int64_t rebuilds_ = 0;
    bool closed_ = false;
    ToviPlatform::ThreadGroup thread_{"tovi.voice.vocabulary"};
};

}  // namespace ToviKit
