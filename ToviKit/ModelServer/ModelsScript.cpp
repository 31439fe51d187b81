#include "ToviKit/ModelServer/ModelsScript.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef TOVI_INSTALL_PREFIX
#define TOVI_INSTALL_PREFIX "/usr/local"
#endif

namespace ToviKit::ModelsScript {

namespace Files = ToviPlatform::Files;

Files::Path resourceFolder(const std::optional<std::string_view>& variable) {
    if (variable && !variable->empty()) return Files::Path(std::string(*variable));
    return Files::Path(TOVI_INSTALL_PREFIX) / "share" / "lanternfly";
}

Files::Path resourceFolder() {
    const char* variable = std::getenv("TOVI_RESOURCES");
    return resourceFolder(variable ? std::optional<std::string_view>(variable) : std::nullopt);
}

std::optional<Files::Path> bundledScript(const Files::Path& folder) {
    Files::Path script = folder / std::string(fileName);
    std::error_code failed;
    if (!std::filesystem::is_regular_file(script, failed)) return std::nullopt;
    return script;
}

std::optional<Files::Path> bundledScript() { return bundledScript(resourceFolder()); }

std::string startCommand() {
    const auto installed = bundledScript();
    return (installed ? installed->string() : "scripts/" + std::string(fileName)) + " up";
}

}  // namespace ToviKit::ModelsScript
