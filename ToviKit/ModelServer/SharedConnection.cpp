/*
 * Loads the two credentials as a pair or not at all: a missing tunnel key file, or a Runpod key
 * that is unreadable, ill-formed or blank, gives the same empty result. The process-wide lookup is
 * this same load, run on the program's own folder.
 */
#include "ToviKit/ModelServer/SharedConnection.h"

#include <system_error>

#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace Files = ToviPlatform::Files;

namespace {

// A file, or a link to one, as an installer may leave it.
bool isRegularFile(const Files::Path& path) {
    // With an error code passed in, a path that cannot be examined counts as no file instead of
    // throwing.
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::optional<SharedConnection> SharedConnection::load(const Files::Path& resources) {
    const Files::Path folder = resources / subfolder;
    const Files::Path runpod = folder / runpodKeyName;
    const Files::Path tunnel = folder / tunnelKeyName;
    if (!isRegularFile(runpod) || !isRegularFile(tunnel)) return std::nullopt;
    const Files::ReadResult read = Files::read(runpod);
    if (!read.ok() || !ToviPlatform::Text::isValidUTF8(read.data)) return std::nullopt;
    std::string key = ToviPlatform::Text::trimmed(read.data);
    if (key.empty()) return std::nullopt;
    // Only the path of the tunnel key is kept; its content is not checked here.
    return SharedConnection{.runpodKey = std::move(key), .tunnelKey = tunnel};
}

const std::optional<SharedConnection>& SharedConnection::bundled() {
    static const std::optional<SharedConnection> found = load(ModelsScript::resourceFolder());
    return found;
}

}  // namespace ToviKit
