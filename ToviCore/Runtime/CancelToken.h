#pragma once
// Cancellation shared by everything that works for one task.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ToviPlatform/System/Cancellation.h"

namespace ToviCore {

using CancellationError = ToviPlatform::CancellationError;

// One object shared by reference (std::shared_ptr) and safe from any thread.
// Handlers run once, in the order they were added, never under the lock; a
// handler added after cancellation runs at once on the adding thread. A
// handler that throws is logged and does not keep the others from running.
// Registering and removing handlers does not change whether the token is
// cancelled, so those members are const: a waiter holding a const token can
// still listen for cancellation. It is the platform's CancelSignal, so the
// desktop facilities' blocking calls take it.
class CancelToken : public ToviPlatform::CancelSignal {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    static std::shared_ptr<CancelToken> make() { return std::make_shared<CancelToken>(); }

    [[nodiscard]] bool isCancelled() const override;
    // Empty until cancelled, then the first reason.
    [[nodiscard]] std::string reason() const;
    // True when this call cancelled the token; false when it already was.
    bool cancel(std::string reason);
    // The handler's key, or none when the token was cancelled already and the
    // handler has therefore run before this returns.
    std::optional<int64_t> addHandler(std::function<void()> handler) const override;
    void onCancel(std::function<void()> handler) const;
    // None, or a key already gone, is ignored.
    void removeHandler(std::optional<int64_t> key) const override;
    // Throws CancellationError when cancelled.
    void check() const;

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    mutable std::map<int64_t, std::function<void()>> keyed_;
    mutable int64_t nextKey_ = 0;
    std::string reason_;
};

}  // namespace ToviCore
