#pragma once
// Test stand-ins: a home folder holding the fake Codex program (a small
// program of the tests' own, found as "codex" through that home's search
// folders, scripted by a JSON file and logging what it read), and an
// in-memory line transport.
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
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
            std::filesystem::copy_file(TOVI_FAKE_CODEX, program());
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
// `responder`); lines are delivered from one queue shared by all of them,
// in order. Made by make_shared (its queued jobs hold it weakly).
class MemoryTransport : public CodexTransport, public std::enable_shared_from_this<MemoryTransport> {
public:
    using Responder = std::function<std::vector<JSON>(const JSON& sent)>;
    explicit MemoryTransport(Responder responder = {}) : responder_(std::move(responder)) {}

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
            responder = responder_;
        }
        // Answered before it is recorded, so a test that saw it sent sees
        // the server's state after it.
        std::vector<JSON> answers;
        if (responder)
            if (auto parsed = JSON::parse(line)) answers = responder(*parsed);
        {
            std::lock_guard guard(lock_);
            sent_.push_back(line);
        }
        for (const JSON& answer : answers) deliver(answer.text());
    }
    void close() override { end(); }

    void deliver(const std::string& line) {
        std::weak_ptr<MemoryTransport> weak = weak_from_this();
        queue().async([weak, line] {
            auto self = weak.lock();
            if (!self) return;
            LineHandler handler;
            {
                std::lock_guard guard(self->lock_);
                handler = self->onLine_;
            }
            if (handler) handler(line);
        });
    }
    // Ends the transport after the lines queued before.
    void end() {
        std::weak_ptr<MemoryTransport> weak = weak_from_this();
        queue().async([weak] {
            auto self = weak.lock();
            if (!self) return;
            ExitHandler handler;
            {
                std::lock_guard guard(self->lock_);
                if (self->ended_) return;
                self->ended_ = true;
                handler = std::move(self->onExit_);
            }
            if (handler) handler();
        });
    }
    static void flush() { queue().flush(); }
    [[nodiscard]] std::vector<JSON> sent() const {
        std::lock_guard guard(lock_);
        std::vector<JSON> out;
        for (const auto& line : sent_)
            if (auto parsed = JSON::parse(line)) out.push_back(*parsed);
        return out;
    }
    // The sent messages with that method (replies: the empty method).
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
    // Kept for the whole run: a transport may go from one of its own jobs.
    static ToviPlatform::SerialQueue& queue() {
        static auto* shared = new ToviPlatform::SerialQueue("test.codex.memory");
        return *shared;
    }

    mutable std::mutex lock_;
    Responder responder_;
    std::vector<std::string> sent_;
    LineHandler onLine_;
    ExitHandler onExit_;
    bool ended_ = false;
};

// An app server in memory behind a transport factory: each connect makes a
// new transport; the handshake, "thread/start" and (unless held)
// "turn/start" are answered at once, the rest is the test's to deliver.
class MemoryServer {
public:
    struct Options {
        JSON account = JSON::object({{"type", "chatgpt"}});
        bool answerInitialize = true;
        bool answerTurnStart = true;
        // How many "thread/start" are answered; the later ones are not.
        int threadStartsAnswered = INT_MAX;
        bool answerSteer = true;
        JSON models = JSON::object({{"data", JSON::array()}});
    };
    explicit MemoryServer(Options options) : options_(std::move(options)) {}
    MemoryServer() : MemoryServer(Options{}) {}

    std::function<std::shared_ptr<CodexTransport>()> factory() {
        return [this] {
            std::lock_guard guard(lock_);
            auto transport = std::make_shared<MemoryTransport>([this](const JSON& sent) {
                auto answers = answer(sent);
                std::function<void(const JSON&)> hook;
                {
                    std::lock_guard guard(lock_);
                    hook = onSent_;
                }
                if (hook) hook(sent);
                return answers;
            });
            transports_.push_back(transport);
            return transport;
        };
    }
    [[nodiscard]] std::shared_ptr<MemoryTransport> transport(std::size_t index = SIZE_MAX) const {
        std::lock_guard guard(lock_);
        if (transports_.empty()) return nullptr;
        return transports_[index == SIZE_MAX ? transports_.size() - 1 : index];
    }
    [[nodiscard]] std::size_t connects() const {
        std::lock_guard guard(lock_);
        return transports_.size();
    }
    void setAnswerTurnStart(bool answer) {
        std::lock_guard guard(lock_);
        options_.answerTurnStart = answer;
    }
    // Called with each message a session sends, on the sending thread,
    // before the send returns (as a server that acts at once on it).
    void setOnSent(std::function<void(const JSON&)> hook) {
        std::lock_guard guard(lock_);
        onSent_ = std::move(hook);
    }
    void setAnswerThreadStart(bool answer) {
        std::lock_guard guard(lock_);
        options_.threadStartsAnswered = answer ? INT_MAX : threads_;
    }
    // Delivers a notification or request (placeholders $thread and $turn
    // are the thread and id of the latest turn) on the latest transport.
    void deliver(const std::string& line) const {
        std::string text = line;
        auto put = [&](const std::string& key, const std::string& value) {
            for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
                text.replace(at, key.size(), value);
        };
        {
            std::lock_guard guard(lock_);
            put("$thread", turnThread_);
            put("$turn", "turn-" + std::to_string(turns_));
        }
        transport()->deliver(text);
    }
    static void flush() { MemoryTransport::flush(); }

private:
    std::vector<JSON> answer(const JSON& sent) {
        const JSON* method = sent["method"];
        const JSON* id = sent["id"];
        if (!method || !id) return {};
        const std::string name = *method->stringValue();
        std::lock_guard guard(lock_);
        auto reply = [&](JSON result) { return std::vector<JSON>{JSON::object({{"id", *id}, {"result", result}})}; };
        if (name == "initialize") return options_.answerInitialize ? reply(JSON::object()) : std::vector<JSON>{};
        if (name == "account/read") return reply(JSON::object({{"account", options_.account}}));
        if (name == "model/list") return reply(options_.models);
        if (name == "thread/start" && threads_ >= options_.threadStartsAnswered) return {};
        if (name == "thread/start")
            return reply(JSON::object({{"thread", JSON::object({{"id", "thread-" + std::to_string(++threads_)}})}}));
        if (name == "turn/start") {
            ++turns_;
            if (const JSON* params = sent["params"])
                if (const JSON* thread = (*params)["threadId"]; thread && thread->stringValue())
                    turnThread_ = *thread->stringValue();
            if (!options_.answerTurnStart) return {};
            return reply(JSON::object({{"turn", JSON::object({{"id", "turn-" + std::to_string(turns_)}})}}));
        }
        if (name == "turn/steer") return options_.answerSteer ? reply(JSON::object()) : std::vector<JSON>{};
        return {};
    }

    mutable std::mutex lock_;
    Options options_;
    std::vector<std::shared_ptr<MemoryTransport>> transports_;
    int threads_ = 0;
    int turns_ = 0;
    std::string turnThread_;  // the thread of the latest "turn/start"
    std::function<void(const JSON&)> onSent_;
};

}  // namespace ToviModels::Testing
