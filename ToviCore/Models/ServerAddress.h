#pragma once
// Where a model server may be reached without exposing what is sent to it:
// over https, or over plain http only on this machine.
#include <string_view>

namespace ToviCore::ServerAddress {

// https with a host; or http to localhost, 127.0.0.0/8 or [::1]. The
// address is trimmed; the scheme is compared without regard to case.
[[nodiscard]] bool secureOrLocal(std::string_view address);

}  // namespace ToviCore::ServerAddress
