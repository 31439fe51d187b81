// The demo account service end to end with a real attempt: the hosted page,
// the redirect to the loopback listener, the code good once and only with
// its verifier, approvals, sessions, and the page's refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "ToviKit/Account/MacAccount.h"
#include "ToviKit/Account/RedirectListener.h"
#include "ToviKit/Account/tests/AccountTesting.h"

namespace ToviKit {
namespace {

using Kind = MacAccount::Failure::Kind;
using Testing::DemoDesk;
using Testing::failureOf;
using Testing::signInOnPage;

// One attempt through the page: the callback the listener received.
struct PageRun {
    // Declared before `account`, whose constructor argument is this listener's redirect: members
    // are initialized in declaration order.
    RedirectListener listener;
    MacAccount account;
    std::optional<std::string> callback;
    Testing::Visit visit;

    PageRun(const AccountService& service, const std::string& email, bool google = false)
        : account(listener.redirect(), service) {
        const auto cancel = ToviCore::CancelToken::make();
        // The thread writes `callback`, so it may be read only after the join below.
        std::thread waiter([&] { callback = listener.awaitCallback(*cancel); });
        visit = signInOnPage(account.authorize(google), email);
        // Ends the wait when the browser was never sent back; without it the join would hang. A
        // callback that did arrive is kept, because awaitCallback returns it after its 200 without
        // asking the token again.
        cancel->cancel("the page is done");
        waiter.join();
    }
};

TEST(DemoAccountService, SignsInChecksAndEndsASession) {
    DemoDesk desk({.approved = {"ada@example.com"}});
    const PageRun run(desk.account(), "ada@example.com", true);
    EXPECT_EQ(run.visit.page, 200);
    EXPECT_EQ(run.visit.approve, 302);
    EXPECT_EQ(run.visit.callback, 200);
    ASSERT_TRUE(run.callback);
    const auto session = run.account.exchange(*run.callback);
    EXPECT_EQ(session.email, "ada@example.com");
    EXPECT_TRUE(MacAccount::isTokenForm(session.token));
    EXPECT_EQ(MacAccount::verify(session.token, desk.account()), "ada@example.com");
    MacAccount::signOut(session.token, desk.account());
    // The same token that verified two lines up is now refused, so sign-out took effect at the
    // service and not just in the app.
    EXPECT_EQ(failureOf([&] { (void)MacAccount::verify(session.token, desk.account()); }), Kind::denied);
    // The code was good once.
    EXPECT_EQ(failureOf([&] { (void)run.account.exchange(*run.callback); }), Kind::unavailable);
}

TEST(DemoAccountService, CodeNeedsItsOwnVerifierAndAnApprovedAddress) {
    DemoDesk desk({.approved = {"ada@example.com"}});
    PageRun approved(desk.account(), "ada@example.com");
    ASSERT_TRUE(approved.callback);
    // The copy keeps the state and redirect, so the callback is still its own and only the
    // verifier differs from the challenge the page was given.
    MacAccount other = approved.account;
    other.verifier = MacAccount::random();
    EXPECT_EQ(failureOf([&] { (void)other.exchange(*approved.callback); }), Kind::unavailable);

    // The page sends an address that is not approved back with a code like any other; the refusal
    // comes at the exchange, as denied rather than unavailable.
    PageRun stranger(desk.account(), "eve@example.com");
    ASSERT_TRUE(stranger.callback);
    EXPECT_EQ(failureOf([&] { (void)stranger.account.exchange(*stranger.callback); }), Kind::denied);
}

TEST(DemoAccountService, PageRefusesRequestsThatAreNotTheAppsOwn) {
    DemoDesk desk;
    // Nothing needs to listen on this port, as no redirect to it is followed in this test.
    MacAccount account(MacAccount::loopbackRedirect(49152), desk.account());
    // Markup as the state, which the page repeats: it must come back escaped, with no script
    // element in the body.
    account.state = "\"><script>x</script>";
    const std::string good = account.authorizationURL("ToviDemo", false);
    const auto page = Testing::fetch({.url = good});
    EXPECT_EQ(page.head.status, 200);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_NE(page.body.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
    // Changes the first match only. If `from` is not in the address, find gives npos and replace
    // throws std::out_of_range, so an outdated case fails instead of quietly fetching the good
    // address.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string url = good;
        url.replace(url.find(from), from.size(), to);
        return url;
    };
    // Each address departs from the accepted one in one respect, so each 400 belongs to that
    // check. The "state=" case yields two state items, and the last case cuts off the challenge
    // and whatever follows it.
    for (const std::string& bad : {
             replaced("client_id=ToviDemo", "client_id=Other"),
             replaced("response_type=code", "response_type=token"),
             replaced("code_challenge_method=S256", "code_challenge_method=plain"),
             replaced("redirect_uri=http%3A%2F%2F127.0.0.1", "redirect_uri=http%3A%2F%2Fevil.example"),
             replaced("%2Fauth%2Fcallback", "%2Fauth%2Fcallback%2Fx"),
             replaced("state=", "state=&state="),
             good.substr(0, good.find("&code_challenge=")),
         })
        EXPECT_EQ(Testing::fetch({.url = bad}).head.status, 400) << bad;
    // The form sends the browser nowhere but to a loopback redirect.
    const auto visit = signInOnPage(replaced("redirect_uri=http%3A%2F%2F127.0.0.1", "redirect_uri=https%3A%2F%2Fx"),
                                    "ada@example.com");
    // signInOnPage posts the form whatever status the page had, so this is the approval's own
    // refusal of the redirect.
    EXPECT_EQ(visit.approve, 400);
    EXPECT_EQ(visit.callback, 0);
}

TEST(DemoAccountService, AccountCallsStayOnThisMachineUnlessEncrypted) {
    for (const std::string base :
         {"http://example.com/api/mac/", "http://10.0.0.1/api/mac/", "http://127.0.0.1.example.com/api/mac/",
          "http://me@127.0.0.1/api/mac/", "ftp://127.0.0.1/api/mac/", "/api/mac/"}) {
        const AccountService service{.base = base, .timeout = 1};
        EXPECT_EQ(failureOf([&] { (void)MacAccount::verify("lft_x", service); }), Kind::unavailable) << base;
    }
    // The name localhost is refused although the numeric loopback addresses are accepted, as the
    // [::1] case below shows.
    for (const std::string endpoint : {"http://example.com/oauth2/authorize", "http://localhost/oauth2/authorize"}) {
        const MacAccount account(MacAccount::loopbackRedirect(1), {.authorizeEndpoint = endpoint});
        EXPECT_EQ(failureOf([&] { (void)account.authorizationURL("abc", false); }), Kind::unavailable) << endpoint;
    }
    const MacAccount local(MacAccount::loopbackRedirect(1), {.authorizeEndpoint = "http://[::1]:9/oauth2/authorize"});
    EXPECT_TRUE(local.authorizationURL("abc", false).starts_with("http://[::1]:9/oauth2/authorize?"));
}

}  // namespace
}  // namespace ToviKit
