#pragma once
// Observable fields. A field announces a change to its observers only when
// its value really changes, by the field's own equality; a field whose
// equality is `Always` announces every set, and an in-place modification
// announces exactly one change whatever it did. Observers hear a change
// after the new value is stored. Reads inside `track` record the fields
// read, and the first later change of any of them calls its `onChange` once.
// Main thread only; nothing here locks.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ToviUI {

namespace detail {
// One field's observers.
class Channel {
public:
    std::uint64_t add(std::function<void()> call);
    void remove(std::uint64_t id);
    void announce();
    // Records a read for the scope being tracked, if any.
    void recordRead(const std::shared_ptr<Channel>& self) const;

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<std::function<void()>> call;
    };
    std::vector<Entry> entries_;
    std::uint64_t next_ = 1;
    int announcing_ = 0;
    bool removed_ = false;
};
// Whether some scope is being tracked on this thread.
[[nodiscard]] bool tracking();
}  // namespace detail

// A registration; it ends when cancelled or destroyed.
class Observation {
public:
    Observation() = default;
    Observation(std::weak_ptr<detail::Channel> channel, std::uint64_t id) : channel_(std::move(channel)), id_(id) {}
    ~Observation() { cancel(); }
    Observation(Observation&& other) noexcept : channel_(std::move(other.channel_)), id_(std::exchange(other.id_, 0)) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            cancel();
            channel_ = std::move(other.channel_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    void cancel();

private:
    std::weak_ptr<detail::Channel> channel_;
    std::uint64_t id_ = 0;
};

// The equality of a field whose type has none: every set is a change.
struct Always {
    template <class A, class B>
    bool operator()(const A&, const B&) const {
        return false;
    }
};

template <class T, class Equal = std::equal_to<T>>
class Observed {
public:
    Observed() : Observed(T{}) {}
    explicit Observed(T initial) : value_(std::move(initial)), channel_(std::make_shared<detail::Channel>()) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    [[nodiscard]] const T& get() const {
        if (detail::tracking()) channel_->recordRead(channel_);
        return value_;
    }
    [[nodiscard]] const T& operator()() const { return get(); }

    // Stores the value; announces when it differs from the stored one.
    void set(T value) {
        if (Equal{}(value_, value)) {
            value_ = std::move(value);
            return;
        }
        value_ = std::move(value);
        channel_->announce();
    }
    // Changes the value in place and announces one change.
    template <class F>
    void modify(F&& change) {
        change(value_);
        channel_->announce();
    }
    // Calls `onChange` after every announced change while the result lives.
    [[nodiscard]] Observation observe(std::function<void()> onChange) {
        return {channel_, channel_->add(std::move(onChange))};
    }

private:
    T value_;
    std::shared_ptr<detail::Channel> channel_;
};

// Runs `body`, recording the fields it reads; the first later change of any
// of them calls `onChange` once. Nothing is called once the result is gone.
class TrackedScope {
public:
    TrackedScope() = default;
    ~TrackedScope();
    TrackedScope(TrackedScope&&) noexcept = default;
    TrackedScope& operator=(TrackedScope&&) noexcept = default;
    TrackedScope(const TrackedScope&) = delete;
    TrackedScope& operator=(const TrackedScope&) = delete;

    struct State;

private:
    friend TrackedScope track(const std::function<void()>& body, std::function<void()> onChange);
    std::shared_ptr<State> state_;
};

[[nodiscard]] TrackedScope track(const std::function<void()>& body, std::function<void()> onChange);

}  // namespace ToviUI
