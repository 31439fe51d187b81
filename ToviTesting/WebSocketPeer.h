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
#include "ToviTesting/NodeScript.h"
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
        bool badAccept = false;  // answer 101 with a Sec-WebSocket-Accept that does not match
    };

    static std::filesystem::path script() { return sourcePath("tools/node/ws-peer/peer.mjs"); }
    static std::string node() { return NodeScript::node(); }
    // Why the peer cannot run, or nothing when it can.
    static std::optional<std::string> missing() {
        if (!std::filesystem::exists(node())) return "Node.js is not installed at " + node();
        if (!std::filesystem::exists(sourcePath("tools/node/ws-peer/node_modules/ws")))
            return "the ws package is missing (run scripts/setup)";
        return std::nullopt;
    }

    WebSocketPeer() : WebSocketPeer(Setup{}) {}
    explicit WebSocketPeer(Setup setup) : setup_(setup) {
        std::vector<std::string> arguments;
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
        if (setup.badAccept) arguments.push_back("--bad-accept");
        script_.emplace(NodeScript::Setup{.script = script(), .arguments = arguments});
        auto port = waitFor([](const nlohmann::json& e) { return e.contains("port"); });
        if (!port) throw std::runtime_error("the WebSocket peer did not start");
        port_ = (*port)["port"].get<int>();
    }

    ~WebSocketPeer() {
        script_.reset();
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
    bool command(nlohmann::json command) { return script_->command(command); }
    bool send(const std::string& text) { return command({{"op", "send"}, {"text", text}}); }

    // The first event from index `from` on that matches, waiting (bounded).
    std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& match, std::size_t from = 0,
                                          std::chrono::seconds limit = kGuard) {
        return script_->waitFor(match, from, limit);
    }
    std::optional<nlohmann::json> waitForEvent(const std::string& ev, std::size_t from = 0) {
        return script_->waitFor("ev", ev, from);
    }
    // Every event of one kind so far.
    std::vector<nlohmann::json> events(const std::string& ev) const { return script_->events("ev", ev); }
    // The text of every message received, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : events("message")) out.push_back(e["text"].get<std::string>());
        return out;
    }
    // Waits until `n` messages arrived.
    bool waitForMessages(std::size_t n) { return script_->waitForCount("ev", "message", n); }
    std::size_t count() const { return script_->count(); }

private:
    static int serial() {
        static std::atomic<int> next{0};
        return next++;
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

    Setup setup_;
    TestAuthority authority_;
    std::filesystem::path folder_;
    std::optional<NodeScript> script_;
    int port_ = 0;
};

}  // namespace ToviTesting

// Skips the test, with the reason, when the peer cannot run.
#define TOVI_SKIP_WITHOUT_WS_PEER()                               \
    do {                                                          \
        if (auto why = ::ToviTesting::WebSocketPeer::missing()) { \
            GTEST_SKIP() << *why;                                 \
        }                                                         \
    } while (0)
