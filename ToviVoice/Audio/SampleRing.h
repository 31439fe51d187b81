#pragma once
// A single-producer, single-consumer ring of float samples between the
// audio thread and a reader: the writer never blocks, locks or allocates
// (when the ring is full the newest samples are dropped and counted), the
// reader waits on a semaphore signalled after every write and at close.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <vector>

namespace ToviVoice {

class SampleRing {
public:
    static constexpr std::size_t minimumCapacity = 1024;
    // Capacity: the larger of `capacity` and 1024.
    explicit SampleRing(std::size_t capacity);

    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // `count` samples, every `stride`-th from `source` (the producer's side).
    void write(const float* source, std::size_t count, std::size_t stride = 1);
    // The same for 16-bit samples, each divided by 32768.
    void write(const std::int16_t* source, std::size_t count, std::size_t stride = 1);
    // Ends the capture: the reader finishes.
    void close();
    [[nodiscard]] bool isClosed() const { return closed_.load(std::memory_order_acquire); }

    // The reader's side: waits up to `seconds` for a signal (false on time-out).
    bool waitForSignal(double seconds);
    // Everything unread, appended to `out` (the count taken).
    std::size_t takeAll(std::vector<float>& out);
    [[nodiscard]] std::size_t unread() const;
    [[nodiscard]] std::uint64_t dropped() const { return dropped_.load(); }

private:
    template <class Sample>
    void put(const Sample* source, std::size_t count, std::size_t stride);

    std::size_t capacity_;
    std::unique_ptr<float[]> storage_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<bool> closed_{false};
    std::atomic<std::uint64_t> dropped_{0};
    std::counting_semaphore<> signal_{0};
};

}  // namespace ToviVoice
