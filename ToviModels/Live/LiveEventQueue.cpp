/*
 * Passes the events of one connection from the pushing thread to a single taker. push files an
 * event either straight into the hand of a waiting taker or at the back of the deque, and take
 * empties the deque before it starts to wait, which keeps the order. One mutex guards the state,
 * and both the wake-up and the overflow handler come after it is released. Once the queue has
 * overflowed, its closing failure is the last event filed.
 */
#include "ToviModels/Live/LiveEventQueue.h"

#include <algorithm>
#include <cmath>

namespace ToviModels {

namespace {

// The longest single wait: the session waits seconds or minutes.
constexpr double kLongestWait = 24 * 3600;

// Counts only the strings an event carries. Events without any count 0, so the limit on the number
// of events is what bounds them.
std::size_t sizeOf(const LiveEvent& event) {
    if (auto* text = event.as<LiveEvent::Text>()) return text->text.size();
    if (auto* call = event.as<LiveEvent::ToolCall>())
        return call->id.size() + call->name.size() + call->arguments.size();
    if (auto* failed = event.as<LiveEvent::Failed>()) return failed->code.size() + failed->message.size();
    return 0;
}

}  // namespace

const char* const LiveEventQueue::overflowSentence =
    "The live model sent more than the session could take, so the connection was closed.";

LiveEventQueue::LiveEventQueue(Timing timing, Limits limits, std::function<void()> onOverflow)
    : timing_(timing), limits_(limits), onOverflow_(std::move(onOverflow)) {}

void LiveEventQueue::fileLocked(LiveEvent event) {
    // Counted before the event is absorbed or queued, so words that join earlier ones use up a
    // number too and the taker can see gaps in seq.
    ++pushed_;
    if (event.isModelEvent()) ++modelEvents_;
    if (auto* started = event.as<LiveEvent::ResponseStarted>(); started && started->id) namesResponses_ = true;
    if (event.as<LiveEvent::Text>()) lastWordsAt_ = timing_.clock->now();
    if (auto* call = event.as<LiveEvent::ToolCall>()) {
        lastWordsAt_ = timing_.clock->now();
        if (call->responseID) callsNameResponses_ = true;
    }
    Item item{.seq = pushed_, .event = std::move(event)};
    // A waiter exists only if the deque was empty when it began, so handing over directly
    // overtakes nothing. A second event before the waiter wakes goes to the deque.
    if (waiter_ && !handed_) {
        handed_ = std::move(item);
        return;
    }
    if (absorbableLocked(item.event)) {
        // Words join the words before them; a further sign of life adds nothing.
        if (auto* text = item.event.as<LiveEvent::Text>()) {
            std::get_if<LiveEvent::Text>(&items_.back().event.value)->text += text->text;
            bytes_ += text->text.size();
        }
        return;
    }
    bytes_ += sizeOf(item.event);
    if (item.event.as<LiveEvent::Other>()) ++othersQueued_;
    items_.push_back(std::move(item));
}

bool LiveEventQueue::absorbableLocked(const LiveEvent& event) const {
    // With the default limit of 4096, joining begins at 2048 queued events; below that each text
    // stays an item of its own. The empty check also protects the back() below when the limit is 0
    // or 1.
    if (items_.empty() || items_.size() < limits_.events / 2) return false;
    if (event.as<LiveEvent::Other>()) return othersQueued_ > 0;
    if (auto* text = event.as<LiveEvent::Text>())
        return items_.back().event.as<LiveEvent::Text>() && bytes_ + text->text.size() <= limits_.bytes;
    return false;
}

void LiveEventQueue::push(LiveEvent event) {
    bool overflowNow = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (overflowed_) return;
        const bool handed = waiter_ && !handed_;
        // An event that is handed over or absorbed takes no new place, so it passes even when the
        // deque is full. The closing failure is filed past the limits on purpose: the taker must
        // learn why the events stop.
        if (!handed && !absorbableLocked(event) &&
            (items_.size() >= limits_.events || bytes_ + sizeOf(event) > limits_.bytes)) {
            overflowed_ = overflowNow = true;
            fileLocked(LiveEvent::Failed{.code = "closed", .message = overflowSentence});
        } else {
            fileLocked(std::move(event));
        }
    }
    timing_.sleeper->notify();
    if (overflowNow && onOverflow_) onOverflow_();
}

std::optional<LiveEventQueue::Item> LiveEventQueue::popLocked() {
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    // Joined words were added to both the item and bytes_, so the item's present size is the right
    // amount to take off. The min keeps the unsigned count from wrapping.
    bytes_ -= std::min(bytes_, sizeOf(item.event));
    if (item.event.as<LiveEvent::Other>()) --othersQueued_;
    return item;
}

std::optional<LiveEventQueue::Item> LiveEventQueue::takeQueued() {
    std::lock_guard<std::mutex> guard(lock_);
    return popLocked();
}

std::optional<LiveEventQueue::Item> LiveEventQueue::take(double timeout) {
    {
        // One step: an event pushed between a look at the items and the
        // start of the wait would otherwise sit behind a later one.
        std::lock_guard<std::mutex> guard(lock_);
        const std::int64_t id = ++nextID_;
        // A second taker leaves at once with nothing instead of waiting, since handed_ has room
        // for one event and one owner.
        if (waiter_) return std::nullopt;
        if (auto item = popLocked()) return item;
        waiter_ = id;
    }
    // A NaN timeout becomes no wait, as clamp cannot order it; a negative one becomes 0.
    const double wait = std::isnan(timeout) ? 0 : std::clamp(timeout, 0.0, kLongestWait);
    const double deadline = timing_.clock->now() + wait;
    (void)timing_.sleeper->waitFor(
        [&] {
            std::lock_guard<std::mutex> guard(lock_);
            return handed_.has_value();
        },
        deadline);
    std::lock_guard<std::mutex> guard(lock_);
    waiter_.reset();
    // Looked at even after a timeout, because an event may have been handed over just before this
    // lock. The reset is needed since a moved-from optional still holds a value.
    std::optional<Item> item = std::move(handed_);
    handed_.reset();
    return item;
}

std::int64_t LiveEventQueue::pushed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pushed_;
}
double LiveEventQueue::lastWordsAt() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastWordsAt_;
}
bool LiveEventQueue::namesResponses() const {
    std::lock_guard<std::mutex> guard(lock_);
    return namesResponses_;
}
bool LiveEventQueue::callsNameResponses() const {
    std::lock_guard<std::mutex> guard(lock_);
    return callsNameResponses_;
}
std::int64_t LiveEventQueue::modelEvents() const {
    std::lock_guard<std::mutex> guard(lock_);
    return modelEvents_;
}
std::size_t LiveEventQueue::queued() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.size() + (handed_ ? 1 : 0);
}
bool LiveEventQueue::overflowed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return overflowed_;
}

}  // namespace ToviModels
