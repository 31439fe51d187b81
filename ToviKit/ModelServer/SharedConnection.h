#pragma once
// The two credentials of the shared model server: the Runpod API key and the
// SSH key that reaches the shared machine. They are never part of the source
// or the package: whoever installs the program puts them into the "shared"
// subfolder of its resource folder, and without both there is no shared
// server.
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/System/Files.h"

namespace ToviKit {

struct SharedConnection {
    // The trimmed text of "runpod-key"; never empty, never logged or shown.
    std::string runpodKey;
    // The SSH private key file; its bytes are read only to prepare a tunnel.
    ToviPlatform::Files::Path tunnelKey;

    static constexpr std::string_view subfolder = "shared";
    static constexpr std::string_view runpodKeyName = "runpod-key";
    static constexpr std::string_view tunnelKeyName = "tunnel-key";

    // The credentials in `resources`/shared: nothing unless both files are
    // there (as files or links to files) and the Runpod key holds more than white space.
    [[nodiscard]] static std::optional<SharedConnection> load(const ToviPlatform::Files::Path& resources);
    // Those of the program's resource folder, looked up once per process
    // (an absent result is kept too); safe from several threads at once.
    [[nodiscard]] static const std::optional<SharedConnection>& bundled();
};

}  // namespace ToviKit
