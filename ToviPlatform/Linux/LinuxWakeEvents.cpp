/*
 * Notices sleep by comparing two clocks on a reader thread. The thread waits on a timer, a look
 * request and a stop signal; a tick or a request makes it call State::look(), which asks SleepGap
 * for the growth since the look before and delivers a WakeEvent when it is large enough. The
 * constructor takes the first look itself, before the thread starts, and afterwards only the
 * reader touches the gap. lookNow() and the reader meet through two counters under the lock.
 */
#include "ToviPlatform/Linux/LinuxWakeEvents.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/SystemError.h"

namespace ToviPlatform::Linux {
namespace {

const Logger& log() {
    static const Logger logger("Tovi", "wake");
    return logger;
}

double secondsOf(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int descriptor(int fd, const char* what) {
    // Wrap the system call directly in this call, so that errno is still its own.
    if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
    return fd;
}

}  // namespace

// The first look only sets the baseline. The gap is stored at every look, so small growths do not
// add up: with a threshold of 2, gaps of 0, 1.5 and 3 tell nothing, while 3 followed by 63 tells
// 60. A growth of exactly the threshold does not count.
std::optional<double> SleepGap::look(double monotonic, double boottime) {
    const double gap = boottime - monotonic;
    const auto before = gap_;
    gap_ = gap;
    if (!before) return std::nullopt;
    const double grown = gap - *before;
    if (!(grown > threshold_)) return std::nullopt;
    return grown;
}

SleepClocks systemSleepClocks() {
    return SleepClocks{.monotonic = [] { return secondsOf(CLOCK_MONOTONIC); },
                       .boottime = [] { return secondsOf(CLOCK_BOOTTIME); },
                       .now = [] { return secondsOf(CLOCK_MONOTONIC); }};
}

struct LinuxWakeEvents::State {
    Options options;
    SleepGap gap{2};
    Watchers<WakeEvent> watchers;
    int timer = -1;
    int lookSignal = -1;
    int stopSignal = -1;
    std::mutex lock;
    std::condition_variable looked;
    std::uint64_t asked = 0;  // looks asked for by lookNow
    std::uint64_t done = 0;   // of those, looked at
    bool ended = false;
    std::thread reader;

    void look() {
        const auto& clocks = options.clocks;
        if (auto slept = gap.look(clocks.monotonic(), clocks.boottime())) {
            log().info("woke after " + std::to_string(std::lround(*slept)) + " s asleep");
            watchers.deliver(WakeEvent{.slept = *slept, .at = clocks.now()});
        }
    }

    void read() {
        for (;;) {
            pollfd waits[3] = {{.fd = timer, .events = POLLIN, .revents = 0},
                               {.fd = lookSignal, .events = POLLIN, .revents = 0},
                               {.fd = stopSignal, .events = POLLIN, .revents = 0}};
            // No time-out: the timer ticks, the destructor's signal ends the wait.
            if (::poll(waits, 3, -1) < 0) {
                if (errno == EINTR) continue;
                log().error("poll failed: " + errnoName(errno));
                break;
            }
            if (waits[2].revents != 0) break;
            std::uint64_t count = 0;
            // Reading clears the expirations; left unread, the timer would stay readable and poll
            // would return at once each time.
            if (waits[0].revents != 0) (void)!::read(timer, &count, sizeof count);
            std::uint64_t target = 0;
            if (waits[1].revents != 0) {
                (void)!::read(lookSignal, &count, sizeof count);
                // Taken after the signal is cleared and before the look, so each request up to
                // `target` gets a look begun after it asked. Requests that pile up share one look:
                // with `asked` at 5, it answers all of them up to 5.
                std::lock_guard<std::mutex> guard(lock);
                target = asked;
            }
            look();
            if (target != 0) {
                std::lock_guard<std::mutex> guard(lock);
                done = std::max(done, target);
                looked.notify_all();
            }
        }
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        looked.notify_all();
    }
};

LinuxWakeEvents::LinuxWakeEvents() : LinuxWakeEvents(Options{}) {}

LinuxWakeEvents::LinuxWakeEvents(Options options) : state_(std::make_unique<State>()) {
    auto system = systemSleepClocks();
    if (!options.clocks.monotonic) options.clocks.monotonic = system.monotonic;
    if (!options.clocks.boottime) options.clocks.boottime = system.boottime;
    // Falls back on the monotonic clock settled above, so a caller's own one also stamps the
    // wakes.
    if (!options.clocks.now) options.clocks.now = options.clocks.monotonic;
    state_->gap = SleepGap(options.threshold);
    state_->options = std::move(options);
    State& s = *state_;
    try {
        s.stopSignal = descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");
        s.lookSignal = descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");
        s.timer = descriptor(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd");
        // The lower bound keeps the period above zero, since a zero first expiry would disarm the
        // timer. A lookEvery of 2.5 becomes 2 s and 500000000 ns.
        const double every = std::max(0.001, s.options.lookEvery);
        const auto whole = static_cast<time_t>(every);
        const timespec period{.tv_sec = whole,
                              .tv_nsec = static_cast<long>((every - static_cast<double>(whole)) * 1e9)};
        const itimerspec ticks{.it_interval = period, .it_value = period};
        if (::timerfd_settime(s.timer, 0, &ticks, nullptr) < 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_settime");
        s.look();  // the first gap, before anything can ask for a look
    } catch (...) {
        // Descriptors start at -1, so this closes just those that were opened before the failure.
        for (int fd : {s.stopSignal, s.lookSignal, s.timer})
            if (fd >= 0) ::close(fd);
        throw;
    }
    s.reader = std::thread([state = state_.get()] { state->read(); });
}

LinuxWakeEvents::~LinuxWakeEvents() {
    const std::uint64_t one = 1;
    (void)!::write(state_->stopSignal, &one, sizeof one);
    state_->reader.join();
    for (int fd : {state_->stopSignal, state_->lookSignal, state_->timer}) ::close(fd);
}

std::shared_ptr<Watch> LinuxWakeEvents::watch(RunLoop runLoop, std::function<void(const WakeEvent&)> handler) {
    return state_->watchers.add(std::move(runLoop), std::move(handler));
}

void LinuxWakeEvents::lookNow() {
    std::unique_lock<std::mutex> guard(state_->lock);
    // The number of this request; the wait below ends when `done` reaches it. It also ends when
    // the reader has stopped or after 10 seconds, and then returns without the look having been
    // confirmed.
    const std::uint64_t mine = ++state_->asked;
    const std::uint64_t one = 1;
    (void)!::write(state_->lookSignal, &one, sizeof one);
    state_->looked.wait_for(guard, std::chrono::seconds(10), [&] { return state_->done >= mine || state_->ended; });
}

std::shared_ptr<WakeEvents> makeWakeEvents() { return std::make_shared<LinuxWakeEvents>(); }

}  // namespace ToviPlatform::Linux
