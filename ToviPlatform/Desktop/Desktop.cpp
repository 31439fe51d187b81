/*
 * Keeps one process-wide desktop in a mutex-guarded slot that starts with a shared empty bundle
 * and changes only through install().
 */
#include "ToviPlatform/Desktop/Desktop.h"

#include <mutex>

namespace ToviPlatform {
namespace {

std::mutex installLock;

std::shared_ptr<const Desktop> emptyDesktop() {
    static const auto empty = std::make_shared<const Desktop>(Desktop{.backendName = "none"});
    return empty;
}

std::shared_ptr<const Desktop>& installed() {
    static std::shared_ptr<const Desktop> current = emptyDesktop();
    return current;
}

}  // namespace

const Desktop& desktop() {
    std::lock_guard lock(installLock);
    return *installed();
}

std::shared_ptr<const Desktop> currentDesktop() {
    std::lock_guard lock(installLock);
    return installed();
}

std::shared_ptr<const Desktop> install(std::shared_ptr<const Desktop> next) {
    if (!next) next = emptyDesktop();
    std::lock_guard lock(installLock);
    // Moving out leaves the slot null until the next line fills it; the lock hides that moment
    // from desktop(), which dereferences without a check.
    auto previous = std::move(installed());
    installed() = std::move(next);
    return previous;
}

}  // namespace ToviPlatform
