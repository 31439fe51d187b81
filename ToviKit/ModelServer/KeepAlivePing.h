#pragma once
// Keeping the self-hosted model server in use while the server hours hold
// it up: `ModelKeepAlive` sends it one tiny chat completion (a single token,
// low effort), `NoKeepAlive` sends nothing, and `KeepAlivePinger` runs pings
// one at a time on a thread it owns and hands each result to the main
// thread. The server's key goes only into the Authorization header; nothing
// here logs.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Models/ModelChoice.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviKit {

class ServerKeepAlive {
public:
    virtual ~ServerKeepAlive() = default;
    // True when the server answered the request as expected. Never throws.
    [[nodiscard]] virtual bool ping(const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const = 0;
};

// One chat completion to the server at `baseURL` for `model`, with the key
// `secrets` holds for `local` (the wiring passes the store scoped to the
// address). Immutable: a change of the settings makes a new one.
class ModelKeepAlive : public ServerKeepAlive {
public:
    // The model sent when the settings name none.
    static constexpr std::string_view defaultModel = "qwen4-35b-a3b";

    ModelKeepAlive(std::string baseURL, std::string model, std::shared_ptr<const ToviCore::SecretStore> secrets,
                   double timeout = 10)
        : baseURL(std::move(baseURL)), model(std::move(model)), secrets(std::move(secrets)), timeout(timeout) {}

    // True exactly for a 200 answer; its body is not read.
    [[nodiscard]] bool ping(const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const override;

    // The base address trimmed, with "chat" and "completions" appended to
    // its path; none for an address that is not an http or https URL with a host.
    [[nodiscard]] static std::optional<std::string> endpoint(std::string_view baseURL);
    // The request's compact JSON body.
    [[nodiscard]] std::string body() const;

    const std::string baseURL;
    const std::string model;
    const std::shared_ptr<const ToviCore::SecretStore> secrets;
    const double timeout;  // seconds, for the whole request
};

// Sends nothing and answers true.
class NoKeepAlive : public ServerKeepAlive {
public:
    [[nodiscard]] bool ping(const std::shared_ptr<ToviCore::CancelToken>& = {}) const override { return true; }
};

// At most one ping in flight. A ping runs on a thread of the pinger's own;
// its result is posted to the main executor, and only once it has been
// handed over there may the next ping start. Destroying the pinger cancels
// the ping in flight and waits for its thread; a result that arrives after
// that is dropped.
class KeepAlivePinger {
public:
    explicit KeepAlivePinger(std::shared_ptr<ToviPlatform::MainExecutor> main);
    ~KeepAlivePinger();
    KeepAlivePinger(const KeepAlivePinger&) = delete;
    KeepAlivePinger& operator=(const KeepAlivePinger&) = delete;

    // Starts one ping of `keepAlive` and calls `done` with its result on the
    // main executor. False, and nothing started, while a ping is in flight.
    bool start(std::shared_ptr<const ServerKeepAlive> keepAlive, std::function<void(bool ok)> done);
    // A ping started and its result not yet handed over.
    [[nodiscard]] bool pinging() const;

    struct State;

private:
    std::shared_ptr<ToviPlatform::MainExecutor> main_;
    std::shared_ptr<State> state_;
    ToviPlatform::ThreadGroup threads_{"tovi.model-server.ping"};
};

}  // namespace ToviKit
