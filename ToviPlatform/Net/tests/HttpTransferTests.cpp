/*
 * Checks the HTTP session end to end against servers on the loopback interface, whose handlers
 * script the replies and whose recorded requests show what was really sent. Tests that need a
 * certain order hold a reply back until the client has acted instead of relying on sleeps.
 * Failures are judged by the error's code, and cases where nothing may be sent also check that the
 * server recorded no such request. The last test covers address splitting alone.
 */
#include "ToviPlatform/Net/HttpTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ToviTesting/HttpsLoopbackServer.h"
#include "ToviTesting/LoopbackServer.h"

using namespace ToviPlatform::Http;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;

TEST(HttpSession, SendsRequestAndReadsWholeReply) {
    // The request's body comes back inside the reply, so one comparison covers both directions.
    LoopbackServer server(
        [](const RecordedRequest& r, LoopbackConnection& c) { c.reply(200, "{\"echo\":\"" + r.body + "\"}"); });
    Session session({.timeout = 5});
    Request request{.method = "POST",
                    .url = server.base() + "/v1/messages?x=1",
                    .headers = {{"x-api-key", "k-123"}, {"content-type", "application/json"}},
                    .body = "hello"};
    Response response = session.fetch(request);
    EXPECT_EQ(response.head.status, 200);
    EXPECT_EQ(response.body, "{\"echo\":\"hello\"}");
    EXPECT_EQ(response.head.header("CONTENT-TYPE"), "application/json");
    auto got = server.requests();
    // Fatal on purpose: the lines below index the first request, which must exist.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/v1/messages?x=1");
    EXPECT_EQ(got[0].headers["x-api-key"], "k-123");
    // No cookie was given, so none may be added.
    EXPECT_EQ(got[0].headers.count("cookie"), 0u);
}

TEST(HttpSession, StreamsChunksAsTheyArrive) {
    // The server holds the second chunk until the client's callback releases it. A session that
    // gathered the whole reply before calling back would run into the time-out.
    LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& c) {
        c.beginChunked(200);
        c.chunk("first");
        (void)c.holdUntilReleased();
        c.chunk("second");
        c.end();
    });
    Session session({.timeout = 5});
    std::vector<std::string> chunks;
    // Zero is no HTTP status, so the check below also fails if the head callback never ran.
    long status = 0;
    session.perform(
        Request{.url = server.base() + "/s"}, [&](const ResponseHead& h) { status = h.status; },
        [&](std::string_view chunk) {
            chunks.emplace_back(chunk);
            server.release();  // the second chunk is sent only after the first was read
        });
    EXPECT_EQ(status, 200);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], "first");
    EXPECT_EQ(chunks[1], "second");
}

// A 429 has to come back as an ordinary response. An exception from fetch() would fail the test.
TEST(HttpSession, ErrorStatusIsAReplyNotAFailure) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.reply(429, "{}"); });
    Session session({.timeout = 5});
    Response response = session.fetch(Request{.url = server.base() + "/"});
    EXPECT_EQ(response.head.status, 429);
}

TEST(HttpSession, RefusedConnection) {
    // The expected code tells a refused connection apart from a time-out.
    Session session({.timeout = 5});
    try {
        session.fetch(Request{.url = "http://127.0.0.1:" + std::to_string(LoopbackServer::refusedPort()) + "/"});
        // FAIL() records the failure and returns from the test. It throws nothing, so the catch
        // below does not see it.
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::cannotConnectToHost);
    }
}

// The stall comes after the head and one chunk have been sent, so the limit has to hold in the
// middle of a reply, not just before its first byte.
TEST(HttpSession, StallBeyondTheIdleTimeoutFails) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        c.beginChunked(200);
        c.chunk("x");
        c.holdOpen();
    });
    Session session({.timeout = 0.25});
    try {
        session.fetch(Request{.url = server.base() + "/"});
        FAIL() << "expected a time-out";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::timedOut);
    }
}

TEST(HttpSession, SlowFirstByteWithinTheTimeoutIsFine) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        // A delay of 0.1 seconds against a limit of 5 leaves ample room on a slow machine.
        c.pause(0.1);
        c.reply(200, "late");
    });
    Session session({.timeout = 5});
    EXPECT_EQ(session.fetch(Request{.url = server.base() + "/"}).body, "late");
    // The request's own time-out overrides the session's: the reply waits
    // until the client has given up.
    LoopbackServer slow([](const RecordedRequest&, LoopbackConnection& c) {
        c.holdOpen();
        c.reply(200, "too late");
    });
    try {
        // 0.2 seconds on the request against 5 on the session: the time-out below has to come from
        // the request's own value.
        session.fetch(Request{.url = slow.base() + "/", .timeout = 0.2});
        FAIL() << "expected a time-out";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::timedOut);
    }
}

TEST(HttpSession, CancelFromAnotherThread) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        c.beginChunked(200);
        c.chunk("x");
        c.holdOpen();
    });
    // Long enough that the session's own time-out does not end the transfer before the
    // cancellation does.
    Session session({.timeout = 30});
    Cancellation cancel;
    std::thread canceller;
    try {
        // Cancelling from the chunk callback guarantees that a transfer is under way. The server
        // sends a single chunk, which matters because assigning over a thread still joinable would
        // terminate the process.
        session.perform(
            Request{.url = server.base() + "/"}, {},
            [&](std::string_view) { canceller = std::thread([&] { cancel.cancel(); }); }, &cancel);
        FAIL() << "expected cancellation";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::cancelled);
    }
    // After the join cancel() has returned, so the object is certainly cancelled when it is used
    // again below.
    canceller.join();
    // Cancelled before it starts: fails at once.
    EXPECT_THROW(session.fetch(Request{.url = server.base() + "/"}, &cancel), Error);
}

TEST(HttpSession, CallbackExceptionPassesThrough) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, "body"); });
    Session session({.timeout = 5});
    // Not derived from std::exception, so the test passes only if the callback's exception comes
    // out with its own type.
    struct Mine {};
    EXPECT_THROW(session.perform(Request{.url = server.base() + "/"}, {}, [](std::string_view) { throw Mine{}; }),
                 Mine);
}

TEST(HttpSession, AtMostSixConnectionsPerHost) {
    // open counts the handlers now holding a request, most the highest count seen.
    std::atomic<int> open{0}, most{0};
    LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& c) {
        int now = ++open;
        int prev = most.load();
        // Raises the peak without a lock. If now is 3 and prev 2 but another thread has just
        // stored 4, the exchange fails, reloads prev as 4 and the loop stops.
        while (now > prev && !most.compare_exchange_weak(prev, now)) {}
        (void)c.holdUntilReleased();
        // Counted down before the reply: a client could otherwise finish and let the next request
        // in while this one still counted, showing 7 where 6 were open.
        --open;
        c.reply(200, "ok");
    });
    Session session({.timeout = 10});
    std::vector<std::thread> clients;
    // Eight clients for six places, so two have to wait for a connection.
    for (int i = 0; i < 8; ++i) clients.emplace_back([&] { session.fetch(Request{.url = server.base() + "/"}); });
    ASSERT_TRUE(server.waitForRequests(6));
    // Give a seventh connection every chance to appear; it must not.
    for (int i = 0; i < 20 && server.requests().size() <= 6; ++i) std::this_thread::yield();
    EXPECT_EQ(server.requests().size(), 6u);
    server.release();
    // All clients have finished after this, so the total of 8 below is settled.
    for (auto& t : clients) t.join();
    EXPECT_EQ(server.requests().size(), 8u);
    EXPECT_LE(most.load(), 6);
}

TEST(HttpSession, NoRedirectIsFollowed) {
    // The redirect's target is a server of its own, so following it would show up in its list of
    // requests.
    LoopbackServer other([](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, "elsewhere"); });
    LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& c) {
        // The empty body is declared by its length, so the client knows that the reply is
        // complete.
        c.send("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + other.base() +
               "/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    Session session({.timeout = 5});
    Response r = session.fetch(Request{.url = server.base() + "/", .headers = {{"x-api-key", "secret"}}});
    EXPECT_EQ(r.head.status, 307);
    EXPECT_TRUE(other.requests().empty());
}

// A line break in a header (a key pasted with its newline, an injected
// header) would change the request on the wire; such a request is refused
// before anything is sent.
TEST(HttpSession, HeaderWithALineBreakIsRefused) {
    // The cases are a CRLF with a whole field behind it, a lone LF, a lone CR, and a break in the
    // name instead of the value.
    const Headers cases[] = {
        {{"Authorization", "Bearer k-1\r\nx-injected: yes"}},
        {{"x-api-key", "k-1\n"}},
        {{"x-api-key", "k-1\r"}},
        {{"x-bad\r\nx-injected", "yes"}},
    };
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, "ok"); });
    Session session({.timeout = 5});
    for (const auto& headers : cases) {
        // Names the header at hand in a failure message, since all cases share the same checks.
        SCOPED_TRACE(headers[0].first + ": " + headers[0].second);
        try {
            session.fetch(Request{.url = server.base() + "/", .headers = headers});
            // Not fatal, unlike FAIL(), so the remaining cases still run.
            ADD_FAILURE() << "sent";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::badURL);
            EXPECT_EQ(std::string(e.what()), "A header of the request holds a line break.");
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpSession, TlsFailureAgainstAPlainServer) {
    // The client opens with a TLS handshake, and this plain HTTP text is no valid answer to it.
    LoopbackServer server({}, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    Session session({.timeout = 5});
    try {
        session.fetch(Request{.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/"});
        FAIL() << "expected a TLS failure";
    } catch (const Error& e) {
        // Either code is accepted, since the client may notice the unreadable answer or the lost
        // connection first.
        EXPECT_TRUE(e.code() == ErrorCode::secureConnectionFailed || e.code() == ErrorCode::networkConnectionLost)
            << e.what();
    }
}

// A session told to trust one authority talks to a server it certified, with
// verification on; a session left with the system's store refuses the same
// server before sending anything, and so does one trusting another authority.
TEST(HttpSession, TrustsOnlyTheGivenAuthority) {
    ToviTesting::HttpsLoopbackServer server(
        [](const RecordedRequest& r, LoopbackConnection& c) { c.reply(200, "secure " + r.target); });
    Session trusting({.timeout = 5, .trustedCertificates = server.authorityPEM()});
    Response r = trusting.fetch(Request{.url = server.base() + "/hello", .headers = {{"x-api-key", "k-1"}}});
    EXPECT_EQ(r.head.status, 200);
    EXPECT_EQ(r.body, "secure /hello");

    // A valid authority that did not certify this server, so having certificates of one's own is
    // not enough to be accepted.
    const ToviTesting::TestAuthority stranger;
    Session system({.timeout = 5});
    Session other({.timeout = 5, .trustedCertificates = stranger.pem()});
    for (Session* session : {&system, &other}) {
        try {
            session->fetch(Request{.url = server.base() + "/again", .headers = {{"x-api-key", "k-2"}}});
            ADD_FAILURE() << "an unknown authority was trusted";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::serverCertificateUntrusted) << e.what();
        }
    }
    // Only the trusting session's request may have arrived. The refused ones carry k-2, so the key
    // shows which request was recorded.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers["x-api-key"], "k-1");
}

// The port is filled in only when the address writes one, with no default from the scheme, and a
// missing scheme stays empty. An IPv6 host keeps its brackets here.
TEST(HttpURL, SplitsSchemeHostAndPort) {
    auto a = splitURL("http://127.0.0.1:11434/v1/chat");
    EXPECT_EQ(a.scheme, "http");
    EXPECT_EQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.port, 11434);
    auto b = splitURL("https://api.example.com/v1");
    EXPECT_EQ(b.host, "api.example.com");
    EXPECT_FALSE(b.port);
    auto c = splitURL("localhost/v1");
    EXPECT_FALSE(c.scheme);
    EXPECT_EQ(c.host, "localhost");
    auto d = splitURL("http://[::1]:8080/");
    EXPECT_EQ(d.host, "[::1]");
    EXPECT_EQ(d.port, 8080);
}
