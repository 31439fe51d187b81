/*
 * Runs a small HTTP server on the loopback address with plain sockets and poll. The listener
 * accepts one connection at a time, reads its request against a deadline, and passes the
 * descriptor and the parsed request to a Connection, which sends one reply and closes. Parsing is
 * strict: the head is checked when its closing empty line arrives, and the length it announces
 * then decides how many body bytes to wait for. Cancellation reaches the blocking polls through an
 * event descriptor that is watched beside the socket.
 */
#include "ToviKit/Account/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>

#include "ToviPlatform/Text/Text.h"

namespace ToviKit::LoopbackHttp {

namespace {

using Steady = std::chrono::steady_clock;

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<Request> requestLine(std::string_view line) {
    const auto first = line.find(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    // Everything after the second space counts as the version, so a line with an extra space, such
    // as "GET /a b HTTP/1.1", fails the version comparison below.
    const std::string_view version = line.substr(second + 1);
    if (method.empty() || method.size() > 16) return std::nullopt;
    for (char c : method)
        if (c < 'A' || c > 'Z') return std::nullopt;
    if (target.empty() || target.front() != '/') return std::nullopt;
    for (char c : target)
        if (c <= ' ' || c >= 0x7f) return std::nullopt;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
    return Request{.method = std::string(method), .target = std::string(target)};
}

// A descriptor a cancellation handler may still write to after the waiter
// has gone: it closes with its last owner.
struct Wake {
    // Non-blocking, so the cancellation handler cannot stall in its write. Nothing reads the
    // counter back, so once written the descriptor stays readable for every later poll.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Wake() {
        if (fd >= 0) ::close(fd);
    }
};

// Rounds up so that 0 means only that the deadline has passed: 0.3 ms left gives 1, not 0. The cap
// of one minute keeps the value within an int, and callers loop and ask again.
int millisecondsUntil(Steady::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// The head and as much of the body as came with it, within the bounds.
enum class Read { whole, malformed, silent };

// Fills `out` in two steps: method, target and headers once the head is complete, the body at the
// end. Only `whole` means that `out` is complete. A timeout, a closed connection, a socket error
// and a cancellation all come back as `silent`.
Read readRequest(int fd, int wakeFD, Steady::time_point deadline, Request& out) {
    std::string bytes;
    std::optional<std::size_t> headEnd;
    std::size_t wanted = 0;
    char buffer[4096];
    for (;;) {
        // The 4 is the empty line "\r\n\r\n" after the head. With the head ending at 50 and 10
        // bytes announced, the request is whole at 64 bytes and the body starts at 54; bytes
        // beyond that are ignored.
        if (headEnd && bytes.size() >= *headEnd + 4 + wanted) {
            out.body = bytes.substr(*headEnd + 4, wanted);
            return Read::whole;
        }
        pollfd polled[2] = {{fd, POLLIN, 0}, {wakeFD, POLLIN, 0}};
        const int wait = millisecondsUntil(deadline);
        if (wait == 0) return Read::silent;
        const int ready = ::poll(polled, 2, wait);
        if (ready < 0 && errno == EINTR) continue;
        // A wake means cancellation and wins even if request bytes are ready as well.
        if (ready <= 0 || polled[1].revents != 0) return Read::silent;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the other side closed its end before the request was whole.
        if (n <= 0) return Read::silent;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (!headEnd) {
            // Looks only at what arrived since the last look (and the three bytes before).
            const std::size_t from = bytes.size() > static_cast<std::size_t>(n) + 3 ? bytes.size() - n - 3 : 0;
            const auto end = bytes.find("\r\n\r\n", from);
            if (end == std::string::npos) {
                // Stops a head that never ends from growing the buffer without bound. It can
                // overshoot by less than one read, and parseHead checks the exact size again.
                if (bytes.size() > maxHead) return Read::malformed;
                continue;
            }
            auto head = parseHead(std::string_view(bytes).substr(0, end));
            if (!head) return Read::malformed;
            const auto length = bodyLength(*head);
            if (!length) return Read::malformed;
            headEnd = end;
            wanted = *length;
            out = std::move(*head);
        }
    }
}

void sendAll(int fd, std::string_view bytes, Steady::time_point deadline) {
    while (!bytes.empty()) {
        // The accepted socket is a blocking one, so MSG_DONTWAIT is what lets the deadline apply,
        // through the poll below. MSG_NOSIGNAL turns a write to a closed connection into an error
        // instead of SIGPIPE, which would by default end the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return;
        pollfd polled{fd, POLLOUT, 0};
        const int wait = millisecondsUntil(deadline);
        if (wait == 0 || ::poll(&polled, 1, wait) <= 0) return;
    }
}

// Covers the statuses listed here; another one still gives a well-formed status line, for example
// "HTTP/1.1 500 Status".
std::string reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        default:
            return "Status";
    }
}

}  // namespace

// Compares exactly, and parseHead stores names in lower case, so asking for "Authorization" finds
// nothing.
std::optional<std::string> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<Request> parseHead(std::string_view head) {
    if (head.size() > maxHead) return std::nullopt;
    auto end = head.find("\r\n");
    auto request = requestLine(head.substr(0, end));
    if (!request) return std::nullopt;
    // `end` is the line break before the next header. It is npos at once for a head of only a
    // request line, and after the last header, since the closing empty line is not part of the
    // head.
    while (end != std::string_view::npos) {
        const std::size_t start = end + 2;
        end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        const std::string_view name = line.substr(0, colon);
        // A folded line begins with a space or tab, which is no token character, so it is refused
        // here, as is a space before the colon.
        for (char c : name)
            if (!isTokenChar(c)) return std::nullopt;
        const std::string_view value = trimmedSpaces(line.substr(colon + 1));
        for (char c : value)
            if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7f) return std::nullopt;
        request->headers.emplace_back(ToviPlatform::Text::asciiLowercased(name), std::string(value));
    }
    return request;
}

// Two Content-Length headers are refused even when they agree, so there is never a choice between
// lengths.
std::optional<std::size_t> bodyLength(const Request& request) {
    std::optional<std::size_t> length;
    for (const auto& [name, value] : request.headers) {
        if (name == "transfer-encoding") return std::nullopt;
        if (name != "content-length") continue;
        // Six digits reach 999999 at most, so the sum below cannot overflow before it is held
        // against maxBody.
        if (length || value.empty() || value.size() > 6) return std::nullopt;
        std::size_t n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        if (n > maxBody) return std::nullopt;
        length = n;
    }
    return length.value_or(0);
}

// Header names and values are written as given, so the caller must keep line breaks out of them.
// Content-Length counts bytes, not characters.
std::string reply(int status, std::string_view contentType, std::string_view body, const Headers& headers) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    out += "Content-Type: " + std::string(contentType) + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// A descriptor of -1 marks a connection that was moved from or already answered; it has nothing
// left to close.
Connection::~Connection() {
    if (fd_ >= 0) ::close(fd_);
}

// A second call does nothing, because the first leaves -1 in fd_; that also keeps the destructor
// from closing a number the system may have reused. A failed or timed-out send is not reported.
void Connection::answer(std::string_view bytes) {
    if (fd_ < 0) return;
    sendAll(fd_, bytes, Steady::now() + std::chrono::seconds(5));
    ::shutdown(fd_, SHUT_WR);
    ::close(std::exchange(fd_, -1));
}

Listener::Listener(int port) {
    // Non-blocking, because a connection can vanish between poll and accept4; the accept then
    // fails at once instead of hanging where cancellation could not reach it.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "no socket for a loopback listener");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The close may change errno, so the cause is kept first. Closing by hand is needed
        // because the destructor does not run for a constructor that throws.
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "cannot listen on 127.0.0.1");
    }
    // getsockname has filled the address in again, so this is the real port even when 0 was asked
    // for.
    port_ = ntohs(address.sin_port);
}

Listener::~Listener() { ::close(fd_); }

std::optional<Connection> Listener::next(const ToviCore::CancelToken& cancel, double readSeconds) {
    const auto wake = std::make_shared<Wake>();
    if (wake->fd < 0) throw std::system_error(errno, std::generic_category(), "no wake descriptor");
    // The handler holds its own share of the wake descriptor, so one still running as this call
    // returns does not write to a closed or reused number.
    const auto key = cancel.addHandler([wake] { (void)!::eventfd_write(wake->fd, 1); });
    struct Unregister {
        const ToviCore::CancelToken& cancel;
        std::optional<int64_t> key;
        ~Unregister() { cancel.removeHandler(key); }
    } unregister{cancel, key};
    for (;;) {
        // Tested on every pass, after the handler is in place: a cancellation from before the
        // registration is seen here, and a later one wakes the poll and leads back here.
        if (cancel.isCancelled()) return std::nullopt;
        pollfd polled[2] = {{fd_, POLLIN, 0}, {wake->fd, POLLIN, 0}};
        const int ready = ::poll(polled, 2, 60'000);
        if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        if (ready <= 0 || !(polled[0].revents & POLLIN)) continue;
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Request request;
        // One deadline covers reading the request and sending a 400 for it, so a single connection
        // cannot hold the loop much longer than readSeconds.
        const auto deadline = Steady::now() + std::chrono::milliseconds(static_cast<long long>(readSeconds * 1000));
        switch (readRequest(client, wake->fd, deadline, request)) {
            case Read::whole:
                // The descriptor now belongs to the Connection, so this path must not reach the
                // close below the switch.
                return Connection(client, std::move(request));
            case Read::malformed:
                sendAll(client, reply(400, "text/plain; charset=utf-8", "Bad request.\n"), deadline);
                break;
            case Read::silent:
                break;
        }
        ::close(client);
    }
}

}  // namespace ToviKit::LoopbackHttp
