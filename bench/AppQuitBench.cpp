// The window app quit as a person quits it: one launch of the built program
// a round, on the X display, signed in to the demo account service (which
// scripts/bench-smoke's Secret Service keeps the session of), a request
// answered by the account's hosted model, then SIGTERM. Measured: from the
// signal to the process's end (goal: at most 500 ms). A request of a model
// session that reads pictures starts the text recogniser's engines ahead of
// its first reading as the person begins a request, each start up to a
// second; the quit comes at once after a request's reply, and 0.3 s after
// the person began typing the first request, while those engines start.
// Run it under scripts/with-secret-service and scripts/with-x-display, as
// scripts/test does.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "ToviPlatform/System/Process.h"
#include "bench/Medians.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace Files = ToviPlatform::Files;
namespace Process = ToviPlatform::Process;

// A program's output, read line by line as it comes; each wait is bounded.
class Output {
public:
    explicit Output(Files::Descriptor read) : read_(std::move(read)) {}

    // Whether the output held `text`, or comes to within `seconds`.
    bool expect(const std::string& text, double seconds = 60) {
        return readUntil([&] { return seen_.find(text) != std::string::npos; }, seconds);
    }
    // The first line, once it has come within `seconds`.
    std::optional<std::string> firstLine(double seconds = 30) {
        if (!readUntil([&] { return seen_.find('\n') != std::string::npos; }, seconds)) return std::nullopt;
        return seen_.substr(0, seen_.find('\n'));
    }

private:
    template <class Done>
    bool readUntil(const Done& done, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd ready{.fd = read_.fd(), .events = POLLIN, .revents = 0};
            if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(read_.fd(), buffer, sizeof buffer);
            if (got <= 0) return done();
            seen_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    Files::Descriptor read_;
    std::string seen_;
};

// What a program wrote on its standard output once it ended; none when it
// could not start or failed.
std::optional<std::string> ran(const std::string& program, std::vector<std::string> arguments) {
    try {
        auto pipe = Process::openPipe();
        auto child = Process::spawn({.program = program, .arguments = std::move(arguments), .output = pipe.write.fd()});
        pipe.write = Files::Descriptor();
        std::string out;
        char buffer[1024];
        for (ssize_t got; (got = ::read(pipe.read.fd(), buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(got));
        if (child.wait().code != 0) return std::nullopt;
        return out;
    } catch (const Process::ProcessError&) {
        return std::nullopt;
    }
}

std::optional<std::string> xdotool(std::vector<std::string> arguments) {
    // xdotool's --sync waits without end: 30 s at most.
    arguments.insert(arguments.begin(), {"30", "/usr/bin/xdotool"});
    return ran("/usr/bin/timeout", std::move(arguments));
}

// A folder of the benchmark's own: the app's home, runtime folder, settings,
// stores and the browser it opens. Removed when the benchmark ends.
struct Home {
    Files::Path root;
    std::vector<std::pair<std::string, std::string>> environment;

    Home() {
        char made[] = "/tmp/tovi-app-quit-bench-XXXXXX";
        if (!::mkdtemp(made)) return;
        root = made;
        for (const char* folder : {"runtime", "home", "config/lanternfly", "data/applications"})
            std::filesystem::create_directories(root / folder);
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
        // The first run done, as it stores it (reading pictures on): each
        // launch opens on the conversation.
        std::ofstream(root / "config/lanternfly/com.lanternfly.app.json")
            << R"({"onboardingDone":{"bool":true},"provider":{"string":"demo"},"readPictures":{"bool":true}})";
        // The browser the app test signs in with, registered for web
        // addresses, and no desktop named: no real browser can open.
        const std::string browser = TOVI_SOURCE_ROOT "/ToviApp/Main/tests/fake-browser.sh";
        std::ofstream(root / "data/applications/lanternfly-bench-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=The benchmark's browser\nExec=" << browser
            << " %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        std::ofstream(root / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=lanternfly-bench-browser.desktop\n"
               "x-scheme-handler/https=lanternfly-bench-browser.desktop\n";
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            const std::string name = text.substr(0, equals);
            if (name == "XDG_CURRENT_DESKTOP" || name == "DESKTOP_SESSION" || name == "KDE_FULL_SESSION" ||
                name == "GNOME_DESKTOP_SESSION_ID" || name == "HOME" || name.starts_with("XDG_"))
                continue;
            environment.emplace_back(name, equals == std::string::npos ? "" : text.substr(equals + 1));
        }
        for (auto [name, folder] : {std::pair{"HOME", "home"},
                                    {"XDG_RUNTIME_DIR", "runtime"},
                                    {"XDG_CONFIG_HOME", "config"},
                                    {"XDG_DATA_HOME", "data"}})
            environment.emplace_back(name, (root / folder).string());
        environment.emplace_back("BROWSER", browser);
        environment.emplace_back("QT_QUICK_BACKEND", "software");
        environment.emplace_back("QT_QUICK_CONTROLS_STYLE", "Basic");
        environment.emplace_back("OMP_THREAD_LIMIT", "1");
    }
    ~Home() {
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
};

// The demo account service, running until the benchmark ends.
struct AccountService {
    std::optional<Process::Child> child;
    std::optional<Output> said;
    std::string origin;

    explicit AccountService(const Home& home) {
        try {
            auto pipe = Process::openPipe();
            child =
                Process::spawn({.program = TOVI_ACCOUNT, .environment = home.environment, .output = pipe.write.fd()});
            pipe.write = Files::Descriptor();
            said.emplace(std::move(pipe.read));
            // Its first line ends with its address.
            if (const auto line = said->firstLine()) origin = line->substr(line->rfind(' ') + 1);
        } catch (const Process::ProcessError&) {}
    }
};

enum class Before { reply, typing };

// One launch: signed in (through the browser the first time), a request
// answered or a request begun, then the quit; the milliseconds from SIGTERM
// to the end, or the problem.
std::variant<double, std::string> oneQuit(const Home& home, const std::string& origin, Before before) {
    auto pipe = Process::openPipe();
    auto app = Process::spawn({.program = TOVI_APP,
                               .arguments = {"--scene", "desktop", "--store", (home.root / "store").string(),
                                             "--no-viewer", "--account", origin},
                               .environment = home.environment,
                               .output = pipe.write.fd()});
    pipe.write = Files::Descriptor();
    Output said(std::move(pipe.read));
    if (!said.expect("is running")) return std::string("the app did not start");
    const auto window = xdotool(
        {"search", "--all", "--sync", "--onlyvisible", "--pid", std::to_string(app.pid()), "--name", "^Lanternfly$"});
    if (!window || window->empty()) return std::string("the main window did not show");
    const std::string id = window->substr(0, window->find('\n'));
    (void)xdotool({"windowfocus", "--sync", id});
    if (!said.expect("the main window has the keyboard")) return std::string("the main window has no keyboard");
    // A stored session signs in without the browser.
    if (!said.expect("signed in.", 3)) {
        (void)xdotool({"key", "Return"});
        if (!said.expect("signed in."))
            return std::string("the sign-in did not end (run it under scripts/with-secret-service)");
    }
    (void)xdotool({"windowfocus", "--sync", id});
    if (before == Before::typing) {
        (void)xdotool({"type", "--delay", "2", "open the"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else {
        (void)xdotool({"type", "--delay", "2", "think of a number for me"});
        (void)xdotool({"key", "Return"});
        if (!said.expect("a task ended (")) return std::string("the request did not end");
    }
    const auto signalled = Clock::now();
    (void)app.signal(SIGTERM);
    const auto status = app.wait();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
    if (status.code != 0) return "the app ended with " + std::to_string(status.shellStatus());
    return ms;
}

void measure(benchmark::State& state, Before before) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run it under scripts/with-x-display");
        return;
    }
    Home home;
    AccountService service(home);
    if (service.origin.empty()) {
        state.SkipWithError("the demo account service did not start");
        return;
    }
    // First, untimed, as a person who has used the app: signed in through
    // the browser, and the account's model set up by a request.
    const auto first = oneQuit(home, service.origin, Before::reply);
    if (const auto* problem = std::get_if<std::string>(&first)) return state.SkipWithError(problem->c_str());
    std::vector<double> quits;
    for (auto _ : state) {
        auto quit = oneQuit(home, service.origin, before);
        if (const auto* problem = std::get_if<std::string>(&quit)) {
            state.SkipWithError(problem->c_str());
            return;
        }
        quits.push_back(std::get<double>(quit));
    }
    state.counters["sigterm_to_exit_ms"] = Bench::median(quits);
    state.counters["slowest_ms"] = *std::max_element(quits.begin(), quits.end());
}

void BM_QuitAfterReply(benchmark::State& state) { measure(state, Before::reply); }
BENCHMARK(BM_QuitAfterReply)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_QuitWhileTyping(benchmark::State& state) { measure(state, Before::typing); }
BENCHMARK(BM_QuitWhileTyping)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
