#pragma once
// The answers for the last few keys, newest first. A hit leaves the order
// as it is; a miss computes the value outside the lock, then puts it in
// front and drops the oldest beyond the capacity. Safe from any thread.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ToviUI {

template <class Value>
class RecentCache {
public:
    explicit RecentCache(std::size_t capacity) : capacity_(capacity) {}

    template <class Make>
    [[nodiscard]] Value get(std::string_view key, Make&& make) {
        {
            std::lock_guard lock(mutex_);
            if (const Value* found = findLocked(key)) return *found;
        }
        Value made = make();
        std::lock_guard lock(mutex_);
        // Another thread may have put it in meanwhile: keep one entry.
        if (const Value* found = findLocked(key)) return *found;
        entries_.emplace_front(std::string(key), made);
        while (entries_.size() > capacity_) entries_.pop_back();
        return made;
    }

    // The keys held, newest first.
    [[nodiscard]] std::vector<std::string> keys() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& entry : entries_) out.push_back(entry.first);
        return out;
    }

private:
    const Value* findLocked(std::string_view key) const {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::pair<std::string, Value>> entries_;
};

}  // namespace ToviUI
