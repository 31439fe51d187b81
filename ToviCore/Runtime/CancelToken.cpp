#include "ToviCore/Runtime/CancelToken.h"

#include <exception>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Log.h"

namespace ToviCore {

namespace {

// A handler that throws is logged; the handlers after it still run.
void runHandler(const std::function<void()>& handler) {
    static const ToviPlatform::Logger log("Tovi", "runtime");
    try {
        handler();
    } catch (const std::exception& e) {
        log.error(std::string("cancel handler threw: ") + e.what());
    } catch (...) {
        log.error("cancel handler threw a non-standard exception");
    }
}

}  // namespace

bool CancelToken::isCancelled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cancelled_;
}

std::string CancelToken::reason() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reason_;
}

bool CancelToken::cancel(std::string reason) {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (cancelled_) return false;
        cancelled_ = true;
        reason_ = std::move(reason);
        handlers.reserve(keyed_.size());
        // The map is ordered by key, which is the order of adding.
        for (auto& [key, handler] : keyed_) handlers.push_back(std::move(handler));
        keyed_.clear();
    }
    for (auto& handler : handlers) runHandler(handler);
    return true;
}

std::optional<int64_t> CancelToken::addHandler(std::function<void()> handler) const {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!cancelled_) {
            const int64_t key = ++nextKey_;
            keyed_.emplace(key, std::move(handler));
            return key;
        }
    }
    runHandler(handler);
    return std::nullopt;
}

void CancelToken::onCancel(std::function<void()> handler) const { addHandler(std::move(handler)); }

void CancelToken::removeHandler(std::optional<int64_t> key) const {
    if (!key) return;
    std::function<void()> removed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = keyed_.find(*key);
        if (it == keyed_.end()) return;
        removed = std::move(it->second);
        keyed_.erase(it);
    }
    // `removed` is destroyed here, outside the lock, in case its captures
    // call back into the token.
}

void CancelToken::check() const {
    if (isCancelled()) throw CancellationError();
}

}  // namespace ToviCore
