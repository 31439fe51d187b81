#include "ToviKit/ModelServer/ServerProbe.h"

#include <cmath>

#include "ToviCore/Models/ServerAddress.h"
#include "ToviPlatform/Net/HttpTransfer.h"

namespace ToviKit {

namespace {

namespace Http = ToviPlatform::Http;

// Ends a transfer from inside its callbacks once enough has arrived.
struct EnoughRead {};

// Seconds the transfer may take: a time-out that is not a positive number
// gives none at all (never an endless wait).
double bounded(double timeout) { return std::isfinite(timeout) && timeout > 0 ? timeout : 0; }

ServerProbeResult mapped(long status) {
    if (status >= 200 && status <= 299) return ServerProbeResult::up;
    if (status == 401 || status == 403) return ServerProbeResult::refused;
    return ServerProbeResult::down;
}

}  // namespace

HTTPServerProbe::Answer HTTPServerProbe::fetch(std::string_view url, double timeout, bool keepBody,
                                               const std::shared_ptr<ToviCore::CancelToken>& cancel) const {
    timeout = bounded(timeout);
    Http::Request request{.method = "GET", .url = std::string(url), .timeout = timeout};
    // The account's model is asked with the session token; without one
    // nothing is sent. No other address gets a header of the app's own.
    if (url == options_.sharedModelURL + "/models") {
        std::optional<std::string> token;
        if (options_.accountKeys) token = options_.accountKeys->secret(ToviCore::ProviderKind::local);
        if (!token || token->empty()) return {.result = ServerProbeResult::refused};
        request.headers.emplace_back("Authorization", "Bearer " + *token);
        // The token goes only over https or to this machine.
        if (ToviCore::ServerAddress::keyRefusal(request.url, request.headers))
            return {.result = ServerProbeResult::refused};
    }
    // The transfer never follows a redirect: its answer is the redirect itself.
    long status = 0;
    std::string body;
    bool tooLong = false;
    try {
        Http::Session session({.timeout = timeout,
                               .resourceTimeout = timeout,
                               .maxConnectionsPerHost = 1,
                               .trustedCertificates = options_.trustedCertificates});
        Http::Cancellation transfer;
        Http::CancelLink link(cancel, transfer);
        session.perform(
            request, [&](const Http::ResponseHead& head) { status = head.status; },
            // Read to its end: a reply counts only when its body came whole.
            [&](std::string_view chunk) {
                if (!keepBody) return;
                if (body.size() + chunk.size() > bodyLimit) {
                    tooLong = true;
                    throw EnoughRead{};
                }
                body.append(chunk);
            },
            &transfer);
    } catch (const EnoughRead&) {
        // The list is longer than any list read; the status is in.
    } catch (...) {
        // Time-out, refused connection, no network, cancellation, an answer that is not HTTP.
        return {};
    }
    if (status == 0) return {};
    return {.result = mapped(status), .body = tooLong ? std::string() : std::move(body)};
}

ServerProbeResult HTTPServerProbe::check(std::string_view url, double timeout,
                                         const std::shared_ptr<ToviCore::CancelToken>& cancel) const {
    return fetch(url, timeout, false, cancel).result;
}

bool HTTPServerProbe::servesTamarin(double timeout, const std::shared_ptr<ToviCore::CancelToken>& cancel) const {
    Answer answer = fetch(options_.tunnelModelsURL, timeout, true, cancel);
    if (answer.result != ServerProbeResult::up || answer.body.empty() || !listsTunnelModel_) return false;
    return listsTunnelModel_(answer.body);
}

}  // namespace ToviKit
