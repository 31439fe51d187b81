/*
 * Works out where the installed resources lie and whether the models script is among them. The
 * forms without arguments read the environment and the program's own path afresh on each call,
 * then hand them to the forms that take them as values, where the choice is made.
 */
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

namespace {

// The running program's own file; none when it cannot be read.
std::optional<Files::Path> runningProgram() {
    std::error_code unknown;
    auto program = std::filesystem::read_symlink("/proc/self/exe", unknown);
    if (unknown || !program.is_absolute()) return std::nullopt;
    return program;
}

}  // namespace

Files::Path resourceFolder(const std::optional<std::string_view>& variable, const std::optional<Files::Path>& program) {
    // An empty value counts as unset; a relative path is taken as given.
    if (variable && !variable->empty()) return Files::Path(std::string(*variable));
    // <prefix>/bin/PROGRAM gives <prefix>/share/lanternfly.
    const auto prefix =
        program && program->is_absolute() ? program->parent_path().parent_path() : Files::Path(TOVI_INSTALL_PREFIX);
    // With no program path and the default prefix this gives /usr/local/share/lanternfly.
    return prefix / "share" / "lanternfly";
}

Files::Path resourceFolder(const std::optional<std::string_view>& variable) {
    return resourceFolder(variable, runningProgram());
}

Files::Path resourceFolder() {
    const char* variable = std::getenv("TOVI_RESOURCES");
    return resourceFolder(variable ? std::optional<std::string_view>(variable) : std::nullopt);
}

std::optional<Files::Path> bundledScript(const Files::Path& folder) {
    Files::Path script = folder / std::string(fileName);
    std::error_code failed;
    // The error_code form does not throw: a folder that cannot be examined counts as having no
    // script.
    if (!std::filesystem::is_regular_file(script, failed)) return std::nullopt;
    return script;
}

std::optional<Files::Path> bundledScript() { return bundledScript(resourceFolder()); }

std::string startCommand() {
    const auto installed = bundledScript();
    return (installed ? installed->string() : "scripts/" + std::string(fileName)) + " up";
}

}  // namespace ToviKit::ModelsScript
