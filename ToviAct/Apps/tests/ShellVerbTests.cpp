/*
 * Runs shell and AppleScript actions through an actuator on a simulated desktop and compares whole
 * results. Shell commands run in a real zsh inside a temporary home, while osascript is answered
 * by the simulation. Time-outs follow the desk's clock, which the tests move themselves, so a 20 s
 * limit passes without a real wait. Tests that stop a command learn the shell's pid from a file
 * the command writes, then look for leftovers in its process group. The wording of outcomes is
 * checked last on ready-made run results, with no process at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "ToviAct/Apps/Subprocess.h"
#include "ToviAct/Apps/tests/ChildProcesses.h"
#include "ToviAct/Core/TextCap.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviPlatform/Desktop/Permissions.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Policy/SafetyPolicy.h"

using namespace ToviAct;
using namespace ToviAct::Testing;
using ToviCore::Action;
using ToviCore::ActionResult;
namespace P = ToviPlatform;

namespace {

// Follows directly on the exit status, giving "exit 1. Lanternfly needs ...", hence the leading
// full stop.
constexpr const char* automation =
    ". Lanternfly needs Automation permission for that app (System Settings > Privacy & Security > Automation)";

// A desk whose person's home is a fresh folder, so the login shell reads
// no start-up files of this machine's.
struct ShellDesk {
    // Declared before the desk, so it is built first and removed last: the folder is still there
    // while the actuator is being destroyed.
    P::Testing::TemporaryFolder home{"tovi-shell-home"};
    // The path with links resolved, since "pwd -P" prints the physical folder and the temporary
    // folder may be reached through a link.
    std::string realHome = std::filesystem::canonical(home.path()).string();
    ActDesk desk;

    explicit ShellDesk(ToviSim::Scene scene = ToviSim::Scene::standard(), MacActuator::Setup setup = {})
        : desk(std::move(scene), std::move(setup)) {
        P::Files::overrideFolder(P::Files::Folder::home, home.path());
    }
    // Clears the override for the whole process, so two of these desks must not live at the same
    // time: the first to go would take away the other's home.
    ~ShellDesk() { P::Files::overrideFolder(P::Files::Folder::home, std::nullopt); }

    // Clears the two timing fields, which differ from run to run, so that results can be compared
    // with ==. Without a token the action gets a fresh one that nobody cancels.
    ActionResult perform(const Action& action, std::shared_ptr<ToviCore::CancelToken> token = nullptr) {
        auto result = desk.actuator->perform(action, nullptr, token ? token : ToviCore::CancelToken::make());
        result.ms = 0;
        result.startedUptime.reset();
        return result;
    }
    // For runs that end only on the clock: moves it while the verb waits.
    ActionResult performOnVirtualTime(const Action& action) {
        auto result = desk.onVirtualTime([&] { return perform(action); });
        return result;
    }
    std::string pidFile() const { return (home.path() / "pid").string(); }
    // Runs a command that writes its shell's pid first and then runs until
    // stopped: once the pid is there, moves the clock while the verb waits.
    std::pair<ActionResult, int> performStarted(const std::string& rest) {
        // $$ is the pid of the shell itself, and the semicolon makes sure it is written before the
        // rest starts. The action runs on its own thread because this one has to move the clock.
        auto running = ActDesk::start([&] { return perform(Action::Shell{"echo $$ > '" + pidFile() + "'; " + rest}); });
        // Stays 0 if no pid turns up in time, which callers must check before using it.
        const int pid = pidIn(pidFile()).value_or(0);
        const auto until = std::chrono::steady_clock::now() + ToviTesting::kGuard;
        while (running.result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < until) {
            // Moves the clock only while the verb's thread is waiting on it, so time cannot run
            // ahead of the verb. Steps of 0.05 s keep the overshoot past a time-out below one
            // step; a 20 s limit takes about 400 of them.
            if (desk.clock.isWaiting(running.thread))
                desk.clock.advance(0.05);
            else
                std::this_thread::yield();
        }
        return {running.result.get(), pid};
    }
};

// Leaves the timing fields at their defaults to match what perform clears. An empty output here is
// a present but empty string, not a missing one.
ActionResult answer(bool ok, std::string via, std::string message, std::string output) {
    return ActionResult{.ok = ok, .via = std::move(via), .message = std::move(message), .output = std::move(output)};
}

}  // namespace

TEST(ShellVerb, RunsTheCommandInALoginZshAtHome) {
    ASSERT_TRUE(std::filesystem::exists("/bin/zsh"));
    ShellDesk shell;
    struct Case {
        const char* name;
        std::string command;
        ActionResult want;
    };
    // In the two-stream case the raw output is a blank line, a, b and two blank lines; only the
    // outer breaks go, leaving "a\nb". In the last case $0 is /bin/zsh and $# is 0, so the command
    // came without further arguments, and the two blanks in 'a  b' show that its text was not
    // split.
    const Case cases[] = {
        {"echo", "echo hi", answer(true, "shell", "exit 0", "hi")},
        {"an exit status", "exit 3", answer(false, "shell", "exit 3", "")},
        {"both streams, line breaks trimmed at the ends only", "print; echo a; echo b >&2; print; print",
         answer(true, "shell", "exit 0", "a\nb")},
        {"the home folder", "pwd -P", answer(true, "shell", "exit 0", shell.realHome)},
        {"a login zsh", "[[ -o login ]] && echo $ZSH_NAME", answer(true, "shell", "exit 0", "zsh")},
        {"the text unchanged, one argument", "print -r -- \"$0|$#\" 'a  b'",
         answer(true, "shell", "exit 0", "/bin/zsh|0 a  b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell.perform(Action::Shell{c.command}), c.want);
    }
    // Exactly the minimal environment.
    const auto env = shell.perform(Action::Shell{"env | cut -d= -f1 | sort | tr '\\n' ' '"});
    // Seven of these names are passed in; OLDPWD, PWD, SHLVL and _ are set by zsh itself. The
    // blank at the end comes from tr turning the last line break into a space, which trimming line
    // breaks does not remove.
    EXPECT_EQ(env.output, "HOME LANG LOGNAME OLDPWD PATH PWD SHELL SHLVL TMPDIR USER _ ");
    EXPECT_TRUE(shell.desk.actuator->childRuns().settle());
}

// The road of a shell or AppleScript step: the safety gate judges the text
// first, and only an allowed step reaches the verb.
TEST(ShellVerb, TheGateStandsBeforeEveryCommand) {
    ShellDesk shell;
    const auto marker = shell.home.path() / "keep.txt";
    { std::ofstream(marker) << "kept"; }
    // The test joins gate and verb itself: perform is called directly, so nothing but the check in
    // the loop keeps a refused action from running.
    ToviReflex::SafetyPolicy gate(ToviReflex::Autonomy::balanced, "Lanternfly");
    struct Case {
        const char* name;
        Action action;
        bool allowed;
        std::string output;  // of an allowed step
    };
    const Case cases[] = {
        {"a plain read-only command", Action::Shell{"cat keep.txt"}, true, "kept"},
        {"the never-list's shell command", Action::Shell{"rm -rf ~"}, false, ""},
        {"a never-listed command inside a script", Action::AppleScript{"do shell script \"rm -rf ~\""}, false, ""},
        {"a command that changes files asks first", Action::Shell{"rm keep.txt"}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = gate.assess(c.action, nullptr, "look at my notes");
        // Must be an ASSERT: if the gate wrongly allowed "rm -rf ~", the test ends here, before
        // the command could run.
        ASSERT_EQ(verdict.isAllow(), c.allowed);
        // A verdict can be neither an allow nor a denial, so a reason is checked only where there
        // is one.
        if (const std::string* reason = verdict.denyReason()) {
            EXPECT_FALSE(reason->empty());
        }
        if (!verdict.isAllow()) continue;
        const auto result = shell.perform(c.action);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.output, c.output);
    }
    // The file is still there, so the refused "rm keep.txt" did not run.
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_TRUE(shell.desk.actuator->childRuns().settle());
}

TEST(ShellVerb, LongOutputReachesTheModelCapped) {
    ShellDesk shell;
    const auto result = shell.perform(Action::Shell{"head -c 10000 /dev/zero | tr '\\000' x"});
    EXPECT_TRUE(result.ok);
    ASSERT_TRUE(result.output);
    // The cap counts the notice as well: the whole result is 4000 characters long, and the notice
    // names 10000 - 4000 = 6000 as cut.
    EXPECT_EQ(*result.output, TextCap::cap(std::string(10000, 'x'), 4000));
    EXPECT_EQ(P::Text::clusterCount(*result.output), 4000u);
    EXPECT_NE(result.output->find("[6000 characters cut]"), std::string::npos);
}

TEST(ShellVerb, ACommandPastItsTimeOutIsStoppedAndLeavesNothing) {
    struct Case {
        double setting;
        std::string sentence;
    };
    // A negative or NaN setting falls back to 20 s. With 2.5 the command really gets 2.5 s, but
    // the sentence drops the fraction and says 2.
    const Case cases[] = {
        {20, "timed out after 20 s and was stopped"},
        {2.5, "timed out after 2 s and was stopped"},
        {-1, "timed out after 20 s and was stopped"},
        {std::nan(""), "timed out after 20 s and was stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // A new desk for each case gives a new home, so a pid left in the file by the previous
        // case cannot be read.
        ShellDesk shell;
        shell.desk.actuator->updateSettings([&](ActuatorSettings& s) { s.shellTimeout = c.setting; });
        const double before = shell.desk.clock.now();
        const auto [result, pid] = shell.performStarted("sleep 30");
        EXPECT_EQ(result, answer(false, "shell", c.sentence, ""));
        // With pid 0 the checks below would say nothing about the command, so the test stops here.
        ASSERT_GT(pid, 0);
        // The tolerance covers one clock step of 0.05 s and some rounding. Comparing NaN with 0 is
        // false, so that case also expects 20.
        EXPECT_NEAR(shell.desk.clock.now() - before, c.setting > 0 ? c.setting : 20, 0.06);
        // Destroys the actuator first, so the checks see what is left once it is gone.
        shell.desk.actuator.reset();
        EXPECT_FALSE(isUnreapedChild(pid));
        // Relies on the shell leading its own process group, so its pid is also the group's
        // number. This also catches the sleep it started, which is no direct child of this process
        // and may take a moment to vanish.
        EXPECT_TRUE(groupEmpties(pid));
    }
}

TEST(ShellVerb, ACancelledTaskStopsTheCommand) {
    ShellDesk shell;
    auto token = ToviCore::CancelToken::make();
    auto running = ActDesk::start(
        [&] { return shell.perform(Action::Shell{"echo $$ > '" + shell.pidFile() + "'; sleep 30"}, token); });
    const auto pid = pidIn(shell.pidFile());
    ASSERT_TRUE(pid);
    // Cancels only once the verb is waiting, so the token has to interrupt a run in progress and
    // not one that has yet to start. The clock is never moved here, so the time-out cannot be what
    // ends it.
    ASSERT_TRUE(ToviTesting::eventually([&] { return shell.desk.clock.isWaiting(running.thread); }));
    std::thread([&] { token->cancel("stop"); }).join();
    // Checked before get(), which would otherwise block for as long as the verb does not return.
    ASSERT_TRUE(ToviTesting::settles(running.result));
    const auto result = running.result.get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "stopped");
    shell.desk.actuator.reset();
    EXPECT_TRUE(groupEmpties(*pid));
}

TEST(AppleScriptVerb, RunsTheServedOsascript) {
    auto scene = ToviSim::Scene::standard();
    scene.system.trash = {"old.txt", "notes.pdf"};
    // Makes the System Events script fail with -1743, the error that adds the Automation hint. The
    // -2741 failure keeps its plain "exit 1".
    scene.permissions.automation["com.apple.systemevents"] = P::AutomationStatus::eventNotPermitted;
    ShellDesk shell(scene);
    struct Case {
        const char* name;
        std::string source;
        ActionResult want;
    };
    const Case cases[] = {
        {"a script that answers", "tell application \"Finder\" to count items of trash",
         answer(true, "applescript", "exit 0", "2")},
        {"an app not allowed for Automation", "tell application \"System Events\" to get name",
         answer(false, "applescript", std::string("exit 1") + automation,
                "execution error: Not authorized to send Apple events to System Events. (-1743)")},
        {"another failure", "beep",
         answer(false, "applescript", "exit 1", "execution error: this desktop does not run that script (-2741)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell.perform(Action::AppleScript{c.source}), c.want);
    }
    // The program's own working folder, the minimal environment, the time-out.
    const auto calls = shell.desk.sim->programCalls();
    // One call for each case, in order, so the first call belongs to cases[0].
    ASSERT_EQ(calls.size(), 3u);
    const auto& run = calls.front().run;
    EXPECT_EQ(run.program, "/usr/bin/osascript");
    EXPECT_EQ(run.arguments, (std::vector<std::string>{"-e", cases[0].source}));
    EXPECT_EQ(run.workingDirectory, std::nullopt);
    EXPECT_EQ(run.timeoutSeconds, 20);
    ASSERT_TRUE(run.environment);
    std::set<std::string> names;
    for (const auto& [name, value] : *run.environment) names.insert(name);
    // Comparing sets fails on an extra name as well as a missing one, so a variable leaking in
    // from the test's own environment would show.
    EXPECT_EQ(names, (std::set<std::string>{"HOME", "USER", "LOGNAME", "SHELL", "PATH", "LANG", "TMPDIR"}));
    EXPECT_EQ(run.environment->at("HOME"), shell.home.path().string());
}

TEST(AppleScriptVerb, AScriptPastItsTimeOutIsStopped) {
    auto scene = ToviSim::Scene::standard();
    // The script needs 60 s and the limit set below is 5 s, so the time-out comes first.
    scene.system.programTimes = {{.program = "/usr/bin/osascript", .seconds = 60}};
    ShellDesk shell(scene);
    shell.desk.actuator->updateSettings([](ActuatorSettings& s) { s.shellTimeout = 5; });
    const auto result = shell.performOnVirtualTime(Action::AppleScript{"tell application \"Finder\" to empty trash"});
    EXPECT_EQ(result, answer(false, "applescript", "timed out after 5 s and was stopped", ""));
}

TEST(SubprocessWording, EachOutcomeHasItsSentence) {
    struct Case {
        const char* name;
        SubprocessResult run;
        double timeout;
        ActionResult want;
    };
    // Cancelled wins over timed out when both are set. Seconds are cut to whole numbers, 7.9 to 7,
    // and held at 86400, one day; converting 1e300 to an integer unchecked would be undefined. NaN
    // reads 0 here, because the fallback to 20 s is applied before a run and not by the wording.
    // The last case trims Unicode line breaks like ordinary ones.
    const std::vector<Case> cases = {
        {"exit 0", {.status = 0, .output = "done\n"}, 20, answer(true, "shell", "exit 0", "done")},
        {"a status",
         {.status = 2, .output = "\r\nno such file\n\n"},
         20,
         answer(false, "shell", "exit 2", "no such file")},
        {"never started",
         {.status = -1, .output = "could not start /x: No such file or directory"},
         20,
         answer(false, "shell", "exit -1", "could not start /x: No such file or directory")},
        {"a signal", {.status = 137}, 20, answer(false, "shell", "exit 137", "")},
        {"cancelled comes first",
         {.status = -1, .output = "part", .timedOut = true, .cancelled = true},
         20,
         answer(false, "shell", "stopped", "part")},
        {"timed out",
         {.status = -1, .timedOut = true},
         7.9,
         answer(false, "shell", "timed out after 7 s and was stopped", "")},
        {"a time-out too long to say",
         {.status = -1, .timedOut = true},
         1e300,
         answer(false, "shell", "timed out after 86400 s and was stopped", "")},
        {"a time-out that is no number",
         {.status = -1, .timedOut = true},
         std::nan(""),
         answer(false, "shell", "timed out after 0 s and was stopped", "")},
        {"other line breaks",
         {.status = 0, .output = "\u2028ok\u2029\u0085"},
         20,
         answer(true, "shell", "exit 0", "ok")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacActuator::result(c.run, "shell", c.timeout), c.want);
    }
}
