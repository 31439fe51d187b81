#pragma once
// The transport under every hosted model client: sessions, server-sent
// event streams under a stall watchdog, whole replies, plain requests, and
// the one sentence for the person for every status and transport failure.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviModels/Transport/JSON.h"
#include "ToviModels/Transport/SSEDecoder.h"
#include "ToviPlatform/Net/HttpTransfer.h"

namespace ToviModels {

using HTTPSession = ToviPlatform::Http::Session;
using HTTPRequest = ToviPlatform::Http::Request;

// The clock and sleeper a watchdog measures silence with.
struct Timing {
    const ToviCore::Clock* clock = nullptr;
    ToviCore::Sleeper* sleeper = nullptr;
    // The process's monotonic clock and a real sleeper.
    static Timing system();
};

// The stall watchdog of one stream.
class IdleWatch {
public:
    IdleWatch(double timeoutSeconds, Timing timing = Timing::system());
    // A sign of life: the silence starts again.
    void touch();
    [[nodiscard]] bool fired() const;
    // Runs until the token is cancelled or the silence outlasts the
    // time-out; then marks itself fired and runs onIdle once.
    void run(const std::function<void()>& onIdle, const ToviCore::CancelToken& cancel);

    const std::int64_t timeoutMs;

private:
    Timing timing_;
    mutable std::mutex lock_;
    double last_;
    bool fired_ = false;
};

namespace HTTP {

// A session for one client; `timeout` is the longest silence allowed
// between packets.
std::shared_ptr<HTTPSession> makeSession(double timeout);

using EventHandler = std::function<void(const SSEEvent&)>;

// Throws the not-configured LLMError that says why when the request would
// carry a key over plain http to another machine; streamSSE and get call it
// before anything is sent.
void refuseKeyInTheClear(const HTTPRequest& request);

// Streams the reply as server-sent events, calling handle once per event in
// order. Returns the raw body when it held no data line at all, else
// nothing. Throws LLMError only.
std::optional<std::string> streamSSE(HTTPSession& session, const HTTPRequest& request, const std::string& provider,
                                     double idleTimeout, const EventHandler& handle,
                                     const std::shared_ptr<ToviCore::CancelToken>& cancel = nullptr,
                                     Timing timing = Timing::system());

// A whole (non-streamed) body as JSON. Throws LLMError.
JSON wholeBody(std::string_view body, const std::string& provider);

// The body of a 2xx reply, whatever the method. Throws LLMError.
std::string get(HTTPSession& session, const HTTPRequest& request, const std::string& provider,
                const std::shared_ptr<ToviCore::CancelToken>& cancel = nullptr);

// The server's own error message in a body, if any.
[[nodiscard]] std::optional<std::string> serverMessage(std::string_view body);
// The error for a reply whose status is not 2xx.
ToviCore::LLMError errorFor(std::int64_t status, std::string_view body, const std::string& provider,
                            bool keySent = true);
// The error for a failure before or during a transfer.
ToviCore::LLMError mapTransportError(std::exception_ptr error, const std::string& provider,
                                     const std::optional<std::string>& url);
// The error with every copy of the key in its sentence replaced: a server
// may quote the key back, and it goes nowhere else.
ToviCore::LLMError hidingKey(ToviCore::LLMError error, const std::optional<std::string>& key);
// scheme://host[:port] of a URL, the way error sentences name a place.
[[nodiscard]] std::string place(const std::string& url);
// On this Mac or on a private network, by the URL's host.
[[nodiscard]] bool isPrivateHost(std::string_view url);
// The same rule on a host name alone (brackets around IPv6 allowed).
[[nodiscard]] bool isPrivateHostName(std::string_view host);

}  // namespace HTTP

// Runs a producer of model events on the calling thread and delivers what it
// emits to onEvent, in order. A cancellation (of the token, or a
// cancellation error from the producer) ends it with the cancelled error
// "Stopped."; any other error passes unchanged.
using EventEmitter = std::function<void(const ToviCore::LLMEvent&)>;
void makeEventStream(const std::function<void(const EventEmitter&)>& producer,
                     const ToviCore::LLMClient::EventHandler& onEvent,
                     const std::shared_ptr<ToviCore::CancelToken>& cancel);

// The cancelled error "Stopped.".
ToviCore::LLMError stoppedError();

}  // namespace ToviModels
