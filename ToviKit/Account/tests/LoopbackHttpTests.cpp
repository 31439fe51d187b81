// The sign-in's loopback ends: request heads read strictly, the redirect
// listener's one callback, and what it refuses on the way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ToviKit/Account/LoopbackHttp.h"
#include "ToviKit/Account/RedirectListener.h"

namespace ToviKit {
namespace {

using LoopbackHttp::parseHead;

// Sends the bytes to 127.0.0.1:port and reads the answer to its end; empty
// when the connection is refused.
std::string rawExchange(int port, const std::string& bytes) {
    // A plain socket rather than the HTTP client, so that malformed requests can be sent byte for
    // byte.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (;;) {
            pollfd polled{fd, POLLIN, 0};
            // Ten seconds of silence end the read with whatever has come so far, so a listener
            // that never answers fails an expectation instead of hanging the test.
            if (::poll(&polled, 1, 10'000) <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means the other side closed the connection, which is how the end of an answer
            // is known here; Content-Length is not looked at.
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

// The host is passed apart from the port, so a test can connect to the listener while naming
// another site.
std::string get(int port, const std::string& target, const std::string& host) {
    return rawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n");
}

int portOf(const RedirectListener& listener) {
    return std::stoi(listener.redirect().substr(std::string("http://127.0.0.1:").size()));
}

TEST(LoopbackHttpHead, ReadsOnlyWellFormedHeads) {
    // parseHead takes the head without the blank line that ends it. Spaces around a value are
    // dropped ("  2 " reads as "2"), a header may be empty, and lower-case names find headers
    // written in another case.
    const auto head = parseHead("POST /a?b=c HTTP/1.1\r\nHost: 127.0.0.1:9\r\nContent-Length:  2 \r\nX-Y:");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "POST");
    EXPECT_EQ(head->target, "/a?b=c");
    EXPECT_EQ(head->header("host"), "127.0.0.1:9");
    EXPECT_EQ(head->header("content-length"), "2");
    EXPECT_EQ(head->header("x-y"), "");
    EXPECT_EQ(LoopbackHttp::bodyLength(*head), 2u);
    // The vector's type is spelled out because the last entry is a std::string among literals. The
    // targets refused include an absolute address, one that does not begin with a slash, and raw
    // control or non-ASCII bytes, which have to be percent-encoded. A trailing line break is
    // refused too, as is a header of 9000 characters.
    for (const std::string& bad : std::vector<std::string>{"",
                                                           "GET",
                                                           "GET /",
                                                           "GET / HTTP/2",
                                                           "get / HTTP/1.1",
                                                           "GET  / HTTP/1.1",
                                                           "GET x HTTP/1.1",
                                                           "GET http://a/ HTTP/1.1",
                                                           "GET /a b HTTP/1.1",
                                                           "GET /\x7f HTTP/1.1",
                                                           "GET /\xc3\xa9 HTTP/1.1",
                                                           "GET / HTTP/1.1\r\nNo colon",
                                                           "GET / HTTP/1.1\r\n: empty name",
                                                           "GET / HTTP/1.1\r\nA b: c",
                                                           "GET / HTTP/1.1\r\n folded: line",
                                                           "GET / HTTP/1.1\r\nA: b\rc",
                                                           "GET / HTTP/1.1\r\nA: b\nc",
                                                           "GET / HTTP/1.1\r\n",
                                                           "GET / HTTP/1.1 \r\nA: b",
                                                           "GET / HTTP/1.1\r\nA: " + std::string(9000, 'x')})
        EXPECT_FALSE(parseHead(bad)) << bad;
}

TEST(LoopbackHttpHead, BodyLengthIsOneBoundedNumber) {
    // No Content-Length means no body, so the length is 0; nullopt means the request must be
    // refused. 65536 is the largest length taken, and the twenty nines would overflow 64 bits. A
    // repeated header is refused even when both values agree, and so is a chunked body.
    const struct {
        const char* headers;
        std::optional<std::size_t> length;
    } cases[] = {
        {"", 0},
        {"\r\nContent-Length: 0", 0},
        {"\r\nContent-Length: 65536", 65536},
        {"\r\nContent-Length: 65537", std::nullopt},
        {"\r\nContent-Length: 99999999999999999999", std::nullopt},
        {"\r\nContent-Length: -1", std::nullopt},
        {"\r\nContent-Length: 1e3", std::nullopt},
        {"\r\nContent-Length: ", std::nullopt},
        {"\r\nContent-Length: 2\r\nContent-Length: 2", std::nullopt},
        {"\r\nTransfer-Encoding: chunked", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each `headers` text begins with its own line break, so the empty one leaves a bare
        // request line, which is a valid head.
        const auto head = parseHead(std::string("POST / HTTP/1.1") + c.headers);
        // The heads themselves are well formed, so a nullopt below is bodyLength's decision and
        // not parseHead's.
        ASSERT_TRUE(head) << c.headers;
        EXPECT_EQ(LoopbackHttp::bodyLength(*head), c.length) << c.headers;
    }
}

class RedirectListenerTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT left the test early. Destroying a thread that is still joinable
    // ends the whole process, so the wait is cancelled first and then joined; tests that joined it
    // themselves skip the join.
    void TearDown() override {
        cancel->cancel("the test ended");
        if (waiter.joinable()) waiter.join();
    }
    void awaitInBackground() {
        waiter = std::thread([this] { callback = listener.awaitCallback(*cancel); });
    }

    RedirectListener listener;
    std::shared_ptr<ToviCore::CancelToken> cancel = ToviCore::CancelToken::make();
    // Written by the waiter thread: read it only after the join.
    std::optional<std::string> callback;
    std::thread waiter;
};

TEST_F(RedirectListenerTest, TheFirstCallbackEndsTheWaitAndClosesThePort) {
    const int port = portOf(listener);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(listener.redirect(), "http://" + host + "/auth/callback");
    awaitInBackground();
    // What is not the callback is answered and the wait goes on.
    EXPECT_TRUE(get(port, "/favicon.ico", host).starts_with("HTTP/1.1 404 "));
    // Path, method and query are all right here; the foreign Host alone brings the 400.
    EXPECT_TRUE(get(port, "/auth/callback?code=x&state=y", "evil.example:80").starts_with("HTTP/1.1 400 "));
    EXPECT_TRUE(get(port, "/auth/callback/x?code=x", host).starts_with("HTTP/1.1 404 "));
    EXPECT_TRUE(
        rawExchange(port, "POST /auth/callback HTTP/1.1\r\nHost: " + host + "\r\n\r\n").starts_with("HTTP/1.1 405 "));
    // A request line without a version is no valid head, so this 400 is for the malformed request,
    // and it does not end the wait either.
    EXPECT_TRUE(rawExchange(port, "GET /auth/callback\r\n\r\n").starts_with("HTTP/1.1 400 "));
    const std::string page = get(port, "/auth/callback?code=abc&state=S%20t", host);
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200 ")) << page;
    // Shows that the page's @NAME@ was filled in before it was sent.
    EXPECT_NE(page.find("go back to Lanternfly"), std::string::npos);
    // Joined without cancelling: the callback alone has to end the wait.
    waiter.join();
    // The query comes back as it was sent, with %20 still encoded; decoding is left to the code
    // that reads the address.
    EXPECT_EQ(callback, "http://" + host + "/auth/callback?code=abc&state=S%20t");
    // One-shot: nobody listens any more.
    EXPECT_EQ(get(port, "/auth/callback?code=again&state=S", host), "");
    // The token is not cancelled yet, so this returns at once only because the listener is gone.
    EXPECT_EQ(listener.awaitCallback(*cancel), std::nullopt);
}

TEST_F(RedirectListenerTest, ACallbackTheAttemptDoesNotAcceptIsTurnedAway) {
    const int port = portOf(listener);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    waiter = std::thread([this] {
        callback =
            listener.awaitCallback(*cancel, [](std::string_view address) { return address.ends_with("state=mine"); });
    });
    // Differs from the next request only in its code and state, so the 400 comes from the
    // predicate, and the 200 after it shows that the wait went on.
    EXPECT_TRUE(get(port, "/auth/callback?code=x&state=forged", host).starts_with("HTTP/1.1 400 "));
    EXPECT_TRUE(get(port, "/auth/callback?code=abc&state=mine", host).starts_with("HTTP/1.1 200 "));
    waiter.join();
    EXPECT_EQ(callback, "http://" + host + "/auth/callback?code=abc&state=mine");
}

TEST_F(RedirectListenerTest, CancellingEndsTheWaitWithoutACallback) {
    awaitInBackground();
    // Nothing makes this line wait for the thread, so the cancel may come before or during the
    // wait; both must end it.
    cancel->cancel("closed");
    waiter.join();
    // `callback` was empty from the start, so it is the join returning that shows the wait ended;
    // this line shows that no address was made up.
    EXPECT_EQ(callback, std::nullopt);
}

}  // namespace
}  // namespace ToviKit
