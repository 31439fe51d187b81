/*
 * Delivers field changes to observers and ties fields to the tracked scopes that read them. While
 * track runs its body, the first read of a field adds one entry to its channel; the first
 * announcement through any entry fires the scope, which drops its entries and then calls onChange.
 */
#include "ToviUI/State/Observation.h"

#include <algorithm>

namespace ToviUI {

struct TrackedScope::State {
    std::function<void()> onChange;
    std::vector<const detail::Channel*> read;
    std::vector<Observation> observations;
    bool fired = false;

    void fire() {
        if (fired) return;
        fired = true;
        auto call = std::move(onChange);
        observations.clear();
        if (call) call();
    }
};

namespace {
thread_local std::shared_ptr<TrackedScope::State>* tracked = nullptr;
}

namespace detail {

bool tracking() { return tracked != nullptr; }

std::uint64_t Channel::add(std::function<void()> call) {
    const std::uint64_t id = next_++;
    entries_.push_back({id, std::make_shared<std::function<void()>>(std::move(call))});
    return id;
}

void Channel::remove(std::uint64_t id) {
    for (auto& entry : entries_)
        if (entry.id == id) {
            // During an announcement entries are only blanked, since erasing would shift the
            // indexes the loop in announce is using.
            entry.call.reset();
            removed_ = true;
        }
    if (announcing_ == 0 && removed_) {
        std::erase_if(entries_, [](const Entry& entry) { return !entry.call; });
        removed_ = false;
    }
}

void Channel::announce() {
    if (entries_.empty()) return;
    ++announcing_;
    // Observers added during this pass wait for the next: with 2 entries at the start, a third
    // added by the first is not called.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count && i < entries_.size(); ++i)
        if (auto call = entries_[i].call) (*call)();
    if (--announcing_ == 0 && removed_) {
        std::erase_if(entries_, [](const Entry& entry) { return !entry.call; });
        removed_ = false;
    }
}

void Channel::recordRead(const std::shared_ptr<Channel>& self) const {
    auto& state = *tracked;
    if (std::ranges::find(state->read, this) != state->read.end()) return;
    state->read.push_back(this);
    // Weak, since a strong pointer held by the channel would let the scope fire after its owner
    // dropped it.
    std::weak_ptr<TrackedScope::State> weak = state;
    state->observations.emplace_back(self, self->add([weak] {
        if (auto live = weak.lock()) live->fire();
    }));
}

}  // namespace detail

void Observation::cancel() {
    if (id_ == 0) return;
    if (auto channel = channel_.lock()) channel->remove(id_);
    id_ = 0;
    channel_.reset();
}

TrackedScope::~TrackedScope() = default;

TrackedScope track(const std::function<void()>& body, std::function<void()> onChange) {
    TrackedScope scope;
    scope.state_ = std::make_shared<TrackedScope::State>();
    scope.state_->onChange = std::move(onChange);
    // Scopes nest: reads in an inner track go to the inner scope only, and the outer one resumes
    // afterwards, also when body throws.
    auto* outer = tracked;
    tracked = &scope.state_;
    try {
        body();
    } catch (...) {
        tracked = outer;
        throw;
    }
    tracked = outer;
    return scope;
}

}  // namespace ToviUI
