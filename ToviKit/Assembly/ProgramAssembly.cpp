/*
 * Reads a program's profile to choose the keys, the session store and the server probe that go
 * with its desktop. assembleProgram sets these once, while the settings store is opened anew by
 * each call of the result's methods, over the assembled desktop's preferences.
 */
#include "ToviKit/Assembly/ProgramAssembly.h"

#include <optional>
#include <string>

#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviKit/Secrets/MemorySecrets.h"

namespace ToviKit {

std::shared_ptr<SettingsStore> AssembledProgram::settingsStore() const {
    if (Programs::profile(program).settings != Programs::Settings::stored) return nullptr;
    return std::make_shared<SettingsStore>(desktop.desktop->preferencesFacility, std::nullopt);
}

ProgramSettings AssembledProgram::openSettings() const {
    auto store = settingsStore();
    if (!store) return {.settings = SettingsStore::demo({})};
    auto settings = store->inEffect();
    return {.store = std::move(store), .settings = std::move(settings)};
}

// The qualifier is needed: inside the class the plain name finds this method, which hides the free
// function. `keys` is passed on as it is, null for a program without keys.
std::shared_ptr<MutableSecretStore> AssembledProgram::keysFor(std::string_view url) const {
    return ToviKit::keysFor(keys, url);
}

AssembledProgram assembleProgram(Programs::Program program, const Programs::DesktopInputs& inputs) {
    const auto& profile = Programs::profile(program);
    AssembledProgram made{.program = program, .desktop = Programs::assembleDesktop(program, inputs)};
    switch (profile.keys) {
        case Programs::Keys::none:
            break;
        case Programs::Keys::memory:
            made.keys = std::make_shared<MemorySecrets>();
            break;
        // The one case that sets `session`; the others leave it null.
        case Programs::Keys::keychain:
            made.keys = std::make_shared<KeychainSecrets>(std::string(KeychainSecrets::appService));
            made.session = std::make_shared<KeychainSecrets>(KeychainSecrets::macSession());
            break;
    }
    if (profile.source(ToviPlatform::Facility::networkPath) == Programs::Source::host) {
        made.serverProbe = std::make_shared<HTTPServerProbe>();
    } else {
        made.serverProbe = std::make_shared<SilentServerProbe>();
    }
    return made;
}

}  // namespace ToviKit
