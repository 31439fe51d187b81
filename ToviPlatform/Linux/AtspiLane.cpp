/*
 * Speaks D-Bus over a raw socket, without a GDBusConnection, so that a large batch goes out as one
 * run of bytes and its replies are matched by serial. Opening a lane connects, authenticates and
 * says Hello, in that order, before a batch may use it. A batch then encodes its requests, writes
 * them, and reads until each is answered or the deadline passes. Bytes of an unfinished message
 * stay in the lane between reads and batches. Once a write, read or parse fails the lane is marked
 * failed, and later batches end at once as gone.
 */
#include "ToviPlatform/Linux/AtspiLane.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <unordered_map>

namespace ToviPlatform::Linux::Atspi {

namespace {

using Clock = std::chrono::steady_clock;

// A message's fixed header, from which its whole length is known.
constexpr std::size_t headerBytes = 16;
// The D-Bus limit on one message.
constexpr gssize largestMessage = 128 * 1024 * 1024;

// Clamped at zero because poll takes a negative time-out as wait without end. Part milliseconds
// are cut: 2.7 ms left gives 2.
int millisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<std::int64_t>(0, left));
}

// Writes all of `bytes` by `deadline`.
bool writeAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A full socket buffer (EAGAIN) is no failure: the descriptor is non-blocking, so poll
        // waits for room and the loop sends on from `sent`.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd wait{.fd = fd, .events = POLLOUT, .revents = 0};
        if (::poll(&wait, 1, millisLeft(deadline)) <= 0) return false;
    }
    return true;
}

// Reads what has come, waiting until `deadline` for some; false at its end or a failure.
bool readSome(int fd, std::string& into, Clock::time_point deadline, bool& ended) {
    pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&wait, 1, millisLeft(deadline));
    // Running out of time returns true with nothing appended, so callers must check the deadline
    // themselves.
    if (ready <= 0) return ready == 0;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    ended = true;
    return false;
}

// One line of the authentication talk, up to its "\r\n".
bool readLine(int fd, std::string& line, Clock::time_point deadline) {
    std::string got;
    bool ended = false;
    while (got.find("\r\n") == std::string::npos) {
        // The size cap keeps a peer that never ends its line from growing the buffer without
        // bound.
        if (got.size() > 4096 || !readSome(fd, got, deadline, ended) || ended || Clock::now() >= deadline) return false;
    }
    line = got.substr(0, got.find("\r\n"));
    return got.size() == line.size() + 2;  // nothing may follow before BEGIN
}

}  // namespace

// Hands over each whole message at the front of `bytes` and keeps an incomplete tail for the next
// read. With 100 bytes held and a first message of 60, that one is taken and 40 stay. On false
// nothing is erased, not even messages already taken, so the stream must not be parsed again.
bool takeMessages(std::string& bytes, const std::function<void(GDBusMessage*)>& take) {
    std::size_t at = 0;
    while (bytes.size() - at >= headerBytes) {
        auto* front = reinterpret_cast<guchar*>(bytes.data() + at);
        const gssize needed = g_dbus_message_bytes_needed(front, headerBytes, nullptr);
        // A malformed header gives -1, which the lower bound catches before the casts to unsigned
        // sizes below.
        if (needed < static_cast<gssize>(headerBytes) || needed > largestMessage) return false;
        if (bytes.size() - at < static_cast<std::size_t>(needed)) break;
        GDBusMessage* message =
            g_dbus_message_new_from_blob(front, static_cast<gsize>(needed), G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
        if (!message) return false;
        take(message);
        // The message lives only for the call of `take`, which must reference whatever it keeps.
        g_object_unref(message);
        at += static_cast<std::size_t>(needed);
    }
    bytes.erase(0, at);
    return true;
}

std::unique_ptr<Lane> Lane::open(const std::string& address, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    GIOStream* stream = g_dbus_address_get_stream_sync(address.c_str(), nullptr, nullptr, nullptr);
    if (!stream) return nullptr;
    if (!G_IS_SOCKET_CONNECTION(stream)) {
        g_object_unref(stream);
        return nullptr;
    }
    const int fd = g_socket_get_fd(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)));
    // The lane owns the stream from here, so each early return below closes it.
    std::unique_ptr<Lane> lane(new Lane(stream, fd));
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The bus knows this process by its uid: EXTERNAL, the uid's digits in hex.
    std::string uid = std::to_string(::getuid()), hex;
    // Each digit's character code is written in hex: uid 1000 becomes "31303030".
    for (unsigned char c : uid) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    std::string line;
    // The protocol wants a single zero byte before the first command; it is built as a string of
    // length one because a literal would end at it. Hello follows BEGIN, since messages may flow
    // only from there.
    if (!writeAll(fd, std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n", deadline) ||
        !readLine(fd, line, deadline) || line.rfind("OK ", 0) != 0 || !writeAll(fd, "BEGIN\r\n", deadline) ||
        !lane->hello(millisLeft(deadline)))
        return nullptr;
    return lane;
}

Lane::~Lane() {
    g_io_stream_close(stream_, nullptr, nullptr);
    g_object_unref(stream_);
}

// The bus demands Hello as a connection's first message and serves no other call before it.
bool Lane::hello(int timeoutMs) {
    Request hello{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", nullptr, "(s)"};
    std::vector<Request> one;
    one.push_back(std::move(hello));
    return callAll(std::move(one), timeoutMs).front().fault == Fault::none;
}

std::vector<Reply> Lane::callAll(std::vector<Request> requests, int timeoutMs) {
    std::vector<Reply> replies(requests.size());
    // Timed out is the starting answer, so a slot no reply reaches needs no further handling.
    for (auto& r : replies) r.fault = failed_ ? Fault::gone : Fault::timedOut;
    if (requests.empty() || failed_) {
        // Nothing will be sent, so floating arguments are sunk and released here.
        for (const auto& r : requests)
            if (r.arguments) g_variant_unref(g_variant_ref_sink(r.arguments));
        return replies;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unordered_map<std::uint32_t, std::size_t> waiting;  // serial -> slot
    std::string out;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& r = requests[i];
        GDBusMessage* message = g_dbus_message_new_method_call(r.bus.c_str(), r.path.c_str(), r.interface, r.method);
        if (r.arguments) g_dbus_message_set_body(message, r.arguments);
        // A name without an owner then fails with an error instead of making the bus start a
        // service.
        g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
        // Serials run on across batches, so a late reply to an earlier batch cannot match a
        // request of this one.
        const std::uint32_t serial = ++serial_;
        g_dbus_message_set_serial(message, serial);
        gsize size = 0;
        guchar* blob = g_dbus_message_to_blob(message, &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
        g_object_unref(message);
        if (!blob) {
            // A request that cannot be encoded fails alone; it is not put in `waiting`, and the
            // others still go.
            replies[i].fault = Fault::refused;
            continue;
        }
        out.append(reinterpret_cast<const char*>(blob), size);
        g_free(blob);
        waiting[serial] = i;
    }
    if (!writeAll(fd_, out, deadline)) {
        // Part of a message may have gone out, and anything written after it would be read as its
        // remainder, so the lane cannot be used again.
        failed_ = true;
        for (auto& r : replies) r.fault = Fault::gone;
        return replies;
    }
    const auto take = [&](GDBusMessage* message) {
        const auto type = g_dbus_message_get_message_type(message);
        // Signals also arrive here, such as the NameAcquired the bus sends after Hello; they are
        // dropped.
        if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) return;
        const auto found = waiting.find(g_dbus_message_get_reply_serial(message));
        if (found == waiting.end()) return;  // a reply that came after its batch's time-out
        Reply& reply = replies[found->second];
        // Erasing ends the wait once the last reply is in, and makes a second reply to the same
        // serial go unheeded.
        waiting.erase(found);
        if (type == G_DBUS_MESSAGE_TYPE_ERROR) {
            GError* error = nullptr;
            (void)g_dbus_message_to_gerror(message, &error);
            reply.fault = faultOf(error);
            g_clear_error(&error);
            return;
        }
        GVariant* body = g_dbus_message_get_body(message);
        // A reply without a body becomes an empty tuple, so a successful reply always holds a
        // value.
        reply.value = Variant(body ? g_variant_ref(body) : g_variant_ref_sink(g_variant_new_tuple(nullptr, 0)));
        reply.fault = Fault::none;
    };
    // Passing the deadline leaves the lane usable; a half-read message waits in `incoming_` for
    // the next batch.
    while (!waiting.empty() && Clock::now() < deadline) {
        bool ended = false;
        if (!readSome(fd_, incoming_, deadline, ended) || !takeMessages(incoming_, take)) {
            failed_ = true;
            // Only slots still waiting become gone; replies already taken keep their results.
            for (const auto& [serial, slot] : waiting) replies[slot].fault = Fault::gone;
            break;
        }
    }
    checkReplyTypes(requests, replies);
    return replies;
}

}  // namespace ToviPlatform::Linux::Atspi
