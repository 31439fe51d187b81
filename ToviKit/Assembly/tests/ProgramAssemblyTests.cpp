// Each program's keys, settings and model-server probe, put together on
// its desktop as its profile says.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ToviKit/Assembly/ProgramAssembly.h"
#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviKit/Secrets/MemorySecrets.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviKit {
namespace {

using Programs::Program;

// What a row expects of the two secret pointers: none wants both keys and session null, memory
// wants keys without a session, keychain wants both.
enum class KeysAre { none, memory, keychain };
enum class ProbeIs { silent, http };

struct Case {
    Program program;
    KeysAre keys;
    // Held against two routes to the store, settingsStore() and openSettings().store: both are
    // non-null when true and null when false.
    bool storesSettings;
    ProbeIs probe;
};
// The columns vary independently: voice expects no keys yet an http probe, while commandLine
// expects memory keys and a silent one. A program without a row here is not checked by the loop
// below.
const Case cases[] = {
    {Program::commandLine, KeysAre::memory, false, ProbeIs::silent},
    {Program::commandLineListening, KeysAre::memory, false, ProbeIs::silent},
    {Program::app, KeysAre::keychain, true, ProbeIs::http},
    {Program::voice, KeysAre::none, false, ProbeIs::http},
    {Program::server, KeysAre::none, false, ProbeIs::http},
    {Program::settings, KeysAre::keychain, true, ProbeIs::http},
};

class ProgramAssemblyTest : public ::testing::Test {
protected:
    // No preferences file there is read or written.
    const Programs::DesktopInputs inputs() const {
        return {.simulated = sim.desktop(), .host = {.preferencesFolder = "/nonexistent/lanternfly-test"}};
    }
    // Declared before sim, which is built on it: members are initialised in declaration order and
    // destroyed in reverse, so the clock outlives the desktop.
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim{clock};
};

TEST_F(ProgramAssemblyTest, GivesEachProgramTheKeysSettingsAndProbeOfItsProfile) {
    for (const auto& c : cases) {
        // Names the program in any failure below, since all rows share the same assertions.
        SCOPED_TRACE(std::string(Programs::rawValue(c.program)));
        const auto made = assembleProgram(c.program, inputs());
        EXPECT_EQ(made.program, c.program);
        switch (c.keys) {
            case KeysAre::none:
                EXPECT_FALSE(made.keys);
                EXPECT_FALSE(made.session);
                break;
            case KeysAre::memory:
                EXPECT_TRUE(std::dynamic_pointer_cast<MemorySecrets>(made.keys));
                EXPECT_FALSE(made.session);
                break;
            case KeysAre::keychain: {
                const auto keys = std::dynamic_pointer_cast<KeychainSecrets>(made.keys);
                // A failed ASSERT leaves the whole test, not just this row, so the pointer is
                // never dereferenced when null, but the remaining programs go unchecked.
                ASSERT_TRUE(keys);
                EXPECT_EQ(keys->service, KeychainSecrets::appService);
                EXPECT_EQ(keys->localAccount, KeychainSecrets::defaultLocalAccount);
                // Keys asked for by server address must sit under an account derived from that
                // address, whereas made.keys uses the default account.
                const auto scoped = std::dynamic_pointer_cast<KeychainSecrets>(made.keysFor("http://10.0.0.2:8000"));
                ASSERT_TRUE(scoped);
                EXPECT_EQ(scoped->localAccount, KeychainSecrets::scopedAccount("http://10.0.0.2:8000"));
                const auto session = std::dynamic_pointer_cast<KeychainSecrets>(made.session);
                ASSERT_TRUE(session);
                EXPECT_EQ(session->localAccount, KeychainSecrets::macSession().localAccount);
                break;
            }
        }
        const auto store = made.settingsStore();
        EXPECT_EQ(store != nullptr, c.storesSettings);
        EXPECT_EQ(made.openSettings().store != nullptr, c.storesSettings);
        if (c.probe == ProbeIs::http) {
            EXPECT_TRUE(std::dynamic_pointer_cast<const HTTPServerProbe>(made.serverProbe));
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<const SilentServerProbe>(made.serverProbe));
        }
    }
}

TEST_F(ProgramAssemblyTest, StartsWithTheDemoModelUntilTheStoredSettingsChooseOne) {
    // The command line keeps no settings: the demo model's, read off the painted screen too.
    const auto line = assembleProgram(Program::commandLine, inputs()).openSettings();
    EXPECT_FALSE(line.store);
    EXPECT_EQ(line.settings.provider, ToviUI::UIProvider::demo);
    EXPECT_TRUE(line.settings.readPictures);

    // The app's settings in preferences that hold none yet, then a provider
    // stored there: the simulated desktop's preferences stand in for this
    // host's, so that nothing is written here.
    auto app = assembleProgram(Program::app, inputs());
    // Must come before the first openSettings(), which would otherwise not read the simulated
    // preferences that the save below writes to.
    app.desktop.desktop = sim.desktop();
    const auto fresh = app.openSettings();
    EXPECT_EQ(fresh.settings.provider, ToviUI::UIProvider::demo);
    EXPECT_TRUE(fresh.settings.readPictures);
    ToviSettings chosen;
    chosen.provider = ToviUI::UIProvider::selfHosted;
    // The save names only the provider key, yet readPictures is expected to turn from true to
    // false below: the picture setting follows the provider here.
    SettingsStore(sim.desktop()->preferencesFacility, std::nullopt).saveKey("provider", chosen);
    // Opened again from the same assembled app: the provider saved after the first opening must
    // show, so an answer kept from that opening would fail here.
    const auto stored = app.openSettings();
    EXPECT_EQ(stored.settings.provider, ToviUI::UIProvider::selfHosted);
    EXPECT_FALSE(stored.settings.readPictures);
}

}  // namespace
}  // namespace ToviKit
