// One decision of the server-hours driver (goal: evaluate() under 20 µs
// median): inside a window with the server up, outside every window, and
// in a Berlin weekday schedule on a Saturday night, each with the clock
// moving 15 s a decision; and a fresh look, the hours changed before each
// decision, so the calendar is asked again (what a window's edge costs).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/ServerHoursDriver/ServerHoursDriver.h"

namespace {

using ToviPlatform::Date;
using ToviPlatform::TimeZone;
using ToviUI::UIModelServer;
using ToviUI::UIServerHost;

// A server whose answers never change: the state is fixed at construction, and starting,
// cancelling or holding does nothing. The driver's decisions therefore can't alter what it sees
// next, and the measured time holds no server work.
class StillServer : public ToviKit::ServerHoursTarget {
public:
    explicit StillServer(UIModelServer state) : state_(std::move(state)) {}
    [[nodiscard]] bool canStart() const override { return true; }
    [[nodiscard]] UIModelServer state() const override { return state_; }
    [[nodiscard]] bool isStarting() const override { return false; }
    [[nodiscard]] bool retryHold() const override { return false; }
    [[nodiscard]] UIServerHost host() const override { return UIServerHost::runpod; }
    [[nodiscard]] std::optional<UIServerHost> lastStartHost() const override { return std::nullopt; }
    // Returns false and drops the callback without calling it, so no check is ever under way.
    bool check(std::function<void()>) override { return false; }
    void start(UIServerHost) override {}
    void cancelStart() override {}
    void holdForRetry(const std::string&) override {}

private:
    UIModelServer state_;
};

// The zone name and the time must be ones the parsers accept, because both results are
// dereferenced at once. The hours are 9:00 to 17:00, given as minutes of the day (540 and 1020),
// in the zone passed in.
void evaluateAt(benchmark::State& state, const char* zoneName, const char* at, ToviKit::ServerRepeat repeats) {
    const auto zone = *TimeZone::named(zoneName);
    const auto date = *ToviPlatform::Dates::parseISO8601(at);
    auto clock = std::make_shared<ToviCore::ManualClock>(0, date);
    auto main = std::make_shared<ToviPlatform::ManualMainExecutor>();
    ToviKit::ServerHoursDriver driver(
        {.main = main,
         .work = std::make_shared<ToviKit::ThreadedMonitorWork>(main, clock),
         .clock = clock,
         .zone = [zone] { return zone; },
         .server = std::make_shared<StillServer>(UIModelServer::up())},
        {}, {.enabled = true, .startMinutes = 9 * 60, .endMinutes = 17 * 60, .repeats = repeats});
    // A first decision before timing keeps the driver's initial work out of the measured loop.
    driver.evaluate();
    for (auto _ : state) {
        // The manual clock moves solely by this call, so 240 decisions make one simulated hour
        // however fast they run.
        clock->advance(15);
        driver.evaluate();
        benchmark::DoNotOptimize(driver.state());
    }
}

void aFreshLookAtTheCalendar(benchmark::State& state) {
    const auto date = *ToviPlatform::Dates::parseISO8601("2026-03-02T10:00:00Z");
    auto clock = std::make_shared<ToviCore::ManualClock>(0, date);
    auto main = std::make_shared<ToviPlatform::ManualMainExecutor>();
    ToviKit::ServerHoursDriver driver({.main = main,
                                       .work = std::make_shared<ToviKit::ThreadedMonitorWork>(main, clock),
                                       .clock = clock,
                                       .zone = [] { return TimeZone::utc(); },
                                       .server = std::make_shared<StillServer>(UIModelServer::up())},
                                      {}, {});
    // The driver starts with default hours; these reach it through configure() in the loop.
    ToviKit::ServerSchedule hours{.enabled = true, .startMinutes = 9 * 60, .endMinutes = 17 * 60};
    for (auto _ : state) {
        // The end swaps between 1020 and 1021 minutes, 17:00 and 17:01, so the hours passed to
        // configure() differ from the last ones on every pass. With equal hours there would be no
        // change to react to.
        hours.endMinutes = hours.endMinutes == 17 * 60 ? 17 * 60 + 1 : 17 * 60;
        driver.configure(hours);
        benchmark::DoNotOptimize(driver.state());
    }
}

// Starts at 10:00 on a Monday, one hour after the window opens.
void holdingInsideAWindow(benchmark::State& state) {
    evaluateAt(state, "UTC", "2026-03-02T10:00:00Z", ToviKit::ServerRepeat::everyDay);
}
// Starts at 20:00, three hours after the window closed, with the next opening the following
// morning.
void waitingOutsideEveryWindow(benchmark::State& state) {
    evaluateAt(state, "UTC", "2026-03-02T20:00:00Z", ToviKit::ServerRepeat::everyDay);
}
// 22:00 UTC is 23:00 in Berlin on Saturday, 28 March 2026. Summer time begins there three hours
// later, so the next weekday opening, Monday at 9:00, is 07:00 UTC and not 08:00: the search has
// to cross both a weekend and a clock change.
void berlinWeekdaysOnASaturdayNight(benchmark::State& state) {
    evaluateAt(state, "Europe/Berlin", "2026-03-28T22:00:00Z", ToviKit::ServerRepeat::weekdays);
}

}  // namespace

BENCHMARK(holdingInsideAWindow);
BENCHMARK(waitingOutsideEveryWindow);
BENCHMARK(berlinWeekdaysOnASaturdayNight);
BENCHMARK(aFreshLookAtTheCalendar);
