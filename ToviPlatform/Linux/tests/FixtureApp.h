#pragma once
// The tests' fixture app (tests/data/fixture-app.cpp) run on an X stage:
// started on a scene, waited for until its windows stand where the scene
// puts them, then asked in lines what it holds, so a test checks the app's
// own end state rather than what the back-end claims.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux {

// How the app is started: its scene, the scene's arguments, and the
// program it runs as (a link to the app, so it goes by another name).
struct FixtureStart {
    std::string scene;
    std::vector<std::string> arguments;
    std::optional<Files::Path> program;
};

class FixtureApp {
public:
    // Throws std::runtime_error when it does not come up within the guard.
    FixtureApp(const XStage& stage, const std::string& scene) : FixtureApp(stage, FixtureStart{.scene = scene}) {}
    FixtureApp(const XStage& stage, const FixtureStart& start) {
        const std::string& scene = start.scene;
        std::vector<std::string> arguments{scene};
        arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
        auto in = Process::openPipe();
        auto out = Process::openPipe();
        child_.emplace(Process::spawn({.program = start.program.value_or(Files::Path(TOVI_FIXTURE_APP)),
                                       .arguments = std::move(arguments),
                                       .environment = stage.environment(),
                                       .input = in.read.fd(),
                                       .output = out.write.fd()}));
        toApp_ = std::move(in.write);
        fromApp_ = std::move(out.read);
        if (line() != "ready") throw std::runtime_error("the fixture app did not show its scene " + scene);
    }
    ~FixtureApp() {
        if (child_ && child_->alive()) {
            (void)child_->signal(SIGCONT);
            tell("quit");
        }
    }
    FixtureApp(const FixtureApp&) = delete;
    FixtureApp& operator=(const FixtureApp&) = delete;

    [[nodiscard]] int pid() const { return child_->pid(); }
    [[nodiscard]] Process::Child& child() { return *child_; }

    // The object path of each identified element.
    std::map<std::string, std::string> paths() {
        tell("paths");
        std::map<std::string, std::string> out;
        for (std::string l = line(); l != "end" && !l.empty(); l = line()) {
            const auto a = l.find(' '), b = l.find(' ', a + 1);
            if (l.rfind("path ", 0) == 0 && b != std::string::npos) out[l.substr(a + 1, b - a - 1)] = l.substr(b + 1);
        }
        return out;
    }
    // An item of a view, told by its text there.
    struct Item {
        std::string id, view, text;
    };
    std::vector<Item> items() {
        tell("items");
        std::vector<Item> out;
        for (std::string l = line(); l != "end" && !l.empty(); l = line()) {
            const auto a = l.find(' '), b = l.find(' ', a + 1), c = l.find(' ', b + 1);
            if (l.rfind("item ", 0) == 0 && c != std::string::npos)
                out.push_back({l.substr(a + 1, b - a - 1), l.substr(b + 1, c - b - 1), l.substr(c + 1)});
        }
        return out;
    }
    // What the element identified `id` holds, as the app itself tells it.
    std::string state(const std::string& id) {
        tell("state " + id);
        const std::string l = line();
        const std::string prefix = "state " + id + " ";
        return l.rfind(prefix, 0) == 0 ? l.substr(prefix.size()) : (l == "state " + id ? "" : "<" + l + ">");
    }
    // Asks and gives the one line answered.
    std::string ask(const std::string& command) {
        tell(command);
        return line();
    }
    void tell(const std::string& command) {
        const std::string bytes = command + "\n";
        (void)::write(toApp_.fd(), bytes.data(), bytes.size());
    }

private:
    // The next line, within a generous guard; empty when none came.
    std::string line() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (auto end = pending_.find('\n'); end != std::string::npos) {
                std::string l = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return l;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{.fd = fromApp_.fd(), .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return {};
            char buffer[4096];
            const ssize_t n = ::read(fromApp_.fd(), buffer, sizeof buffer);
            if (n <= 0) return {};
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::optional<Process::Child> child_;
    Files::Descriptor toApp_;
    Files::Descriptor fromApp_;
    std::string pending_;
};

}  // namespace ToviPlatform::Linux
