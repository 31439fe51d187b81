#pragma once
// The events of one live connection, from the socket's callback thread to
// the one task that takes them, each wait bounded, with a few counters of
// what the server sent. Bounded too: once half full (a tool call runs while
// the model talks), words join the queued words before them and a sign of
// life (`other`) is kept once; a connection whose events nobody takes and
// that still fills it gets one closing failure and has its overflow handler
// called (which closes the socket).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "ToviModels/Live/LiveVocabulary.h"
#include "ToviModels/Transport/HTTP.h"

namespace ToviModels {

// How much one connection's queue holds while nobody takes.
struct LiveEventLimits {
    std::size_t events = 4096;
    std::size_t bytes = 64 * 1024 * 1024;  // of the texts the events carry
};

class LiveEventQueue {
public:
    struct Item {
        std::int64_t seq = 0;
        LiveEvent event;
        bool operator==(const Item&) const = default;
    };
    using Limits = LiveEventLimits;

    // `onOverflow` runs once, on the pushing thread, outside the lock.
    explicit LiveEventQueue(Timing timing = Timing::system(), Limits limits = Limits{},
                            std::function<void()> onOverflow = {});
    LiveEventQueue(const LiveEventQueue&) = delete;
    LiveEventQueue& operator=(const LiveEventQueue&) = delete;

    // Files one event; never waits, never fails.
    void push(LiveEvent event);
    // The oldest event, or the next one pushed within `timeout` seconds;
    // nothing when the time passes first or another taker is waiting.
    [[nodiscard]] std::optional<Item> take(double timeout);
    // The oldest queued event without waiting.
    [[nodiscard]] std::optional<Item> takeQueued();

    [[nodiscard]] std::int64_t pushed() const;
    // Uptime of the last text or tool call; 0 until then.
    [[nodiscard]] double lastWordsAt() const;
    [[nodiscard]] bool namesResponses() const;
    [[nodiscard]] bool callsNameResponses() const;
    [[nodiscard]] std::int64_t modelEvents() const;
    [[nodiscard]] bool overflowed() const;
    // Events pushed and not yet taken.
    [[nodiscard]] std::size_t queued() const;

    // The failure filed when the queue overflows.
    static const char* const overflowSentence;

private:
    void fileLocked(LiveEvent event);
    // Whether `event` adds nothing the queue must keep apart: it joins the
    // text at the back, or an `other` is already queued.
    [[nodiscard]] bool absorbableLocked(const LiveEvent& event) const;
    std::optional<Item> popLocked();

    Timing timing_;
    Limits limits_;
    std::function<void()> onOverflow_;
    mutable std::mutex lock_;
    std::deque<Item> items_;  // oldest first
    std::size_t bytes_ = 0;
    std::size_t othersQueued_ = 0;
    std::optional<std::int64_t> waiter_;  // the id of the wait in progress
    std::optional<Item> handed_;          // pushed while the waiter waited
    std::int64_t nextID_ = 0;
    std::int64_t pushed_ = 0;
    double lastWordsAt_ = 0;
    bool namesResponses_ = false;
    bool callsNameResponses_ = false;
    std::int64_t modelEvents_ = 0;
    bool overflowed_ = false;
};

}  // namespace ToviModels
