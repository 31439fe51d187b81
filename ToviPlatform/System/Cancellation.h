#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace ToviPlatform {

// The error that cancelled work reports (the platform's standard
// cancellation error). CancelToken::check() throws it.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

// What a blocking platform call watches to give up early: the cancel token
// of the work it serves (ToviCore::CancelToken is one). Safe from any thread.
class CancelSignal {
public:
    virtual ~CancelSignal() = default;
    [[nodiscard]] virtual bool isCancelled() const = 0;
    // Runs `handler` once on cancellation (at once, on this thread, when it
    // has happened already, and then answers no key).
    virtual std::optional<std::int64_t> addHandler(std::function<void()> handler) const = 0;
    // None, or a key already gone, is ignored.
    virtual void removeHandler(std::optional<std::int64_t> key) const = 0;
};

}  // namespace ToviPlatform
