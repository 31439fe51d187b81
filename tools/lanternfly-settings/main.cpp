// The settings at the command line (see SettingsTool.h):
//
//   lanternfly-settings get [KEY] | set KEY VALUE | wipe | key set PROVIDER
#include <unistd.h>

#include <iostream>

#include "ToviKit/Assembly/ProgramAssembly.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviPlatform/Linux/LinuxKeychain.h"
#include "ToviPlatform/System/QuitSignals.h"
#include "tools/lanternfly-settings/SettingsTool.h"
#include "tools/lanternfly/HiddenLine.h"

int main(int argc, char** argv) {
    // First, before the host's threads start: a signal while a key is read
    // ends the read, and one at any other time ends the program once its
    // command is done (when the mask comes back).
    const ToviPlatform::QuitSignals quitting({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
    const auto program = ToviKit::assembleProgram(ToviKit::Programs::Program::settings, {});
    const ToviPlatform::ScopedDesktop host(program.desktop.desktop);
    const LanternflySettings::Tool tool{
        .preferences = program.desktop.desktop->preferencesFacility,
        .secrets = [&program](const ToviKit::ToviSettings& settings) -> std::shared_ptr<ToviKit::MutableSecretStore> {
            return program.keysFor(settings.baseURL);
        },
        .readKey =
            [](std::string_view prompt) {
                auto line = Lanternfly::readHiddenLine(STDIN_FILENO, STDERR_FILENO, prompt);
                return LanternflySettings::EnteredKey{.text = std::move(line.text), .interrupted = line.interrupted};
            },
        .keychainMissing = [] { return ToviPlatform::Linux::keychainMissing(); },
        .installedApps = [&program]() -> std::optional<std::vector<LanternflySettings::Tool::InstalledApp>> {
            if (!program.desktop.desktop->workspaceFacility) return std::nullopt;
            std::vector<LanternflySettings::Tool::InstalledApp> apps;
            for (const auto& app : ToviKit::MachineSide::installedApps())
                apps.push_back({.name = app.name, .bundleID = app.bundleID});
            return apps;
        },
    };
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return static_cast<int>(LanternflySettings::run(arguments, tool, std::cout, std::cerr));
}
