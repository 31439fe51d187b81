#pragma once
// A WebSocket client over Boost.Beast and OpenSSL, the stand-in for the
// platform's websocket task. One connection a value: `start` returns at once
// and a thread the connection owns and joins resolves, connects, upgrades and
// then reads, handing each message to a callback in the order the server sent
// them and reporting the end once. Sends from any thread go through one write
// queue and return once written. TLS peer and host verification are always
// on (SNI for host names), an upgrade answered with anything but 101 is never
// followed, messages are bounded, and a silent server is found by keep-alive
// pings and an idle time-out. Error sentences never carry the address.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviPlatform::WebSocket {

enum class ErrorCode {
    badURL,
    cannotFindHost,
    cannotConnectToHost,
    timedOut,
    secureConnectionFailed,
    serverCertificateUntrusted,
    upgradeRefused,  // the upgrade was answered with another status
    messageTooBig,
    closedByServer,
    networkConnectionLost,
    closed,  // the connection is closed (by close(), or it ended)
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, std::string description, std::optional<int> status = std::nullopt)
        : std::runtime_error(description), code_(code), status_(status) {}
    [[nodiscard]] ErrorCode code() const { return code_; }
    // The status that answered the upgrade, for upgradeRefused.
    [[nodiscard]] std::optional<int> status() const { return status_; }
    [[nodiscard]] std::string description() const { return what(); }

private:
    ErrorCode code_;
    std::optional<int> status_;
};

struct Options {
    Http::Headers headers;  // set on the upgrade request
    // Resolving, connecting, the TLS handshake and the upgrade together.
    double handshakeTimeout = 30;
    // The longest silence from the server; a ping goes out at half of it.
    double idleTimeout = 300;
    std::size_t maxMessageSize = 16 * 1024 * 1024;
    // How long close() waits for the server's close frame.
    double closeTimeout = 5;
    // PEM certificates trusted in place of the system's store (a test
    // authority); verification stays on either way.
    std::optional<std::string> trustedCertificates;
};

struct Message {
    bool binary = false;
    std::string data;
};

// The parts of a ws or wss address. Throws Error(badURL) for another scheme,
// no host, a bad port, or credentials in the user part.
struct Address {
    bool secure = false;
    std::string host;    // without brackets
    std::string port;    // given or the scheme's default
    std::string target;  // path and query, "/" at least
    std::string hostHeader;
    [[nodiscard]] static Address parse(std::string_view url);
};

class Connection {
public:
    using MessageHandler = std::function<void(Message)>;
    // Without an error when close() ended the connection.
    using EndHandler = std::function<void(std::optional<Error>)>;

    // Checks the address and the header fields (throws Error(badURL));
    // connects nothing.
    Connection(std::string_view url, Options options);
    // Closes and waits for the connection's thread; no callback runs after it.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts connecting; once only. Both handlers run on the connection's
    // thread, one at a time; onEnd exactly once.
    void start(MessageHandler onMessage, EndHandler onEnd);
    // One text (or binary) message; returns once it has been written.
    // Throws Error: closed after close(), else the reason the connection
    // ended (before or while the message waited).
    void send(std::string_view data, bool binary = false);
    // Sends the close frame (code 1000) after the write in flight and ends
    // the connection at once for the sender; never throws.
    void close();

    struct Core;

private:
    std::shared_ptr<Core> core_;
    ThreadGroup threads_{"tovi.websocket"};
};

}  // namespace ToviPlatform::WebSocket
