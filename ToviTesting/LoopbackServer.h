#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: records every request and
// answers through a scripted handler (whole replies, chunked event streams,
// stalls, replies held until the test lets them go). One thread per
// connection; each connection carries one request and is closed after the
// reply. Every wait of a connection ends when the server stops.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ToviTesting {

struct RecordedRequest {
    std::string method;
    std::string target;                          // path and query
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    // Its place among the server's requests in the order they arrived (from
    // 0): a reply chosen by it follows that order, whichever handler runs first.
    std::size_t index = 0;
};

// A flag a thread can wait for beside its sockets: once raised it stays
// raised, and its descriptor stays readable.
class RaisedFlag {
public:
    RaisedFlag() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for a test server");
    }
    ~RaisedFlag() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    RaisedFlag(const RaisedFlag&) = delete;
    RaisedFlag& operator=(const RaisedFlag&) = delete;

    void raise() {
        if (!raised_.exchange(true)) (void)!::write(fds_[1], "x", 1);
    }
    [[nodiscard]] bool raised() const { return raised_.load(); }
    [[nodiscard]] int fd() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
    std::atomic<bool> raised_{false};
};

// Waits until one of `fds` can be read; its index, or -1 after `timeoutMS`
// (negative: no time limit) or on an error.
inline int awaitReadable(std::initializer_list<int> fds, int timeoutMS = -1) {
    std::vector<pollfd> polled;
    for (int fd : fds) polled.push_back({fd, POLLIN, 0});
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMS);
    for (;;) {
        int wait = timeoutMS;
        if (timeoutMS >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        const int ready = ::poll(polled.data(), polled.size(), wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        for (std::size_t i = 0; i < polled.size(); ++i)
            if (polled[i].revents != 0) return static_cast<int>(i);
    }
}

class LoopbackConnection {
public:
    LoopbackConnection(int fd, const RaisedFlag& stopped, const RaisedFlag& released)
        : fd_(fd), stopped_(stopped), released_(released) {}

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // A whole reply with a Content-Length.
    void reply(int status, std::string_view body, std::string_view contentType = "application/json") {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        head += "Content-Type: " + std::string(contentType) + "\r\n";
        head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        send(head);
        send(body);
    }
    // The head of a chunked reply; then chunk() as often as wanted, then end().
    void beginChunked(int status, std::string_view contentType = "text/event-stream") {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        head += "Content-Type: " + std::string(contentType) + "\r\n";
        head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        send(head);
    }
    bool chunk(std::string_view data) {
        if (data.empty()) return true;
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        return send(size) && send(data) && send("\r\n");
    }
    void end() { send("0\r\n\r\n"); }
    // Blocks until the client closes the connection or the server stops.
    void holdOpen() { (void)holdUntil(nullptr); }
    // Blocks until the test calls the server's release(); false when the
    // client closed the connection or the server stopped first.
    bool holdUntilReleased() { return holdUntil(&released_); }
    // Stays silent for the given real time (a slow server), ending early
    // when the server stops.
    void pause(double seconds) { (void)awaitReadable({stopped_.fd()}, static_cast<int>(std::ceil(seconds * 1000))); }

    static std::string reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 401:
                return "Unauthorized";
            case 403:
                return "Forbidden";
            case 404:
                return "Not Found";
            case 429:
                return "Too Many Requests";
            case 500:
                return "Internal Server Error";
            default:
                return "Status";
        }
    }

private:
    bool holdUntil(const RaisedFlag* gate) {
        for (;;) {
            const int ready =
                gate ? awaitReadable({fd_, stopped_.fd(), gate->fd()}) : awaitReadable({fd_, stopped_.fd()});
            if (ready == 2) return true;
            if (ready != 0) return false;
            char buffer[256];
            if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return false;
        }
    }

    int fd_;
    const RaisedFlag& stopped_;
    const RaisedFlag& released_;
};

// A listening socket on 127.0.0.1 at a free port, which goes into `port`.
inline int listenOnLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

class LoopbackServer {
public:
    using Handler = std::function<void(const RecordedRequest&, LoopbackConnection&)>;

    // With a greeting, each connection is sent those bytes at once and
    // closed, without reading a request (a server that speaks no TLS).
    explicit LoopbackServer(Handler handler, std::string greeting = "")
        : handler_(std::move(handler)), greeting_(std::move(greeting)) {
        listenFd_ = listenOnLoopback(port_);
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackServer() { stop(); }

    void stop() {
        if (stopping_.exchange(true)) return;
        stopped_.raise();
        if (acceptThread_.joinable()) acceptThread_.join();
        ::close(listenFd_);
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> guard(lock_);
            workers.swap(workers_);
        }
        for (auto& w : workers) w.join();
    }

    // Lets every reply held in holdUntilReleased() go, now and from now on.
    void release() { released_.raise(); }

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The same server by an address that is not a loopback one: a connection
    // to 0.0.0.0 reaches this machine, so it stands for a server elsewhere
    // on the network.
    std::string networkBase() const { return "http://0.0.0.0:" + std::to_string(port_); }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    // Waits (bounded) until n requests have arrived.
    bool waitForRequests(std::size_t n, double seconds = 10) {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return requests_.size() >= n; });
    }

    // A port on which nothing listens (connections are refused). The port
    // stays bound, never listening, for the life of the process, so no other
    // server (another test running at the same time) can take it.
    static int refusedPort() {
        static const int port = [] {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof addr;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
                throw std::runtime_error("no loopback port to refuse on");
            return static_cast<int>(ntohs(addr.sin_port));
        }();
        return port;
    }

private:
    void acceptLoop() {
        while (!stopping_.load()) {
            if (awaitReadable({listenFd_, stopped_.fd()}) != 0) continue;
            int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> guard(lock_);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        RecordedRequest request;
        if (!greeting_.empty()) {
            ::send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        } else if (readRequest(fd, request)) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                request.index = requests_.size();
                requests_.push_back(request);
            }
            arrived_.notify_all();
            LoopbackConnection connection(fd, stopped_, released_);
            handler_(request, connection);
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    bool readRequest(int fd, RecordedRequest& request) {
        std::string buffer;
        std::size_t headEnd = std::string::npos;
        while (headEnd == std::string::npos) {
            if (!readSome(fd, buffer)) return false;
            headEnd = buffer.find("\r\n\r\n");
        }
        std::string head = buffer.substr(0, headEnd);
        std::string rest = buffer.substr(headEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        auto s1 = first.find(' ');
        auto s2 = first.find(' ', s1 + 1);
        request.method = first.substr(0, s1);
        request.target = first.substr(s1 + 1, s2 - s1 - 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                request.headers[name] = value;
            }
            pos = e + 2;
        }
        std::size_t length = 0;
        if (auto it = request.headers.find("content-length"); it != request.headers.end())
            length = std::stoul(it->second);
        while (rest.size() < length)
            if (!readSome(fd, rest)) return false;
        request.body = rest.substr(0, length);
        return true;
    }

    bool readSome(int fd, std::string& into) {
        while (!stopping_.load()) {
            if (awaitReadable({fd, stopped_.fd()}) != 0) continue;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            into.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }

    Handler handler_;
    std::string greeting_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    RaisedFlag stopped_;
    RaisedFlag released_;
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::thread> workers_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace ToviTesting
