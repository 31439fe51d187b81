#pragma once
// A stand-in for the maker's account service on this machine, so the
// sign-in can be tried end to end: its hosted page ("oauth2/authorize",
// which asks for an e-mail address and sends the browser back to the app's
// loopback redirect with a code and the state), its four calls under
// "api/mac/" and a privacy page ("privacy"). Codes are good once and only
// with the verifier of their challenge; sessions last as long as the
// service runs. With a hosted model, it also serves the account's model
// under "api/model/v1/" to signed-in sessions. Nothing is logged.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "ToviKit/Account/LoopbackHttp.h"

namespace ToviKit {

class DemoAccountService {
public:
    struct Options {
        // The addresses allowed in; empty: every address.
        std::set<std::string> approved;
        std::string client = "ToviDemo";
        // Answers the requests under "api/model/v1/" (given the path after
        // it) that carry a live session's token: the account's hosted model.
        // None: the service has no hosted model.
        std::function<std::string(const LoopbackHttp::Request&, std::string_view path)> hostedModel;
    };

    explicit DemoAccountService(Options options) : options_(std::move(options)) {}

    // The whole reply to one request.
    [[nodiscard]] std::string answer(const LoopbackHttp::Request& request);
    // Answers the listener's requests, one at a time, until `cancel` is cancelled.
    void serve(LoopbackHttp::Listener& listener, const ToviCore::CancelToken& cancel);

private:
    struct Grant {
        std::string challenge;
        std::string email;
    };

    [[nodiscard]] std::string authorizePage(std::string_view query) const;
    [[nodiscard]] std::string approve(std::string_view form);
    [[nodiscard]] std::string signIn(std::string_view body);
    [[nodiscard]] std::optional<std::string> bearer(const LoopbackHttp::Request& request) const;

    Options options_;
    std::mutex lock_;
    std::map<std::string, Grant> codes_;           // code → its grant, until used
    std::map<std::string, std::string> sessions_;  // token → e-mail address
};

}  // namespace ToviKit
