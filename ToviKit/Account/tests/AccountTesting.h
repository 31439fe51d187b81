#pragma once
// The demo account service on a loopback port of its own, a browser that
// signs in on its page and follows the redirect back (to 127.0.0.1 only),
// a session made through them, and the failure a call throws, for the
// tests of the sign-in.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "ToviKit/Account/AddressParts.h"
#include "ToviKit/Account/DemoAccountService.h"
#include "ToviKit/Account/MacAccount.h"
#include "ToviKit/Account/RedirectListener.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Net/HttpTransfer.h"

namespace ToviKit::Testing {

// The kind of the account failure the call throws.
inline MacAccount::Failure::Kind failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const MacAccount::Failure& f) {
        return f.kind();
    }
    ADD_FAILURE() << "no failure";
    return MacAccount::Failure::Kind::denied;
}

class DemoDesk {
public:
    explicit DemoDesk(DemoAccountService::Options options = {}) : service(std::move(options)) {
        thread = std::thread([this] { service.serve(listener, *cancel); });
    }
    ~DemoDesk() {
        cancel->cancel("the test ended");
        thread.join();
    }
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(listener.port()); }
    [[nodiscard]] AccountService account() const {
        return {.base = origin() + "/api/mac/", .authorizeEndpoint = origin() + "/oauth2/authorize", .timeout = 5};
    }

    DemoAccountService service;
    LoopbackHttp::Listener listener;
    std::shared_ptr<ToviCore::CancelToken> cancel = ToviCore::CancelToken::make();
    std::thread thread;
};

struct Visit {
    long page = 0;     // the sign-in page's status
    long approve = 0;  // the form's status (302 when it sends the browser back)
    std::string location;
    long callback = 0;  // the app's redirect listener's status; 0 when not followed
};

inline ToviPlatform::Http::Response fetch(ToviPlatform::Http::Request request) {
    ToviPlatform::Http::Session session({.timeout = 5, .maxConnectionsPerHost = 1});
    return session.fetch(request);
}

// Opens the sign-in address, signs in as `email`, and follows the redirect
// (after `edit`, which may change it) when it stays on 127.0.0.1.
inline Visit signInOnPage(const std::string& address, const std::string& email,
                          const std::function<std::string(std::string)>& edit = {}) {
    namespace Http = ToviPlatform::Http;
    Visit visit;
    visit.page = fetch({.url = address}).head.status;
    const auto parts = AddressParts::split(address);
    std::string form = "email=" + ToviPlatform::FileURLs::percentEncoded(email);
    if (parts && parts->query) {
        for (const auto& item : AddressParts::queryItems(*parts->query)) {
            if (!item.name || !item.value) continue;
            if (*item.name == "redirect_uri" || *item.name == "state" || *item.name == "code_challenge")
                form += "&" + *item.name + "=" + ToviPlatform::FileURLs::percentEncoded(*item.value);
        }
    }
    const std::string origin = address.substr(0, address.find("/oauth2/"));
    Http::Request approve{.method = "POST", .url = origin + "/oauth2/approve"};
    approve.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    approve.body = form;
    const auto approved = fetch(approve);
    visit.approve = approved.head.status;
    visit.location = approved.head.header("Location").value_or("");
    if (edit) visit.location = edit(visit.location);
    if (visit.approve == 302 && visit.location.starts_with("http://127.0.0.1:"))
        visit.callback = fetch({.url = visit.location}).head.status;
    return visit;
}

// A session made at the service through its page, as the app's sign-in
// makes it (or an earlier run stored it).
inline MacAccount::Session sessionAt(const DemoDesk& desk, const std::string& email) {
    RedirectListener listener;
    const MacAccount account(listener.redirect(), desk.account());
    const auto cancel = ToviCore::CancelToken::make();
    std::optional<std::string> callback;
    std::thread waiter([&] { callback = listener.awaitCallback(*cancel); });
    (void)signInOnPage(account.authorize(false), email);
    cancel->cancel("the page is done");
    waiter.join();
    if (!callback) throw std::runtime_error("the browser did not come back");
    return account.exchange(*callback);
}

}  // namespace ToviKit::Testing
