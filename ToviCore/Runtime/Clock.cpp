/*
 * Implements the real clocks, a sleeper that blocks on a condition variable in real time, and a
 * manual clock that moves only when advance() is called. Waits on a condition note a generation
 * counter before they test it and then block until the counter changes, so a notify() that lands
 * between the test and the block is not lost. Wait state sits behind a shared_ptr, which
 * cancellation handlers copy. Those handlers take the state lock, so they are added and removed
 * while that lock is not held.
 */
#include "ToviCore/Runtime/Clock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace ToviCore {

namespace {

uint64_t readNanos(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Stands for "never": about 9.22e9 seconds. The low end used below is -kFarNanos, which keeps the
// range symmetric.
constexpr int64_t kFarNanos = std::numeric_limits<int64_t>::max();

// Seconds to whole nanoseconds; NaN counts as 0, anything too large as "never".
int64_t toNanos(double seconds) {
    if (std::isnan(seconds)) return 0;
    // 9.2e9 seconds is 9.2e18 ns, just under the int64_t maximum of about 9.22e18, so whatever
    // gets past these two checks fits when rounded. Infinities end here too.
    if (seconds >= 9.2e9) return kFarNanos;
    if (seconds <= -9.2e9) return -kFarNanos;
    return std::llround(seconds * 1e9);
}

// Adds with saturation. The limits are tested before the addition because signed overflow is
// undefined: with a = kFarNanos - 5 and b = 10, a exceeds kFarNanos - 10 and the result is
// kFarNanos.
int64_t addNanos(int64_t a, int64_t b) {
    if (b > 0 && a > kFarNanos - b) return kFarNanos;
    if (b < 0 && a < -kFarNanos - b) return -kFarNanos;
    return a + b;
}

// Real waits are cut into chunks of at most this, so huge deadlines cannot
// overflow the condition variable's clock arithmetic.
constexpr double kMaxChunkSeconds = 3600;
// How often a waitFor re-checks its condition without being notified.
constexpr auto kRecheck = std::chrono::milliseconds(5);

std::chrono::nanoseconds chunk(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds(0);
    if (seconds > kMaxChunkSeconds) seconds = kMaxChunkSeconds;
    return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
}

// A null token means the wait cannot be cancelled.
bool cancelled(const CancelToken* token) { return token && token->isCancelled(); }

}  // namespace

// MARK: - Clocks

SystemClock::SystemClock() : start_(readNanos(CLOCK_MONOTONIC)) {}

// The subtraction is done on integers first, since a double holds whole nanoseconds exactly only
// up to 2^53, about 104 days.
double SystemClock::now() const { return static_cast<double>(readNanos(CLOCK_MONOTONIC) - start_) / 1e9; }

ContinuousClock::ContinuousClock() : start_(readNanos(CLOCK_BOOTTIME)) {}

double ContinuousClock::now() const { return static_cast<double>(readNanos(CLOCK_BOOTTIME) - start_) / 1e9; }

ToviPlatform::Date SystemWallClock::date() const { return ToviPlatform::systemNow(); }

// MARK: - RealSleeper

// Shared with cancellation handlers, which may still run after a wait has
// returned (a removeHandler cannot stop a handler cancel has taken already).
struct RealSleeper::State {
    std::mutex lock;
    std::condition_variable cv;
    // Counts wakes. A waiter compares it with the value it saw earlier, which tells a real wake
    // from a spurious one.
    uint64_t generation = 0;

    // The count changes under the lock, so a waiter either sees the new value in its predicate or
    // is already blocked when notify_all comes.
    void wake() {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++generation;
        }
        cv.notify_all();
    }
};

RealSleeper::RealSleeper(const Clock& clock) : clock_(clock), state_(std::make_shared<State>()) {}

namespace {

// Call this without the state lock: on a token that is already cancelled, addHandler runs the
// handler on this thread, and wake() takes that lock. The handler holds its own reference to the
// state, so it may outlive the wait and the sleeper.
template <class WakeState>
std::optional<int64_t> wakeOnCancel(const CancelToken* token, const std::shared_ptr<WakeState>& state) {
    if (!token) return std::nullopt;
    return token->addHandler([state] { state->wake(); });
}

}  // namespace

// A cancelled token gives false even for a zero length; otherwise zero, negative and NaN lengths
// return true at once.
bool RealSleeper::sleep(double seconds, const CancelToken* token) {
    if (cancelled(token)) return false;
    if (!(seconds > 0)) return true;
    const double deadline = clock_.now() + seconds;
    auto state = state_;
    auto key = wakeOnCancel(token, state);
    {
        std::unique_lock<std::mutex> guard(state->lock);
        // Cancellation is tested with the state lock held. The token sets its flag before its
        // handlers run, and wake() needs this lock, so a cancel is either seen here or wakes the
        // wait below. The token runs handlers outside its own lock, so the two locks cannot
        // deadlock.
        while (!cancelled(token)) {
            const double left = deadline - clock_.now();
            if (left <= 0) break;
            // The predicate looks at cancellation alone, so notify() does not shorten a sleep. A
            // sleep of 9000 seconds waits 3600, 3600 and then about 1800.
            state->cv.wait_for(guard, chunk(left), [&] { return cancelled(token); });
        }
    }
    if (token) token->removeHandler(key);
    return !cancelled(token);
}

bool RealSleeper::waitFor(std::function<bool()> condition, double deadline, const CancelToken* token) {
    auto state = state_;
    auto key = wakeOnCancel(token, state);
    bool met = false;
    while (true) {
        uint64_t seen;
        {
            // Read before the condition is tested: a notify() that arrives while condition() runs
            // makes the count differ from seen, and the wait below returns at once.
            std::lock_guard<std::mutex> guard(state->lock);
            seen = state->generation;
        }
        // Tested ahead of cancellation and the deadline, so a condition that holds wins even when
        // the deadline has passed.
        if (condition()) {
            met = true;
            break;
        }
        if (cancelled(token)) break;
        const double left = deadline - clock_.now();
        if (!(left > 0)) break;  // also a NaN deadline
        std::unique_lock<std::mutex> guard(state->lock);
        // With 2 ms left this waits 2 ms, with an hour left 5 ms. The short limit picks up changes
        // that nobody announced.
        state->cv.wait_for(guard, std::min<std::chrono::nanoseconds>(chunk(left), kRecheck),
                           [&] { return state->generation != seen; });
    }
    if (token) token->removeHandler(key);
    return met;
}

// Blocks without the 5 ms re-check, so it relies on notify() after each change. With a deadline
// 7200 seconds away and no wake, it waits two chunks of 3600, tests the condition one last time
// and returns.
bool RealSleeper::waitForNotified(std::function<bool()> condition, double deadline, const CancelToken* token) {
    auto state = state_;
    auto key = wakeOnCancel(token, state);
    uint64_t seen;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        seen = state->generation;
    }
    bool met = condition();
    while (!met && !cancelled(token)) {
        // slept records that there was time left to block; woken records that the generation
        // moved, as opposed to the deadline passing.
        bool slept = false;
        bool woken = false;
        {
            std::unique_lock<std::mutex> guard(state->lock);
            while (!woken) {
                const double left = deadline - clock_.now();
                if (!(left > 0)) break;  // also a NaN deadline
                slept = true;
                woken = state->cv.wait_for(guard, chunk(left), [&] { return state->generation != seen; });
            }
            // Taken under the lock that ended the wait and before the next test, so a notify()
            // during that test starts another round.
            seen = state->generation;
        }
        // The deadline had passed before any blocking, and the condition has just been tested, so
        // another look is not needed.
        if (!slept) break;
        // Woken, or the deadline's last look.
        met = condition();
        if (!woken) break;
    }
    if (token) token->removeHandler(key);
    return met;
}

void RealSleeper::notify() { state_->wake(); }

SystemTime& systemTime() {
    static SystemTime* time = new SystemTime();
    return *time;
}

// MARK: - ManualClock

struct ManualClock::State {
    // Guards the fields below once the constructor has set the start time and date.
    mutable std::mutex lock;
    std::condition_variable cv;       // waiters: time moved, notify, cancel
    std::condition_variable countCv;  // waitForSleepers
    // Ten advances of 0.1 make exactly 1,000,000,000 here, while adding 0.1 ten times as a double
    // falls just short of 1.
    int64_t nanos = 0;
    ToviPlatform::Date date;
    uint64_t generation = 0;
    uint64_t nextId = 0;
    struct Waiter {
        int64_t deadline;  // nanoseconds
        std::thread::id thread;
    };
    std::map<uint64_t, Waiter> waiting;  // by waiter id

    // The caller holds the lock. waitForSleepers waits for a minimum count, so countCv needs a
    // signal when an entry is added but not when one goes.
    void enterLocked(uint64_t id, int64_t deadline) {
        waiting.emplace(id, Waiter{deadline, std::this_thread::get_id()});
        countCv.notify_all();
    }
    void wake() {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++generation;
        }
        cv.notify_all();
    }
};

ManualClock::ManualClock(double startSeconds, ToviPlatform::Date date) : state_(std::make_shared<State>()) {
    state_->nanos = toNanos(startSeconds);
    state_->date = date;
}

double ManualClock::now() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return static_cast<double>(state_->nanos) / 1e9;
}

ToviPlatform::Date ManualClock::date() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->date;
}

void ManualClock::setDate(ToviPlatform::Date date) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->date = date;
}

// NaN and amounts that round to zero nanoseconds are ignored like negative ones. The date moves by
// the same rounded step as the clock.
void ManualClock::advance(double seconds) {
    const int64_t step = toNanos(seconds);
    if (step <= 0) return;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->nanos = addNanos(state_->nanos, step);
        state_->date = state_->date.addingSeconds(static_cast<double>(step) / 1e9);
        ++state_->generation;
        // Due waiters stop counting as asleep now, not when they get to run.
        for (auto it = state_->waiting.begin(); it != state_->waiting.end();) {
            // With waiters due at 1 s and 3 s and the clock at 0, advance(2) drops the first, so
            // sleeperCount() reads 1 even before that thread has run.
            it = it->second.deadline <= state_->nanos ? state_->waiting.erase(it) : std::next(it);
        }
    }
    state_->cv.notify_all();
}

bool ManualClock::sleep(double seconds, const CancelToken* token) {
    if (cancelled(token)) return false;
    const int64_t length = toNanos(seconds);
    if (length <= 0) return true;
    auto state = state_;
    uint64_t id;
    int64_t deadline;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        deadline = addNanos(state->nanos, length);
        id = ++state->nextId;
        // Entered before the handler is added. In the other order, a cancel in between would erase
        // nothing and the cancelled sleeper would then be counted as asleep.
        state->enterLocked(id, deadline);
    }
    std::optional<int64_t> key;
    if (token) {
        // Erasing here means the sleeper has stopped counting when the cancel() that ran this
        // handler returns. The generation stays as it is, because the wait below tests the time
        // and the token directly.
        key = token->addHandler([state, id] {
            {
                std::lock_guard<std::mutex> guard(state->lock);
                state->waiting.erase(id);
            }
            state->cv.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> guard(state->lock);
        state->cv.wait(guard, [&] { return state->nanos >= deadline || cancelled(token); });
        // Still needed when the wait saw the cancelled flag before the handler ran; otherwise the
        // entry is gone already and this does nothing.
        state->waiting.erase(id);
    }
    if (token) token->removeHandler(key);
    return !cancelled(token);
}

bool ManualClock::waitFor(std::function<bool()> condition, double deadline, const CancelToken* token) {
    auto state = state_;
    const int64_t due = toNanos(deadline);
    uint64_t id;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        // The id is fixed before the entry exists so that the handler can name the entry it must
        // erase.
        id = ++state->nextId;
    }
    std::optional<int64_t> key;
    if (token) {
        key = token->addHandler([state, id] {
            {
                std::lock_guard<std::mutex> guard(state->lock);
                state->waiting.erase(id);
                // The wait below tests the generation and not the token, so cancellation has to
                // move it.
                ++state->generation;
            }
            state->cv.notify_all();
        });
    }
    bool met = false;
    bool counted = false;
    while (true) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            seen = state->generation;
        }
        if (condition()) {
            met = true;
            break;
        }
        std::unique_lock<std::mutex> guard(state->lock);
        // This test and the entry below share one lock hold, so advance() cannot pass the deadline
        // between them and leave a due waiter counted.
        if (cancelled(token) || state->nanos >= due) break;
        // Counted as asleep once the condition has failed, and only once:
        // advance() and cancellation take the entry out for good.
        if (!counted) {
            state->enterLocked(id, due);
            counted = true;
        }
        // The time-out is real time although this clock stands still, so the condition is tested
        // again about every 5 ms without a notify().
        state->cv.wait_for(guard, kRecheck, [&] { return state->generation != seen; });
    }
    {
        std::lock_guard<std::mutex> guard(state->lock);
        // Removes the entry when the condition was met before the deadline, a case in which
        // neither advance() nor a cancel has taken it out.
        state->waiting.erase(id);
    }
    if (token) token->removeHandler(key);
    return met;
}

void ManualClock::notify() { state_->wake(); }

// True means the deadline was reached and false that stop ended the wait. waitFor tests stop
// before the time, so a stop that holds right at the deadline gives false. Without a stop, a
// deadline already passed returns true at once.
bool ManualClock::sleepUntil(double deadline, const std::function<bool()>& stop) {
    if (!stop) return sleep(deadline - now());
    return !waitFor(stop, deadline) && now() >= deadline;
}

// The time-out runs in real time, since the manual clock may not move while a test waits here.
bool ManualClock::waitForSleepers(size_t count, double realTimeoutSeconds) {
    std::unique_lock<std::mutex> guard(state_->lock);
    return state_->countCv.wait_for(guard, chunk(realTimeoutSeconds), [&] { return state_->waiting.size() >= count; });
}

size_t ManualClock::sleeperCount() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->waiting.size();
}

bool ManualClock::isWaiting(std::thread::id thread) const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return std::any_of(state_->waiting.begin(), state_->waiting.end(),
                       [&](const auto& entry) { return entry.second.thread == thread; });
}

}  // namespace ToviCore
