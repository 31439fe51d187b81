#pragma once
// Where a model server may be reached without exposing what is sent to it:
// over https, or over plain http only on this machine.
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Net/HttpTransfer.h"

namespace ToviCore::ServerAddress {

// https with a host; or http to localhost, 127.0.0.0/8 or [::1]. The
// address is trimmed; the scheme is compared without regard to case.
[[nodiscard]] bool secureOrLocal(std::string_view address);

// Whether the header fields carry a key or a token ("Authorization",
// "x-api-key", "api-key", "x-goog-api-key", any case).
[[nodiscard]] bool carriesKey(const ToviPlatform::Http::Headers& headers);

// The one rule for a key: it goes only over TLS (https, wss) or to this
// machine's loopback address. Nothing when `headers` may go to `address`;
// else the sentence that refuses the request, says why and what to change.
// A request without a key may go anywhere.
[[nodiscard]] std::optional<std::string> keyRefusal(std::string_view address,
                                                    const ToviPlatform::Http::Headers& headers);

}  // namespace ToviCore::ServerAddress
