/*
 * Tests how a terminal's text is split into prompt and command, how a command runs in a real shell
 * under limits, and what the scrollback should hold after a command is typed and Return pressed.
 */
#include <gtest/gtest.h>

#include <string>

#include "ToviPlatform/Sim/Library/SceneLibrary.h"
#include "ToviPlatform/Sim/SimDesktop.h"
#include "ToviPlatform/Sim/TerminalShell.h"
#include "ToviPlatform/Sim/Render/tests/TestTimebase.h"

namespace ToviPlatform::Sim {
namespace {

TEST(TerminalShellTest, ReadsTheTypedLineAfterThePrompt) {
    EXPECT_EQ(TerminalShell::typedCommand("Last login\nsam@Mac ~ % echo hi"), "echo hi");
    EXPECT_EQ(TerminalShell::prompt("Last login\nsam@Mac ~ % echo hi"), "sam@Mac ~ % ");
    // A missing prompt and a prompt with nothing typed both give an empty command.
    EXPECT_EQ(TerminalShell::typedCommand("no prompt here"), "");
    EXPECT_EQ(TerminalShell::typedCommand("sam@Mac ~ % "), "");
}

TEST(TerminalShellTest, RunsThroughTheRealShellWithinItsLimits) {
    EXPECT_EQ(TerminalShell::run("echo one; echo two >&2"), "one\ntwo\n");
    // printf repeats its format for each argument and %.0s prints none of it, giving 100 x's to
    // cut at 10.
    EXPECT_EQ(TerminalShell::run("printf 'x%.0s' $(seq 1 100)", {.outputBytes = 10}), "xxxxxxxxxx\n[output cut]\n");
    const std::string slow = TerminalShell::run("sleep 5; echo late", {.seconds = 0.3});
    EXPECT_EQ(slow.find("late"), std::string::npos);
    EXPECT_NE(slow.find("[killed after"), std::string::npos);
}

TEST(TerminalShellTest, ReturnInTheLibrarysTerminalRunsTheCommandIntoTheScrollback) {
    // The clock is declared before sim, which refers to it without owning it, so it is destroyed
    // last.
    Render::Testing::StepTimebase clock;
    SimDesktop sim(clock, Library::named("terminal"));
    sim.person().type("echo lanternfly-$((6*7))");
    sim.person().pressKey(36);  // Return
    const auto scrollback = sim.element("terminal.scrollback");
    ASSERT_TRUE(scrollback && scrollback->value);
    // The typed line keeps $((6*7)) while the output line has 42, which tells an echoed command
    // from an executed one.
    EXPECT_EQ(*scrollback->value->as<std::string>(),
              "Last login: Thu Dec 31 09:00:00 on ttys000\nsam@Mac ~ % echo lanternfly-$((6*7))\nlanternfly-42\n"
              "sam@Mac ~ % ");
}

}  // namespace
}  // namespace ToviPlatform::Sim
