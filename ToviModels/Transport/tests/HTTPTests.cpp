/*
 * Runs the HTTP transport against loopback servers that send exact bytes, and checks its helpers
 * for error tables, host rules and whole bodies by direct calls. Many failures are compared as
 * whole LLMError values, so kind, sentence and status have to agree together. Tests that depend on
 * time or thread order run the call on another thread and share a state struct with it through a
 * shared pointer. They move a ManualClock or release the server only after a latch, or a wait for
 * sleepers, shows that the other side has arrived.
 */
#include "ToviModels/Transport/HTTP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "ToviTesting/LoopbackServer.h"
#include "ToviModels/Transport/tests/SharedRun.h"
#include "ToviTesting/BoundedWaits.h"

using ToviCore::LLMError;
using ToviModels::JSON;
using ToviModels::SSEEvent;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;
namespace HTTP = ToviModels::HTTP;
namespace Http = ToviPlatform::Http;
using Kind = LLMError::Kind;

namespace {

// A keyed request to `url`, as the clients send one.
LLMError streamError(HTTP::EventHandler handle, const std::string& url, double idle = 30,
                     std::shared_ptr<ToviCore::CancelToken> cancel = nullptr,
                     ToviModels::Timing timing = ToviModels::Timing::system(), double sessionTimeout = 10,
                     bool keyed = true) {
    // The session's time-out is the transport's own limit on silence, in real time. It is separate
    // from `idle`, which is measured on the clock in `timing`, so a test can set the two far apart
    // to choose which one ends the stream.
    auto session = HTTP::makeSession(sessionTimeout);
    Http::Request request{.url = url};
    // The same 401 gives a different sentence when no key was sent, so the header has to be left
    // out and not just sent empty.
    if (keyed) request.headers.emplace_back("Authorization", "Bearer k");
    try {
        HTTP::streamSSE(*session, request, "Acme", idle, handle, cancel, timing);
    } catch (const LLMError& e) {
        return e;
    }
    // Reached when the stream ends without an error. The failure is recorded here, and the
    // placeholder gives the caller something to compare, which matches none of the expected
    // errors.
    ADD_FAILURE() << "no error";
    return LLMError(Kind::cancelled, "none");
}

// Answers with one fixed reply and returns the error the client makes of it. The server is a local
// that lives until the return value is built, so the call is over before the server goes down.
LLMError statusError(int status, std::string body, std::string contentType = "application/json") {
    LoopbackServer server([=](const RecordedRequest&, LoopbackConnection& c) { c.reply(status, body, contentType); });
    return streamError([](const SSEEvent&) {}, server.base() + "/");
}

}  // namespace

TEST(HTTPStream, DeliversEventsInOrder) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        c.beginChunked(200);
        // The chunk boundaries fall inside the word `data` and inside a JSON payload, so lines
        // have to be put together across reads. The first event ends in LF and the second in CR
        // LF. The last line has no ending at all, so it can only be delivered once the body ends.
        c.chunk(": hello\nevent: a\nda");
        c.chunk("ta: {\"n\":1}\n\nevent: b\r\ndata: {\"n\"");
        c.chunk(":2}\r\n\r\ndata: tail");
        c.end();
    });
    auto session = HTTP::makeSession(10);
    std::vector<SSEEvent> events;
    auto raw = HTTP::streamSSE(*session, Http::Request{.url = server.base() + "/v1/messages"}, "Acme", 30,
                               [&](const SSEEvent& e) { events.push_back(e); });
    // Once events were delivered there is no raw body to hand back; the optional is filled only
    // for a reply without data lines.
    EXPECT_FALSE(raw);
    // The third event has no name: the blank line that closed `b` also cleared its name.
    EXPECT_EQ(events, (std::vector<SSEEvent>{{"a", "{\"n\":1}"}, {"b", "{\"n\":2}"}, {std::nullopt, "tail"}}));
}

TEST(HTTPStream, BodyWithoutDataLinesIsReturned) {
    LoopbackServer server([](const RecordedRequest& r, LoopbackConnection& c) {
        c.reply(200, r.target == "/empty" ? "" : "{\"type\":\"message\"}");
    });
    auto session = HTTP::makeSession(10);
    auto raw = HTTP::streamSSE(*session, Http::Request{.url = server.base() + "/json"}, "Acme", 30,
                               [](const SSEEvent&) { ADD_FAILURE(); });
    ASSERT_TRUE(raw);
    // A server may answer a stream request with one whole JSON reply. The raw text is then given
    // to wholeBody, as here, instead of being lost as a stream without events.
    EXPECT_EQ(HTTP::wholeBody(*raw, "Acme"), JSON::object({{"type", "message"}}));
    auto empty =
        HTTP::streamSSE(*session, Http::Request{.url = server.base() + "/empty"}, "Acme", 30, [](const SSEEvent&) {});
    ASSERT_TRUE(empty);
    // An empty body still fills the optional, with an empty string, so a caller can tell it from a
    // stream that did deliver events.
    EXPECT_EQ(*empty, "");
}

TEST(HTTPStream, StatusErrors) {
    // 401 and 403 share one kind, but the error keeps the status it came from. The server's own
    // message is added after the fixed sentence.
    EXPECT_EQ(statusError(403, R"({"error":{"type":"permission_error","message":"bad key"}})"),
              LLMError(Kind::unauthorized, "Acme refused the key. Acme said: bad key", 403));
    // `{}` is valid JSON without a message, so the sentence stops after its fixed part and no
    // empty "Acme said:" is added.
    EXPECT_EQ(statusError(401, "{}"), LLMError(Kind::unauthorized, "Acme refused the key.", 401));
    {
        // Asked without a key, the server refused no key.
        LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) { c.reply(401, "{}"); });
        // Same status and body as the case above, with `keyed` false: the kind stays unauthorized
        // and only the sentence changes.
        EXPECT_EQ(streamError([](const SSEEvent&) {}, server.base() + "/", 30, nullptr, ToviModels::Timing::system(),
                              10, false),
                  LLMError(Kind::unauthorized,
                           "Acme asked for a key, and none is saved for it. Add one in Settings \u203A Model.", 401));
    }
    EXPECT_EQ(statusError(429, R"({"message":"slow down"})"),
              LLMError(Kind::rateLimited, "Acme is rate limiting requests. Acme said: slow down", 429));
    // An HTML body is not quoted in the sentence. The plain text in the next case is quoted, with
    // its trailing newline trimmed.
    EXPECT_EQ(statusError(500, "<html><body>oops</body></html>", "text/html"),
              LLMError(Kind::server, "Acme had a problem (500).", 500));
    EXPECT_EQ(statusError(500, "upstream broke\n", "text/plain"),
              LLMError(Kind::server, "Acme had a problem (500). Acme said: upstream broke", 500));
    // A big error body is cut short, and still gives its sentence.
    EXPECT_EQ(statusError(418, std::string(200000, 'x'), "text/plain").kind, Kind::badReply);
}

// A refusal's Retry-After reaches the error, as seconds to wait, for a stream and a whole reply.
TEST(HTTPStream, TheWaitARefusalAsksForTravelsWithItsError) {
    // A date is measured against the reply's own Date header, not the local clock: 08:50:37 less
    // 08:49:37 is 60 seconds. Without a Date there is nothing to subtract from, so no wait is
    // given, and the same goes for a word or a negative number. The lower-case row shows that the
    // header name ignores case and that blanks around the value are dropped.
    const struct {
        std::string headers;
        std::optional<double> retryAfter;
    } cases[] = {
        {"", std::nullopt},
        {"Retry-After: 7\r\n", 7},
        {"retry-after:  12 \r\n", 12},
        {"Retry-After: Sun, 06 Nov 1994 08:50:37 GMT\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n", 60},
        {"Retry-After: Sun, 06 Nov 1994 08:50:37 GMT\r\n", std::nullopt},
        {"Retry-After: soon\r\n", std::nullopt},
        {"Retry-After: -1\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& connection) {
            // Sent as raw text so that the case's header lines go in unchanged. Each one brings
            // its own CR LF, the empty case adds no line at all, and the length of 2 matches the
            // `{}` body.
            connection.send("HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n" + c.headers +
                            "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
        });
        const LLMError streamed = streamError([](const SSEEvent&) {}, server.base() + "/");
        EXPECT_EQ(streamed.kind, Kind::rateLimited);
        EXPECT_EQ(streamed.retryAfter, c.retryAfter);
        auto session = HTTP::makeSession(10);
        try {
            (void)HTTP::get(*session, Http::Request{.url = server.base() + "/"}, "Acme");
            // A 429 has to end in an exception here too; returning the body as a normal reply
            // would lose the wait.
            ADD_FAILURE() << "no error";
        } catch (const LLMError& e) {
            EXPECT_EQ(e.retryAfter, c.retryAfter);
        }
    }
}

TEST(HTTPStream, RefusedConnectionNamesThePlace) {
    int port = LoopbackServer::refusedPort();
    // The sentence names scheme, host and port but drops the path, so `/v1/x` must not show up in
    // it.
    EXPECT_EQ(streamError([](const SSEEvent&) {}, "http://127.0.0.1:" + std::to_string(port) + "/v1/x"),
              LLMError(Kind::network, "Nothing is answering at http://127.0.0.1:" + std::to_string(port) +
                                          ". Is the model server running?"));
}

TEST(HTTPStream, StallSentenceOnTheWatchdogsClock) {
    // Late in the silence the server sends a comment only; it does not count.
    // The comment ends the second event, which is still open, so the client
    // has read the comment by the time it hands that event on.
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        c.beginChunked(200);
        // The first payload is complete JSON, so the arrival of the second data line is enough to
        // dispatch it. The second has no line after it yet and stays pending.
        c.chunk("data: {\"first\":1}\ndata: {\"second\":2}\n");
        // The ping waits for server.release(), which the test calls once its clock stands at 90.0
        // seconds.
        if (!c.holdUntilReleased()) return;
        c.chunk(": ping\n\n");
        // With the connection held open the body does not end, so silence is the only thing left
        // that can end the stream.
        c.holdOpen();
    });
    // Shared with the streaming thread.
    struct Watched {
        ToviCore::ManualClock clock;
        std::atomic<int> events{0};
        ToviTesting::Latch firstEvent{1};
        ToviTesting::Latch secondEvent{1};
    };
    // Shared ownership keeps the clock and the latches alive for the streaming thread even when a
    // failed ASSERT leaves the test body early.
    auto w = std::make_shared<Watched>();
    auto future = ToviTesting::runShared(w, [url = server.base() + "/"](Watched& s) {
        // The increment comes before the comparison, so the first event opens the first latch and
        // a later one opens the second. The count is atomic because the test thread reads it as
        // well.
        return streamError([&](const SSEEvent&) { (++s.events == 1 ? s.firstEvent : s.secondEvent).countDown(); }, url,
                           90.9, nullptr, ToviModels::Timing{&s.clock, &s.clock});
    });
    // The silence is counted from the second data line, which the first
    // event is handed on after, so the clock moves only after it.
    const double guard = std::chrono::duration<double>(ToviTesting::kGuard).count();
    ASSERT_TRUE(w->firstEvent.wait());
    // The clock may move only while the watchdog is asleep on it. Moved earlier, the 90 seconds
    // could pass before the watchdog had started to count them.
    ASSERT_TRUE(w->clock.waitForSleepers(1, guard));
    w->clock.advance(90.0);
    server.release();
    ASSERT_TRUE(w->secondEvent.wait());               // the comment is in
    ASSERT_TRUE(w->clock.waitForSleepers(1, guard));  // not yet: 90.9 s of silence are allowed
    // The clock now stands at 91.0 seconds, past the limit of 90.9. Had the comment counted as a
    // sign of life, only 1.0 second of silence would have passed and the stream would still be
    // open. The sentence says 90 because the fraction is cut off, not rounded.
    w->clock.advance(1.0);
    // settles() puts a bound on the wait. Calling get() on a future that is not ready would block
    // the whole run instead of failing this test.
    ASSERT_TRUE(ToviTesting::settles(future));
    EXPECT_EQ(future.get(), LLMError(Kind::network, "Acme stopped sending anything for 90 seconds."));
    EXPECT_EQ(w->events.load(), 2);
}

TEST(HTTPStream, SilenceBeyondTheSessionTimeout) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        // The headers go out and nothing follows them, so the silence falls inside the body and
        // not before the reply.
        c.beginChunked(200);
        c.holdOpen();
    });
    // The idle watch is on a clock that does not move: only the session's
    // own (real) silence limit can end the stream.
    ToviCore::ManualClock still;
    // The session allows 0.25 seconds and the idle watch 30. The two limits have different
    // sentences, so the text also shows which of them ended the stream.
    EXPECT_EQ(
        streamError([](const SSEEvent&) {}, server.base() + "/", 30, nullptr, ToviModels::Timing{&still, &still}, 0.25),
        LLMError(Kind::network, "Acme took too long to answer."));
}

TEST(HTTPStream, CancelAndHandlerErrors) {
    LoopbackServer server([](const RecordedRequest&, LoopbackConnection& c) {
        c.beginChunked(200);
        c.chunk("data: {\"a\":1}\n\n");
        // The server does not end the reply by itself, so these calls can return only through the
        // cancel or through the handler's own error.
        c.holdOpen();
    });
    auto token = ToviCore::CancelToken::make();
    // The cancel is made from inside the handler, so the stream has to stop while it is still
    // handing on an event.
    EXPECT_EQ(streamError([&](const SSEEvent&) { token->cancel("stopped"); }, server.base() + "/", 30, token),
              LLMError(Kind::cancelled, "Stopped."));
    // Already cancelled: nothing is sent.
    std::size_t before = server.requests().size();
    EXPECT_EQ(streamError([](const SSEEvent&) {}, server.base() + "/", 30, token),
              LLMError(Kind::cancelled, "Stopped."));
    // The error alone would not prove this: a request that was sent and then stopped gives the
    // same one. The server's count shows that none arrived.
    EXPECT_EQ(server.requests().size(), before);
    LLMError mine(Kind::server, "Mine.", 529);
    // An error thrown by the handler comes out as it was, its status 529 included, and is not
    // turned into a network error.
    EXPECT_EQ(streamError([&](const SSEEvent&) { throw mine; }, server.base() + "/"), mine);
}

// A cancel that took the link's handler out just before the transfer ended
// runs it after the call has returned; that late run must not reach the
// finished transfer.
TEST(HTTPStream, LateCancelAfterTheCallReturned) {
    struct Case {
        const char* name;
        std::function<void(const std::string& url, const std::shared_ptr<ToviCore::CancelToken>&)> call;
    };
    // Each call makes its own session, which goes out of scope before callReturned is counted
    // down. The late handler therefore runs when the session variable is gone as well as the
    // transfer.
    const std::vector<Case> cases = {
        {"plain request",
         [](const std::string& url, const std::shared_ptr<ToviCore::CancelToken>& token) {
             auto session = HTTP::makeSession(10);
             EXPECT_EQ(HTTP::get(*session, Http::Request{.url = url}, "Acme", token), "{}");
         }},
        {"event stream",
         [](const std::string& url, const std::shared_ptr<ToviCore::CancelToken>& token) {
             auto session = HTTP::makeSession(10);
             auto raw = HTTP::streamSSE(
                 *session, Http::Request{.url = url}, "Acme", 30, [](const SSEEvent&) {}, token);
             // The reply has no data lines, so the stream returns its body raw, which also shows
             // that the transfer ended normally.
             EXPECT_EQ(raw, std::optional<std::string>("{}"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared with the calling and the cancelling thread.
        struct Steps {
            // handlersTaken opens once the cancel is under way, and callReturned once the call is
            // over. Between them they force the order that would otherwise be a rare race.
            ToviTesting::Latch handlersTaken{1}, callReturned{1};
        };
        auto steps = std::make_shared<Steps>();
        LoopbackServer server([steps](const RecordedRequest&, LoopbackConnection& conn) {
            // Holding the reply back until the cancel has begun makes the transfer finish while
            // the cancel is still in progress.
            EXPECT_TRUE(steps->handlersTaken.wait());
            conn.reply(200, "{}");
        });
        // The handler below has to be added before the call starts. Added later, it would stand
        // behind the link's own handler and could not hold it back.
        auto token = ToviCore::CancelToken::make();
        // Runs first when the token is cancelled, holding back the link's
        // handler until the call has returned.
        token->addHandler([steps] {
            steps->handlersTaken.countDown();
            EXPECT_TRUE(steps->callReturned.wait());
        });
        auto call = ToviTesting::runAsync([steps, token, run = c.call, url = server.base() + "/"] {
            run(url, token);
            steps->callReturned.countDown();
        });
        // Cancelling before the request has arrived could make the call stop without sending
        // anything, and the race would not take place.
        ASSERT_TRUE(server.waitForRequests(1));
        // cancel() blocks in the first handler until the call has returned, so it needs a thread
        // of its own; on the test thread it would hold up the checks below.
        auto cancelled = ToviTesting::runAsync([token] { token->cancel("late"); });
        // The call has to settle first, because its return is what lets the cancelling thread go
        // on to the link's handler.
        ASSERT_TRUE(ToviTesting::settles(call));
        ASSERT_TRUE(ToviTesting::settles(cancelled));
    }
}

TEST(HTTPErrors, ServerMessage) {
    struct Case {
        std::string body;
        std::optional<std::string> message;
    };
    // `error` may be an object with a message or a plain string, and `message` is taken before
    // `detail`. In a list only the first element counts, so a message in the second one is not
    // found. JSON of another shape gives nothing, while text that is not JSON is trimmed and used,
    // unless it is markup or empty. The last row shows the limit: 400 characters are cut to 300.
    const Case cases[] = {
        {R"({"error":{"message":"m1"}})", "m1"},
        {R"({"error":"m2"})", "m2"},
        {R"({"message":"m3","detail":"d"})", "m3"},
        {R"({"detail":"m4"})", "m4"},
        {R"({"detail":[{"msg":"m5"}]})", "m5"},
        {R"({"error":{"code":1}})", std::nullopt},
        {R"([{"error":{"message":"first"}}])", "first"},
        {R"([{"x":1},{"error":{"message":"later"}}])", std::nullopt},
        {R"("a bare string")", std::nullopt},
        {"42", std::nullopt},
        {"  plain words \n", "plain words"},
        {"\n<!doctype html>", std::nullopt},
        {"", std::nullopt},
        {std::string(400, 'y'), std::string(300, 'y')},
    };
    for (const auto& c : cases) EXPECT_EQ(HTTP::serverMessage(c.body), c.message) << c.body;
}

TEST(HTTPErrors, StatusTable) {
    struct Case {
        int status;
        Kind kind;
        std::string sentence;
    };
    // The rows with their own sentence come first. The rest go by range: 418 stands for the other
    // 4xx codes and is a bad reply, while 503 and also 302 count as trouble on the server's side.
    const Case cases[] = {
        {401, Kind::unauthorized, "P refused the key."},
        {403, Kind::unauthorized, "P refused the key."},
        {404, Kind::notConfigured, "P does not know this model or address."},
        {408, Kind::network, "P timed out."},
        {429, Kind::rateLimited, "P is rate limiting requests."},
        {418, Kind::badReply, "P rejected the request (418)."},
        {503, Kind::server, "P had a problem (503)."},
        {302, Kind::server, "P had a problem (302)."},
    };
    // The empty body leaves out the part with the server's words, so the fixed sentence is
    // compared alone, along with the status.
    for (const auto& c : cases) EXPECT_EQ(HTTP::errorFor(c.status, "", "P"), LLMError(c.kind, c.sentence, c.status));
    // A 503 may pass on its own, so trying again can help; a refused key stays refused however
    // often it is sent.
    EXPECT_TRUE(HTTP::errorFor(503, "", "P").isTransient());
    EXPECT_FALSE(HTTP::errorFor(401, "", "P").isTransient());
    // A request that carried no key was not refused one.
    for (const int status : {401, 403})
        EXPECT_EQ(HTTP::errorFor(status, R"({"error":{"message":"auth needed"}})", "P", false),
                  LLMError(Kind::unauthorized,
                           "P asked for a key, and none is saved for it. Add one in Settings \u203A Model. P said: "
                           "auth needed",
                           status));
}

TEST(HTTPErrors, TransportTable) {
    using Code = Http::ErrorCode;
    struct Case {
        Code code;
        std::string sentence;
        // Only the cancelled row overrides this default, because being stopped on request is not a
        // network failure.
        Kind kind = Kind::network;
    };
    const std::string url = "https://api.example.com/v1/messages";
    // Where a sentence names a place it gives scheme and host only, so the path of `url` must not
    // appear. Two codes share the sentence about no connection and two the one about the secure
    // connection. Only `other` passes on the text of the Http::Error.
    const Case cases[] = {
        {Code::cancelled, "Stopped.", Kind::cancelled},
        {Code::cannotConnectToHost, "Nothing is answering at https://api.example.com. Is the model server running?"},
        {Code::timedOut, "P took too long to answer."},
        {Code::notConnectedToInternet, "No network connection to P."},
        {Code::networkConnectionLost, "No network connection to P."},
        {Code::cannotFindHost, "Could not find https://api.example.com."},
        {Code::secureConnectionFailed, "The secure connection to https://api.example.com failed."},
        {Code::serverCertificateUntrusted, "The secure connection to https://api.example.com failed."},
        {Code::other, "Could not reach P: it broke"},
    };
    for (const auto& c : cases) {
        // The mapper takes an exception_ptr, so it can be given different exception types:
        // Http::Error here, CancellationError and LLMError further down.
        auto e = HTTP::mapTransportError(std::make_exception_ptr(Http::Error(c.code, "it broke")), "P", url);
        EXPECT_EQ(e, LLMError(c.kind, c.sentence)) << c.sentence;
    }
    EXPECT_EQ(HTTP::mapTransportError(std::make_exception_ptr(ToviCore::CancellationError()), "P", url),
              LLMError(Kind::cancelled, "Stopped."));
    LLMError own(Kind::badReply, "Own.");
    // An LLMError already has its final kind and sentence, so it comes back unchanged and is not
    // wrapped a second time.
    EXPECT_EQ(HTTP::mapTransportError(std::make_exception_ptr(own), "P", url), own);
    // Without a URL there is no place to name, so the sentence falls back to the provider's name.
    EXPECT_EQ(HTTP::mapTransportError(std::make_exception_ptr(Http::Error(Code::cannotFindHost, "")), "P", std::nullopt)
                  .message,
              "Could not find P.");
    // An address without a scheme is read as http. The port is kept and the path dropped.
    EXPECT_EQ(HTTP::place("localhost:1234/v1"), "http://localhost:1234");
    EXPECT_EQ(HTTP::place("http://10.0.0.2/v1"), "http://10.0.0.2");
}

TEST(HTTPHosts, PrivateByTheURLsHost) {
    const std::pair<const char*, bool> hosts[] = {
        {"http://10.0.0.7", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://169.254.3.4", true},
        {"http://172.16.0.1", true},
        {"http://172.31.255.255", true},
        {"http://192.168.0.10:1234", true},
        {"http://[::1]:8000", true},
        {"http://printer.local", true},
        {"http://LOCALHOST", true},
        {"http://api.localhost", true},
        {"http://172.32.0.1", false},
        {"http://192.169.0.1", false},
        {"http://100.64.0.1", false},
        {"http://10.0.0.256", false},
        {"http://10.0.0", false},
        {"http://010.0.0.1", true},
        {"http://10.0.0.99999999999", false},
        {"http://1.2.3.4.5", false},
        {"https://api.openai.com/v1", false},
        {"http://localhost.example", false},
        {"no host at all", false},
    };
    for (auto [url, isPrivate] : hosts) EXPECT_EQ(HTTP::isPrivateHost(url), isPrivate) << url;
    // The form that takes a bare host name accepts an IPv6 address still in its brackets.
    EXPECT_TRUE(HTTP::isPrivateHostName("[::1]"));
}

TEST(HTTPWholeBody, Forms) {
    // When the body holds one JSON value per line the values are gathered into an array. The line
    // that cannot be read is left out and does not spoil the rest.
    EXPECT_EQ(HTTP::wholeBody("{\"a\":1}\n{\"b\":2}\nnot json\n", "P"),
              JSON::array({JSON::object({{"a", 1}}), JSON::object({{"b", 2}})}));
    // The reply does not have to be an object; a bare number surrounded by blanks is read as well.
    EXPECT_EQ(HTTP::wholeBody(" 7 ", "P"), JSON(7));
    // Returns the error that wholeBody throws. If it throws nothing, the `none` error comes back
    // and fails the comparison.
    auto refused = [](std::string body) {
        try {
            HTTP::wholeBody(body, "P");
        } catch (const LLMError& e) {
            return e;
        }
        return LLMError(Kind::cancelled, "none");
    };
    EXPECT_EQ(refused(" \n\t"), LLMError(Kind::badReply, "P sent an empty reply."));
    // Markup is recognised behind leading newlines and gets a sentence of its own, since a sign-in
    // page needs another remedy than a garbled reply.
    EXPECT_EQ(refused("\n\n<html>sign in</html>"),
              LLMError(Kind::badReply,
                       "P sent a web page instead of a model reply. A proxy or sign-in page may be in the way."));
    EXPECT_EQ(refused("nope"), LLMError(Kind::badReply, "P sent a reply Lanternfly could not read."));
}

// A watch on its own clock, shared with the thread that runs it.
struct RunningWatch {
    explicit RunningWatch(double timeout) : watch(timeout, {&clock, &clock}) {}
    // Declared before `watch`, which is built with pointers to it. Members are destroyed in
    // reverse order, so the clock outlives the watch; swapping the two would break that.
    ToviCore::ManualClock clock;
    ToviModels::IdleWatch watch;
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    // Atomic because the thread that runs the watch raises it while the test thread reads it.
    std::atomic<int> fired{0};
};

// Runs the watch on another thread and passes the shared pointer along, so the state stays alive
// until that thread is done. The future settles when the watch fires or its token is cancelled.
std::future<void> runWatch(const std::shared_ptr<RunningWatch>& w) {
    return ToviTesting::runShared(w, [](RunningWatch& s) { s.watch.run([&] { ++s.fired; }, *s.token); });
}

TEST(HTTPIdleWatch, TimeoutAndFiring) {
    ToviCore::ManualClock clock;
    // 0.01 seconds would be 10 ms and is raised to 50 ms. 90.9 seconds keeps its fraction here and
    // becomes 90900 ms.
    EXPECT_EQ(ToviModels::IdleWatch(0.01, {&clock, &clock}).timeoutMs, 50);
    EXPECT_EQ(ToviModels::IdleWatch(90.9, {&clock, &clock}).timeoutMs, 90900);
    auto watched = std::make_shared<RunningWatch>(1.0);
    auto runner = runWatch(watched);
    ASSERT_TRUE(watched->clock.waitForSleepers(1));
    watched->clock.advance(0.6);
    watched->watch.touch();  // a sign of life at 0.6 s: the silence starts again
    ASSERT_TRUE(watched->clock.waitForSleepers(1));
    // The clock reaches 1.2 seconds, past the limit if counted from the start, but only 0.6
    // seconds after the touch.
    watched->clock.advance(0.6);
    ASSERT_TRUE(watched->clock.waitForSleepers(1));
    // The count is read once the watch is asleep again. Read straight after the advance, a zero
    // might only mean that the watch had not run yet.
    EXPECT_EQ(watched->fired.load(), 0);
    // At 1.7 seconds the silence since the touch is 1.1 seconds, over the limit of 1.0, so the
    // watch fires, once.
    watched->clock.advance(0.5);
    ASSERT_TRUE(ToviTesting::settles(runner));
    EXPECT_EQ(watched->fired.load(), 1);
    EXPECT_TRUE(watched->watch.fired());
    // Cancelled, it returns without firing.
    auto quiet = std::make_shared<RunningWatch>(5);
    auto t = runWatch(quiet);
    ASSERT_TRUE(quiet->clock.waitForSleepers(1));
    // The clock does not move in this part, so the cancel itself has to wake the sleeping watch.
    quiet->token->cancel("done");
    ASSERT_TRUE(ToviTesting::settles(t));
    EXPECT_FALSE(quiet->watch.fired());
    // A time-out that is not a finite number means no limit at all.
    for (double endless : {INFINITY, NAN}) {
        SCOPED_TRACE(endless);
        auto never = std::make_shared<RunningWatch>(endless);
        auto w = runWatch(never);
        EXPECT_TRUE(never->clock.waitForSleepers(1));
        // A billion seconds go by and the watch still sleeps. Only the cancel ends it, so a run
        // without a limit needs a token that will be cancelled.
        never->clock.advance(1e9);
        EXPECT_TRUE(never->clock.waitForSleepers(1));
        never->token->cancel("done");
        ASSERT_TRUE(ToviTesting::settles(w));
        EXPECT_FALSE(never->watch.fired());
    }
}

TEST(HTTPEventStream, CancellationBecomesStopped) {
    auto token = ToviCore::CancelToken::make();
    std::vector<ToviCore::LLMEvent> seen;
    try {
        ToviModels::makeEventStream(
            [&](const ToviModels::EventEmitter& emit) {
                emit(ToviCore::LLMEvent::text("a"));
                // The first event has already reached the sink. The token is cancelled before the
                // second, which must be held back, so `seen` stays at one.
                token->cancel("stopped");
                emit(ToviCore::LLMEvent::text("b"));
            },
            [&](const ToviCore::LLMEvent& e) { seen.push_back(e); }, token);
        ADD_FAILURE();
    } catch (const LLMError& e) {
        // Only LLMError is caught here, so a CancellationError that came out unmapped would fail
        // the test.
        EXPECT_EQ(e, LLMError(Kind::cancelled, "Stopped."));
    }
    EXPECT_EQ(seen.size(), 1u);
    try {
        // An error from the producer passes through unchanged, and a null token is accepted for a
        // stream that cannot be cancelled.
        ToviModels::makeEventStream([](const ToviModels::EventEmitter&) { throw LLMError(Kind::server, "S."); },
                                    [](const ToviCore::LLMEvent&) {}, nullptr);
    } catch (const LLMError& e) {
        EXPECT_EQ(e, LLMError(Kind::server, "S."));
    }
}
