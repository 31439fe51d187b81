#pragma once
// Watches of a facility's changes (the network path, waking from sleep):
// each watcher gets its deliveries posted to its own RunLoop, and a watch
// that is cancelled gets none from the moment cancel() returns, even a
// delivery already posted, and its RunLoop is not called again. cancel()
// waits for a delivery being posted or run on another thread; from inside
// its own handler it returns at once.
//
//   auto watch = desktop().networkPath().watch(loop, [](const NetworkPathState& path) { ... });
//   watch->cancel();  // or drop it: the destructor cancels
//
// A back-end keeps its watchers in a Watchers<Value>: publish() for a
// state, deliver() for an event.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ToviPlatform/Desktop/RunLoop.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviPlatform {

// One watch; cancelled when dropped.
class Watch {
public:
    Watch(std::shared_ptr<JobGate> gate, std::function<void()> forget)
        : gate_(std::move(gate)), forget_(std::move(forget)) {}
    ~Watch() { cancel(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void cancel() {
        gate_->close();
        std::function<void()> forget;
        {
            std::lock_guard<std::mutex> guard(lock_);
            forget.swap(forget_);
        }
        if (forget) forget();
    }
    [[nodiscard]] bool isCancelled() const { return gate_->isClosed(); }

private:
    std::shared_ptr<JobGate> gate_;
    std::mutex lock_;
    std::function<void()> forget_;
};

// The watchers of one facility. States are published (a watcher added
// later gets the latest first; a state equal to the latest is not sent
// again); events are delivered to the watchers there are. Deliveries are
// posted in the order they were published, one publisher at a time.
template <class Value>
class Watchers {
public:
    using Handler = std::function<void(const Value&)>;

    [[nodiscard]] std::shared_ptr<Watch> add(RunLoop runLoop, Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{JobGate::make(), std::move(runLoop), std::move(handler)});
        std::uint64_t id = 0;
        {
            std::lock_guard<std::recursive_mutex> posting(state_->posting);
            std::optional<Value> latest;
            {
                std::lock_guard<std::mutex> guard(state_->lock);
                id = ++state_->lastId;
                state_->entries.emplace(id, entry);
                latest = state_->latest;
            }
            if (latest) post(*entry, *latest);
        }
        std::weak_ptr<State> weak = state_;
        return std::make_shared<Watch>(entry->gate, [weak, id] {
            if (auto state = weak.lock()) {
                std::lock_guard<std::mutex> guard(state->lock);
                state->entries.erase(id);
            }
        });
    }

    // A new state: posted to every watcher unless it equals the latest.
    void publish(const Value& value) {
        std::lock_guard<std::recursive_mutex> posting(state_->posting);
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            if (state_->latest == value) return;
            state_->latest = value;
            entries = entriesLocked();
        }
        for (const auto& entry : entries) post(*entry, value);
    }

    // An event: posted to every watcher there is now.
    void deliver(const Value& value) {
        std::lock_guard<std::recursive_mutex> posting(state_->posting);
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            entries = entriesLocked();
        }
        for (const auto& entry : entries) post(*entry, value);
    }

    [[nodiscard]] std::optional<Value> latest() const {
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->latest;
    }

    [[nodiscard]] std::size_t count() const {
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->entries.size();
    }

private:
    struct Entry {
        std::shared_ptr<JobGate> gate;
        RunLoop runLoop;
        Handler handler;
    };
    struct State {
        // Held while posting, so that deliveries keep their order; a
        // RunLoop that runs its job at once may publish again from inside.
        std::recursive_mutex posting;
        mutable std::mutex lock;
        std::uint64_t lastId = 0;
        std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
        std::optional<Value> latest;
    };

    std::vector<std::shared_ptr<Entry>> entriesLocked() const {
        std::vector<std::shared_ptr<Entry>> out;
        out.reserve(state_->entries.size());
        for (const auto& [id, entry] : state_->entries) out.push_back(entry);
        return out;
    }

    // The pass held while posting: once cancel() returns, the RunLoop is not called again either.
    static void post(const Entry& entry, const Value& value) {
        auto posting = entry.gate->enter();
        if (!posting) return;
        entry.runLoop([gate = entry.gate, handler = entry.handler, value] {
            auto pass = gate->enter();
            if (pass) handler(value);
        });
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ToviPlatform
