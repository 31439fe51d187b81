#pragma once
// A loopback server whose every request gets the answer the running case
// set, and the answers the model server's tests script.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "ToviKit/Secrets/MemorySecrets.h"
#include "ToviTesting/LoopbackServer.h"

namespace ToviKit::ModelServerTesting {

using Answer = std::function<void(ToviTesting::LoopbackConnection&)>;

inline Answer status(int code, std::string body = "") {
    return [code, body](ToviTesting::LoopbackConnection& c) { c.reply(code, body); };
}
inline Answer redirectTo(std::string location) {
    return [location](ToviTesting::LoopbackConnection& c) {
        c.send("HTTP/1.1 301 Moved Permanently\r\nLocation: " + location +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
}
inline Answer raw(std::string bytes) {
    return [bytes](ToviTesting::LoopbackConnection& c) { c.send(bytes); };
}
// Reads the request and never answers.
inline Answer silent() {
    return [](ToviTesting::LoopbackConnection& c) { c.holdOpen(); };
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::shared_ptr<MemorySecrets> keysWith(const std::string& key) {
    auto keys = std::make_shared<MemorySecrets>();
    keys->setSecret(key, ToviCore::ProviderKind::local);
    return keys;
}

class ScriptedServer {
    std::mutex lock_;
    Answer answer_;

public:
    explicit ScriptedServer(Answer first = status(200, "{}")) : answer_(std::move(first)) {}

    void answer(Answer next) {
        std::lock_guard<std::mutex> guard(lock_);
        answer_ = std::move(next);
    }

    // Declared after what its handler reads, so it stops first.
    ToviTesting::LoopbackServer server{[this](const ToviTesting::RecordedRequest&, ToviTesting::LoopbackConnection& c) {
        Answer now;
        {
            std::lock_guard<std::mutex> guard(lock_);
            now = answer_;
        }
        if (now) now(c);
    }};
};

}  // namespace ToviKit::ModelServerTesting
