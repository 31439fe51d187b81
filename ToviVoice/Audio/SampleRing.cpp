/*
 * Passes samples through a fixed array with two counters that only grow, one advanced by the
 * writer and one by the reader; a slot is the counter modulo the capacity. Each side publishes its
 * counter with a release store that the other loads with acquire, so the samples are in place
 * before the count that covers them.
 */
#include "ToviVoice/Audio/SampleRing.h"

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace ToviVoice {

SampleRing::SampleRing(std::size_t capacity)
    : capacity_(std::max(capacity, minimumCapacity)), storage_(new float[capacity_]()) {}

template <class Sample>
void SampleRing::put(const Sample* source, std::size_t count, std::size_t stride) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    // With 1014 unread of 1024, 10 are free: a write of 30 stores 10 and drops 20.
    const std::size_t free = capacity_ - static_cast<std::size_t>(w - r);
    const std::size_t n = std::min(free, count);
    for (std::size_t i = 0; i < n; ++i) {
        float sample;
        if constexpr (std::is_same_v<Sample, float>)
            sample = source[i * stride];
        else
            sample = static_cast<float>(source[i * stride]) / 32768.0f;
        storage_[(w + i) % capacity_] = sample;
    }
    written_.store(w + n, std::memory_order_release);
    if (free < count) dropped_.fetch_add(count - n);
    signal_.release();
}

void SampleRing::write(const float* source, std::size_t count, std::size_t stride) {
    // A stride of 0 would repeat the first sample, so it counts as 1.
    put(source, count, std::max<std::size_t>(stride, 1));
}

void SampleRing::write(const std::int16_t* source, std::size_t count, std::size_t stride) {
    put(source, count, std::max<std::size_t>(stride, 1));
}

void SampleRing::close() {
    // Set before the signal, so a reader woken by it finds the ring closed.
    closed_.store(true, std::memory_order_release);
    signal_.release();
}

bool SampleRing::waitForSignal(double seconds) {
    return signal_.try_acquire_for(std::chrono::duration<double>(seconds));
}

std::size_t SampleRing::unread() const {
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed));
}

std::size_t SampleRing::takeAll(std::vector<float>& out) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const auto n = static_cast<std::size_t>(w - r);
    for (std::size_t i = 0; i < n; ++i) out.push_back(storage_[(r + i) % capacity_]);
    // Stored after the copy: from here the writer may overwrite these slots.
    read_.store(w, std::memory_order_release);
    return n;
}

}  // namespace ToviVoice
