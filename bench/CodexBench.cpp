// The ChatGPT plan's start and its pipe: the stand-in Codex program found,
// probed for its flags, started and spoken to until a conversation thread
// is open; and one 8 MiB line sent to a child that echoes it, read back
// whole.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/Codex/CodexTransport.h"

namespace {

namespace fs = std::filesystem;

// A home holding the stand-in as "codex" and an empty scenario.
class CodexHome {
public:
    // The folder is made first, then .local/bin inside it, because copy_file creates no missing
    // folders of its own. The scenario file goes straight into the home and holds an empty JSON
    // object.
    CodexHome() {
        std::string pattern = (fs::temp_directory_path() / "codex-bench-XXXXXX").string();
        // mkdtemp writes the chosen letters over the six X in place, so the pattern is a writable
        // string and home_ is taken from it only after the call.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        home_ = pattern;
        fs::create_directories(home_ / ".local/bin");
        fs::copy_file(TOVI_FAKE_CODEX, home_ / ".local/bin/codex");
        std::ofstream(home_ / "fake-codex.json") << "{}";
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~CodexHome() {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    // A copy would name the same folder, and the first of the two destroyed would delete it under
    // the other.
    CodexHome(const CodexHome&) = delete;
    CodexHome& operator=(const CodexHome&) = delete;

    // The home field and HOME both name the temporary folder, and no variable of the benchmark's
    // own environment is passed on.
    [[nodiscard]] ToviModels::CodexLocator::Surroundings surroundings() const {
        return {.home = home_.string(), .environment = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}}};
    }

private:
    fs::path home_;
};

// Making the backend and opening the thread are timed; each round makes a new backend, so the
// start is paid again every time.
void BM_CodexSpawnHandshakeThread(benchmark::State& state) {
    const CodexHome home;
    for (auto _ : state) {
        auto backend = ToviModels::CodexBackend::make(ToviCore::ModelChoice{},
                                                      ToviModels::CodexBackend::realTransport(home.surroundings()));
        auto [connection, thread] = backend->thread(ToviCore::SessionConfig{});
        benchmark::DoNotOptimize(thread);
        // Teardown is kept off the clock. The connection is let go before the backend it came from
        // is shut down.
        state.PauseTiming();
        connection.reset();
        backend->shutdown();
        state.ResumeTiming();
    }
}

// The child is started once, before the loop, so a round measures only the line's way out and
// back.
void BM_Codex8MiBLineThroughTheTransport(benchmark::State& state) {
    ToviModels::ProcessTransport transport(ToviModels::ProcessTransport::Options{
        .executable = "/bin/cat", .environment = {{"PATH", "/usr/bin:/bin"}}, .folder = "/"});
    std::mutex lock;
    std::condition_variable changed;
    std::size_t received = 0;
    // Both callbacks hold lock, changed and received by reference, and take the lock because the
    // benchmark's thread reads the same count.
    transport.start(
        [&](std::string line) {
            std::lock_guard guard(lock);
            received += line.size();
            changed.notify_all();
        },
        [&] {
            std::lock_guard guard(lock);
            changed.notify_all();
        });
    const std::string line(std::size_t{8} << 20, 'x');
    for (auto _ : state) {
        std::unique_lock guard(lock);
        // The count is cleared before sending; the 8,388,608 bytes left by the last round would
        // otherwise satisfy the wait at once.
        received = 0;
        // The line callback needs this lock to count, so it is not held while the line is sent.
        guard.unlock();
        transport.send(line);
        guard.lock();
        // The condition is tested before sleeping, so an echo that arrived before the lock was
        // taken again is not missed.
        if (!changed.wait_for(guard, std::chrono::seconds(10), [&] { return received >= line.size(); }))
            state.SkipWithError("the line did not come back");
    }
    // The transport is declared before the lock, condition and count, so it is destroyed after
    // them; closing it here ends it while what its callbacks refer to still exists.
    transport.close();
}

}  // namespace

// Real time is reported because much of a round is spent waiting on another process, which this
// thread's CPU time leaves out.
BENCHMARK(BM_CodexSpawnHandshakeThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Codex8MiBLineThroughTheTransport)->Unit(benchmark::kMillisecond)->UseRealTime();
