/*
 * Checks how addresses are parsed and how a client connection behaves against a scripted peer,
 * from refused input to TLS, limits and timeouts. A connection test usually hands a connection the
 * two handlers of a recorder, drives either end, then blocks on a bounded wait before it checks
 * what was recorded. The handlers run on another thread than the test, so the recorder pairs a
 * mutex with a condition variable. What went over the wire is read from the peer's event log, what
 * the client reported from the recorder.
 */
#include "ToviPlatform/Net/WebSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/WebSocketPeer.h"

using namespace ToviPlatform::WebSocket;
using ToviTesting::WebSocketPeer;

namespace {

// What one connection handed to its callbacks.
struct Seen {
    // Guards the fields below; a test takes it too when it reads them while the connection could
    // still deliver.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Message> messages;
    int ends = 0;
    std::optional<Error> error;

    // The handler captures this object by pointer, so the object has to outlive the connection
    // that holds the handler. Declaring it before the connection does that, because locals are
    // destroyed in reverse order.
    Connection::MessageHandler onMessage() {
        return [this](Message m) {
            std::lock_guard<std::mutex> guard(lock);
            messages.push_back(std::move(m));
            changed.notify_all();
        };
    }
    Connection::EndHandler onEnd() {
        return [this](std::optional<Error> e) {
            std::lock_guard<std::mutex> guard(lock);
            // The count and the error change under one lock, so a waiter that wakes on the count
            // also sees the error that belongs to it. An empty error stands for an orderly end.
            ++ends;
            error = std::move(e);
            changed.notify_all();
        };
    }
    bool waitForMessages(std::size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is tested before sleeping, so messages that came earlier count at once.
        // False means that fewer than n had arrived when the guard time ran out.
        return changed.wait_for(guard, ToviTesting::kGuard, [&] { return messages.size() >= n; });
    }
    bool waitForEnd() {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, ToviTesting::kGuard, [&] { return ends > 0; });
    }
};

// Shorter bounds than the defaults, where a test sets none of its own.
Options fast(Options options = {}) {
    // An option still equal to its default counts as unset. A handshake timeout of 0.3 therefore
    // passes through unchanged, while an untouched one becomes 10.
    const Options defaults;
    if (options.handshakeTimeout == defaults.handshakeTimeout) options.handshakeTimeout = 10;
    if (options.idleTimeout == defaults.idleTimeout) options.idleTimeout = 30;
    return options;
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the kernel pick a free one; getsockname then reads
    // back which. The socket never listens, and closing it gives the port up.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace

TEST(WebSocketAddress, ReadsTheParts) {
    // No port is given, so the scheme supplies 443, and the host header leaves that default out.
    // The case of the host is kept.
    auto a = Address::parse("wss://Example.com/v1/live?model=x");
    EXPECT_TRUE(a.secure);
    EXPECT_EQ(a.host, "Example.com");
    EXPECT_EQ(a.port, "443");
    EXPECT_EQ(a.target, "/v1/live?model=x");
    EXPECT_EQ(a.hostHeader, "Example.com");
    // The brackets belong to the IPv6 notation: they are stripped from the host to connect to but
    // kept in the host header, where the colon before the port would otherwise be ambiguous. A
    // missing path becomes "/".
    auto b = Address::parse("ws://[::1]:8091");
    EXPECT_FALSE(b.secure);
    EXPECT_EQ(b.host, "::1");
    EXPECT_EQ(b.port, "8091");
    EXPECT_EQ(b.target, "/");
    EXPECT_EQ(b.hostHeader, "[::1]:8091");
}

TEST(WebSocketAddress, RefusesWhatItCannotOrMustNotUse) {
    // Covers a wrong or missing scheme, an empty host, ports that are zero, above 65535 or empty,
    // an unclosed bracket, user information, and query names that carry credentials. The
    // upper-case API_KEY shows that those names match in any case.
    for (const char* url :
         {"http://h/x", "h/x", "ws:///x", "ws://h:0/", "ws://h:99999/", "ws://h:/", "ws://[::1/", "ws://user:secret@h/",
          "ws://h/?key=abc", "wss://h/x?a=1&API_KEY=abc", "ws://h/?access_token=t"}) {
        try {
            (void)Address::parse(url);
            ADD_FAILURE() << url << " was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::badURL) << url;
            // Error texts tend to end up in logs, so the password from the address must not be
            // repeated in one.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
        }
    }
    // Names are compared whole: "monkey" contains "key" and "tokens" contains "token", yet both
    // pass.
    EXPECT_NO_THROW((void)Address::parse("ws://h/?monkey=1&tokens=2"));
}

TEST(WebSocketConnection, HeaderFieldsThatWouldSplitTheRequestAreRefused) {
    // A CR or LF would end the field early and let the rest be read as another one. The last value
    // is built with an explicit length of 3, since a plain literal would stop at the NUL and lose
    // the case.
    for (const auto& field : std::vector<std::pair<std::string, std::string>>{
             {"Authorization", "Bearer k\r\nX-Other: 1"}, {"X-A\nB", "v"}, {"", "v"}, {"X", std::string("a\0b", 3)}}) {
        try {
            // Only construction is inside the try, so the refusal has to come from here, before
            // start could open a socket.
            Connection connection("ws://127.0.0.1:1/", fast({.headers = {field}}));
            ADD_FAILURE() << field.first;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::badURL);
            EXPECT_STREQ(e.what(), "A header field of the request is not usable.");
        }
    }
}

TEST(WebSocketConnection, SendsBeforeStartAndAfterCloseFail) {
    // Port 1 needs no listener, because this connection is closed before it is ever started.
    Connection connection("ws://127.0.0.1:1/", fast());
    try {
        connection.send("x");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::closed);
        EXPECT_STREQ(e.what(), "The connection is not open.");
    }
    connection.close();
    Seen seen;
    connection.start(seen.onMessage(), seen.onEnd());  // closed is final: nothing starts
    EXPECT_EQ(seen.ends, 0);
}

TEST(WebSocketConnection, TextAndBinaryBothWaysWithHeaders) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    Seen seen;
    Connection connection(peer.url("/v1/duplex?model=m"), fast({.headers = {{"Authorization", "Bearer k-1"}}}));
    connection.start(seen.onMessage(), seen.onEnd());
    // Sent without waiting for the handshake: a message handed over right after start must still
    // arrive, and in order.
    connection.send("hello");
    // The length is explicit because the first byte is NUL, which would otherwise make the string
    // empty.
    connection.send(std::string("\x00\x01\xff", 3), true);
    ASSERT_TRUE(peer.waitForMessages(2));
    auto upgrade = peer.waitForEvent("upgrade");
    ASSERT_TRUE(upgrade);
    EXPECT_EQ((*upgrade)["path"], "/v1/duplex?model=m");
    EXPECT_EQ((*upgrade)["headers"]["authorization"], "Bearer k-1");
    // The port is not the scheme's default, so the host header has to name it.
    EXPECT_EQ((*upgrade)["headers"]["host"], "127.0.0.1:" + std::to_string(peer.port()));
    auto got = peer.events("message");
    EXPECT_EQ(got[0]["text"], "hello");
    EXPECT_FALSE(got[0]["binary"].get<bool>());
    EXPECT_TRUE(got[1]["binary"].get<bool>());
    EXPECT_EQ(got[1]["bytes"], 3);

    ASSERT_TRUE(peer.send("one"));
    ASSERT_TRUE(peer.command({{"op", "sendBinary"}, {"b64", "/w=="}}));
    ASSERT_TRUE(peer.send("three"));
    ASSERT_TRUE(seen.waitForMessages(3));
    std::lock_guard<std::mutex> guard(seen.lock);
    EXPECT_EQ(seen.messages[0].data, "one");
    EXPECT_FALSE(seen.messages[0].binary);
    // A lone 0xff is never valid UTF-8, so this also shows that binary data is handed on without a
    // text check.
    EXPECT_EQ(seen.messages[1].data, "\xff");
    EXPECT_TRUE(seen.messages[1].binary);
    EXPECT_EQ(seen.messages[2].data, "three");
}

TEST(WebSocketConnection, CloseSendsCode1000AndEndsWithoutError) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    Seen seen;
    Connection connection(peer.url(), fast());
    connection.start(seen.onMessage(), seen.onEnd());
    connection.send("x");
    // Close follows the send at once. The connection's own close is no failure, so the end handler
    // runs with an empty error and the peer sees the normal closure code.
    connection.close();
    ASSERT_TRUE(seen.waitForEnd());
    EXPECT_FALSE(seen.error);
    auto closed = peer.waitForEvent("close");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["code"], 1000);
    try {
        connection.send("late");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::closed);
    }
}

TEST(WebSocketConnection, ServerCloseAndDropAreNamed) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    // A fresh peer and recorder for each way of ending. A server that closes with a code is quoted
    // with that code, while a dropped connection is reported as lost.
    for (const char* op : {"close", "drop"}) {
        WebSocketPeer peer;
        Seen seen;
        Connection connection(peer.url(), fast());
        connection.start(seen.onMessage(), seen.onEnd());
        connection.send("x");
        ASSERT_TRUE(peer.command({{"op", op}, {"code", 4001}}));
        ASSERT_TRUE(seen.waitForEnd());
        ASSERT_TRUE(seen.error) << op;
        if (std::string(op) == "close") {
            EXPECT_EQ(seen.error->code(), ErrorCode::closedByServer);
            EXPECT_STREQ(seen.error->what(), "The server closed the connection (code 4001).");
        } else {
            EXPECT_EQ(seen.error->code(), ErrorCode::networkConnectionLost);
        }
    }
}

TEST(WebSocketConnection, UpgradeAnsweredOtherwiseIsRefusedOnceAndNotFollowed) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    struct Case {
        int status;
        const char* sentence;
    };
    for (const Case& c :
         {Case{401, "The server refused the upgrade (401)."}, Case{403, "The server refused the upgrade (403)."},
          Case{301, "The server answered the upgrade with a redirect (301), which is not followed."},
          Case{500, "The server refused the upgrade (500)."}}) {
        WebSocketPeer peer({.status = c.status});
        Seen seen;
        Connection connection(peer.url(), fast());
        connection.start(seen.onMessage(), seen.onEnd());
        ASSERT_TRUE(seen.waitForEnd());
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error->code(), ErrorCode::upgradeRefused);
        EXPECT_EQ(seen.error->status(), c.status);
        EXPECT_EQ(seen.error->description(), c.sentence);
        ASSERT_TRUE(peer.waitForEvent("upgrade"));
        ASSERT_TRUE(peer.command({{"op", "noop"}}));  // the peer has told all it saw
        // Exactly one upgrade request shows both that the refusal was not retried and that the
        // redirect was not followed.
        EXPECT_EQ(peer.events("upgrade").size(), 1u) << c.status;
    }
}

TEST(WebSocketConnection, TlsWithTheTrustedAuthorityAndHostCheck) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer({.tls = true});
    Seen seen;
    // The peer's own authority is passed in as trusted, which lets the handshake succeed without
    // touching the system's store.
    Connection connection(peer.url(), fast({.trustedCertificates = peer.authorityPEM()}));
    connection.start(seen.onMessage(), seen.onEnd());
    connection.send("secure");
    ASSERT_TRUE(peer.waitForMessages(1));
    EXPECT_EQ(peer.messages()[0], "secure");
}

TEST(WebSocketConnection, TlsWithAnUntrustedCertificateSendsNothing) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer({.tls = true, .untrusted = true});
    // The first round trusts the peer's authority, the second leaves the option at its default.
    // Both have to refuse, and they share one peer, so the check after the loop covers both.
    for (bool systemStore : {false, true}) {
        Seen seen;
        Options options = fast();
        if (!systemStore) options.trustedCertificates = peer.authorityPEM();
        Connection connection(peer.url(), options);
        connection.start(seen.onMessage(), seen.onEnd());
        ASSERT_TRUE(seen.waitForEnd());
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error->code(), ErrorCode::serverCertificateUntrusted);
        EXPECT_STREQ(seen.error->what(), "The server's certificate is not trusted.");
    }
    ASSERT_TRUE(peer.command({{"op", "noop"}}));
    // No upgrade request arrived, so the certificate is judged before any path or header leaves
    // the client.
    EXPECT_TRUE(peer.events("upgrade").empty());
}

TEST(WebSocketConnection, AMessageOverTheLimitEndsTheConnection) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "over TLS" : "plain");
        WebSocketPeer peer({.tls = tls});
        Seen seen;
        Connection connection(peer.url(), fast({.maxMessageSize = 1024, .trustedCertificates = peer.authorityPEM()}));
        connection.start(seen.onMessage(), seen.onEnd());
        connection.send("x");
        // The limit is inclusive: 1024 bytes are delivered as a message, and one byte more ends
        // the connection.
        ASSERT_TRUE(peer.command({{"op", "sendBig"}, {"bytes", 1024}}));
        ASSERT_TRUE(seen.waitForMessages(1));
        ASSERT_TRUE(peer.command({{"op", "sendBig"}, {"bytes", 1025}}));
        ASSERT_TRUE(seen.waitForEnd());
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error->code(), ErrorCode::messageTooBig);
        EXPECT_STREQ(seen.error->what(), "A message from the server was larger than 1024 bytes.");
        auto closed = peer.waitForEvent("close");
        ASSERT_TRUE(closed);
        EXPECT_EQ((*closed)["code"], 1009) << "the server is told why";
    }
}

TEST(WebSocketConnection, AHandshakeAnswerWithAWrongAcceptIsRefused) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "over TLS" : "plain");
        WebSocketPeer peer({.tls = tls, .badAccept = true});
        Seen seen;
        Connection connection(peer.url(), fast({.trustedCertificates = peer.authorityPEM()}));
        connection.start(seen.onMessage(), seen.onEnd());
        ASSERT_TRUE(seen.waitForEnd());
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error->code(), ErrorCode::upgradeRefused);
        // The status is the 101 of a successful upgrade, so only the check of the accept value can
        // tell this answer from a good one.
        EXPECT_EQ(seen.error->status(), 101);
        EXPECT_STREQ(seen.error->what(),
                     "The server's answer to the upgrade is not a valid handshake, so it was refused.");
        EXPECT_TRUE(seen.messages.empty());
    }
}

TEST(WebSocketConnection, NothingListeningAndAStalledUpgradeEndBounded) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    {
        Seen seen;
        // Here the TCP connect itself fails. The peer further down accepts the connection but
        // leaves the upgrade unanswered, so there the handshake timeout has to end it.
        Connection connection("ws://127.0.0.1:" + std::to_string(closedPort()) + "/", fast());
        connection.start(seen.onMessage(), seen.onEnd());
        ASSERT_TRUE(seen.waitForEnd());
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error->code(), ErrorCode::cannotConnectToHost);
    }
    WebSocketPeer peer({.noUpgrade = true});
    Seen seen;
    Connection connection(peer.url(), fast({.handshakeTimeout = 0.3}));
    connection.start(seen.onMessage(), seen.onEnd());
    ASSERT_TRUE(seen.waitForEnd());
    ASSERT_TRUE(seen.error);
    EXPECT_EQ(seen.error->code(), ErrorCode::timedOut);
    try {
        connection.send("x");
        ADD_FAILURE();
    } catch (const Error& e) {
        // After a failure, send throws the code that ended the connection, not the general closed
        // code seen after a plain close.
        EXPECT_EQ(e.code(), ErrorCode::timedOut);
    }
}

TEST(WebSocketConnection, KeepAlivePingsAndASilentServerTimesOut) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    Seen seen;
    Connection connection(peer.url(), fast({.idleTimeout = 0.4}));
    connection.start(seen.onMessage(), seen.onEnd());
    connection.send("x");
    // A quiet server that answers pings keeps the connection.
    ASSERT_TRUE(peer.waitForEvent("ping"));
    // The event count taken after the first ping makes the next wait look for a later one, so a
    // single ping cannot satisfy both.
    auto quiet = peer.count();
    ASSERT_TRUE(peer.waitForEvent("ping", quiet));
    EXPECT_EQ(seen.ends, 0);
    // One that answers nothing is dropped.
    ASSERT_TRUE(peer.command({{"op", "stall"}}));
    ASSERT_TRUE(seen.waitForEnd());
    ASSERT_TRUE(seen.error);
    EXPECT_EQ(seen.error->code(), ErrorCode::timedOut);
    EXPECT_STREQ(seen.error->what(), "The server stopped answering.");
}

TEST(WebSocketConnection, GoingAwayAtAnyPhaseCallsNothingAfter) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    // Phase 0 destroys the connection right after start, phase 1 with a message just sent, phase 2
    // with one from the peer possibly still on its way.
    for (int phase = 0; phase < 3; ++phase) {
        Seen seen;
        {
            // The inner scope destroys the connection while the recorder lives on, so a late call
            // to the end handler would show up in its count.
            Connection connection(peer.url(), fast());
            connection.start(seen.onMessage(), seen.onEnd());
            if (phase >= 1) connection.send("x");
            if (phase >= 2) {
                ASSERT_TRUE(peer.send("y"));
            }
        }
        std::lock_guard<std::mutex> guard(seen.lock);
        EXPECT_EQ(seen.ends, 0) << phase;
    }
}

TEST(WebSocketConnection, ManySendersShareTheWriteQueue) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    Seen seen;
    Connection connection(peer.url(), fast());
    connection.start(seen.onMessage(), seen.onEnd());
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) connection.send(std::to_string(t) + ":" + std::to_string(i));
        });
    // Joined before any assertion can return early: destroying a thread that is still joinable
    // terminates the process, and the senders use the connection by reference.
    for (auto& s : senders) s.join();
    // Four senders with 25 messages each make 100.
    ASSERT_TRUE(peer.waitForMessages(100));
    // Each sender's messages arrive in its own order.
    std::vector<int> next(4, 0);
    for (const auto& m : peer.messages()) {
        // One digit is enough to name the sender, as there are only four. If next[2] is 7, the
        // next message from sender 2 must be "2:7", and the counter moves to 8; messages of other
        // senders may fall in between.
        const int t = m[0] - '0';
        EXPECT_EQ(m, std::to_string(t) + ":" + std::to_string(next[t]++));
    }
}
