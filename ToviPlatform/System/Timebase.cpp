#include "ToviPlatform/System/Timebase.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ToviPlatform {

struct SystemTimebase::State {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable changed;
    unsigned long long wakes = 0;
};

SystemTimebase::SystemTimebase() : state_(std::make_shared<State>()) {}
SystemTimebase::~SystemTimebase() = default;

double SystemTimebase::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - state_->start).count();
}

bool SystemTimebase::sleepUntil(double deadline, const std::function<bool()>& stop) {
    // Checked in short slices so a `stop` whose cause forgot to wake() still ends the sleep.
    constexpr double slice = 0.05;
    std::unique_lock lock(state_->mutex);
    for (;;) {
        // Wakes counted before `stop` is checked, so one that comes while it
        // runs ends the wait below at once.
        const auto seen = state_->wakes;
        if (stop) {
            lock.unlock();
            bool stopped = stop();
            lock.lock();
            if (stopped) return false;
        }
        double left = deadline - now();
        if (left <= 0) return true;
        state_->changed.wait_for(lock, std::chrono::duration<double>(left < slice ? left : slice),
                                 [&] { return state_->wakes != seen; });
    }
}

void SystemTimebase::wake() {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->wakes;
    }
    state_->changed.notify_all();
}

}  // namespace ToviPlatform
