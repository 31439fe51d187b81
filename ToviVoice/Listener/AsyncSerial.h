#pragma once
// A first-in, first-out lock for long operations that block while they
// hold it: acquire() returns once the caller holds it, release() hands it
// straight to the longest waiting caller (or frees it). Not re-entrant: a
// thread that holds it and acquires it again is a fault, which debug
// builds stop at.
//
//   serial.acquire();
//   work();            // may block, e.g. on a recogniser
//   serial.release();  // also after a failed work()
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "ToviCore/Runtime/CancelToken.h"

namespace ToviVoice {

class AsyncSerial {
public:
    AsyncSerial() = default;
    AsyncSerial(const AsyncSerial&) = delete;
    AsyncSerial& operator=(const AsyncSerial&) = delete;

    // Blocks until the caller holds the lock (true), or until `token` is
    // cancelled while it waits (false; the caller does not hold it).
    bool acquire(const ToviCore::CancelToken* token = nullptr);
    void release();

    [[nodiscard]] bool isBusy() const;
    [[nodiscard]] std::size_t waiting() const;
    // Whether the calling thread holds it.
    [[nodiscard]] bool heldByCaller() const;

private:
    struct Waiter {
        std::thread::id thread;
        bool granted = false;
    };

    mutable std::mutex lock_;
    std::condition_variable handedOver_;
    bool busy_ = false;
    std::thread::id holder_;
    std::deque<std::shared_ptr<Waiter>> queue_;
};

// Holds an AsyncSerial for a scope.
class SerialTurn {
public:
    explicit SerialTurn(AsyncSerial& serial, const ToviCore::CancelToken* token = nullptr)
        : serial_(serial), held_(serial.acquire(token)) {}
    ~SerialTurn() {
        if (held_) serial_.release();
    }
    SerialTurn(const SerialTurn&) = delete;
    SerialTurn& operator=(const SerialTurn&) = delete;
    explicit operator bool() const { return held_; }

private:
    AsyncSerial& serial_;
    bool held_;
};

}  // namespace ToviVoice
