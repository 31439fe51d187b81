#pragma once
// A Node.js script as a child of the test that prints one JSON object a line
// (kept as events) and reads lines on its standard input. Every wait is
// bounded. node() is TOVI_NODE, else /usr/bin/node; tests skip with the
// reason when it is absent.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Process.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/SourceTree.h"

namespace ToviTesting {

class NodeScript {
public:
    struct Setup {
        std::filesystem::path script;
        std::vector<std::string> arguments;
        std::optional<std::filesystem::path> folder;
        // None: the test's own.
        std::optional<std::vector<std::pair<std::string, std::string>>> environment;
    };

    static std::string node() {
        const char* given = std::getenv("TOVI_NODE");
        return given && *given ? given : "/usr/bin/node";
    }

    // Why a script cannot run, or nothing when it can: Node.js, and the ws
    // package in each folder (relative to the source tree) that must have it.
    static std::optional<std::string> missing(const std::vector<std::string>& folders) {
        if (!std::filesystem::exists(node())) return "Node.js is not installed at " + node();
        for (const auto& folder : folders)
            if (!std::filesystem::exists(sourcePath(folder + "/node_modules/ws")))
                return "the packages of " + folder + " are missing (run scripts/setup)";
        return std::nullopt;
    }

    explicit NodeScript(Setup setup) {
        namespace Process = ToviPlatform::Process;
        std::vector<std::string> arguments{setup.script.string()};
        arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
        auto in = Process::openPipe();
        auto out = Process::openPipe();
        child_.emplace(Process::spawn({.program = node(),
                                       .arguments = arguments,
                                       .folder = setup.folder,
                                       .environment = setup.environment,
                                       .input = in.read.fd(),
                                       .output = out.write.fd(),
                                       .error = 2}));
        input_ = std::move(in.write);
        output_ = std::move(out.read);
        reader_ = std::thread([this] { readLines(); });
    }

    ~NodeScript() {
        input_ = {};                 // end of input: the script exits
        if (child_) child_.reset();  // kills what is left of its group
        if (reader_.joinable()) reader_.join();
    }

    NodeScript(const NodeScript&) = delete;
    NodeScript& operator=(const NodeScript&) = delete;

    // One line to the script's standard input (the line feed added).
    bool write(const std::string& text) {
        const std::string line = text + "\n";
        return ::write(input_.fd(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    // Sends one command and waits until the script answered {"ev":"did","op":...}.
    bool command(const nlohmann::json& command) {
        const std::string op = command["op"].get<std::string>();
        const std::size_t seen = count();
        if (!write(command.dump())) return false;
        return waitFor([&](const nlohmann::json& e) { return e.value("ev", "") == "did" && e.value("op", "") == op; },
                       seen)
            .has_value();
    }

    // The first event from index `from` on that matches, waiting (bounded).
    std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& match, std::size_t from = 0,
                                          std::chrono::seconds limit = kGuard) {
        std::unique_lock<std::mutex> guard(lock_);
        std::optional<nlohmann::json> found;
        changed_.wait_for(guard, limit, [&] {
            for (std::size_t i = from; i < events_.size(); ++i)
                if (match(events_[i])) {
                    found = events_[i];
                    return true;
                }
            return ended_;
        });
        return found;
    }
    // The first event whose `key` is `value`, from index `from` on.
    std::optional<nlohmann::json> waitFor(const std::string& key, const std::string& value, std::size_t from = 0) {
        return waitFor([&](const nlohmann::json& e) { return e.is_object() && e.value(key, "") == value; }, from);
    }
    // Every event so far whose `key` is `value`.
    std::vector<nlohmann::json> events(const std::string& key, const std::string& value) const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<nlohmann::json> out;
        for (const auto& e : events_)
            if (e.is_object() && e.value(key, "") == value) out.push_back(e);
        return out;
    }
    // Waits until `n` events have `key` `value`.
    bool waitForCount(const std::string& key, const std::string& value, std::size_t n) {
        std::unique_lock<std::mutex> guard(lock_);
        const auto counted = [&] {
            std::size_t got = 0;
            for (const auto& e : events_) got += e.is_object() && e.value(key, "") == value;
            return got;
        };
        return changed_.wait_for(guard, kGuard, [&] { return counted() >= n || ended_; }) && counted() >= n;
    }
    // The events from index `from` on, as they are now.
    [[nodiscard]] std::vector<nlohmann::json> since(std::size_t from) const {
        std::lock_guard<std::mutex> guard(lock_);
        if (from >= events_.size()) return {};
        return {events_.begin() + static_cast<std::ptrdiff_t>(from), events_.end()};
    }
    // Ends the script's standard input.
    void closeInput() { input_ = {}; }
    [[nodiscard]] std::size_t count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return events_.size();
    }
    // Waits (bounded) until the script's output ended.
    bool waitForEnd() {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, kGuard, [&] { return ended_; });
    }

private:
    void readLines() {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(output_.fd(), buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t start = 0;
            for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
                auto event = nlohmann::json::parse(pending.substr(start, nl - start), nullptr, false);
                if (event.is_discarded()) continue;
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    events_.push_back(std::move(event));
                }
                changed_.notify_all();
            }
            pending.erase(0, start);
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    std::optional<ToviPlatform::Process::Child> child_;
    ToviPlatform::Files::Descriptor input_;
    ToviPlatform::Files::Descriptor output_;
    std::thread reader_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<nlohmann::json> events_;
    bool ended_ = false;
};

}  // namespace ToviTesting
