#pragma once
// A server address as the settings screens read it: trimmed, with a scheme
// and a non-empty host, no blanks inside.
#include <optional>
#include <string_view>

#include "ToviPlatform/Net/HttpTransfer.h"

namespace ToviUI {

[[nodiscard]] std::optional<ToviPlatform::Http::URLParts> parseServerAddress(std::string_view address);

}  // namespace ToviUI
