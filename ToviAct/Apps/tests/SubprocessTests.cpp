/*
 * Runs real child processes, such as /bin/sh scripts, through a ChildRuns on a manual clock that
 * the tests advance by hand. The fixture offers two ways in: sh blocks the calling thread until
 * the run answers, while startWithPid runs sh on another thread and hands back a future together
 * with the child's pid. A run that times out ends in two stages, first the answer and then, after
 * killGrace, the end of its process group, so tests take the result, advance the clock and call
 * settle in that order. OutputCollector and outputLines are also tested directly, without a child.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "ToviAct/Apps/Subprocess.h"
#include "ToviAct/Apps/tests/ChildProcesses.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviAct;
using namespace ToviAct::Testing;
namespace P = ToviPlatform;

namespace {

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

// Member order matters: time is built from clock and runs from time, and destruction goes the
// other way, so the runner is gone before the clock it waits on.
class SubprocessTest : public ::testing::Test {
protected:
    ToviCore::ManualClock clock{100};
    ActClock time{.clock = clock, .sleeper = clock};
    // Held by pointer so that a test can destroy the runner midway with reset and look at what is
    // left of the processes.
    std::unique_ptr<ChildRuns> runs = std::make_unique<ChildRuns>(time);
    P::Testing::TemporaryFolder temporary{"tovi-subprocess"};
    // A test that starts a second script must remove this file first, or pidIn could read the pid
    // of the run before.
    std::string pidFile = (temporary.path() / "pid").string();
    // No desktop: the macOS programs are served by none.
    P::ScopedDesktop none{nullptr};

    SubprocessResult sh(const std::string& script, double timeout = 20,
                        std::shared_ptr<ToviCore::CancelToken> cancel = nullptr) {
        return runs->run({.program = "/bin/sh", .arguments = {"-c", script}, .timeout = timeout, .cancel = cancel});
    }
    // Runs `script` on a thread of its own, its pid written to pidFile
    // first; returns once the runner waits on the clock and the pid is known.
    struct Started {
        std::future<SubprocessResult> result;
        int pid = 0;
    };
    // $$ is the shell's own pid, and a script that then uses exec keeps that pid for the new
    // program, so the pid stays right for the whole run. Waiting for a sleeper before returning
    // means that a test's next clock.advance reaches a runner already waiting, not one that has
    // yet to work out its deadline.
    Started startWithPid(const std::string& script, double timeout,
                         std::shared_ptr<ToviCore::CancelToken> cancel = nullptr) {
        auto result = ToviTesting::runAsync([this, script = "echo $$ > '" + pidFile + "'; " + script, timeout, cancel] {
            return sh(script, timeout, cancel);
        });
        const auto pid = pidIn(pidFile);
        EXPECT_TRUE(pid);
        EXPECT_TRUE(clock.waitForSleepers(1));
        // A missing pid has already failed the test through EXPECT_TRUE; ASSERT_TRUE cannot be
        // used in a function that returns a value, so 0 stands in here.
        return Started{.result = std::move(result), .pid = pid.value_or(0)};
    }
};

}  // namespace

TEST_F(SubprocessTest, QuickProgramsGiveTheirStatusAndOutput) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    // A death by signal is reported the way a shell does it, as 128 plus the signal number:
    // SIGTERM is 15, which gives 143. Octal 377 is the byte 0xFF, which never occurs in UTF-8, so
    // it comes back as U+FFFD. In the standard input case cat must meet the end of its input at
    // once, or the run would never reach the echo.
    const Case cases[] = {
        {"true", "/bin/true", {}, 0, ""},
        {"both streams in order",
         "/bin/sh",
         {"-c", "echo out; echo err >&2; echo again; exit 3"},
         3,
         "out\nerr\nagain\n"},
        {"standard input is closed", "/bin/sh", {"-c", "cat; echo end"}, 0, "end\n"},
        {"ill-formed UTF-8", "/bin/sh", {"-c", "printf 'a\\377b'"}, 0, "a\uFFFDb"},
        {"killed by a signal", "/bin/sh", {"-c", "kill -TERM $$"}, 143, ""},
        {"in the folder given", "/bin/sh", {"-c", "pwd"}, 0, "/\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runs->run({.program = c.program, .arguments = c.arguments, .cwd = "/"});
        EXPECT_EQ(result, (SubprocessResult{.status = c.status, .output = c.output}));
    }
    EXPECT_TRUE(runs->settle());
}

TEST_F(SubprocessTest, TheMinimalEnvironmentIsAllTheChildSees) {
    const auto result = runs->run({.program = "/usr/bin/env"});
    ASSERT_EQ(result.status, 0);
    std::set<std::string> names;
    std::istringstream lines(result.output);
    // Cuts at the first '=' only, since a value may hold more of them; the set then makes the
    // order of the variables irrelevant.
    for (std::string line; std::getline(lines, line);) names.insert(line.substr(0, line.find('=')));
    EXPECT_EQ(names, (std::set<std::string>{"HOME", "USER", "LOGNAME", "SHELL", "PATH", "LANG", "TMPDIR"}));
    // The positions are part of what is checked here: entry 3 is SHELL, entry 4 holds the search
    // path, and entries 1 and 2 must carry the same value.
    const auto env = Subprocess::minimalEnvironment();
    ASSERT_EQ(env.size(), 7u);
    EXPECT_EQ(env[3], (std::pair<std::string, std::string>{"SHELL", "/bin/zsh"}));
    EXPECT_EQ(env[4].second, "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(env[1].second, env[2].second);

    // An environment given in the request replaces the minimal one instead of adding to it, so
    // this single variable is all that env prints.
    const auto given = runs->run({.program = "/usr/bin/env", .env = Subprocess::Environment{{"ONLY", "this"}}});
    EXPECT_EQ(given.output, "ONLY=this\n");
}

// A failed start is an ordinary result with status -1 and the reason as its output. The message
// names the program even when it is the folder that is missing. Nothing may stay pending, as there
// is no child to reap.
TEST_F(SubprocessTest, WhatCannotStartIsSaidAndNothingRuns) {
    struct Case {
        const char* name;
        Subprocess::Request request;
        std::string output;
    };
    const Case cases[] = {
        {"missing program",
         {.program = "/no/such/program"},
         "could not start /no/such/program: No such file or directory"},
        {"missing folder",
         {.program = "/bin/true", .cwd = "/no/such/folder"},
         "could not start /bin/true: No such file or directory"},
        {"a macOS program nothing serves",
         {.program = "/usr/bin/osascript", .arguments = {"-e", "beep"}},
         "could not start /usr/bin/osascript: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runs->run(c.request), (SubprocessResult{.status = -1, .output = c.output}));
    }
    EXPECT_EQ(runs->pending(), 0u);
}

// The limit is 65536 bytes at each end, 131072 together. Of 200000 bytes, 200000 - 131072 = 68928
// are cut from the middle; 100000 bytes fit and come back whole, without a marker.
TEST_F(SubprocessTest, HugeOutputKeepsItsHeadAndTail) {
    const auto big = sh("head -c 200000 /dev/zero | tr '\\000' a");
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.output, repeated('a', 65536) + "\n\u2026 [68928 bytes cut] \u2026\n" + repeated('a', 65536));
    const auto whole = sh("head -c 100000 /dev/zero | tr '\\000' b");
    EXPECT_EQ(whole.output, repeated('b', 100000));
}

TEST_F(SubprocessTest, TheCollectorHoldsAtMostBothEnds) {
    struct Case {
        const char* name;
        std::vector<std::size_t> blocks;
        std::size_t headSize, cut, tailSize;
    };
    // The head fills first and the rest goes to the tail: a block of 70000 leaves 70000 - 65536 =
    // 4464 there. Nine blocks of 16384 make 147456 bytes, which is 16384 more than both ends hold,
    // so that many are cut.
    const Case cases[] = {
        {"one small block", {10}, 10, 0, 0},
        {"head filled exactly", {65536}, 65536, 0, 0},
        {"head and a short tail", {65536, 5}, 65536, 0, 5},
        {"a block across the seam", {70000}, 65536, 0, 4464},
        {"many blocks", {16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384}, 65536, 16384, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputCollector collector;
        char next = 'a';
        std::string all;
        for (std::size_t size : c.blocks) {
            // Each block gets its own letter, so bytes that are lost, repeated or out of order
            // change the text and not just its length.
            const std::string block = repeated(next, size);
            next = next == 'z' ? 'a' : static_cast<char>(next + 1);
            collector.append(block);
            all += block;
        }
        std::string expected = all.substr(0, c.headSize);
        if (c.cut > 0) expected += "\n\u2026 [" + std::to_string(c.cut) + " bytes cut] \u2026\n";
        expected += all.substr(all.size() - c.tailSize);
        EXPECT_EQ(collector.text(), expected);
    }
    // A character split at the seam comes out as U+FFFD on each side.
    OutputCollector split;
    // After 65535 plain bytes, 0xC3 is the last byte of the head and 0xA9 the first of the tail.
    // Neither half is valid UTF-8 alone, and the two ends are decoded separately even though
    // nothing was cut between them.
    split.append(repeated('x', 65535) + "\xC3\xA9" + "y");
    EXPECT_EQ(split.text(), repeated('x', 65535) + "\uFFFD" + "\uFFFDy");
}

TEST_F(SubprocessTest, ALongRunEndsAtItsTimeOutAndLeavesNothing) {
    auto started = startWithPid("echo started; exec /bin/sleep 1000", 20);
    clock.advance(20);
    ASSERT_TRUE(ToviTesting::settles(started.result));
    const auto result = started.result.get();
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.status, -1);
    // The clock moved by exactly 20 seconds, so the measured time is exact.
    EXPECT_EQ(result.ms, 20000);
    // The child is held until its group has had the grace.
    EXPECT_EQ(runs->pending(), 1u);
    // While a child is unreaped the system cannot give its pid, and so its group id, to another
    // process; this keeps the later signal to the group aimed at the right one.
    EXPECT_TRUE(isUnreapedChild(started.pid));
    clock.advance(Subprocess::killGrace);
    EXPECT_TRUE(runs->settle());
    EXPECT_FALSE(isUnreapedChild(started.pid));
    EXPECT_TRUE(groupEmpties(started.pid));
}

TEST_F(SubprocessTest, ATimeOutBelowTheFloorCountsAsTheFloor) {
    // NaN compares false with everything, so a simple comparison against the floor could let it
    // through; it has to end up at the same floor as zero and negative values.
    for (double timeout : {0.0, -3.0, std::nan("")}) {
        SCOPED_TRACE(timeout);
        std::filesystem::remove(pidFile);
        auto started = startWithPid("exec /bin/sleep 1000", timeout);
        // The floor is 0.05 seconds: at 0.049 the run must still be going, and the next 0.001 ends
        // it.
        clock.advance(0.049);
        EXPECT_EQ(started.result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        clock.advance(0.001);
        ASSERT_TRUE(ToviTesting::settles(started.result));
        EXPECT_TRUE(started.result.get().timedOut);
        clock.advance(Subprocess::killGrace);
        EXPECT_TRUE(runs->settle());
        EXPECT_TRUE(groupEmpties(started.pid));
    }
}

TEST_F(SubprocessTest, AGroupWhoseChildrenIgnoreTermIsKilledAfterTheGrace) {
    // The shell ends on SIGTERM at once; two of its children ignore it.
    auto started = startWithPid(
        "(trap '' TERM; exec /bin/sleep 1000) & (trap '' TERM; exec /bin/sleep 1000) & exec /bin/sleep 1000", 5);
    // An ignored signal stays ignored across exec, so both background sleeps survive SIGTERM. The
    // clock may move only once all three processes are in the group.
    ASSERT_TRUE(ToviTesting::eventually([&] { return groupMembers(started.pid).size() == 3; }));
    clock.advance(5);
    ASSERT_TRUE(ToviTesting::settles(started.result));
    EXPECT_TRUE(started.result.get().timedOut);
    // The shell is gone but held unreaped: its children are still there.
    ASSERT_TRUE(ToviTesting::eventually([&] { return groupMembers(started.pid).size() == 3; }));
    // Signal 0 delivers nothing and only asks whether the pid exists, which is still true of a
    // child that has ended but is not reaped.
    EXPECT_TRUE(::kill(started.pid, 0) == 0);
    clock.advance(Subprocess::killGrace);
    EXPECT_TRUE(runs->settle());
    EXPECT_TRUE(groupEmpties(started.pid));
}

TEST_F(SubprocessTest, CancellationFromAnotherThreadEndsTheRunAtOnce) {
    auto token = ToviCore::CancelToken::make();
    auto started = startWithPid("exec /bin/sleep 1000", 20, token);
    std::thread canceller([&] { token->cancel("stop"); });
    canceller.join();
    ASSERT_TRUE(ToviTesting::settles(started.result));
    const auto result = started.result.get();
    // The clock never moved, so ms is 0: the cancellation alone ended the run.
    EXPECT_EQ(result, (SubprocessResult{.status = -1, .output = "", .cancelled = true, .ms = 0}));
    // The runner going kills the group without waiting for the grace.
    runs.reset();
    EXPECT_FALSE(isUnreapedChild(started.pid));
    EXPECT_TRUE(groupEmpties(started.pid));
}

TEST_F(SubprocessTest, ATokenCancelledBeforehandStartsNothing) {
    auto token = ToviCore::CancelToken::make();
    token->cancel("before");
    EXPECT_EQ(sh("echo ran > '" + pidFile + "'", 20, token), (SubprocessResult{.cancelled = true}));
    // The script's only effect would be this file, so its absence shows that no shell was started.
    EXPECT_FALSE(std::filesystem::exists(pidFile));
}

TEST_F(SubprocessTest, AChildKilledFromElsewhereTellsTheSignal) {
    auto started = startWithPid("exec /bin/sleep 1000", 20);
    ASSERT_EQ(::kill(started.pid, SIGKILL), 0);
    ASSERT_TRUE(ToviTesting::settles(started.result));
    // SIGKILL is 9, hence 128 + 9 = 137. The run is neither timed out nor cancelled, and no clock
    // step is needed to end it.
    EXPECT_EQ(started.result.get(), (SubprocessResult{.status = 137}));
    EXPECT_TRUE(runs->settle());
    EXPECT_FALSE(isUnreapedChild(started.pid));
}

namespace {

// A process of this test's own that takes `pid` (and so the group id
// `pid`): it leads a new group and reads its input until the test closes
// it. None when the pid could not be had.
struct Decoy {
    P::Process::Child child;
    P::Files::Descriptor input;
};
// Linux hands out the pid after the one in ns_last_pid, so writing pid - 1 makes the next process
// likely to get pid. Any other process may start in between and take it, hence the repeated
// attempts. The write needs privileges, and a refusal shows up at the flush.
std::optional<Decoy> decoyAt(int pid) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        {
            std::ofstream last("/proc/sys/kernel/ns_last_pid");
            last << pid - 1;
            if (!last.flush()) return std::nullopt;
        }
        P::Process::Pipe in = P::Process::openPipe();
        Decoy decoy{.child = P::Process::spawn({.program = "/bin/cat", .input = in.read.fd()}),
                    .input = std::move(in.write)};
        if (decoy.child.pid() == pid) return decoy;
        // Closing comes before waiting: cat ends only at the end of its input, so the other order
        // would block for good.
        decoy.input.close();
        decoy.child.wait();
    }
    return std::nullopt;
}

}  // namespace

TEST_F(SubprocessTest, TheRunnerNeverSignalsAGroupThatReusedItsId) {
    // One run ended from outside, one that ended by itself; after each, a
    // process of the test's own takes the child's pid and group id, and
    // everything the runner could still do happens.
    auto token = ToviCore::CancelToken::make();
    // Both runs share this token, so the late cancel further down reaches whatever either of them
    // might have left registered.
    auto timedOut = startWithPid("exec /bin/sleep 1000", 3, token);
    clock.advance(3);
    ASSERT_TRUE(ToviTesting::settles(timedOut.result));
    clock.advance(Subprocess::killGrace);
    ASSERT_TRUE(runs->settle());
    std::filesystem::remove(pidFile);
    EXPECT_EQ(sh("echo $$ > '" + pidFile + "'", 3, token).status, 0);
    const auto quick = pidIn(pidFile);
    ASSERT_TRUE(quick);
    ASSERT_TRUE(runs->settle());

    std::vector<Decoy> decoys;
    // Both runs have settled by now, so their pids are free to be taken again.
    for (int pid : {timedOut.pid, *quick}) {
        auto decoy = decoyAt(pid);
        if (!decoy) GTEST_SKIP() << "this machine does not let a test choose the next pid";
        decoys.push_back(std::move(*decoy));
    }
    clock.advance(100);
    token->cancel("late");
    EXPECT_EQ(runs->run({.program = "/bin/true"}).status, 0);
    runs.reset();

    for (auto& decoy : decoys) {
        EXPECT_TRUE(decoy.child.alive());
        decoy.input.close();
        // Exit code 0 means that cat ended through its closed input; a signal from the runner
        // would have given another status.
        EXPECT_EQ(decoy.child.wait(), (P::Process::ExitStatus{.code = 0}));
    }
}

TEST(SubprocessOutput, LinesAreTrimmedAndEmptyOnesDropped) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Spaces and tabs are trimmed from both ends and lines left empty are dropped, but a carriage
    // return is kept.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"Focus On\nDo Not Disturb Off\n", {"Focus On", "Do Not Disturb Off"}},
        {"  a b \t\n\n \t \nc", {"a b", "c"}},
        {"\n\n", {}},
        {"x\r\ny", {"x\r", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Subprocess::outputLines(c.text), c.lines);
    }
}

TEST_F(SubprocessTest, ABackgroundProcessHoldingTheOutputDelaysTheAnswerOnlyBriefly) {
    auto result = ToviTesting::runAsync(
        [this] { return sh("echo $$ > '" + pidFile + "'; (exec /bin/sleep 1000) & echo done", 1000); });
    const auto pid = pidIn(pidFile);
    ASSERT_TRUE(pid);
    // The shell is gone at once (the runner has reaped it); its background
    // child keeps the output open.
    ASSERT_TRUE(ToviTesting::eventually([&] { return !isUnreapedChild(*pid); }));
    const double before = clock.now();
    const auto until = std::chrono::steady_clock::now() + ToviTesting::kGuard;
    // Time moves in small steps, and only while something sleeps on the clock, so the time
    // measured below is what the runner really waited. The real-time guard bounds the loop if no
    // answer comes.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until) {
        if (clock.sleeperCount() > 0)
            clock.advance(0.05);
        else
            std::this_thread::yield();
    }
    const auto done = result.get();
    EXPECT_EQ(done.status, 0);
    EXPECT_FALSE(done.timedOut);
    // The extra 0.1 allows for two steps of the loop above.
    EXPECT_LE(clock.now() - before, Subprocess::drainWait + 0.1);
    // The reading goes on until the background child ends (the test ends it;
    // its group still has it, so the id is still that group's).
    EXPECT_EQ(runs->pending(), 1u);
    // A negative pid signals the whole group, which reaches the background sleep although the
    // shell that led the group is gone.
    ASSERT_EQ(::kill(-*pid, SIGKILL), 0);
    EXPECT_TRUE(runs->settle());
    EXPECT_TRUE(groupEmpties(*pid));
}
