#pragma once
// A program put together as its profile says (ToviKit/Programs): its
// desktop, and on it the keys, the settings and the model servers' probe
// it runs with. The keychain stores read the installed desktop's keychain:
// the program installs `desktop.desktop` before it uses them.
//
//   auto made = assembleProgram(Programs::Program::settings, {});
//   ToviPlatform::ScopedDesktop host(made.desktop.desktop);
//   const auto settings = made.openSettings();
#include <memory>
#include <string_view>

#include "ToviKit/ModelServer/ServerProbe.h"
#include "ToviKit/Programs/ProgramDesktop.h"
#include "ToviKit/Secrets/MutableSecretStore.h"
#include "ToviKit/Settings/SettingsStore.h"
#include "ToviKit/Settings/ToviSettings.h"

namespace ToviKit {

struct ProgramSettings {
    // None when the program keeps no settings.
    std::shared_ptr<SettingsStore> store;
    ToviSettings settings;
};

struct AssembledProgram {
    Programs::Program program;
    Programs::ProgramDesktop desktop;
    // The providers' keys: in memory, or the program's keychain entries; none.
    std::shared_ptr<MutableSecretStore> keys;
    // The account's session in the keychain; none without a keychain.
    std::shared_ptr<MutableSecretStore> session;
    // Asks the model servers on this host's network when the program is on
    // it; else finds every one down without asking.
    std::shared_ptr<const ServerProbing> serverProbe;

    // A new store of the person's settings over the desktop's preferences;
    // none when the program keeps none.
    [[nodiscard]] std::shared_ptr<SettingsStore> settingsStore() const;
    // A new store, and what the program starts with: the stored settings,
    // with the demo model until the person chose a provider. A program that
    // keeps none starts with the demo model's own.
    [[nodiscard]] ProgramSettings openSettings() const;
    // The keys of the model server at `url`: the keychain's own scope for it.
    [[nodiscard]] std::shared_ptr<MutableSecretStore> keysFor(std::string_view url) const;
};

[[nodiscard]] AssembledProgram assembleProgram(Programs::Program program, const Programs::DesktopInputs& inputs);

}  // namespace ToviKit
