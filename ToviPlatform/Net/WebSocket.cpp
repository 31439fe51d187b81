/*
 * Carries one WebSocket connection from address parsing to close, on a thread that shares a Core
 * with the handle. start() posts begin(), and each completion launches the next step: resolved(),
 * connected(), secured() for TLS, upgradeNow(), upgraded(). From then on readNext() and read()
 * alternate while pump() and written() empty the write queue. Callers change the queue and flags
 * under the mutex, post a step to the thread and, in send(), wait on the condition variable. A
 * started connection finishes in end(), whose first call wins, and then teardown(), which frees
 * the io_context.
 */
#include "ToviPlatform/Net/WebSocket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "ToviPlatform/System/Threads.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::WebSocket {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using PlainSocket = websocket::stream<beast::tcp_stream>;

// The TLS layer, with a teardown of its own. The WebSocket close has been
// settled by the time TLS is shut down, so a failed shutdown (the peer's
// close frame crossing our close_notify, no close_notify from it) never
// replaces the reason the stream ended for: a message too big, a bad
// frame, the server's close.
struct TlsLayer : beast::ssl_stream<beast::tcp_stream> {
    using beast::ssl_stream<beast::tcp_stream>::ssl_stream;
};

// Beast finds this overload by argument-dependent lookup on the stream's next layer, which is why
// TlsLayer is a type of its own and not an alias.
template <class Handler>
void async_teardown(beast::role_type, TlsLayer& layer, Handler&& handler) {
    layer.async_shutdown([handler = std::forward<Handler>(handler)](beast::error_code ec) mutable {
        // Beast counts eof from a teardown as a finished one and goes on to report its own result,
        // so any other code here would hide that result.
        if (ec) ec = asio::error::eof;
        handler(ec);
    });
}

using TlsSocket = websocket::stream<TlsLayer>;

// Turns an option in seconds into the steady clock's ticks, keeping fractions: 0.25 becomes 250
// ms. A negative value becomes zero, which means the limit has already run out, not that there is
// none.
Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

// Query names that carry a credential: the address is logged and shown, so
// a key travels in a header only.
bool isCredentialName(std::string_view name) {
    static const char* const names[] = {"key", "api_key", "apikey", "access_token", "token", "auth", "password"};
    // Whole names are compared without regard to ASCII case: Token matches, tokens does not.
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* n) { return Text::equalIgnoringASCIICase(name, n); });
}

// Builds the error and leaves the throw to the caller. The reason completes the sentence and must
// not quote the address.
Error badURL(const char* why) { return Error(ErrorCode::badURL, std::string("The address is not usable: ") + why); }

}  // namespace

Address Address::parse(std::string_view url) {
    Address address;
    auto sep = url.find("://");
    if (sep == std::string_view::npos) throw badURL("it has no scheme.");
    const std::string scheme = Text::lowercased(url.substr(0, sep));
    if (scheme == "wss")
        address.secure = true;
    else if (scheme != "ws")
        throw badURL("only ws and wss are spoken.");
    std::string_view rest = url.substr(sep + 3);
    // A fragment is never sent to a server, and it has to go before the search for the path, or a
    // slash inside it would be taken for the path's start.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    const auto end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    // Looked for in the authority alone, so an @ in the path or query is accepted.
    if (authority.find('@') != std::string_view::npos) throw badURL("it carries credentials.");
    std::string_view hostPart = authority;
    std::string_view portPart;
    // An IPv6 host contains colons itself, so its brackets, not the last colon, decide where the
    // port begins.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) throw badURL("its host is malformed.");
        hostPart = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw badURL("its host is malformed.");
            portPart = after.substr(1);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        hostPart = authority.substr(0, colon);
        portPart = authority.substr(colon + 1);
    }
    if (hostPart.empty()) throw badURL("it has no host.");
    if (authority.find(':') != std::string_view::npos && portPart.empty() && authority.front() != '[')
        throw badURL("its port is malformed.");
    if (!portPart.empty()) {
        // Five digits at most keeps stoi from overflowing. 99999 passes this test and is refused
        // by the range check below, as is 0.
        const bool digits = portPart.size() <= 5 &&
                            std::all_of(portPart.begin(), portPart.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoi(std::string(portPart)) == 0 || std::stoi(std::string(portPart)) > 65535)
            throw badURL("its port is malformed.");
    }
    address.host = std::string(hostPart);
    address.port = portPart.empty() ? (address.secure ? "443" : "80") : std::string(portPart);
    address.target = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
    // A query straight after the host still needs a path in the request line, so ?x=1 becomes
    // /?x=1.
    if (address.target.front() == '?') address.target.insert(address.target.begin(), '/');
    if (auto q = address.target.find('?'); q != std::string::npos) {
        std::string_view query = std::string_view(address.target).substr(q + 1);
        // Takes one name=value pair a round. With a=1&token=x the first round passes a and leaves
        // token=x, and the second throws. A pair without = is judged by its whole text.
        while (!query.empty()) {
            const auto amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            if (isCredentialName(pair.substr(0, pair.find('=')))) throw badURL("it carries credentials.");
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
    }
    const std::string bracketed =
        hostPart.find(':') != std::string_view::npos ? "[" + address.host + "]" : address.host;
    address.hostHeader = portPart.empty() ? bracketed : bracketed + ":" + address.port;
    return address;
}

// Everything the connection's thread reads lives here, held by that thread
// too, so the handle may go while the thread winds down.
struct Connection::Core : std::enable_shared_from_this<Connection::Core> {
    // One message on its way out, shared by the waiting send() and the connection's thread. done
    // and error are written under the Core's lock, and error is final once done is seen true.
    struct Write {
        std::string data;
        bool binary = false;
        bool done = false;
        std::optional<Error> error;
    };

    Address address;
    Options options;
    // Gone once the thread winds down (teardown), with every handler still
    // queued in it; reset under lock.
    std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
    asio::ssl::context tls{asio::ssl::context::tls_client};
    // The resolver and the timer are built from io, so they are declared after it, and they are
    // optional so that teardown() can destroy them before it.
    std::optional<tcp::resolver> resolver{*io};
    std::optional<asio::steady_timer> closeTimer{*io};
    // Empty until begin() and again after teardown(). withSocket() does nothing in that state, so
    // end() may run before a socket exists.
    std::variant<std::monostate, std::unique_ptr<PlainSocket>, std::unique_ptr<TlsSocket>> socket;
    beast::flat_buffer buffer;
    // Filled by the handshake and read in upgraded() for the status. It is a member because it has
    // to outlive the asynchronous call.
    websocket::response_type upgrade;
    // One fixed moment for the whole set-up, so time used by an early step is taken from the later
    // ones.
    Clock::time_point deadline;
    MessageHandler onMessage;
    EndHandler onEnd;

    // Guarded by lock: the write queue and the end.
    std::mutex lock;
    // Notified after writes are marked done, whether they were sent or failed. Waiters check their
    // own write's flag, since one notification wakes all of them.
    std::condition_variable changed;
    std::deque<std::shared_ptr<Write>> queue;
    bool started = false;
    bool open = false;            // upgraded; writes may go
    bool writing = false;         // a write or the close frame is in flight
    bool closeRequested = false;  // close() was called
    bool closeSent = false;
    bool ended = false;
    bool silenced = false;  // the handle is gone: no more callbacks
    std::optional<Error> endError;

    // Runs `f` with the socket, whichever kind it is.
    template <class F>
    void withSocket(F&& f) {
        if (auto* plain = std::get_if<std::unique_ptr<PlainSocket>>(&socket))
            f(**plain);
        else if (auto* secure = std::get_if<std::unique_ptr<TlsSocket>>(&socket))
            f(**secure);
    }

    // First step on the connection's thread. It makes the socket for the address's scheme, sets
    // the shared deadline on it and starts the name lookup.
    void begin() {
        deadline = Clock::now() + seconds(options.handshakeTimeout);
        if (address.secure) {
            // The verify mode must be on the context before the TLS stream is made, because an SSL
            // object copies it at creation.
            tls.set_verify_mode(asio::ssl::verify_peer);
            // Given certificates replace the system's store: the default paths are not loaded
            // beside them.
            if (options.trustedCertificates)
                tls.add_certificate_authority(asio::buffer(*options.trustedCertificates));
            else
                tls.set_default_verify_paths();
            socket = std::make_unique<TlsSocket>(*io, tls);
        } else {
            socket = std::make_unique<PlainSocket>(*io);
        }
        withSocket([&](auto& ws) { beast::get_lowest_layer(ws).expires_at(deadline); });
        resolver->async_resolve(address.host, address.port,
                                [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type found) {
                                    self->resolved(ec, std::move(found));
                                });
    }

    // Asked first by the set-up completions, so that one arriving after the end starts no further
    // step.
    bool stopping() {
        std::lock_guard<std::mutex> guard(lock);
        return ended;
    }

    void resolved(beast::error_code ec, tcp::resolver::results_type found) {
        if (stopping()) return;
        if (ec) return end(Error(ErrorCode::cannotFindHost, "The server's host could not be found."));
        // The connect tries the found endpoints in turn, and the deadline set in begin() covers
        // the whole series, not one attempt.
        withSocket([&](auto& ws) {
            beast::get_lowest_layer(ws).async_connect(
                found, [self = shared_from_this()](beast::error_code e, const tcp::endpoint&) { self->connected(e); });
        });
    }

    // Goes straight to the upgrade for ws. For wss it first tells OpenSSL which name or IP address
    // the certificate must carry, which has to happen before the TLS handshake.
    void connected(beast::error_code ec) {
        if (stopping()) return;
        if (ec == beast::error::timeout) return end(Error(ErrorCode::timedOut, "The connection timed out."));
        if (ec) return end(Error(ErrorCode::cannotConnectToHost, "Could not connect to the server."));
        if (auto* secure = std::get_if<std::unique_ptr<TlsSocket>>(&socket)) {
            SSL* ssl = (*secure)->next_layer().native_handle();
            beast::error_code notAddress;
            // Parsing the host as an IP address is just a test here: failure means it is a name.
            // The two cases need different certificate checks, and SNI is defined for names, not
            // address literals.
            asio::ip::make_address(address.host, notAddress);
            X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
            if (notAddress) {
                SSL_set_tlsext_host_name(ssl, address.host.c_str());
                // A wildcard has to stand for a whole label: *.example.com can match,
                // w*.example.com cannot.
                X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                X509_VERIFY_PARAM_set1_host(param, address.host.c_str(), address.host.size());
            } else {
                X509_VERIFY_PARAM_set1_ip_asc(param, address.host.c_str());
            }
            (*secure)->next_layer().async_handshake(
                asio::ssl::stream_base::client, [self = shared_from_this()](beast::error_code e) { self->secured(e); });
            return;
        }
        upgradeNow();
    }

    void secured(beast::error_code ec) {
        if (stopping()) return;
        if (ec == beast::error::timeout) return end(Error(ErrorCode::timedOut, "The connection timed out."));
        if (ec) {
            auto& secure = *std::get<std::unique_ptr<TlsSocket>>(socket);
            // The handshake's error code does not say whether the certificate was at fault. The
            // verify result does, and it selects between the two errors below.
            const long verdict = SSL_get_verify_result(secure.next_layer().native_handle());
            if (verdict != X509_V_OK)
                return end(Error(ErrorCode::serverCertificateUntrusted, "The server's certificate is not trusted."));
            return end(Error(ErrorCode::secureConnectionFailed, "The secure connection to the server failed."));
        }
        upgradeNow();
    }

    // Last set-up step, shared by ws and wss. Options are set before the handshake, since the
    // decorator shapes its request and the limits apply from then on.
    void upgradeNow() {
        withSocket([&](auto& ws) {
            // The WebSocket stream has timers of its own, and Beast requires the lower layer's
            // expiry to be off while they are in use. Left on, the set-up deadline would later cut
            // an open connection.
            beast::get_lowest_layer(ws).expires_never();
            websocket::stream_base::timeout limits{};
            // What is left of the shared deadline: with a limit of 30 seconds and 4 already spent,
            // the upgrade gets 26. A deadline already passed gives zero, not a negative time.
            limits.handshake_timeout = std::max(Clock::duration::zero(), deadline - Clock::now());
            limits.idle_timeout = seconds(options.idleTimeout);
            // A quiet but live server answers the pings, which counts as activity, so the idle
            // limit strikes a server that has gone silent altogether.
            limits.keep_alive_pings = true;
            ws.set_option(limits);
            // The decorator holds its own copy of the headers. set() replaces a field of the same
            // name, so of two options with equal names the later one stays.
            ws.set_option(websocket::stream_base::decorator([headers = options.headers](websocket::request_type& req) {
                for (const auto& [name, value] : headers) req.set(name, value);
            }));
            ws.read_message_max(options.maxMessageSize);
            // Sends a message as a single frame, whatever its length.
            ws.auto_fragment(false);
            ws.async_handshake(upgrade, address.hostHeader, address.target,
                               [self = shared_from_this()](beast::error_code e) { self->upgraded(e); });
        });
    }

    // Sorts the outcome of the handshake. A declined upgrade carries the server's status: 302
    // gives the redirect sentence and 401 the refusal, both as upgradeRefused with the status
    // attached.
    void upgraded(beast::error_code ec) {
        if (stopping()) return;
        if (ec == websocket::error::upgrade_declined) {
            const int status = static_cast<int>(upgrade.result_int());
            if (status >= 300 && status < 400)
                return end(Error(ErrorCode::upgradeRefused,
                                 "The server answered the upgrade with a redirect (" + std::to_string(status) +
                                     "), which is not followed.",
                                 status));
            return end(Error(ErrorCode::upgradeRefused,
                             "The server refused the upgrade (" + std::to_string(status) + ").", status));
        }
        if (ec == beast::error::timeout) return end(Error(ErrorCode::timedOut, "The connection timed out."));
        // An answer that is not a WebSocket handshake (a wrong Sec-WebSocket-Accept, no Upgrade field).
        if (ec == websocket::condition::handshake_failed)
            return end(Error(ErrorCode::upgradeRefused,
                             "The server's answer to the upgrade is not a valid handshake, so it was refused.",
                             static_cast<int>(upgrade.result_int())));
        if (ec) return end(Error(ErrorCode::networkConnectionLost, "The network connection was lost."));
        {
            // Set under the lock because closeOnThread() and pump() choose their course by it.
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        // Reading starts before any write, because Beast handles pings, pongs and the close frame
        // inside a read.
        readNext();
        // Messages queued during the set-up found the connection not open and stayed in the queue.
        // This starts them.
        pump();
    }

    // Keeps a single read outstanding, as Beast requires. It is called again after the message
    // handler returns, so a slow handler delays the next message but cannot be overtaken by it.
    void readNext() {
        withSocket([&](auto& ws) {
            ws.async_read(buffer, [self = shared_from_this()](beast::error_code e, std::size_t) { self->read(e); });
        });
    }

    void read(beast::error_code ec) {
        if (ec) return readFailed(ec);
        Message message;
        withSocket([&](auto& ws) { message.binary = ws.got_binary(); });
        message.data = beast::buffers_to_string(buffer.data());
        // The next read appends to this buffer, so leftover bytes would become the start of the
        // following message.
        buffer.consume(buffer.size());
        bool deliver = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            deliver = !ended && !silenced;
        }
        if (!deliver) return;
        // Called without the lock, which is not recursive, so the handler may call close() on the
        // connection.
        onMessage(std::move(message));
        readNext();
    }

    // Turns a failed read, or a failed write passed on by written(), into the end's reason. After
    // close() any failure counts as the expected end and carries no error.
    void readFailed(beast::error_code ec) {
        bool asked = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            asked = closeRequested;
        }
        if (asked) return end(std::nullopt);
        if (ec == websocket::error::message_too_big)
            return end(Error(ErrorCode::messageTooBig, "A message from the server was larger than " +
                                                           std::to_string(options.maxMessageSize) + " bytes."));
        if (ec == beast::error::timeout) return end(Error(ErrorCode::timedOut, "The server stopped answering."));
        if (ec == websocket::error::closed) {
            std::uint16_t code = 0;
            withSocket([&](auto& ws) { code = ws.reason().code; });
            return end(Error(ErrorCode::closedByServer,
                             "The server closed the connection (code " + std::to_string(code) + ")."));
        }
        end(Error(ErrorCode::networkConnectionLost, "The network connection was lost."));
    }

    // Starts the next write, or the close frame once nothing is in flight.
    void pump() {
        std::shared_ptr<Write> next;
        bool sendClose = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Beast allows one write at a time on a stream. A caller turned away by the writing
            // flag loses nothing, since written() calls pump() again.
            if (!open || ended || writing) return;
            if (closeRequested) {
                // The close frame goes out once. From then on the read loop or the timer ends the
                // connection.
                if (closeSent) return;
                closeSent = writing = sendClose = true;
            } else if (!queue.empty()) {
                // The message stays at the front while in flight, so close() can recognise it and
                // end() can still fail it. written() takes it out.
                next = queue.front();
                writing = true;
            } else {
                return;
            }
        }
        if (sendClose) {
            closeTimer->expires_after(seconds(options.closeTimeout));
            // Bounds the wait for the server's close frame. A cancelled timer reports an error and
            // is ignored, so an expiry alone ends the connection here.
            closeTimer->async_wait([self = shared_from_this()](beast::error_code e) {
                if (!e) self->end(std::nullopt);
            });
            withSocket([&](auto& ws) {
                ws.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
                    // The read loop sees the server's close frame and ends.
                    std::lock_guard<std::mutex> guard(self->lock);
                    self->writing = false;
                });
            });
            return;
        }
        withSocket([&](auto& ws) {
            ws.binary(next->binary);
            // The handler holds the write as well, because the buffer refers to its data, which
            // must stay valid until the operation completes, even if send() has given up.
            ws.async_write(asio::buffer(next->data), [self = shared_from_this(), next](
                                                         beast::error_code e, std::size_t) { self->written(next, e); });
        });
    }

    void written(const std::shared_ptr<Write>& write, beast::error_code ec) {
        {
            std::lock_guard<std::mutex> guard(lock);
            writing = false;
            // Compared first because end() may have emptied the queue in the meantime.
            if (!queue.empty() && queue.front() == write) queue.pop_front();
            if (ec)
                write->error =
                    endError ? *endError : Error(ErrorCode::networkConnectionLost, "The network connection was lost.");
            write->done = true;
        }
        changed.notify_all();
        if (ec) return readFailed(ec);
        pump();
    }

    // The one end of the connection: every waiting send fails, the socket
    // is shut, onEnd runs once.
    void end(std::optional<Error> error) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (ended) return;
            // Set before the socket is touched, so later calls return at once and the first reason
            // is the one kept.
            ended = true;
            endError = error;
            for (auto& w : queue) {
                if (w->done) continue;
                w->done = true;
                w->error = error ? *error : Error(ErrorCode::closed, "The connection is closed.");
            }
            queue.clear();
        }
        changed.notify_all();
        // The resolver, the timer and the socket belong to the connection's thread, so end() has
        // to run there. Other threads reach it through a posted step.
        resolver->cancel();
        closeTimer->cancel();
        beast::error_code ignored;
        withSocket([&](auto& ws) { beast::get_lowest_layer(ws).socket().close(ignored); });
        bool tell = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Read afresh, since the handle may have gone since the first lock. The callback then
            // runs unlocked, so it may call back into the connection.
            tell = !silenced;
        }
        if (tell && onEnd) onEnd(std::move(error));
        // What is still pending (the stream's own timers) is dropped.
        io->stop();
    }

    // The thread's last step: the sockets, then the context with every
    // handler left in it, so none keeps the core.
    void teardown() {
        end(Error(ErrorCode::networkConnectionLost, "The network connection was lost."));  // when nothing ended it
        // The socket, the resolver and the timer refer to the io_context and must be destroyed
        // before it.
        socket = std::monostate{};
        resolver.reset();
        closeTimer.reset();
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        // Under the lock, because post() and close() test io there before using it from other
        // threads.
        io.reset();
    }

    // Runs a step on the connection's thread. Held weakly: a step posted
    // after the thread ended never runs and must not keep the core.
    void post(void (Core::*step)()) {
        std::lock_guard<std::mutex> guard(lock);
        if (!io) return;
        asio::post(*io, [weak = weak_from_this(), step] {
            if (auto self = weak.lock()) (self.get()->*step)();
        });
    }

    // Posted by send() when its wait runs out. Ending the connection fails the stuck write and the
    // ones queued behind it.
    void stalled() { end(Error(ErrorCode::timedOut, "The server stopped taking messages.")); }

    // Ends a connection that was never upgraded at once; an open one sends
    // its close frame first.
    void closeOnThread() {
        bool upgradedAlready = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            upgradedAlready = open;
        }
        if (!upgradedAlready) return end(std::nullopt);
        pump();
    }
};

// Checks everything before a thread exists, so a throw leaves nothing to undo. The forbidden
// characters are given with a length of 3 because the last is a NUL, at which a plain literal
// would end.
Connection::Connection(std::string_view url, Options options) : core_(std::make_shared<Core>()) {
    core_->address = Address::parse(url);
    // A line break in a field would start another header of the request.
    for (const auto& [name, value] : options.headers)
        if ((name + value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos || name.empty())
            throw Error(ErrorCode::badURL, "A header field of the request is not usable.");
    core_->options = std::move(options);
}

Connection::~Connection() {
    {
        // Silenced before close(), so the end that close() brings about no longer reaches onEnd.
        std::lock_guard<std::mutex> guard(core_->lock);
        core_->silenced = true;
    }
    // Needed before the join: it makes the thread's run() return. The join can last as long as the
    // close handshake.
    close();
    // From the connection's own thread (a handler dropped the last owner)
    // this waits for nothing: that thread holds the core and ends soon.
    threads_.join();
}

void Connection::start(MessageHandler onMessage, EndHandler onEnd) {
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        // A second start() is ignored, and so is one after close(). In the latter case neither
        // handler ever runs.
        if (core_->started || core_->ended) return;
        core_->started = true;
    }
    core_->onMessage = std::move(onMessage);
    core_->onEnd = std::move(onEnd);
    // Posted before the thread runs the context, because run() returns at once when it finds no
    // work.
    asio::post(*core_->io, [core = core_] { core->begin(); });
    threads_.start([core = core_] {
        try {
            core->io->run();
        } catch (...) {
            core->teardown();  // a handler threw: the group logs it
            throw;
        }
        core->teardown();
    });
}

// Queues a copy of the data, wakes the thread and blocks until the write is marked done. Messages
// may be queued as soon as start() has been called, and they wait for the upgrade.
void Connection::send(std::string_view data, bool binary) {
    auto write = std::make_shared<Core::Write>();
    write->data = std::string(data);
    write->binary = binary;
    std::unique_lock<std::mutex> guard(core_->lock);
    if (!core_->started) throw Error(ErrorCode::closed, "The connection is not open.");
    // The reason the connection broke is preferred, unless close() was called, in which case the
    // caller just learns that it is closed.
    if (core_->ended && core_->endError && !core_->closeRequested) throw *core_->endError;
    if (core_->ended || core_->closeRequested) throw Error(ErrorCode::closed, "The connection is closed.");
    core_->queue.push_back(write);
    // post() takes the same lock, so holding it here would deadlock.
    guard.unlock();
    core_->post(&Core::pump);
    guard.lock();
    auto done = [&] { return write->done; };
    // The handshake, the idle time-out and close() all end the connection,
    // which fails every waiting write; a server that stops reading is ended
    // here.
    const auto bound = seconds(core_->options.handshakeTimeout + core_->options.idleTimeout);
    // With the default options the first wait is 30 + 300 = 330 seconds. stalled() is then posted,
    // and 5 + 1 = 6 more seconds are allowed for it to fail the write. If the thread does not get
    // to it, send() throws by itself.
    if (!core_->changed.wait_for(guard, bound, done)) {
        guard.unlock();
        core_->post(&Core::stalled);
        guard.lock();
        if (!core_->changed.wait_for(guard, seconds(core_->options.closeTimeout + 1), done))
            throw Error(ErrorCode::timedOut, "The server stopped taking messages.");
    }
    if (write->error) throw *write->error;
}

// Fails the messages not yet begun and leaves the close frame to the connection's thread. A
// repeated call does nothing.
void Connection::close() {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (core_->closeRequested || core_->ended) return;
    core_->closeRequested = true;
    // There is no thread to wind down, so marking the end is enough. onEnd is not called.
    if (!core_->started) {
        core_->ended = true;
        return;
    }
    // With A in flight and B and C behind it, A stays and B and C fail as closed. written() then
    // calls pump(), which sends the close frame.
    for (auto it = core_->queue.begin(); it != core_->queue.end();) {
        // The write in flight finishes; the others never go.
        if (it == core_->queue.begin() && core_->writing) {
            ++it;
            continue;
        }
        (*it)->done = true;
        (*it)->error = Error(ErrorCode::closed, "The connection is closed.");
        it = core_->queue.erase(it);
    }
    core_->changed.notify_all();
    // The thread has already torn down, so there is nothing left to run a step on.
    if (!core_->io) return;
    asio::post(*core_->io, [weak = std::weak_ptr<Core>(core_)] {
        if (auto core = weak.lock()) core->closeOnThread();
    });
}

}  // namespace ToviPlatform::WebSocket
