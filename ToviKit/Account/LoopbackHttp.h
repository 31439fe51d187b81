#pragma once
// HTTP/1.1 on 127.0.0.1 for the sign-in's own ends: the redirect the
// browser brings back to the app, and the demo account service. One
// request a connection, read whole within bounds of size and time,
// answered, then closed. Nothing here logs a request.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"

namespace ToviKit::LoopbackHttp {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target;  // the path and query as sent
    Headers headers;     // names lower-cased, values trimmed
    std::string body;
    // The first header of that (lower-case) name.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

inline constexpr std::size_t maxHead = 8192;
inline constexpr std::size_t maxBody = 65536;

// The head without its closing empty line. None unless it is well formed: a
// method of upper-case letters, a target that starts with "/" and holds only
// visible ASCII, "HTTP/1.0" or "HTTP/1.1", then "name: value" lines (a token
// name, no folded lines, no control characters), all within maxHead.
[[nodiscard]] std::optional<Request> parseHead(std::string_view head);
// The body length a head announces: 0 without Content-Length; none with
// Transfer-Encoding, two lengths, an unreadable one or one over maxBody.
[[nodiscard]] std::optional<std::size_t> bodyLength(const Request& request);

// A whole reply that closes the connection.
[[nodiscard]] std::string reply(int status, std::string_view contentType, std::string_view body,
                                const Headers& headers = {});

// One accepted connection and its request.
class Connection {
public:
    Connection(int fd, Request request) : fd_(fd), request_(std::move(request)) {}
    ~Connection();
    Connection(Connection&& other) noexcept : fd_(std::exchange(other.fd_, -1)), request_(std::move(other.request_)) {}
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;

    [[nodiscard]] const Request& request() const { return request_; }
    // Sends the bytes (within a bounded time) and closes the connection.
    void answer(std::string_view bytes);

private:
    int fd_;
    Request request_;
};

class Listener {
public:
    // Listens on 127.0.0.1 only, at `port` (0: a free one the system picks).
    // Throws std::system_error when it cannot.
    explicit Listener(int port = 0);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // The next well-formed request; none once `cancel` is cancelled. A
    // connection that sends a malformed or oversized request is answered 400
    // and closed; one that is still incomplete after `readSeconds` is
    // dropped; the wait goes on after either.
    [[nodiscard]] std::optional<Connection> next(const ToviCore::CancelToken& cancel, double readSeconds = 5);

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace ToviKit::LoopbackHttp
