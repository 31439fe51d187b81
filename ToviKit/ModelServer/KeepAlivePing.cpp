/*
 * Sends a model server a very small chat completion, reports only whether it answered 200, and
 * runs such requests one at a time away from the main thread. `ModelKeepAlive` builds the address
 * and body, adds the key if there is one, and sends. `KeepAlivePinger` marks its shared state as
 * busy, pings on its own thread, then posts a block to the main executor that clears the mark and
 * hands over the result. One lock guards that state, and closing it in the destructor makes late
 * results drop.
 */
#include "ToviKit/ModelServer/KeepAlivePing.h"

#include <cmath>

#include "ToviCore/Models/ServerAddress.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace Http = ToviPlatform::Http;
namespace Text = ToviPlatform::Text;

std::optional<std::string> ModelKeepAlive::endpoint(std::string_view baseURL) {
    const std::string url = Text::trimmed(baseURL);
    // The ends are already trimmed, so this refuses spaces and control characters left inside the
    // address.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    const Http::URLParts parts = Http::splitURL(url);
    if (!parts.scheme || parts.host.empty()) return std::nullopt;
    const std::string scheme = Text::asciiLowercased(*parts.scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // The path ends where a query or a fragment begins.
    const std::size_t authority = url.find("://") + 3;
    const std::size_t tail = url.find_first_of("?#", authority);
    std::string head = url.substr(0, tail);
    const std::string rest = tail == std::string::npos ? "" : url.substr(tail);
    if (head.find('/', authority) == std::string::npos || head.back() != '/') head += '/';
    return head + "chat/completions" + rest;
}

std::string ModelKeepAlive::body() const {
    using ToviPlatform::Json;
    return ToviPlatform::JsonCoding::encode(Json{
        {"model", model.empty() ? std::string(defaultModel) : model},
        {"messages", Json::array({Json{{"role", "system"}, {"content", "Reply with ok."}},
                                  Json{{"role", "user"}, {"content", "ok"}}})},
        {"max_tokens", 1},
        {"reasoning_effort", "low"},
    });
}

bool ModelKeepAlive::ping(const std::shared_ptr<ToviCore::CancelToken>& cancel) const {
    const auto url = endpoint(baseURL);
    if (!url) return false;
    // A timeout that is NaN, infinite, zero or negative becomes 0 before it reaches the request
    // and the session.
    const double limit = std::isfinite(timeout) && timeout > 0 ? timeout : 0;
    Http::Request request{.method = "POST", .url = *url, .body = body(), .timeout = limit};
    request.headers.emplace_back("Content-Type", "application/json");
    if (secrets) {
        // As a request goes: none with a locked keychain, keyless without one.
        auto use = ToviCore::keyUse(secrets->read(ToviCore::ProviderKind::local), false);
        if (use.refusal) return false;
        if (use.key && !use.key->empty()) request.headers.emplace_back("Authorization", "Bearer " + *use.key);
    }
    // A key goes only over https or to this machine: such a ping is not sent.
    if (ToviCore::ServerAddress::keyRefusal(request.url, request.headers)) return false;
    long status = 0;
    try {
        // A session of its own, gone with the answer; no redirect is followed.
        Http::Session session({.timeout = limit, .resourceTimeout = limit, .maxConnectionsPerHost = 1});
        Http::Cancellation transfer;
        // Declared after `transfer`, so the link is destroyed first and does not outlive what it
        // refers to.
        Http::CancelLink link(cancel, transfer);
        struct HeadIn {};
        try {
            session.perform(
                request,
                [&](const Http::ResponseHead& head) {
                    status = head.status;
                    // Throwing from the callback ends the transfer before the body. The inner
                    // catch takes it, so the status survives; in the outer catch a good answer
                    // would count as a failure.
                    throw HeadIn{};
                },
                [](std::string_view) {}, &transfer);
        } catch (const HeadIn&) {
            // The status is all that is read.
        }
    } catch (...) {
        // Time-out, transport error, cancellation, an answer that is not HTTP,
        // a key that cannot go into a header.
        return false;
    }
    return status == 200;
}

struct KeepAlivePinger::State {
    std::mutex lock;
    bool pinging = false;                           // guarded by lock
    bool closed = false;                            // guarded by lock
    std::shared_ptr<ToviCore::CancelToken> cancel;  // guarded by lock: the ping in flight
};

KeepAlivePinger::KeepAlivePinger(std::shared_ptr<ToviPlatform::MainExecutor> main)
    : main_(std::move(main)), state_(std::make_shared<State>()) {}

KeepAlivePinger::~KeepAlivePinger() {
    std::shared_ptr<ToviCore::CancelToken> cancel;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->closed = true;
        // The token is copied under the lock but cancelled after its release, so nothing that
        // cancelling sets off runs with the lock held. The join then waits for the thread.
        cancel = state_->cancel;
    }
    if (cancel) cancel->cancel("the keep-alive is gone");
    threads_.join();
}

bool KeepAlivePinger::start(std::shared_ptr<const ServerKeepAlive> keepAlive, std::function<void(bool ok)> done) {
    auto cancel = ToviCore::CancelToken::make();
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->pinging || state_->closed) return false;
        state_->pinging = true;
        state_->cancel = cancel;
    }
    // The thread captures the state and the executor, not the pinger. A null `keepAlive` counts as
    // a failed ping.
    threads_.start([state = state_, main = main_, keepAlive = std::move(keepAlive), done = std::move(done), cancel] {
        bool ok = false;
        try {
            ok = keepAlive && keepAlive->ping(cancel);
        } catch (...) {
            // An exception must not leave here: the block below would not be posted, and `pinging`
            // would stay true.
            ok = false;
        }
        main->post([weak = std::weak_ptr<State>(state), done, ok] {
            auto held = weak.lock();
            if (!held) return;
            {
                std::lock_guard<std::mutex> guard(held->lock);
                if (held->closed) return;
                // Cleared before `done` is called, and `done` runs after the lock is released, so
                // it may start the next ping itself without a deadlock.
                held->pinging = false;
                held->cancel.reset();
            }
            if (done) done(ok);
        });
    });
    return true;
}

bool KeepAlivePinger::pinging() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->pinging;
}

}  // namespace ToviKit
