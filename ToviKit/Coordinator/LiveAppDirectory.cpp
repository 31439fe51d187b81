/*
 * Turns the app index's name lists into one hash and raises a revision number when that hash
 * changes, so a reader can keep what it built while the number stays the same. Launch and quit
 * notices mark the running names stale and make the next read look again. The check state is
 * shared with the observers through a weak pointer and guarded by its own lock.
 */
#include "ToviKit/Coordinator/LiveAppDirectory.h"

#include <functional>

#include "ToviKit/Driving/Driving.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviKit {

namespace {

void mix(std::size_t& hash, std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); }

// The count goes in first, so a name moving from the end of one list to the start of the next
// changes the hash.
void mixNames(std::size_t& hash, const std::vector<std::string>& names) {
    mix(hash, names.size());
    for (const auto& name : names) mix(hash, std::hash<std::string>{}(name));
}

}  // namespace

LiveAppDirectory::LiveAppDirectory(ToviAct::AppIndex& index, std::shared_ptr<const ToviCore::Clock> uptime)
    : index_(index),
      uptime_(uptime ? std::move(uptime) : lent<const ToviCore::Clock>(ToviCore::systemTime().clock)),
      workspace_(ToviPlatform::desktop().workspace()) {
    for (const auto notice : {ToviPlatform::WorkspaceNotification::didLaunchApplication,
                              ToviPlatform::WorkspaceNotification::didTerminateApplication})
        observers_.push_back(workspace_.addObserver(
            notice, [&index, weak = std::weak_ptr<Checks>(checks_)](const ToviPlatform::RunningApplication&) {
                index.invalidateRunning();
                if (const auto checks = weak.lock()) {
                    std::lock_guard guard(checks->lock);
                    checks->lastCheck = -1000;
                }
            }));
}

LiveAppDirectory::~LiveAppDirectory() {
    for (const auto token : observers_) workspace_.removeObserver(token);
}

std::size_t LiveAppDirectory::namesHash() const {
    std::size_t hash = 0;
    mixNames(hash, index_.installedNames());
    mixNames(hash, index_.runningNames());
    // No answer mixes in 0, while an empty set mixes in 1 and then its size, so the two differ.
    if (const auto helpers = index_.helperNames()) {
        mix(hash, 1);
        // A set's order is its own: the hash does not depend on how it was filled.
        mixNames(hash, std::vector<std::string>(helpers->begin(), helpers->end()));
    } else {
        mix(hash, 0);
    }
    return hash;
}

std::optional<std::int64_t> LiveAppDirectory::revision() const {
    const double now = uptime_->now();
    {
        std::lock_guard guard(checks_->lock);
        if (now - checks_->lastCheck < recheckSeconds) return checks_->revision;
        // Set before hashing, which runs outside the lock: other readers meanwhile get the last
        // revision instead of hashing too.
        checks_->lastCheck = now;
    }
    const std::size_t hash = namesHash();
    std::lock_guard guard(checks_->lock);
    if (hash != checks_->lastHash) {
        ++checks_->revision;
        checks_->lastHash = hash;
    }
    return checks_->revision;
}

}  // namespace ToviKit
