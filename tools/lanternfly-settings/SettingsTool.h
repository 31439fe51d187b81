#pragma once
// The settings at the command line: shows them, changes one, removes them
// all, and saves a provider's key in the keychain. A key is read only from
// the person (a terminal without echo, or one line of a pipe), never from
// the arguments, and never printed.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ToviKit/Secrets/MutableSecretStore.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/Desktop/Preferences.h"

namespace LanternflySettings {

inline constexpr const char* usage =
    "usage: lanternfly-settings get [KEY]\n"
    "       lanternfly-settings set KEY VALUE\n"
    "       lanternfly-settings wipe\n"
    "       lanternfly-settings key set PROVIDER\n"
    "       lanternfly-settings apps\n"
    "\n"
    "The settings the app and `lanternfly --model settings` use, kept in\n"
    "$XDG_CONFIG_HOME/lanternfly/ (one value a key); keys are kept in the keychain.\n"
    "\n"
    "  get [KEY]         every setting, or the one named, as it reads now\n"
    "  set KEY VALUE     changes one setting; text settings take VALUE as it is, others\n"
    "                    take JSON (30, true, [\"com.example.app\"]); numbers are kept to\n"
    "                    their limits\n"
    "  wipe              removes every stored setting (keys in the keychain stay)\n"
    "  key set PROVIDER  reads the key of openai, anthropic, gemini, openrouter or local\n"
    "                    (the model server at the setting baseURL) and saves it in the\n"
    "                    keychain; typed at a terminal it is not shown\n"
    "  apps              the apps installed here, a name and its bundle identifier a\n"
    "                    line, for hiddenApps ([\"org.xfce.mousepad\"])\n";

enum class Exit { ok = 0, failed = 1, usage = 2, interrupted = 130 };

// What the person typed for a key: none when input ended or was interrupted.
struct EnteredKey {
    std::optional<std::string> text;
    bool interrupted = false;
};

struct Tool {
    // The settings' preferences domain lives here.
    std::shared_ptr<ToviPlatform::Preferences> preferences;
    // The key store for the settings just loaded (scoped to their base address).
    std::function<std::shared_ptr<ToviKit::MutableSecretStore>(const ToviKit::ToviSettings&)> secrets;
    // Asks for a key with the prompt.
    std::function<EnteredKey(std::string_view prompt)> readKey;
    // Why the keychain cannot be used, when that is known.
    std::function<std::optional<std::string>()> keychainMissing;
    // The apps installed here, by name (none: no desktop lists them here).
    struct InstalledApp {
        std::string name;
        std::string bundleID;
    };
    std::function<std::optional<std::vector<InstalledApp>>()> installedApps;
};

[[nodiscard]] Exit run(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out,
                       std::ostream& err);

}  // namespace LanternflySettings
