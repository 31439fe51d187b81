#pragma once
// Test stand-ins: a home folder holding the fake Codex program (a script
// found as "codex" through that home's search folders, scripted by a JSON
// file and logging what it read), and an in-memory line transport.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ToviModels/Codex/CodexLocator.h"
#include "ToviModels/Codex/CodexTransport.h"
#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/NodeReference.h"

namespace ToviModels::Testing {

class FakeHome {
public:
    explicit FakeHome(const JSON& scenario, bool install = true) {
        std::string pattern = (std::filesystem::temp_directory_path() / "codex-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        home_ = pattern;
        setScenario(scenario);
        if (install) {
            std::filesystem::create_directories(home_ / ".local/bin");
            std::filesystem::copy_file(ToviTesting::testData("Codex/tests/data/fake-codex"), program());
            ::chmod(program().c_str(), 0755);
        }
    }
    ~FakeHome() {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    FakeHome(const FakeHome&) = delete;
    FakeHome& operator=(const FakeHome&) = delete;

    void setScenario(const JSON& scenario) { std::ofstream(home_ / "fake-codex.json") << scenario.text(); }
    [[nodiscard]] std::filesystem::path program() const { return home_ / ".local/bin/codex"; }
    [[nodiscard]] const std::filesystem::path& home() const { return home_; }

    // The app's surroundings: this home, a PATH without the fake, and a key
    // that must not reach the child.
    [[nodiscard]] CodexLocator::Surroundings surroundings() const {
        return CodexLocator::Surroundings{.home = home_.string(),
                                          .environment = {{"HOME", home_.string()},
                                                          {"PATH", "/usr/bin:/bin"},
                                                          {"OPENAI_API_KEY", "sk-secret-key"},
                                                          {"LANG", "C.UTF-8"}}};
    }

    // The fake's log: one JSON object a line.
    [[nodiscard]] std::vector<JSON> log() const {
        std::vector<JSON> entries;
        std::ifstream in(home_ / "fake-codex.log");
        for (std::string line; std::getline(in, line);)
            if (auto entry = JSON::parse(line)) entries.push_back(*entry);
        return entries;
    }
    // The messages it read with that method, in order.
    [[nodiscard]] std::vector<JSON> read(const std::string& method) const {
        std::vector<JSON> out;
        for (const JSON& entry : log()) {
            const JSON* kind = entry["kind"];
            const JSON* value = entry["value"];
            if (!kind || *kind != JSON("read") || !value) continue;
            const JSON* m = (*value)["method"];
            if (method.empty() ? !m : (m && *m == JSON(method))) out.push_back(*value);
        }
        return out;
    }
    [[nodiscard]] std::vector<JSON> starts() const {
        std::vector<JSON> out;
        for (const JSON& entry : log())
            if (const JSON* kind = entry["kind"]; kind && *kind == JSON("start")) out.push_back(*entry["value"]);
        return out;
    }

private:
    std::filesystem::path home_;
};

// A transport in memory: what is sent is recorded (and may be answered by
// `responder`); lines are delivered from a queue of its own, in order.
class MemoryTransport : public CodexTransport {
public:
    using Responder = std::function<std::vector<JSON>(const JSON& sent)>;
    explicit MemoryTransport(Responder responder = {}) : responder_(std::move(responder)) {}
    ~MemoryTransport() override { queue_.flush(); }

    void start(LineHandler onLine, ExitHandler onExit) override {
        std::lock_guard guard(lock_);
        onLine_ = std::move(onLine);
        onExit_ = std::move(onExit);
    }
    void send(const std::string& line) override {
        Responder responder;
        {
            std::lock_guard guard(lock_);
            if (ended_) throw ToviCore::LLMError(ToviCore::LLMError::Kind::network, "Codex is not running.");
            sent_.push_back(line);
            responder = responder_;
        }
        if (responder)
            if (auto parsed = JSON::parse(line))
                for (const JSON& answer : responder(*parsed)) deliver(answer.text());
    }
    void close() override { end(); }

    void deliver(const std::string& line) {
        queue_.async([this, line] {
            LineHandler handler;
            {
                std::lock_guard guard(lock_);
                handler = onLine_;
            }
            if (handler) handler(line);
        });
    }
    // Ends the transport after the lines queued before.
    void end() {
        queue_.async([this] {
            ExitHandler handler;
            {
                std::lock_guard guard(lock_);
                if (ended_) return;
                ended_ = true;
                handler = std::move(onExit_);
            }
            if (handler) handler();
        });
    }
    void flush() { queue_.flush(); }
    [[nodiscard]] std::vector<JSON> sent() const {
        std::lock_guard guard(lock_);
        std::vector<JSON> out;
        for (const auto& line : sent_)
            if (auto parsed = JSON::parse(line)) out.push_back(*parsed);
        return out;
    }
    // The sent messages with that method.
    [[nodiscard]] std::vector<JSON> sent(const std::string& method) const {
        std::vector<JSON> out;
        for (const JSON& message : sent())
            if (const JSON* m = message["method"]; method.empty() ? !m : (m && *m == JSON(method)))
                out.push_back(message);
        return out;
    }
    [[nodiscard]] bool waitSent(const std::string& method, std::size_t count = 1) const {
        return ToviTesting::eventually([&] { return sent(method).size() >= count; });
    }
    [[nodiscard]] bool closed() const {
        std::lock_guard guard(lock_);
        return ended_;
    }

private:
    mutable std::mutex lock_;
    Responder responder_;
    std::vector<std::string> sent_;
    LineHandler onLine_;
    ExitHandler onExit_;
    bool ended_ = false;
    ToviPlatform::SerialQueue queue_{"test.codex.memory"};
};

}  // namespace ToviModels::Testing
