#pragma once
// The Node.js WebSocket peer (tools/node/ws-peer/peer.mjs) as a child of the
// test, on 127.0.0.1 with a port of its own: what it saw comes back as JSON
// events, commands go to it one at a time. Every wait is bounded. Tests skip
// with missing()'s reason when Node.js or the ws package is absent.
#include <openssl/pem.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ToviPlatform/System/Process.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/HttpsLoopbackServer.h"
#include "ToviTesting/SourceTree.h"

namespace ToviTesting {

class WebSocketPeer {
public:
    struct Setup {
        bool tls = false;
        // Trusted by the client unless `untrusted`: the certificate then
        // comes from an authority of its own that nobody is given.
        bool untrusted = false;
        int status = 0;          // answer every upgrade with this status
        bool noUpgrade = false;  // take the upgrade request and never answer
    };

    static std::filesystem::path script() { return sourcePath("tools/node/ws-peer/peer.mjs"); }
    static std::string node() {
        const char* given = std::getenv("TOVI_NODE");
        return given && *given ? given : "/usr/bin/node";
    }
    // Why the peer cannot run, or nothing when it can.
    static std::optional<std::string> missing() {
        if (!std::filesystem::exists(node())) return "Node.js is not installed at " + node();
        if (!std::filesystem::exists(sourcePath("tools/node/ws-peer/node_modules/ws")))
            return "the ws package is missing (run scripts/setup)";
        return std::nullopt;
    }

    WebSocketPeer() : WebSocketPeer(Setup{}) {}
    explicit WebSocketPeer(Setup setup) : setup_(setup) {
        namespace Process = ToviPlatform::Process;
        std::vector<std::string> arguments{script().string()};
        if (setup.tls) {
            folder_ = std::filesystem::temp_directory_path() /
                      ("tovi-ws-peer-" + std::to_string(::getpid()) + "-" + std::to_string(serial()));
            std::filesystem::create_directories(folder_);
            writeCertificate();
            arguments.insert(arguments.end(),
                             {"--tls", (folder_ / "cert.pem").string(), (folder_ / "key.pem").string()});
        }
        if (setup.status) arguments.insert(arguments.end(), {"--status", std::to_string(setup.status)});
        if (setup.noUpgrade) arguments.push_back("--no-upgrade");
        auto in = Process::openPipe();
        auto out = Process::openPipe();
        child_.emplace(Process::spawn(
            {.program = node(), .arguments = arguments, .input = in.read.fd(), .output = out.write.fd(), .error = 2}));
        input_ = std::move(in.write);
        output_ = std::move(out.read);
        reader_ = std::thread([this] { readLines(); });
        auto port = waitFor([](const nlohmann::json& e) { return e.contains("port"); });
        if (!port) throw std::runtime_error("the WebSocket peer did not start");
        port_ = (*port)["port"].get<int>();
    }

    ~WebSocketPeer() {
        input_ = {};                 // end of input: the peer exits
        if (child_) child_.reset();  // kills what is left of its group
        if (reader_.joinable()) reader_.join();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    WebSocketPeer(const WebSocketPeer&) = delete;
    WebSocketPeer& operator=(const WebSocketPeer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url(const std::string& path = "/live") const {
        return std::string(setup_.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The authority a client trusts for this peer's certificate.
    [[nodiscard]] std::string authorityPEM() const { return authority_.pem(); }

    // Sends one command and waits until the peer carried it out.
    bool command(nlohmann::json command) {
        const std::string op = command["op"].get<std::string>();
        std::size_t seen = count();
        std::string line = command.dump() + "\n";
        if (::write(input_.fd(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
        return waitFor([&](const nlohmann::json& e) { return e.value("ev", "") == "did" && e.value("op", "") == op; },
                       seen)
            .has_value();
    }
    bool send(const std::string& text) { return command({{"op", "send"}, {"text", text}}); }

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
    std::optional<nlohmann::json> waitForEvent(const std::string& ev, std::size_t from = 0) {
        return waitFor([&](const nlohmann::json& e) { return e.value("ev", "") == ev; }, from);
    }
    // Every event of one kind so far.
    std::vector<nlohmann::json> events(const std::string& ev) const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<nlohmann::json> out;
        for (const auto& e : events_)
            if (e.value("ev", "") == ev) out.push_back(e);
        return out;
    }
    // The text of every message received, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : events("message")) out.push_back(e["text"].get<std::string>());
        return out;
    }
    // Waits until `n` messages arrived.
    bool waitForMessages(std::size_t n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, kGuard, [&] {
            std::size_t got = 0;
            for (const auto& e : events_) got += e.value("ev", "") == "message";
            return got >= n || ended_;
        }) && messagesLocked() >= n;
    }
    std::size_t count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return events_.size();
    }

private:
    static int serial() {
        static std::atomic<int> next{0};
        return next++;
    }

    std::size_t messagesLocked() const {
        std::size_t got = 0;
        for (const auto& e : events_) got += e.value("ev", "") == "message";
        return got;
    }

    void writeCertificate() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        TestAuthority other;
        X509* cert = (setup_.untrusted ? other : authority_).issueForLoopback(key);
        auto write = [](const std::filesystem::path& path, auto&& writer) {
            BIO* bio = BIO_new_file(path.c_str(), "w");
            writer(bio);
            BIO_free(bio);
        };
        write(folder_ / "cert.pem", [&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
        write(folder_ / "key.pem",
              [&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
        X509_free(cert);
        EVP_PKEY_free(key);
    }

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

    Setup setup_;
    TestAuthority authority_;
    std::filesystem::path folder_;
    std::optional<ToviPlatform::Process::Child> child_;
    ToviPlatform::Files::Descriptor input_;
    ToviPlatform::Files::Descriptor output_;
    std::thread reader_;
    int port_ = 0;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<nlohmann::json> events_;
    bool ended_ = false;
};

}  // namespace ToviTesting

// Skips the test, with the reason, when the peer cannot run.
#define TOVI_SKIP_WITHOUT_WS_PEER()                               \
    do {                                                          \
        if (auto why = ::ToviTesting::WebSocketPeer::missing()) { \
            GTEST_SKIP() << *why;                                 \
        }                                                         \
    } while (0)
