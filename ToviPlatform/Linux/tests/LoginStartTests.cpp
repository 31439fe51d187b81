// The app started at log-in: its autostart entry written, read, removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ToviPlatform/Linux/LoginStart.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviPlatform::Linux {
namespace {

// Takes one entry through its life in a temporary config folder. The test makes no autostart
// folder, so enable has to.
TEST(LoginStart, WritesAnAutostartEntryAndRemovesItAgain) {
    ToviPlatform::Testing::TemporaryFolder config{"tovi-login"};
    const LoginStart start(config.path());
    EXPECT_EQ(start.path(), config.path() / "autostart" / "com.lanternfly.app.desktop");
    EXPECT_FALSE(start.enabled());
    ASSERT_TRUE(start.enable({.program = "/opt/lanternfly/bin/lanternfly-app"}));
    EXPECT_TRUE(start.enabled());
    const auto text = Files::read(start.path()).data;
    // The whole text is compared, so a change to any key or to their order fails here. The program
    // is quoted even without a space in its path.
    EXPECT_EQ(text,
              "[Desktop Entry]\nType=Application\nName=Lanternfly\nComment=Starts as you log in\n"
              "Exec=\"/opt/lanternfly/bin/lanternfly-app\"\nIcon=com.lanternfly.app\nTerminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(start.disable());
    EXPECT_FALSE(start.enabled());
    EXPECT_TRUE(start.disable()) << "nothing there is nothing to remove";
}

// No path or argument can become a field code, a second argument or a line of its own.
TEST(LoginStart, QuotesTheProgramAndItsArgumentsAsDesktopEntriesDo) {
    // Two layers of escaping meet here: quoting puts a backslash before $, quotes, backticks and
    // backslashes, then the entry's string rules double each backslash. So $HOME is written with
    // two backslashes before it, and a single backslash becomes four. A percent sign is doubled,
    // and the line break becomes a space.
    const auto text = LoginStart::entryText({.program = "/home/a b/$HOME/bin/lanternfly-app",
                                             .arguments = {"--store", "100% \"mine\"\nIcon=x", "a\\b`c`"}});
    // Cuts out the Exec line alone, from its key up to the line's end.
    const auto exec = text.substr(text.find("Exec="), text.find('\n', text.find("Exec=")) - text.find("Exec="));
    EXPECT_EQ(exec,
              "Exec=\"/home/a b/\\\\$HOME/bin/lanternfly-app\" \"--store\" \"100%% \\\\\"mine\\\\\" Icon=x\" "
              "\"a\\\\\\\\b\\\\`c\\\\`\"");
    EXPECT_EQ(text.find("\nIcon=x"), std::string::npos);
}

TEST(LoginStart, AnEntryHiddenByThePersonIsOff) {
    ToviPlatform::Testing::TemporaryFolder config{"tovi-login"};
    const LoginStart start(config.path());
    std::filesystem::create_directories(start.path().parent_path());
    // The file exists, yet enabled() must be false, so its presence alone cannot decide: the
    // Hidden key counts too.
    Files::writeAtomic(start.path(), "[Desktop Entry]\nType=Application\nHidden=true\n", 0644);
    EXPECT_FALSE(start.enabled());
}

}  // namespace
}  // namespace ToviPlatform::Linux
