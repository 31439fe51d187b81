// Sign-in against a loopback account service over TLS (a test authority,
// verification on): the authorization address, the callback checks, the
// four calls, their statuses and the session's token form.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ToviKit/Account/MacAccount.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/System/Log.h"
#include "ToviKit/Account/tests/AccountTesting.h"
#include "ToviTesting/HttpsLoopbackServer.h"

namespace ToviKit {
namespace {

namespace Http = ToviPlatform::Http;
namespace JC = ToviPlatform::JsonCoding;
using Kind = MacAccount::Failure::Kind;
using Testing::failureOf;
using ToviPlatform::JsonDecodeError;
using ToviTesting::LoopbackConnection;
using ToviTesting::RecordedRequest;

// The form the service gives a session: "lft_" and 64 characters. The first 16 of the 64 a's
// become 0123456789abcdef, so token.substr(4, 16) is a piece distinctive enough to search for in
// the log test.
const std::string token = "lft_" + std::string(64, 'a').replace(0, 16, "0123456789abcdef");
// No test listens on this port. It only has to match the 49152 written out in the callback cases
// and in the expected authorization address.
const std::string redirect = MacAccount::loopbackRedirect(49152);

// The verifier and challenge of RFC 7636, appendix B.
const std::string rfcVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const std::string rfcChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// A fresh MacAccount draws its own state and verifier. Both are overwritten here so that callbacks
// can carry a state known beforehand and so that the address and the sign-in body can be compared
// character for character.
MacAccount attempt(AccountService service = {}) {
    MacAccount account(redirect, std::move(service));
    account.state = "st4te-Of_this";
    account.verifier = rfcVerifier;
    return account;
}

// The account service: a scripted reply per path, every request recorded.
class AccountDesk {
public:
    // The defaults are also what an unscripted path answers with: status 200 and an empty body.
    struct Reply {
        int status = 200;
        std::string body;
    };

    // The handler copies its reply under the lock and sends it after letting go, so answer() and
    // hold() can be called between or during requests without waiting for a connection.
    AccountDesk()
        : server([this](const RecordedRequest& r, LoopbackConnection& c) {
              Reply reply;
              bool silent = false;
              {
                  std::lock_guard<std::mutex> guard(lock);
                  silent = holding;
                  // Indexing adds a default Reply for a path no test has scripted, so an
                  // unexpected call gets an empty 200 and still shows up among the recorded
                  // requests.
                  reply = replies[r.target];
              }
              if (silent) {
                  // The request has been received and recorded but gets no answer, which leaves
                  // the client waiting until its own time-out or cancellation.
                  c.holdOpen();
                  return;
              }
              // A redirect needs a Location header, so it is written by hand and the scripted body
              // is left out. It points to the second server, where a client that followed it would
              // leave a recorded request.
              if (reply.status == 302) {
                  c.send("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.base() +
                         "/api/mac/session\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                  return;
              }
              c.reply(reply.status, reply.body);
          }) {}

    // Describes this desk to the client. The base ends in a slash because call names such as
    // "config" are appended to it, and the test authority's certificate is passed along so that
    // verification can stay on. The authorization endpoint is only compared as text.
    AccountService service() const {
        return {.base = server.base() + "/api/mac/",
                .authorizeEndpoint = "https://sign-in.lanternfly.app/oauth2/authorize",
                .timeout = 5,
                .trustedCertificates = server.authorityPEM()};
    }
    // The path is given without its "/api/mac/" prefix, so "config" is stored as
    // "/api/mac/config", the target the server sees. A reply stays in force for later requests
    // until the same path is answered again.
    void answer(const std::string& path, int status, std::string body) {
        std::lock_guard<std::mutex> guard(lock);
        replies["/api/mac/" + path] = {status, std::move(body)};
    }
    // Applies to every path from the next request on and is not undone; a test that needs silence
    // uses a desk of its own.
    void hold() {
        std::lock_guard<std::mutex> guard(lock);
        holding = true;
    }

    ToviTesting::LoopbackServer elsewhere{[](const RecordedRequest&, LoopbackConnection& c) { c.reply(200, "{}"); }};
    std::mutex lock;
    std::map<std::string, Reply> replies;
    bool holding = false;
    // Declared last on purpose. Its handler uses the lock, the replies, the flag and the second
    // server, so these must exist before it starts and must outlive it when the desk is destroyed.
    ToviTesting::HttpsLoopbackServer server;
};

// The transport's failure code of a call that must fail in transport.
std::optional<Http::ErrorCode> transportFailureOf(const std::function<void()>& call) {
    // Only the transport's own error type is caught. A MacAccount::Failure or a decoding error
    // goes on to the caller, so a transport failure that had been turned into another type would
    // not pass as one.
    try {
        call();
    } catch (const Http::Error& e) {
        return e.code();
    }
    // A call that succeeds is recorded as a failure here, and the empty result then also differs
    // from whatever code the test expects.
    ADD_FAILURE() << "no transport failure";
    return std::nullopt;
}

// 43 characters are what 32 bytes take in base64 without padding: 256 bits at 6 bits a character
// is 42.67, rounded up. The alphabet check rules out '+', '/' and '='.
TEST(MacAccountAttempt, FreshStateAndVerifierAreUnpaddedBase64url) {
    const MacAccount a(redirect), b(redirect);
    std::set<std::string> seen;
    for (const auto& text : {a.state, a.verifier, b.state, b.verifier}) {
        EXPECT_EQ(text.size(), 43u) << text;
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << text;
        seen.insert(text);
    }
    // Two attempts with two values each must give four different texts, so neither value is
    // repeated between attempts nor shared between state and verifier.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(MacAccount::challenge(rfcVerifier), rfcChallenge);
}

// The whole address is compared, so order and escaping count: the space in the scope is %20 and
// not '+', and the redirect's colons and slashes are escaped. The provider item is appended at the
// end only when Google is asked for.
TEST(MacAccountAttempt, AuthorizationAddressListsItsItemsInOrder) {
    const std::string common =
        "https://sign-in.lanternfly.app/oauth2/authorize?response_type=code&client_id=Client42&scope=openid%20email"
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A49152%2Fauth%2Fcallback&state=st4te-Of_this"
        "&code_challenge_method=S256&code_challenge=" +
        rfcChallenge;
    EXPECT_EQ(attempt().authorizationURL("Client42", false), common);
    EXPECT_EQ(attempt().authorizationURL("Client42", true), common + "&identity_provider=Google");
}

// The limits are 1 to 128 ASCII letters and digits: 128 pass, 129 and none are refused. The
// identifier comes from the service's reply and goes into a query, where a value such as "abc&x=1"
// would otherwise add an item of its own.
TEST(MacAccountAttempt, ClientIdentifierMustBeLettersAndDigits) {
    EXPECT_NO_THROW((void)attempt().authorizationURL(std::string(128, 'z'), false));
    for (const std::string& client :
         {std::string(129, 'z'), std::string("abc-def"), std::string("abc_def"), std::string(""),
          std::string("abc def"), std::string("caf\xC3\xA9"), std::string("abc&x=1")})
        EXPECT_EQ(failureOf([&] { (void)attempt().authorizationURL(client, false); }), Kind::unavailable) << client;
    // An endpoint without a scheme gives no usable address and counts as the service being
    // unavailable, the same kind as a bad client identifier.
    AccountService broken;
    broken.authorizeEndpoint = "sign-in.lanternfly.app/oauth2/authorize";
    EXPECT_EQ(failureOf([&] { (void)attempt(broken).authorizationURL("abc", false); }), Kind::unavailable);
}

TEST(MacAccountCallback, CallbackChecks) {
    const std::string r = redirect;
    const std::string s = "state=st4te-Of_this";
    // Names and values are compared after percent-decoding, so "c%6Fde" is "code", while '+' stays
    // a plus sign. Order is free and unknown items are ignored, but code and state must each
    // appear exactly once with a value. Everything before the query must equal the redirect
    // exactly: a different port, host name, letter case of the scheme or trailing slash is enough
    // to refuse.
    const struct {
        std::string callback;
        const char* code;  // nullptr: the callback is refused
    } cases[] = {
        {r + "?code=abc&" + s, "abc"},
        {r + "?" + s + "&code=abc", "abc"},
        {r + "?code=a%2Fb%20c+d&" + s + "&extra=1", "a/b c+d"},
        {r + "?c%6Fde=abc&state=st4te-%4Ff_this", "abc"},
        {r + "?error=access_denied&error_description=The+user+said+no&" + s, nullptr},
        {r + "/?code=abc&" + s, nullptr},
        {r, nullptr},
        {r + "?", nullptr},
        {r + "?code=abc", nullptr},
        {r + "?code=abc&state", nullptr},
        {r + "?code=abc&state=", nullptr},
        {r + "?code=abc&state=st4te-Of_thiS", nullptr},
        {r + "?code=abc&" + s + "&" + s, nullptr},
        {r + "?code=&" + s, nullptr},
        {r + "?code&" + s, nullptr},
        {r + "?code=a&code=b&" + s, nullptr},
        {r + "?CODE=abc&" + s, nullptr},
        {r + "?code=abc&" + s + "#done", nullptr},
        {r + "#x?code=abc&" + s, nullptr},
        {"https://127.0.0.1:49152/auth/callback?code=abc&" + s, nullptr},
        {"HTTP://127.0.0.1:49152/auth/callback?code=abc&" + s, nullptr},
        {"http://127.0.0.1:49153/auth/callback?code=abc&" + s, nullptr},
        {"http://localhost:49152/auth/callback?code=abc&" + s, nullptr},
        {"http://me@127.0.0.1:49152/auth/callback?code=abc&" + s, nullptr},
        {"http://127.0.0.1:49152/auth/callback/../callback?code=abc&" + s, nullptr},
        {"/auth/callback?code=abc&" + s, nullptr},
        {r + "?code=a b&" + s, nullptr},
        {r + "?code=%ZZ&" + s, nullptr},
        {r + "?code=%FF&" + s, nullptr},
        {r + "?code=abc&" + s + "\n", nullptr},
        {"", nullptr},
    };
    // One const attempt serves all the cases: checking a callback, accepted or refused, does not
    // use the attempt up.
    const MacAccount account = attempt();
    for (const auto& c : cases) {
        if (c.code) {
            EXPECT_EQ(account.code(c.callback), c.code) << c.callback;
        } else {
            EXPECT_EQ(failureOf([&] { (void)account.code(c.callback); }), Kind::invalidCallback) << c.callback;
        }
    }
    // An old attempt's callback never matches a new attempt.
    EXPECT_EQ(failureOf([&] { (void)MacAccount(redirect).code(r + "?code=abc&" + s); }), Kind::invalidCallback);
}

// Follows a whole sign-in: authorize() fetches the client identifier and builds the address from
// it, then exchange() checks the callback and posts its code. The extra "other" and "expires"
// members show that unknown parts of a reply are ignored.
TEST(MacAccountService, SignInFromConfigToSession) {
    AccountDesk desk;
    desk.answer("config", 200, R"({"client":"Client42","other":[1,2]})");
    desk.answer("sign-in", 200, R"({"email":"ana@example.com","token":")" + token + R"(","expires":9})");
    const MacAccount account = attempt(desk.service());
    EXPECT_EQ(account.authorize(true), account.authorizationURL("Client42", true));
    const auto session = account.exchange(redirect + "?code=c0de&state=st4te-Of_this");
    EXPECT_EQ(session, (MacAccount::Session{.email = "ana@example.com", .token = token}));

    const auto requests = desk.server.requests();
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/mac/config");
    EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/api/mac/sign-in");
    EXPECT_EQ(requests[1].headers.count("authorization"), 0u);
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/json");
    // The verifier first leaves the app here; the authorization address carried only its
    // challenge. The state is not sent, since it is compared locally.
    EXPECT_EQ(requests[1].body, R"({"code":"c0de","verifier":")" + rfcVerifier + R"("})");
    EXPECT_EQ(requests[1].headers.count("cookie"), 0u);
}

TEST(MacAccountService, SessionCheckAndSignOutCarryTheToken) {
    AccountDesk desk;
    desk.answer("session", 200, R"({"email":"ana@example.com"})");
    // Sign-out looks at the status alone, so a 200 with an unreadable body still counts as done.
    desk.answer("sign-out", 200, "not even JSON");
    EXPECT_EQ(MacAccount::verify(token, desk.service()), "ana@example.com");
    MacAccount::signOut(token, desk.service());
    const auto requests = desk.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/mac/session");
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer " + token);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/api/mac/sign-out");
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer " + token);
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[1].body, "{}");
}

// After "lft_" exactly 64 characters are needed: 63 and 65 are refused, and so is an upper-case
// 'A' among them. The case with 63 digits and a space has the right length and fails on the
// character alone. An empty email is refused even beside a good token.
TEST(MacAccountService, OnlyATokenOfTheServicesFormMakesASession) {
    const std::string digits(64, '7');
    const struct {
        std::string reply;
        bool accepted;
    } cases[] = {
        {R"({"email":"a@b.c","token":"lft_)" + digits + R"("})", true},
        {R"({"email":"a@b.c","token":"lft_)" + std::string(63, '7') + "A" + R"("})", false},
        {R"({"email":"a@b.c","token":"lft_)" + std::string(63, '7') + R"("})", false},
        {R"({"email":"a@b.c","token":"lft_)" + std::string(65, '7') + R"("})", false},
        {R"({"email":"a@b.c","token":"lfx_)" + digits + R"("})", false},
        {R"({"email":"a@b.c","token":"LFT_)" + digits + R"("})", false},
        {R"({"email":"a@b.c","token":")" + digits + R"("})", false},
        {R"({"email":"a@b.c","token":"lft_)" + std::string(63, '7') + R"( "})", false},
        {R"({"email":"","token":"lft_)" + digits + R"("})", false},
    };
    AccountDesk desk;
    for (const auto& c : cases) {
        desk.answer("sign-in", 200, c.reply);
        const MacAccount account = attempt(desk.service());
        const std::string callback = redirect + "?code=c&state=st4te-Of_this";
        if (c.accepted)
            EXPECT_NO_THROW((void)account.exchange(callback)) << c.reply;
        else
            EXPECT_EQ(failureOf([&] { (void)account.exchange(callback); }), Kind::unavailable) << c.reply;
    }
}

// Separates two failures: a reply that is not JSON, or lacks a member or has it in the wrong type,
// throws JsonDecodeError, while a well-formed reply with an unusable value, such as an empty
// email, is Kind::unavailable.
TEST(MacAccountService, UnreadableRepliesAreDecodingErrors) {
    AccountDesk desk;
    const MacAccount account = attempt(desk.service());
    const std::string callback = redirect + "?code=c&state=st4te-Of_this";
    // The same attempt is exchanged again for each body, so a failed exchange leaves it usable.
    for (const char* body : {"<html>", R"({"email":"a@b.c"})", R"({"email":"a@b.c","token":7})", "[]", ""}) {
        desk.answer("sign-in", 200, body);
        EXPECT_THROW((void)account.exchange(callback), JsonDecodeError) << body;
    }
    for (const char* body : {"<html>", R"({"client":5})", R"({})"}) {
        desk.answer("config", 200, body);
        EXPECT_THROW((void)account.authorize(false), JsonDecodeError) << body;
    }
    desk.answer("session", 200, "not JSON");
    EXPECT_THROW((void)MacAccount::verify(token, desk.service()), JsonDecodeError);
    desk.answer("session", 200, R"({"email":""})");
    EXPECT_EQ(failureOf([&] { (void)MacAccount::verify(token, desk.service()); }), Kind::unavailable);
}

// The callback is checked before any connection is made, so a code that arrived with a foreign
// state is never passed on to the service.
TEST(MacAccountService, ABadCallbackSendsNothing) {
    AccountDesk desk;
    const MacAccount account = attempt(desk.service());
    EXPECT_EQ(failureOf([&] { (void)account.exchange(redirect + "?code=c&state=another"); }), Kind::invalidCallback);
    EXPECT_TRUE(desk.server.requests().empty());
}

// 401 and 403 refuse the account or session; every other status, a
// redirect among them, is a service that did not answer usably. A redirect
// is never followed, so the token never reaches where it points.
TEST(MacAccountService, StatusesOfEveryCall) {
    AccountDesk desk;
    const std::string callback = redirect + "?code=c&state=st4te-Of_this";
    const MacAccount account = attempt(desk.service());
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"config", [&] { (void)account.authorize(false); }},
        {"sign-in", [&] { (void)account.exchange(callback); }},
        {"session", [&] { (void)MacAccount::verify(token, desk.service()); }},
        {"sign-out", [&] { MacAccount::signOut(token, desk.service()); }},
    };
    // 201 is in the list because success means exactly 200; other codes of the 2xx range are
    // refused as well.
    const std::pair<int, Kind> statuses[] = {{401, Kind::denied},      {403, Kind::denied},
                                             {302, Kind::unavailable}, {201, Kind::unavailable},
                                             {404, Kind::unavailable}, {500, Kind::unavailable}};
    for (const auto& [path, call] : calls) {
        for (const auto& [status, kind] : statuses) {
            // This body would satisfy each of the calls under status 200, so a failure here can
            // only come from the status.
            desk.answer(path, status, R"({"client":"abc","email":"a@b.c","token":")" + token + R"("})");
            EXPECT_EQ(failureOf(call), kind) << path << " " << status;
        }
    }
    // Checked after all the calls have met the 302: none of them went on to the address in
    // Location.
    EXPECT_TRUE(desk.elsewhere.requests().empty());
}

TEST(MacAccountService, TransportFailuresPassUnchanged) {
    AccountDesk desk;
    // A good answer is ready, so the first call below could succeed if the certificate were not
    // checked.
    desk.answer("session", 200, R"({"email":"a@b.c"})");
    // A service whose certificate no trusted authority signed: nothing is sent.
    AccountService untrusted = desk.service();
    // Without the test authority the server's certificate has no trusted issuer. The handshake
    // fails before the request is written, so the token in its header is not sent.
    untrusted.trustedCertificates.reset();
    EXPECT_EQ(transportFailureOf([&] { (void)MacAccount::verify(token, untrusted); }),
              Http::ErrorCode::serverCertificateUntrusted);
    EXPECT_TRUE(desk.server.requests().empty());

    AccountService refused = desk.service();
    refused.base = "https://127.0.0.1:" + std::to_string(ToviTesting::LoopbackServer::refusedPort()) + "/api/mac/";
    EXPECT_EQ(transportFailureOf([&] { (void)MacAccount::verify(token, refused); }),
              Http::ErrorCode::cannotConnectToHost);
}

TEST(MacAccountService, SilenceBeyondTheTimeOutIsTheTransportsError) {
    AccountDesk desk;
    desk.hold();
    AccountService quick = desk.service();
    // Far below the desk's usual 5, so that the test ends quickly.
    quick.timeout = 0.3;
    EXPECT_EQ(transportFailureOf([&] { (void)MacAccount::verify(token, quick); }), Http::ErrorCode::timedOut);
}

TEST(MacAccountService, CancelledCallEndsWithTheTransportsError) {
    AccountDesk desk;
    desk.hold();
    auto cancel = ToviCore::CancelToken::make();
    std::optional<Http::ErrorCode> code;
    // The call blocks until it is cancelled, so it needs a thread of its own while the test
    // cancels from this one.
    std::thread call(
        [&] { code = transportFailureOf([&] { (void)MacAccount::verify(token, desk.service(), cancel); }); });
    // Waits until the request has arrived, so the cancellation meets a call already under way and
    // not one that has yet to start.
    ASSERT_TRUE(desk.server.plain().waitForRequests(1));
    cancel->cancel("signed out");
    // The join comes before the result is read, because the other thread writes it.
    call.join();
    EXPECT_EQ(code, Http::ErrorCode::cancelled);
}

TEST(MacAccountService, NothingSecretIsLogged) {
    std::mutex lock;
    std::string logged;
    // The sink may be called from several threads, hence the lock. It refers to local variables,
    // so it has to be removed before they go out of scope.
    ToviPlatform::setLogSinkForTesting([&](const ToviPlatform::LogRecord& record) {
        std::lock_guard<std::mutex> guard(lock);
        logged += record.message + "\n";
    });
    {
        // The desk lives in an inner block, so whatever is logged while it shuts down is still
        // collected before the sink is removed.
        AccountDesk desk;
        const MacAccount account = attempt(desk.service());
        const std::string callback = redirect + "?code=secretcode123&state=st4te-Of_this";
        desk.answer("config", 200, R"({"client":"Client42"})");
        // A token of 64 X's is refused for its form, which tests that the refusal does not quote
        // the value it turned down.
        desk.answer("sign-in", 200, R"({"email":"ana@example.com","token":"lft_)" + std::string(64, 'X') + R"("})");
        (void)account.authorize(false);
        EXPECT_EQ(failureOf([&] { (void)account.exchange(callback); }), Kind::unavailable);
        desk.answer("sign-in", 500, R"({"token":")" + token + R"("})");
        EXPECT_EQ(failureOf([&] { (void)account.exchange(callback); }), Kind::unavailable);
        desk.answer("session", 401, "");
        EXPECT_EQ(failureOf([&] { (void)MacAccount::verify(token, desk.service()); }), Kind::denied);
        EXPECT_EQ(failureOf([&] { (void)account.exchange(callback + "#x"); }), Kind::invalidCallback);
    }
    ToviPlatform::setLogSinkForTesting({});
    // Proves that the sink received something. With an empty log all the searches below would pass
    // without testing anything.
    EXPECT_NE(logged.find("500"), std::string::npos) << logged;
    // The 16 characters cut from the token catch one that was logged shortened, and "callback"
    // catches the redirect address itself, whose query carries the code and the state.
    for (const std::string& secret :
         {token, token.substr(4, 16), std::string("secretcode123"), rfcVerifier, std::string("st4te-Of_this"),
          std::string("XXXXXXXXXXXXXXXX"), std::string("callback")})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in:\n" << logged;
}

}  // namespace
}  // namespace ToviKit
