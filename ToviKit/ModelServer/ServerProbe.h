#pragma once
// One question about a model server: does it answer now, does it turn the
// app away, or is it silent. `HTTPServerProbe` asks it with one GET over a
// session of its own (nothing kept between probes, no redirect ever
// followed); `SilentServerProbe` answers `down` without any request. The
// same seam asks whether the tunnel's local end already serves the tunnel
// model.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ToviCore/Models/ModelChoice.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviKit/ModelServer/TunnelEligibility.h"
#include "ToviKit/Secrets/KeychainSecrets.h"

namespace ToviKit {

enum class ServerProbeResult {
    up,       // a whole 2xx answer, head and body
    down,     // no answer, a transport error, a non-HTTP answer, a reply cut off in its head or body, any
              // other status (redirects included)
    refused,  // 401 or 403, or the account's model checked with no session token stored
};

class ServerProbing {
public:
    virtual ~ServerProbing() = default;
    // One probe of exactly this address, `timeout` seconds at most. Never throws.
    [[nodiscard]] virtual ServerProbeResult check(std::string_view url, double timeout,
                                                  const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const = 0;
    // Whether the tunnel's local end lists the tunnel model.
    [[nodiscard]] virtual bool servesTamarin(double timeout,
                                             const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const {
        (void)timeout;
        (void)cancel;
        return false;
    }
};

// Where the probe finds the account's model and its key, and the tunnel's end.
struct ProbeOptions {
    // The account's hosted model: its model list is probed with the session token.
    std::string sharedModelURL = std::string(KeychainSecrets::sharedModelURL());
    // Where that token is read (its `local` secret): the session store.
    std::shared_ptr<const ToviCore::SecretStore> accountKeys =
        std::make_shared<KeychainSecrets>(KeychainSecrets::macSession());
    // The model list of the tunnel's local end.
    std::string tunnelModelsURL = "http://127.0.0.1:18815/v1/models";
    // PEM certificates trusted in place of the system's (tests).
    std::optional<std::string> trustedCertificates;
};

class HTTPServerProbe : public ServerProbing {
public:
    // Whether a model-list body names the tunnel model.
    using ListsTunnelModel = std::function<bool(std::string_view body)>;

    explicit HTTPServerProbe(ProbeOptions options = {}, ListsTunnelModel listsTunnelModel = TamarinTunnel::matches)
        : listsTunnelModel_(std::move(listsTunnelModel)), options_(std::move(options)) {}

    [[nodiscard]] ServerProbeResult check(std::string_view url, double timeout,
                                          const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const override;
    // Never follows a redirect; true only for a 2xx model list naming the model.
    [[nodiscard]] bool servesTamarin(double timeout,
                                     const std::shared_ptr<ToviCore::CancelToken>& cancel = {}) const override;

    const ProbeOptions& options() const { return options_; }

    // The longest body kept for reading; a longer one reads as no list.
    static constexpr std::size_t bodyLimit = 1 << 20;

    struct Answer {
        ServerProbeResult result = ServerProbeResult::down;
        std::string body;  // of an HTTP answer, when asked for; else empty
    };

private:
    [[nodiscard]] Answer fetch(std::string_view url, double timeout, bool keepBody,
                               const std::shared_ptr<ToviCore::CancelToken>& cancel) const;

    ListsTunnelModel listsTunnelModel_;
    ProbeOptions options_;
};

// Down at once, without any request: the default until the app wires a real probe.
class SilentServerProbe : public ServerProbing {
public:
    [[nodiscard]] ServerProbeResult check(std::string_view, double,
                                          const std::shared_ptr<ToviCore::CancelToken>& = {}) const override {
        return ServerProbeResult::down;
    }
};

}  // namespace ToviKit
