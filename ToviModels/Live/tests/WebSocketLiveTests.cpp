/*
 * Drives a live socket against a scripted WebSocket peer and checks what each side sees: the
 * messages sent, the events queued and the reason a connection ends. Wired joins the parts, so a
 * server message goes through the dialect's parse into the queue while the end is kept for
 * waitForEnd. Most tests open the socket, make the peer act by command, then take events in order
 * or wait for the end. Tests that need the peer are skipped where it cannot run; the first two
 * need none.
 */
#include "ToviModels/Live/WebSocketLive.h"

#include <gtest/gtest.h>

#include "ToviModels/Live/GeminiLiveDialect.h"
#include "ToviModels/Live/LiveEventQueue.h"
#include "ToviModels/Live/OmniDuplexDialect.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/WebSocketPeer.h"

using namespace ToviModels;
using E = LiveEvent;
using ToviTesting::WebSocketPeer;

namespace {

// A socket wired as a connection wires it: each message through the
// dialect into a queue, and the end kept.
struct Wired {
    // Declared before queue because members are initialised in declaration order, and the queue's
    // callback captures a weak pointer made from this one.
    std::shared_ptr<WebSocketLive> socket;
    LiveEventQueue queue;
    // Guards reason, which the end callback writes and the waiting test reads.
    std::mutex lock;
    std::condition_variable ended;
    // The outer optional tells whether an end has arrived at all; the inner one is empty when that
    // end was clean.
    std::optional<std::optional<LiveSocket::Ending>> reason;

    // The queue's callback closes the socket when the limits are passed. It holds only a weak
    // pointer, so the queue does not keep alive a socket that was otherwise released.
    Wired(const std::string& url, ToviPlatform::Http::Headers headers,
          ToviPlatform::WebSocket::Options transport = WebSocketLive::standardTransport(),
          LiveEventQueue::Limits limits = {})
        : socket(std::make_shared<WebSocketLive>(url, std::move(headers), std::move(transport))),
          queue(Timing::system(), limits, [weak = std::weak_ptr<WebSocketLive>(socket)] {
              if (auto s = weak.lock()) s->close();
          }) {}

    std::unique_ptr<LiveDialect> dialect;

    // Takes its own clone of the dialect, so a caller may pass a temporary such as
    // OmniDuplexDialect(). The clone must exist before the socket opens, since the message
    // callback uses it at once.
    void open(const LiveDialect& given) {
        dialect = given.clone();
        socket->open([this](const std::string& text) { queue.push(dialect->parse(text)); },
                     [this](std::optional<LiveSocket::Ending> why) {
                         std::lock_guard<std::mutex> guard(lock);
                         reason = std::move(why);
                         ended.notify_all();
                     });
    }
    // The end's sentence, none for a clean end.
    std::optional<std::string> waitForEnd() {
        std::unique_lock<std::mutex> guard(lock);
        // The wait is bounded, so a missing end fails the test instead of hanging it. The
        // placeholder sentence keeps a time-out from looking like nullopt, which means a clean
        // end.
        if (!ended.wait_for(guard, ToviTesting::kGuard, [&] { return reason.has_value(); })) {
            ADD_FAILURE() << "no end";
            return "(no end)";
        }
        if (!*reason) return std::nullopt;
        return (*reason)->sentence;
    }
    // The status that refused the upgrade, as the end carries it.
    std::optional<int> refusedStatus() {
        // Does not wait, so call it after waitForEnd. It gives nullopt when no end has arrived,
        // when the end was clean, and when the end carries no status.
        std::lock_guard<std::mutex> guard(lock);
        return reason && *reason ? (*reason)->refusedStatus : std::nullopt;
    }
    LiveEvent next() {
        auto item = queue.take(60);
        EXPECT_TRUE(item);
        // An empty take has already been recorded as a failure; returning Other lets the test go
        // on without reading an empty item.
        return item ? item->event : LiveEvent(E::Other{});
    }
};

// Compares the whole sentence and also requires that no HTTP status is attached, so a failure made
// locally cannot pass for a server's answer.
void expectNetworkError(const std::function<void()>& f, const std::string& sentence) {
    try {
        f();
        ADD_FAILURE() << "no error; expected " << sentence;
    } catch (const ToviCore::LLMError& e) {
        EXPECT_EQ(e.kind, ToviCore::LLMError::Kind::network);
        EXPECT_EQ(e.message, sentence);
        EXPECT_EQ(e.status, std::nullopt);
    }
}

}  // namespace

TEST(WebSocketLive, SendBeforeOpenAndAfterCloseFail) {
    WebSocketLive socket("ws://127.0.0.1:1/", {});
    expectNetworkError([&] { socket.send("x"); }, "The live connection is not open.");
    // Closing is final even for a socket that was never opened: send now gives the closed sentence
    // instead of the not-open one, and a later open is refused too.
    socket.close();
    expectNetworkError([&] { socket.send("x"); }, "The live connection is closed.");
    expectNetworkError([&] { socket.open([](const std::string&) {}, [](std::optional<LiveSocket::Ending>) {}); },
                       "The live connection is closed.");
}

TEST(WebSocketLive, RefusesCredentialsInTheAddressAndKeysInTheClear) {
    // Credentials can sit in the user part of an address or in its query; both are refused by open
    // itself, by throwing, not through the end callback.
    for (const char* url : {"ws://user:key@127.0.0.1/", "wss://h.example/live?key=abc"}) {
        WebSocketLive socket(url, {});
        try {
            socket.open([](const std::string&) {}, [](std::optional<LiveSocket::Ending>) {});
            ADD_FAILURE() << url;
        } catch (const ToviCore::LLMError& e) {
            EXPECT_EQ(e.message, "The address is not usable: it carries credentials.");
            // Both addresses contain the letters "key", so their absence shows that this part was
            // not copied into the message.
            EXPECT_EQ(e.message.find("key"), std::string::npos) << "the address is not repeated";
        }
    }
    WebSocketLive lan("ws://192.168.1.20:8091/v1/duplex", {{"Authorization", "Bearer k"}});
    expectNetworkError([&] { lan.open([](const std::string&) {}, [](std::optional<LiveSocket::Ending>) {}); },
                       "The key was not sent because 192.168.1.20:8091 is another computer reached without "
                       "encryption; use a wss:// address for it, or remove its key.");
}

TEST(WebSocketLive, DuplexServerConversationInOrder) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    OmniDuplexDialect omni;
    Wired wired(peer.url("/v1/duplex"), {{"Authorization", "Bearer sk-live-1"}});
    wired.open(omni);
    ASSERT_TRUE(peer.waitForEvent("open"));
    ASSERT_TRUE(peer.send(R"({"type":"session.created","capabilities":{"tool_mode":"auto"}})"));
    // The tool_mode "auto" in the server's capabilities is what turns into toolCalls = true.
    EXPECT_EQ(wired.next(), LiveEvent(E::Ready{.toolCalls = true}));
    for (const auto& m : omni.setup("m", "Be brief.", {}, true)) wired.socket->send(m);
    for (const auto& m : omni.userText("hi")) wired.socket->send(m);
    // One message from setup and one from userText make the two that are awaited.
    ASSERT_TRUE(peer.waitForMessages(2));
    // The comparison is on exact text, so the order of the JSON keys counts as well as their
    // values.
    EXPECT_EQ(peer.messages(),
              (std::vector<std::string>{R"({"extra_body":{"auto_response":true},"instructions":"Be brief.",)"
                                        R"("modalities":["text","audio","video"],"model":"m",)"
                                        R"("output_modalities":["text"],"tools":[],"type":"session.update"})",
                                        R"({"text":"hi","type":"input.text.append"})"}));
    auto upgrade = peer.waitForEvent("upgrade");
    EXPECT_EQ((*upgrade)["path"], "/v1/duplex");
    EXPECT_EQ((*upgrade)["headers"]["authorization"], "Bearer sk-live-1");
    // The first and last positions are equal only if the key occurs once, and the check above has
    // already found that one in the authorization header.
    EXPECT_EQ(upgrade->dump().find("sk-live-1"), upgrade->dump().rfind("sk-live-1")) << "the key only in its header";

    for (const char* m : {R"({"type":"response.created","response":{"id":"r1"}})",
                          R"({"type":"response.output_text.delta","delta":"Hel"})",
                          R"({"type":"response.output_text.delta","delta":"lo"})", R"({"type":"response.done"})"})
        ASSERT_TRUE(peer.send(m));
    EXPECT_EQ(wired.next(), LiveEvent(E::ResponseStarted{.id = "r1"}));
    EXPECT_EQ(wired.next(), LiveEvent(E::Text{.text = "Hel"}));
    EXPECT_EQ(wired.next(), LiveEvent(E::Text{.text = "lo"}));
    EXPECT_EQ(wired.next(), LiveEvent(E::ResponseDone{}));
    // The response.created message carried the id r1, and the queue remembers that this server
    // names its responses.
    EXPECT_TRUE(wired.queue.namesResponses());

    // The dialect's farewell has to be sent before close(), after which send throws. The peer must
    // receive it as its last message and then see the normal code 1000.
    for (const auto& m : omni.close()) wired.socket->send(m);
    wired.socket->close();
    EXPECT_EQ(wired.waitForEnd(), std::nullopt);
    auto closed = peer.waitForEvent("close");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["code"], 1000);
    EXPECT_EQ(peer.messages().back(), R"({"type":"session.close"})");
}

TEST(WebSocketLive, HostedServiceConversationOverTls) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer({.tls = true});
    GeminiLiveDialect gemini("gemini-live-1");
    auto transport = WebSocketLive::standardTransport();
    // The peer's certificate comes from its own authority, which the client has to be given or the
    // TLS handshake would fail.
    transport.trustedCertificates = peer.authorityPEM();
    Wired wired(peer.url("/v1beta/interactions/live"), {{"x-goog-api-key", "AIza-key"}}, transport);
    wired.open(gemini);
    for (const auto& m : gemini.setup("gemini-live-1", "i", {}, true)) wired.socket->send(m);
    for (const auto& m : gemini.media(std::string("\xff\xd8"), 0.1)) wired.socket->send(m);
    // One setup message and two media messages: with a picture, media puts a second message after
    // the one it also makes without a picture.
    ASSERT_TRUE(peer.waitForMessages(3));
    auto messages = peer.messages();
    EXPECT_EQ(messages[0], R"({"event_type":"interaction.create","model":"gemini-live-1","system_instruction":"i",)"
                           R"("tools":[]})");
    EXPECT_EQ(messages[1], gemini.media(std::nullopt, 0.1)[0]);
    EXPECT_EQ(messages[2], gemini.media(std::string("\xff\xd8"), 0.1)[1]);
    auto upgrade = peer.waitForEvent("upgrade");
    EXPECT_EQ((*upgrade)["path"], "/v1beta/interactions/live");
    EXPECT_EQ((*upgrade)["headers"]["x-goog-api-key"], "AIza-key");
    // The key travels in x-goog-api-key alone; the socket must not add an authorization header of
    // its own.
    EXPECT_FALSE((*upgrade)["headers"].contains("authorization"));
    ASSERT_TRUE(peer.send(R"({"event_type":"interaction.created"})"));
    ASSERT_TRUE(peer.send(R"({"event_type":"output.transcript.delta","text":"ok","source":"user"})"));
    ASSERT_TRUE(peer.send(R"({"event_type":"output.transcript.delta","text":"Done."})"));
    ASSERT_TRUE(peer.send(R"({"event_type":"interaction.completed"})"));
    EXPECT_EQ(wired.next(), LiveEvent(E::Ready{.toolCalls = true}));
    // The transcript with source "user" is what the user said, so it becomes Other; the one
    // without a source is the model's text.
    EXPECT_EQ(wired.next(), LiveEvent(E::Other{}));
    EXPECT_EQ(wired.next(), LiveEvent(E::Text{.text = "Done."}));
    EXPECT_EQ(wired.next(), LiveEvent(E::Closed{}));
}

TEST(WebSocketLive, BinaryMessagesThatAreUtf8AreTextOthersAreDropped) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    OmniDuplexDialect omni;
    Wired wired(peer.url(), {});
    wired.open(omni);
    ASSERT_TRUE(peer.waitForEvent("open"));
    // {"type":"session.closed"} as binary, then two bytes that are not UTF-8.
    ASSERT_TRUE(peer.command({{"op", "sendBinary"}, {"b64", "/94="}}));
    ASSERT_TRUE(peer.command({{"op", "sendBinary"}, {"b64", "eyJ0eXBlIjoic2Vzc2lvbi5jbG9zZWQifQ=="}}));
    ASSERT_TRUE(peer.send(R"({"type":"response.done"})"));
    EXPECT_EQ(wired.next(), LiveEvent(E::Closed{}));
    EXPECT_EQ(wired.next(), LiveEvent(E::ResponseDone{}));
    // Three messages were sent but two were pushed, so the binary one that is not UTF-8 never
    // became an event, not even Other. It also did not end the connection.
    EXPECT_EQ(wired.queue.pushed(), 2);
}

TEST(WebSocketLive, EndsAreReportedOnceWithTheSocketsReason) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    struct Case {
        WebSocketPeer::Setup setup;
        const char* op;  // what the peer does once open, if anything
        std::string reason;
        // Rows that leave this out get nullopt, which is expected when the end was not caused by
        // the answer to the upgrade. The bad handshake still carries 101, because the server did
        // answer with that status.
        std::optional<int> refusedStatus;
    };
    const std::vector<Case> cases{
        {{.status = 401}, nullptr, "The server refused the upgrade (401).", 401},
        {{.status = 403}, nullptr, "The server refused the upgrade (403).", 403},
        {{.status = 301},
         nullptr,
         "The server answered the upgrade with a redirect (301), which is not followed.",
         301},
        {{.status = 500}, nullptr, "The server refused the upgrade (500).", 500},
        {{.tls = true, .untrusted = true}, nullptr, "The server's certificate is not trusted."},
        {{.badAccept = true},
         nullptr,
         "The server's answer to the upgrade is not a valid handshake, so it was refused.",
         101},
        {{}, "big", "A message from the server was larger than 16777216 bytes."},
        {{.tls = true}, "big", "A message from the server was larger than 16777216 bytes."},
        {{}, "close", "The server closed the connection (code 1000)."},
        {{.tls = true}, "close", "The server closed the connection (code 1000)."},
    };
    for (const auto& c : cases) {
        WebSocketPeer peer(c.setup);
        auto transport = WebSocketLive::standardTransport();
        // Set for every row, so the untrusted row has to fail even though the client was given an
        // authority.
        transport.trustedCertificates = peer.authorityPEM();
        Wired wired(peer.url(), {{"Authorization", "Bearer k"}}, transport);
        wired.open(OmniDuplexDialect());
        if (c.op) {
            ASSERT_TRUE(peer.waitForEvent("open"));
            // The size is 16 * 1024 * 1024 + 1 = 16777217 bytes, one more than the limit named in
            // the expected sentence.
            if (std::string(c.op) == "big")
                ASSERT_TRUE(peer.command({{"op", "sendBig"}, {"bytes", 16 * 1024 * 1024 + 1}}));
            else
                ASSERT_TRUE(peer.command({{"op", "close"}, {"code", 1000}}));
        }
        const auto end = wired.waitForEnd();
        EXPECT_EQ(end, c.reason);
        EXPECT_EQ(wired.refusedStatus(), c.refusedStatus) << c.reason;
        EXPECT_EQ(end.value_or("").find("127.0.0.1"), std::string::npos) << "never the address";
        if (!c.op) {
            ASSERT_TRUE(peer.command({{"op", "noop"}}));
            // At most one, not exactly one, because a connection that fails in the TLS handshake
            // never gets as far as an upgrade request.
            EXPECT_LE(peer.events("upgrade").size(), 1u) << "no retry";
        }
        // Once dropped, the socket keeps its reason and repeats it on later sends, so this differs
        // from the sentence after a local close().
        expectNetworkError([&] { wired.socket->send("x"); }, "The live connection dropped: " + c.reason);
    }
}

TEST(WebSocketLive, ASilentServerIsDroppedByTheIdleTimeOut) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    auto transport = WebSocketLive::standardTransport();
    transport.idleTimeout = 0.4;
    Wired wired(peer.url(), {}, transport);
    wired.open(OmniDuplexDialect());
    // Sent straight after open, without waiting for the peer to report the connection, so send has
    // to accept a message this early.
    wired.socket->send("x");
    ASSERT_TRUE(peer.command({{"op", "stall"}}));
    EXPECT_EQ(wired.waitForEnd(), "The server stopped answering.");
}

TEST(WebSocketLive, AFloodNobodyTakesClosesTheConnection) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    // The byte limit of 1 << 20 is far above what 51 of these short messages need, so the limit of
    // 50 events is the one reached.
    Wired wired(peer.url(), {}, WebSocketLive::standardTransport(), {.events = 50, .bytes = 1 << 20});
    wired.open(OmniDuplexDialect());
    ASSERT_TRUE(peer.waitForEvent("open"));
    ASSERT_TRUE(peer.command({{"op", "flood"}, {"count", 500}, {"text", R"({"type":"response.done"})"}}));
    EXPECT_EQ(wired.waitForEnd(), std::nullopt);  // closed by the overflow, not by the server
    auto closed = peer.waitForEvent("close");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["code"], 1000);
    // Fifty events fit, and the push that goes over the limit adds one Failed event: 50 + 1 = 51.
    // The rest of the 500 add nothing.
    EXPECT_EQ(wired.queue.pushed(), 51);
    std::optional<LiveEventQueue::Item> last;
    while (auto item = wired.queue.takeQueued()) last = item;
    // The failure must be the last item, behind the events queued before it, so a reader learns
    // why the stream stops after taking what did arrive.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->event, LiveEvent(E::Failed{.code = "closed", .message = LiveEventQueue::overflowSentence}));
}

TEST(WebSocketLive, ReleasingTheSocketClosesItsConnection) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    WebSocketPeer peer;
    int ends = 0;
    {
        // This is the only owner, so leaving the block releases the socket without a call to
        // close().
        auto socket = std::make_shared<WebSocketLive>(peer.url(), ToviPlatform::Http::Headers{});
        socket->open([](const std::string&) {}, [&](std::optional<LiveSocket::Ending>) { ++ends; });
        socket->send("x");
    }
    auto closed = peer.waitForEvent("close");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["code"], 1000);
    // The callback refers to a local of this test. A call after the release could reach an owner
    // that no longer exists, hence the strict zero.
    EXPECT_EQ(ends, 0) << "nothing is called once the socket is gone";
}
