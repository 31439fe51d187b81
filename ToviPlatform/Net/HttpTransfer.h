#pragma once
// HTTP over libcurl, the stand-in for the platform's URL session: one
// blocking transfer per call on the caller's thread, the body streamed to a
// callback as it arrives, idle and whole-transfer time-outs, cancellation
// from any thread. TLS peer and host verification are always on; there is
// no cache, no cookie store, and redirects are never followed (a key sent
// in a header must not travel to another host).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Cancellation.h"

namespace ToviPlatform::Http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    // The longest silence between received packets for this request; the
    // session's time-out when absent.
    std::optional<double> timeout;
};

struct ResponseHead {
    long status = 0;
    Headers headers;  // names as the server wrote them
    // First value of a header, compared case-insensitively.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct Response {
    ResponseHead head;
    std::string body;
};

// Failure codes, named after the platform's URL errors they stand for.
enum class ErrorCode {
    cancelled,
    badURL,
    cannotConnectToHost,
    timedOut,
    notConnectedToInternet,
    networkConnectionLost,
    cannotFindHost,
    secureConnectionFailed,
    serverCertificateUntrusted,
    serverCertificateHasBadDate,
    other,
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, std::string description) : std::runtime_error(description), code_(code) {}
    ErrorCode code() const { return code_; }
    // The description, as the platform's localized description.
    [[nodiscard]] std::string description() const { return what(); }

private:
    ErrorCode code_;
};

// Cancels a running transfer from any thread. One Cancellation may serve
// one transfer at a time; cancelling before the transfer starts makes it
// fail at once.
class Cancellation {
public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;
    void cancel();
    [[nodiscard]] bool isCancelled() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Links the cancel signal of a piece of work to one transfer for the life of
// the link. A cancel that has already taken the handler out may still run it
// after the link is gone, so the handler reaches the transfer only through a
// slot the link empties.
class CancelLink {
public:
    CancelLink(std::shared_ptr<const CancelSignal> signal, Cancellation& transfer);
    ~CancelLink();
    CancelLink(const CancelLink&) = delete;
    CancelLink& operator=(const CancelLink&) = delete;

private:
    struct Slot {
        std::mutex lock;
        Cancellation* transfer = nullptr;
    };
    std::shared_ptr<const CancelSignal> signal_;
    std::shared_ptr<Slot> slot_;
    std::optional<std::int64_t> key_;
};

struct SessionOptions {
    double timeout = 60;            // longest silence between packets
    double resourceTimeout = 1800;  // longest whole transfer
    int maxConnectionsPerHost = 6;
    // PEM certificates trusted in place of the system's store (a test
    // authority); verification stays on either way.
    std::optional<std::string> trustedCertificates;
};

class Session {
public:
    explicit Session(SessionOptions options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs one transfer. onHead is called once with the final status and
    // headers, before any body; onData with each body chunk in order. An
    // exception thrown by a callback ends the transfer and is rethrown
    // unchanged. Transfer failures throw Error.
    void perform(const Request& request, const std::function<void(const ResponseHead&)>& onHead,
                 const std::function<void(std::string_view)>& onData, Cancellation* cancel = nullptr);
    // The whole reply (any status). Throws Error.
    Response fetch(const Request& request, Cancellation* cancel = nullptr);

    // Lets running transfers finish, then refuses new ones (cancelled error).
    void finishTasksAndInvalidate();

    struct Shared;

private:
    SessionOptions options_;
    std::shared_ptr<Shared> shared_;
};

// scheme, host and port of a URL, as written (port absent when not given).
struct URLParts {
    std::optional<std::string> scheme;
    std::string host;
    std::optional<int> port;
};
URLParts splitURL(std::string_view url);

}  // namespace ToviPlatform::Http
