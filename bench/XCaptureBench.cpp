// A capture of a whole 1920 × 1080 X display, on a display of the
// benchmark's own (Xvfb): through shared memory, the picture made opaque.
// Its median is at most 8 ms, which the benchmark checks itself. Without
// Xvfb it says so and does not run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/XScreenCapture.h"
#include "ToviPlatform/Linux/XWindows.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"
#include "bench/Medians.h"

namespace {

using Clock = std::chrono::steady_clock;
// In milliseconds, held against the median of the 60 runs, so a few slow captures do not fail the
// benchmark. A median of exactly 8 still passes.
constexpr double boundMS = 8;

// An Xvfb of its own, its number chosen by itself; ended with the object.
struct OwnDisplay {
    std::optional<ToviPlatform::Process::Child> server;
    // Empty until the server has reported a complete number, and that emptiness is the one sign of
    // failure the benchmark looks at.
    std::string name;

    OwnDisplay() {
        if (!ToviPlatform::Files::exists(ToviPlatform::Files::Path("/usr/bin/Xvfb"))) return;
        auto ready = ToviPlatform::Process::openPipe();
        // With -displayfd 1 the server picks a free display number and writes it, ended by a
        // newline, to its descriptor 1, here the pipe's write end.
        server = ToviPlatform::Process::spawn(
            {.program = ToviPlatform::Files::Path("/usr/bin/Xvfb"),
             .arguments = {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
             .output = ready.write.fd()});
        // Our own write end has to go: while it stays open, a server that dies early would give no
        // end of file, and the loop would wait out its deadline.
        ready.write = {};
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // The number may come in pieces, so reading goes on to the newline. Each poll waits at
        // most 1 s, which lets the 30 s deadline be looked at again; a timeout or an interrupted
        // poll just tries once more.
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd wait{.fd = ready.read.fd(), .events = POLLIN, .revents = 0};
            if (::poll(&wait, 1, 1000) <= 0) continue;
            char buffer[32];
            const ssize_t n = ::read(ready.read.fd(), buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        // Digits without their newline may be cut short and are dropped; "99" and a newline give
        // ":99".
        if (number.find('\n') != std::string::npos) name = ":" + number.substr(0, number.find('\n'));
    }
};

void captureWholeDisplay(benchmark::State& state) {
    // Declared first and so destroyed last: the connections below are gone before the server ends.
    OwnDisplay display;
    if (display.name.empty()) {
        state.SkipWithError("no Xvfb here to capture (scripts/setup installs it)");
        return;
    }
    std::string why;
    auto capture =
        ToviPlatform::Linux::XScreenCapture::open(display.name, std::make_shared<ToviPlatform::SystemTimebase>(), &why);
    auto windows = ToviPlatform::Linux::XWindows::open(display.name, &why);
    if (!capture || !windows) {
        state.SkipWithError(("the display cannot be reached: " + why).c_str());
        return;
    }
    const std::uint32_t id = windows->mainDisplayID();
    (void)capture->captureDisplay(id);  // the segment is made outside the timing
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto frame = capture->captureDisplay(id);
        // The clock is read before the size check, which stays out of the sample.
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        benchmark::DoNotOptimize(frame);
        // SkipWithError does not leave the loop by itself, hence the return.
        if (frame.picture.width() != 1920 || frame.picture.height() != 1080) {
            state.SkipWithError("the capture is not the display's size");
            return;
        }
    }
    const double median = Bench::median(times);
    state.counters["capture_ms_median"] = median;
    state.counters["shared_memory"] = capture->sharesMemory() ? 1 : 0;
    if (median > boundMS)
        state.SkipWithError(("a 1920 x 1080 capture took " + std::to_string(median) + " ms (median), past " +
                             std::to_string(boundMS) + " ms")
                                .c_str());
}

BENCHMARK(captureWholeDisplay)->Name("BM_XCaptureWholeDisplay")->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
