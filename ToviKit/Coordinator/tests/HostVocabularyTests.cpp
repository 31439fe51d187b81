// The listening command line assembled on this machine's own desktop, as
// lanternfly --listen --desktop this (and lanternfly-voice --desktop this)
// builds it: the words the recogniser is given hold the names of the apps
// installed under the test's own data folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Assembly/ProgramAssembly.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/VoicePipeline/VocabularyFeed.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviUI/State/AppModel.h"

namespace ToviKit {
namespace {

// An environment variable set for the test's life, put back after it.
class ScopedVariable {
public:
    // The pointer itself is kept, not the text, so the name has to outlive the object; a string
    // literal does. The old value is copied before setenv runs, because setenv may invalidate what
    // getenv returned.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that did not exist before is removed again, not left behind as an empty one:
    // getenv gives null for the first and "" for the second.
    ~ScopedVariable() {
        if (was_) {
            ::setenv(name_, was_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would put the old value back a second time, at the end of its own life.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    // Empty means the variable was not set; a variable set to nothing is held as an empty string.
    std::optional<std::string> was_;
};

// Whole entries are compared, case included, so "Zanzibar Atlas" must stand in the list as one
// phrase and is not found if split into two words.
bool holds(const std::vector<std::string>& words, const std::string& name) {
    return std::find(words.begin(), words.end(), name) != words.end();
}

TEST(SoundServerThisDesktop, TheRecognisersWordsHoldTheAppsInstalledHere) {
    // Both needs are checked before a folder is made or a variable is changed, so a skip leaves
    // nothing to undo.
    if (const auto why = ToviPlatform::Linux::SoundTesting::serverMissing()) GTEST_SKIP() << *why;
    if (const auto why = ToviPlatform::Linux::whyNoDesktop()) GTEST_SKIP() << *why;
    // Data folders of the test's own: one app installed system-wide, one
    // the person's own, and one hidden from menus.
    const ToviPlatform::Testing::TemporaryFolder temporary("host-vocabulary");
    const auto system = temporary.path() / "system";
    const auto own = temporary.path() / "own";
    // The extra text goes straight after the Exec line and has to bring its own line end, as
    // "NoDisplay=true\n" does; "" gives an entry that menus show.
    const auto entry = [](const std::string& name, const std::string& extra) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + extra;
    };
    // The XDG variables name the parent folders, and desktop entries are looked up in
    // "applications" beneath each.
    ToviPlatform::Files::createFolder(system / "applications", 0700);
    ToviPlatform::Files::createFolder(own / "applications", 0700);
    ToviPlatform::Files::writeAtomic(system / "applications" / "zanzibar.desktop", entry("Zanzibar Atlas", ""), 0600);
    ToviPlatform::Files::writeAtomic(own / "applications" / "quokka.desktop", entry("Quokka Ledger", ""), 0600);
    ToviPlatform::Files::writeAtomic(system / "applications" / "hidden.desktop",
                                     entry("Yellowhammer Helper", "NoDisplay=true\n"), 0600);
    // Both variables are set before the program is assembled, and they replace the machine's own
    // lists instead of adding to them. Being declared earlier than the program and the
    // coordinator, they are put back after those are gone, and the folder is removed last.
    const ScopedVariable dirs("XDG_DATA_DIRS", system.string());
    const ScopedVariable home("XDG_DATA_HOME", own.string());

    auto program =
        assembleProgram(Programs::Program::commandLineListening, {.desktop = ToviPlatform::DesktopKind::thisComputer});
    const ToviPlatform::ScopedDesktop scoped(program.desktop.desktop);
    auto& time = ToviCore::systemTime();
    ToviPlatform::LoopMainExecutor main;
    auto settings = program.openSettings().settings;
    auto model = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
    // The coordinator gets plain addresses of the executor and clocks, so these must outlive it.
    // Its store goes into the temporary folder, and the backend is built from a "not configured"
    // error, so no model is needed.
    auto coordinator = Coordinator::live({
        .model = model,
        .main = &main,
        .storeFolder = temporary.path() / "Tovi",
        .ownPID = static_cast<std::int32_t>(::getpid()),
        .desktop = ToviPlatform::DesktopKind::thisComputer,
        .clock = &time.clock,
        .sleeper = &time.sleeper,
        .wall = &time.wall,
        .backend = std::make_shared<ToviModels::UnavailableBackend>(
            "none", ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured, "No model.")),
        .secrets = program.keys,
        .settings = settings,
        .serverProbe = program.serverProbe,
    });
    coordinator->start();
    model->actions.get().setListenMode(ToviUI::UIListenMode::continuous);
    // Stopped here on null, because the lines below dereference the feed.
    const auto feed = VocabularyFeed::current().get();
    ASSERT_NE(feed, nullptr) << "the listening program has no vocabulary feed";
    // The words may arrive some time after listening starts, hence the bounded wait. One copy of
    // the list serves both lookups, so the two names, one from each data folder, have to be
    // present together.
    EXPECT_TRUE(ToviTesting::eventually([&] {
        const auto words = feed->words();
        return holds(words, "Zanzibar Atlas") && holds(words, "Quokka Ledger");
    })) << "the recogniser's words lack the installed apps";
    // This absence tells something only after the wait above: a list not yet filled would lack the
    // hidden app as well.
    EXPECT_FALSE(holds(feed->words(), "Yellowhammer Helper")) << "an app kept out of menus is in the words";
    EXPECT_TRUE(feed->isActive());
    model->actions.get().setListenMode(ToviUI::UIListenMode::off);
    // The coordinator ends here while its executor, the installed desktop and the test's variables
    // still exist.
    coordinator.reset();
}

}  // namespace
}  // namespace ToviKit
