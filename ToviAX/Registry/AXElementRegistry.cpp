#include "ToviAX/Registry/AXElementRegistry.h"

#include <algorithm>

namespace ToviAX {

std::optional<AXElementRegistry::WindowRecord> AXElementRegistry::Snapshot::topWindow(ToviPlatform::Point point) const {
    for (const auto& window : windows)
        if (window.frame.contains(point)) return window;
    return std::nullopt;
}

std::int64_t AXElementRegistry::Snapshot::count(const Identity& sharingKeyOf) const {
    const std::string key = sharingKeyOf.stableKey();
    std::int64_t n = 0;
    for (const auto& [id, entry] : entries)
        if (entry.role == sharingKeyOf.role && Identity{entry.role, entry.label}.stableKey() == key) ++n;
    return n;
}

AXElementRegistry& AXElementRegistry::shared() {
    static AXElementRegistry registry;
    return registry;
}

std::int64_t AXElementRegistry::capacity() const {
    std::lock_guard<std::mutex> guard(lock_);
    return capacity_;
}

void AXElementRegistry::setCapacity(std::int64_t capacity) {
    std::lock_guard<std::mutex> guard(lock_);
    capacity_ = std::max<std::int64_t>(0, capacity);
}

void AXElementRegistry::store(Snapshot snapshot) {
    auto stored = std::make_shared<const Snapshot>(std::move(snapshot));
    std::vector<SnapshotRef> dropped;  // released outside the lock
    std::lock_guard<std::mutex> guard(lock_);
    auto same = [&](const SnapshotRef& s) { return s->observationID == stored->observationID; };
    for (auto it = snapshots_.begin(); it != snapshots_.end();) {
        if (same(*it)) {
            dropped.push_back(std::move(*it));
            it = snapshots_.erase(it);
        } else {
            ++it;
        }
    }
    snapshots_.push_back(std::move(stored));
    const auto keep = static_cast<std::size_t>(capacity_);
    if (snapshots_.size() > keep) {
        const auto extra = snapshots_.size() - keep;
        dropped.insert(dropped.end(), std::make_move_iterator(snapshots_.begin()),
                       std::make_move_iterator(snapshots_.begin() + static_cast<std::ptrdiff_t>(extra)));
        snapshots_.erase(snapshots_.begin(), snapshots_.begin() + static_cast<std::ptrdiff_t>(extra));
    }
}

AXElementRegistry::SnapshotRef AXElementRegistry::snapshot(std::uint64_t observationID) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = snapshots_.rbegin(); it != snapshots_.rend(); ++it)
        if ((*it)->observationID == observationID) return *it;
    return nullptr;
}

std::optional<AXElementRegistry::Entry> AXElementRegistry::entry(std::uint64_t observationID,
                                                                 std::int64_t elementID) const {
    auto found = snapshot(observationID);
    if (!found) return std::nullopt;
    auto it = found->entries.find(elementID);
    if (it == found->entries.end()) return std::nullopt;
    return it->second;
}

AXElementRegistry::SnapshotRef AXElementRegistry::latest() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (snapshots_.empty()) return nullptr;
    return snapshots_.back();
}

void AXElementRegistry::clear() {
    std::vector<SnapshotRef> dropped;
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(snapshots_);
}

}  // namespace ToviAX
