#pragma once
// A reply a waiting caller gets at most once, and the book of replies still
// awaited so that a shutdown can answer them all. The first resolve wins;
// later ones answer false and change nothing. Every wait has an end on the
// reply's clock, which the party that raises the question may move (a card
// counts its time from when it shows).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/OneShot.h"

namespace ToviKit {

// The clock a wait's end is measured on and its sleeper.
struct ReplyTime {
    std::shared_ptr<const ToviCore::Clock> clock;
    std::shared_ptr<ToviCore::Sleeper> sleeper;
};

template <class T>
class OnceReply {
public:
    // The wait ends `seconds` from now unless moved.
    OnceReply(ReplyTime time, double seconds) : time_(std::move(time)), deadline_(time_.clock->now() + seconds) {}
    OnceReply(const OnceReply&) = delete;
    OnceReply& operator=(const OnceReply&) = delete;

    static std::shared_ptr<OnceReply> make(ReplyTime time, double seconds) {
        return std::make_shared<OnceReply>(std::move(time), seconds);
    }

    // True for the call that resolved it.
    bool resolve(T value) {
        const bool won = shot_.resolve(std::move(value));
        if (won) time_.sleeper->notify();
        return won;
    }
    [[nodiscard]] bool isResolved() const { return shot_.isResolved(); }
    [[nodiscard]] std::optional<T> value() const { return shot_.peek(); }

    // The wait now ends `seconds` from now.
    void setTimeout(double seconds) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            deadline_ = time_.clock->now() + seconds;
        }
        time_.sleeper->notify();
    }
    [[nodiscard]] double deadline() const {
        std::lock_guard<std::mutex> guard(lock_);
        return deadline_;
    }

    // The value; none when the end passes or `token` is cancelled first.
    // Nothing is resolved here: the caller decides what the end means.
    [[nodiscard]] std::optional<T> wait(const ToviCore::CancelToken* token = nullptr) const {
        for (;;) {
            const double end = deadline();
            time_.sleeper->waitFor([&] { return isResolved() || deadline() != end; }, end, token);
            if (isResolved()) return value();
            if ((token && token->isCancelled()) || deadline() == end) return std::nullopt;
        }
    }

private:
    ToviCore::OneShot<T> shot_;
    ReplyTime time_;
    mutable std::mutex lock_;
    double deadline_;
};

// Replies still awaited, each with the answer it gets when nobody gives
// one. Safe from any thread; holds the replies weakly.
class OpenReplies {
public:
    // Keeps `reply` until it is resolved. Once closed, resolves it with
    // `fallback` at once and answers false.
    template <class T>
    bool add(const std::shared_ptr<OnceReply<T>>& reply, T fallback) {
        std::weak_ptr<OnceReply<T>> weak = reply;
        Entry entry{
            .open =
                [weak] {
                    auto held = weak.lock();
                    return held && !held->isResolved();
                },
            .end =
                [weak, fallback = std::move(fallback)] {
                    if (auto held = weak.lock()) held->resolve(fallback);
                },
        };
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!closed_) {
                std::erase_if(entries_, [](const Entry& e) { return !e.open(); });
                entries_.push_back(std::move(entry));
                return true;
            }
        }
        entry.end();
        return false;
    }

    // Resolves every reply still open with its fallback.
    void resolveAll() { end(false); }
    // resolveAll, and every later add resolves at once.
    void close() { end(true); }
    [[nodiscard]] bool isClosed() const {
        std::lock_guard<std::mutex> guard(lock_);
        return closed_;
    }

private:
    struct Entry {
        std::function<bool()> open;
        std::function<void()> end;
    };

    void end(bool closing) {
        std::vector<Entry> taken;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (closing) closed_ = true;
            taken.swap(entries_);
        }
        for (Entry& e : taken) e.end();
    }

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    bool closed_ = false;
};

}  // namespace ToviKit
