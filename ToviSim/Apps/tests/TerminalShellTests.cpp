#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "ToviSim/Apps/TerminalShell.h"
#include "ToviTesting/BoundedWaits.h"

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
    // A command that would end only long after its limit, however loaded the machine.
    const std::string slow = TerminalShell::run("sleep 600; echo late", {.seconds = 0.3});
    EXPECT_EQ(slow.find("late"), std::string::npos);
    EXPECT_NE(slow.find("[killed after"), std::string::npos);
}

// Whether the process runs or sleeps (not gone, not a zombie).
bool running(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

TEST(TerminalShellTest, ATimeOutEndsWhatTheCommandLeftRunning) {
    // The shell exits at once; its background child keeps the output open.
    const std::string out = TerminalShell::run("sleep 600 & echo $!", {.seconds = 0.3});
    ASSERT_NE(out.find("[killed after"), std::string::npos) << out;
    const std::string pid = out.substr(0, out.find('\n'));
    ASSERT_FALSE(pid.empty()) << out;
    ASSERT_TRUE(std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) << out;
    // SIGKILL is on its way; the kernel delivers it in its own time.
    EXPECT_TRUE(ToviTesting::eventually([&] { return !running(pid); })) << pid;
}

}  // namespace
}  // namespace ToviSim
