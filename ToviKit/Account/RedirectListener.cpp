/*
 * Binds a loopback port at construction, so the redirect address is known before the browser is
 * sent out, then takes connections one by one until one brings the callback. A request is checked
 * for Host, path, method and the caller's `accepts`, in that order; the first check it fails picks
 * the reply, and the loop goes on. The optional listener is the state: emptied after the callback,
 * it makes later calls return nullopt at once.
 */
#include "ToviKit/Account/RedirectListener.h"

#include "ToviKit/Account/MacAccount.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace {

constexpr std::string_view callbackPath = "/auth/callback";
constexpr std::string_view text = "text/plain; charset=utf-8";

}  // namespace

RedirectListener::RedirectListener() : listener_(std::in_place) {
    redirect_ = MacAccount::loopbackRedirect(listener_->port());
}

std::optional<std::string> RedirectListener::awaitCallback(const ToviCore::CancelToken& cancel,
                                                           const Accepts& accepts) {
    while (listener_) {
        auto connection = listener_->next(cancel);
        if (!connection) return std::nullopt;
        const auto& request = connection->request();
        const std::string_view target = request.target;
        // Without a '?', find gives npos and substr keeps the whole target.
        // "/auth/callback?code=x" is cut to "/auth/callback", while "/auth/callback/x" stays as it
        // is and gets the 404.
        const std::string_view path = target.substr(0, target.find('?'));
        // A page of another site that reached this port under another name
        // (DNS rebinding) says so in its Host header.
        const std::string host = "127.0.0.1:" + std::to_string(listener_->port());
        if (const auto named = request.header("host"); named && *named != host) {
            connection->answer(LoopbackHttp::reply(400, text, "Bad request.\n"));
            continue;
        }
        if (path != callbackPath) {
            connection->answer(LoopbackHttp::reply(404, text, "Not found.\n"));
            continue;
        }
        if (request.method != "GET") {
            connection->answer(LoopbackHttp::reply(405, text, "Not allowed.\n", {{"Allow", "GET"}}));
            continue;
        }
        // A string of its own, since `target` only views the request, and the result outlives the
        // connection.
        std::string callback = "http://" + host + std::string(target);
        if (accepts && !accepts(callback)) {
            connection->answer(LoopbackHttp::reply(400, text, "This is not the sign-in being waited for.\n"));
            continue;
        }
        connection->answer(LoopbackHttp::reply(200, "text/html; charset=utf-8",
                                               ToviPlatform::AssistantName::named(std::string(donePage))));
        // One-shot: the port closes with the attempt's callback.
        listener_.reset();
        return callback;
    }
    return std::nullopt;
}

}  // namespace ToviKit
