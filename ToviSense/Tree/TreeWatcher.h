#pragma once
// Counts the accessibility notifications of the application perception
// looks at, so that a recent reading can be reused when nothing changed, and
// tells listeners of each one as it arrives. The observer lives on its own
// thread, "tovi.sense.axobserver".
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviSense/Tree/RunLoopThread.h"

namespace ToviSense {

// The accessibility facilities the watcher needs.
class ObserverPort {
public:
    // Dropping it ends the subscription.
    class Subscription {
    public:
        virtual ~Subscription() = default;
    };
    using Callback = std::function<void(const std::string& notification)>;

    virtual ~ObserverPort() = default;
    virtual bool isTrusted() = 0;
    // An observer on the application `pid` (its element with a messaging
    // time-out of `timeout` seconds) for each of `names`; names that fail
    // are left out. None when the observer cannot be made or every name
    // failed. The callback may come on any thread.
    virtual std::unique_ptr<Subscription> subscribe(std::int32_t pid, const std::vector<std::string>& names,
                                                    double timeout, Callback callback) = 0;
};

class TreeWatcher : public std::enable_shared_from_this<TreeWatcher> {
public:
    using Listener = std::function<void(double time, const std::string& notification)>;

    // What perception reads for the cache facts, all under one lock.
    struct Watch {
        std::int32_t pid = 0;
        double attachedAt = std::numeric_limits<double>::infinity();
        std::uint64_t generation = 0;
    };

    static std::shared_ptr<TreeWatcher> make(const ToviCore::Clock& clock, std::shared_ptr<ObserverPort> port);
    ~TreeWatcher();

    void watch(std::int32_t pid);
    void stop();
    void shutdown();
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t key);
    [[nodiscard]] Watch current() const;
    // Waits (at most `seconds` of real time) until the work scheduled on the
    // observer's thread before this call has run; false when it did not, or
    // when the watcher was shut down (then once its thread has ended).
    bool drain(double seconds = 10);
    // Waits (at most `seconds` of real time) until the observer's thread has
    // ended after shutdown(); false when it has not ended by then.
    [[nodiscard]] bool waitUntilEnded(double seconds = 10);

    // The notifications subscribed, in order.
    static const std::vector<std::string>& notifications();
    // Those that count as the application reacting to an action.
    static const std::unordered_set<std::string>& reactions();

    TreeWatcher(const ToviCore::Clock& clock, std::shared_ptr<ObserverPort> port);

private:
    void schedule(std::function<void(TreeWatcher&)> work);
    void attach(std::int32_t pid);
    void detach();
    void notified(const std::string& name);

    const ToviCore::Clock& clock_;
    std::shared_ptr<ObserverPort> port_;
    RunLoopThread thread_;
    mutable std::mutex lock_;
    Watch watch_;
    std::map<std::uint64_t, Listener> listeners_;
    std::uint64_t listenerSeq_ = 0;
    // Touched only on thread_.
    std::unique_ptr<ObserverPort::Subscription> observer_;
};

}  // namespace ToviSense
