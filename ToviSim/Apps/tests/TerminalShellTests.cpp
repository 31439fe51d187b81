#include <gtest/gtest.h>

#include <string>

#include "ToviSim/Apps/TerminalShell.h"

namespace ToviSim {
namespace {

TEST(TerminalShellTest, ReadsTheTypedLineAfterThePrompt) {
    EXPECT_EQ(TerminalShell::typedCommand("Last login\nsam@Mac ~ % echo hi"), "echo hi");
    EXPECT_EQ(TerminalShell::prompt("Last login\nsam@Mac ~ % echo hi"), "sam@Mac ~ % ");
    EXPECT_EQ(TerminalShell::typedCommand("no prompt here"), "");
    EXPECT_EQ(TerminalShell::typedCommand("sam@Mac ~ % "), "");
}

TEST(TerminalShellTest, RunsThroughTheRealShellWithinItsLimits) {
    EXPECT_EQ(TerminalShell::run("echo one; echo two >&2"), "one\ntwo\n");
    EXPECT_EQ(TerminalShell::run("printf 'x%.0s' $(seq 1 100)", {.outputBytes = 10}), "xxxxxxxxxx\n[output cut]\n");
    const std::string slow = TerminalShell::run("sleep 5; echo late", {.seconds = 0.3});
    EXPECT_EQ(slow.find("late"), std::string::npos);
    EXPECT_NE(slow.find("[killed after"), std::string::npos);
}

}  // namespace
}  // namespace ToviSim
