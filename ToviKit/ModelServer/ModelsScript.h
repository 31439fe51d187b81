#pragma once
// The models script, "models.sh": a resource of the installed program that
// rents the GPU machine of the own model server, or opens the tunnel to the
// shared one. Its command forms and their time budgets.
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/System/Files.h"

namespace ToviKit::ModelsScript {

inline constexpr std::string_view fileName = "models.sh";
// Seconds each command form may take.
inline constexpr double upAWSBudget = 2700;
inline constexpr double upRunpodBudget = 4800;
inline constexpr double tunnelBudget = 30;

// The program's resource folder: $TOVI_RESOURCES when set and not empty,
// else share/lanternfly beside the running program's bin folder (wherever
// it was installed), else, when the program's own path cannot be read,
// <the configured install prefix>/share/lanternfly.
[[nodiscard]] ToviPlatform::Files::Path resourceFolder();
// resourceFolder() with `variable` as the value of $TOVI_RESOURCES and
// `program` as the running program's path (none: unknown).
[[nodiscard]] ToviPlatform::Files::Path resourceFolder(const std::optional<std::string_view>& variable,
                                                       const std::optional<ToviPlatform::Files::Path>& program);
// resourceFolder() with `variable` as the value of $TOVI_RESOURCES.
[[nodiscard]] ToviPlatform::Files::Path resourceFolder(const std::optional<std::string_view>& variable);

// The script in the resource folder; none when there is no regular file by
// that name (a link to one counts; then neither a start nor the tunnel is offered).
[[nodiscard]] std::optional<ToviPlatform::Files::Path> bundledScript();
[[nodiscard]] std::optional<ToviPlatform::Files::Path> bundledScript(const ToviPlatform::Files::Path& folder);

// The command that starts the own server, for a person to run: the script
// where it is installed, else the source tree's "scripts/models.sh", with "up".
[[nodiscard]] std::string startCommand();

}  // namespace ToviKit::ModelsScript
