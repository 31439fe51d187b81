#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/ScriptServerStarter.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit {
namespace {

namespace Files = ToviPlatform::Files;

}  // namespace

void PrintTo(const ServerStartOutcome& outcome, std::ostream* out) {
    if (const auto* exited = outcome.asExited())
        *out << "exited(" << exited->code << ")";
    else
        *out << (outcome.isTimedOut() ? "timedOut" : "cancelled");
}

namespace {

const Files::Path stub = Files::Path(TOVI_SOURCE_ROOT) / "ToviKit/ModelServer/tests/stub-models.sh";

struct Line {
    std::string text;
    bool isError = false;
    bool operator==(const Line&) const = default;
};

// The lines of one run, from both readers.
class Lines {
public:
    ScriptLineHandler handler(std::function<void(const std::string&)> also = {}) {
        return [this, also](const std::string& text, bool isError) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                lines_.push_back({text, isError});
            }
            if (also) also(text);
        };
    }
    std::vector<Line> of(bool isError) const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Line> out;
        for (const Line& line : lines_)
            if (line.isError == isError) out.push_back(line);
        return out;
    }
    std::vector<std::string> texts(bool isError) const {
        std::vector<std::string> out;
        for (const Line& line : of(isError)) out.push_back(line.text);
        return out;
    }
    // The pid after "helper ", once printed.
    pid_t helper() const {
        for (const std::string& text : texts(false))
            if (text.starts_with("helper ")) return static_cast<pid_t>(std::stoi(text.substr(7)));
        return -1;
    }

private:
    mutable std::mutex lock_;
    std::vector<Line> lines_;
};

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A process of someone else's (the script's helper), watched through a
// pidfd so its pid can't be mistaken for a newer process's.
class Watched {
public:
    explicit Watched(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~Watched() {
        if (fd_ < 0) return;
        ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
        ::close(fd_);
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    // Whether it ends within `seconds`.
    bool endsWithin(double seconds) const {
        pollfd ready{.fd = fd_, .events = POLLIN};
        return ::poll(&ready, 1, static_cast<int>(seconds * 1000)) == 1;
    }

private:
    int fd_;
};

// Short waits, so the bounded ones are seen within a test's time.
ScriptServerStarter::Timing quick() { return {.readersWait = 0.3, .readersStopWait = 0.3, .killGrace = 0.4}; }

std::shared_ptr<ToviPlatform::Timebase> realTime() { return std::make_shared<ToviPlatform::SystemTimebase>(); }

ServerStartOutcome runStub(ScriptServerStarter& starter, const std::vector<std::string>& environment, Lines& lines,
                           double timeout = 20, std::function<void(const std::string&)> also = {}) {
    return starter.runScript(stub, {"tunnel", "runpod"}, environment, timeout, lines.handler(std::move(also)));
}

TEST(NoServerStarter, EndsAtOnceWithoutALine) {
    NoServerStarter starter;
    bool called = false;
    const auto outcome = starter.run(
        stub, ToviUI::UIServerHost::runpod, 10, [&](const std::string&, bool) { called = true; }, nullptr);
    EXPECT_EQ(outcome, ServerStartOutcome::exited(1));
    EXPECT_FALSE(called);
}

TEST(ServerStartOutcome, EqualByCaseAndCode) {
    EXPECT_EQ(ServerStartOutcome::exited(2), ServerStartOutcome::exited(2));
    EXPECT_NE(ServerStartOutcome::exited(2), ServerStartOutcome::exited(3));
    EXPECT_NE(ServerStartOutcome::timedOut(), ServerStartOutcome::cancelled());
    EXPECT_EQ(ServerStartOutcome::cancelled(), ServerStartOutcome::cancelled());
}

struct StreamCase {
    std::string name;
    std::string out;
    std::string err;
    std::vector<std::string> outLines;
    std::vector<std::string> errLines;
};

class ScriptLines : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ScriptLines, ReachTheHandlerAsTheScriptWroteThem) {
    const auto& c = GetParam();
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    std::vector<std::string> environment;
    if (!c.out.empty()) environment.push_back("STUB_OUT=" + c.out);
    if (!c.err.empty()) environment.push_back("STUB_ERR=" + c.err);
    EXPECT_EQ(runStub(starter, environment, lines), ServerStartOutcome::exited(0));
    std::vector<std::string> out{"args: tunnel runpod"};
    out.insert(out.end(), c.outLines.begin(), c.outLines.end());
    EXPECT_EQ(lines.texts(false), out);
    EXPECT_EQ(lines.texts(true), c.errLines);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ScriptLines,
    ::testing::Values(
        StreamCase{"CRLF", "Tunnel open\\r\\n", "", {"Tunnel open"}, {}},
        StreamCase{"CarriageReturnProgress", "10%%\\r20%%\\r30%%\\n", "", {"10%", "20%", "30%"}, {}},
        StreamCase{"BlankLinesDropped", "  \\n\\t\\n  kept  \\n", "", {"  kept  "}, {}},
        StreamCase{"LastLineWithoutEnd", "one\\ntwo", "", {"one", "two"}, {}},
        StreamCase{"InvalidUTF8", "bad \\377\\376 bytes\\n", "", {"bad \uFFFD\uFFFD bytes"}, {}},
        StreamCase{
            "ErrorStream", "", "No Runpod machine is running\\r\\nlast", {}, {"No Runpod machine is running", "last"}}),
    [](const auto& info) { return info.param.name; });

struct ExitCase {
    std::string name;
    std::vector<std::string> environment;
    int code;
};

class ScriptExits : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ScriptExits, GiveTheShellsStatus) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    EXPECT_EQ(runStub(starter, GetParam().environment, lines), ServerStartOutcome::exited(GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(Codes, ScriptExits,
                         ::testing::Values(ExitCase{"Zero", {}, 0}, ExitCase{"Two", {"STUB_EXIT=2"}, 2},
                                           ExitCase{"KilledFromOutside", {"STUB_KILL_SELF=1"}, 128 + SIGKILL}),
                         [](const auto& info) { return info.param.name; });

TEST(ScriptServerStarter, MissingScriptIsTheShellsOwnFailure) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    // The shell starts and reports the missing file itself.
    const auto outcome = starter.runScript("/nonexistent/models.sh", {}, {}, 10, lines.handler());
    EXPECT_EQ(outcome, ServerStartOutcome::exited(2));
    EXPECT_EQ(lines.texts(false), std::vector<std::string>{});
}

TEST(ScriptServerStarter, UpFormsPassTheHost) {
    ScriptServerStarter starter(realTime(), quick());
    for (const auto& [host, word] :
         {std::pair{ToviUI::UIServerHost::aws, "aws"}, std::pair{ToviUI::UIServerHost::runpod, "runpod"}}) {
        Lines lines;
        EXPECT_EQ(starter.run(stub, host, 10, lines.handler(), nullptr), ServerStartOutcome::exited(0));
        EXPECT_EQ(lines.texts(false), std::vector<std::string>{std::string("args: up ") + word});
    }
}

TEST(ScriptServerStarter, ChildGetsOnlyTheFixedEnvironmentAndNoInput) {
    ::setenv("TOVI_STARTER_TEST_LEAK", "leaked", 1);
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    const std::string script =
        "env | sort | grep -v '^PWD=' ; read -r x && echo \"read $x\" || echo 'no input'; "
        "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo 'own group'";
    const ToviPlatform::Testing::TemporaryFolder folder("script-starter-env");
    const auto file = folder.path() / "env-probe.sh";
    Files::writeAtomic(file, script, 0600);
    EXPECT_EQ(starter.runScript(file, {}, {"EXTRA=one=two"}, 10, lines.handler()), ServerStartOutcome::exited(0));
    ::unsetenv("TOVI_STARTER_TEST_LEAK");
    EXPECT_EQ(lines.texts(false), (std::vector<std::string>{
                                      "EXTRA=one=two",
                                      "HOME=" + Files::folder(Files::Folder::home).string(),
                                      "LANG=en_US.UTF-8",
                                      "PATH=" + std::string(ScriptServerStarter::searchPath),
                                      "no input",
                                      "own group",
                                  }));
}

TEST(ScriptServerStarter, LineWithoutEndIsCappedAndDelivered) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    EXPECT_EQ(runStub(starter, {"STUB_LONG=70000"}, lines), ServerStartOutcome::exited(0));
    const auto out = lines.texts(false);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], std::string(64 * 1024, 'a'));
    EXPECT_EQ(out[2], std::string(70000 - 64 * 1024, 'a'));
}

TEST(ScriptServerStarter, SecretsAreCutFromBothStreams) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    const std::string key = "rk_live_Zq81mmxYtpQ";
    const auto outcome = runStub(starter,
                                 {"RUNPOD_API_KEY=" + key, "STUB_ERR=Runpod refused the API key " + key + "\\n",
                                  "STUB_OUT=token AbCdEfGh0123456789AbCdEfGh0123456789\\n"},
                                 lines);
    EXPECT_EQ(outcome, ServerStartOutcome::exited(0));
    EXPECT_EQ(lines.texts(true), std::vector<std::string>{"Runpod refused the API key ***"});
    EXPECT_EQ(lines.texts(false), (std::vector<std::string>{"args: tunnel runpod", "token ***"}));
}

TEST(ScriptServerStarter, BudgetEndsTheGroup) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runStub(starter, {"STUB_SLEEP=30"}, lines, 0.2), ServerStartOutcome::timedOut());
    EXPECT_LT(since(start), 10);
    EXPECT_EQ(lines.texts(false), (std::vector<std::string>{"args: tunnel runpod", "ready"}));
}

TEST(ScriptServerStarter, ScriptIgnoringTermIsKilledAfterTheGrace) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    const auto start = std::chrono::steady_clock::now();
    const auto outcome =
        runStub(starter, {"STUB_IGNORE_TERM=1", "STUB_SLEEP=30"}, lines, 20, [&](const std::string& text) {
            if (text == "ready") starter.cancel();
        });
    EXPECT_EQ(outcome, ServerStartOutcome::cancelled());
    EXPECT_GE(since(start), quick().killGrace);
    EXPECT_LT(since(start), 10);
}

TEST(ScriptServerStarter, CancelMidRun) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    const auto outcome = runStub(starter, {"STUB_SLEEP=30"}, lines, 20, [&](const std::string& text) {
        if (text == "ready") starter.cancel();
    });
    EXPECT_EQ(outcome, ServerStartOutcome::cancelled());
    starter.cancel();  // no run: nothing
    Lines after;
    EXPECT_EQ(runStub(starter, {"STUB_EXIT=3"}, after), ServerStartOutcome::exited(3));
}

TEST(ScriptServerStarter, ATokenCancelledBeforeTheRunBeganEndsItAtOnce) {
    // A start given up while its job was only beginning: the script prints
    // nothing, so only the token can reach it before its budget ends.
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    const auto cancel = ToviCore::CancelToken::make();
    cancel->cancel("given up");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(starter.runScript(stub, {"up", "aws"}, {"STUB_SLEEP=30"}, 60, lines.handler({}), cancel),
              ServerStartOutcome::cancelled());
    EXPECT_LT(since(start), 10);
}

TEST(ScriptServerStarter, ATokenCancelledMidRunEndsIt) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    const auto cancel = ToviCore::CancelToken::make();
    const auto outcome =
        starter.runScript(stub, {"up", "aws"}, {"STUB_SLEEP=30"}, 60, lines.handler([&](const std::string& text) {
            if (text == "ready") cancel->cancel("given up");
        }),
                          cancel);
    EXPECT_EQ(outcome, ServerStartOutcome::cancelled());
    Lines after;
    EXPECT_EQ(runStub(starter, {"STUB_EXIT=3"}, after), ServerStartOutcome::exited(3)) << "the token was this run's";
}

TEST(ScriptServerStarter, HelperHoldingThePipesDelaysTheEndBoundedly) {
    ScriptServerStarter starter(realTime(), quick());
    Lines lines;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runStub(starter, {"STUB_HELPER=30", "STUB_EXIT=4"}, lines), ServerStartOutcome::exited(4));
    EXPECT_LT(since(start), 10);
    // The script ended by itself: what it left running is its own business.
    Watched helper(lines.helper());
    ASSERT_TRUE(helper.valid());
    EXPECT_FALSE(helper.endsWithin(0));
    EXPECT_EQ(starter.lingering(), 0u);
}

// Runs the stub with a helper that ignores SIGTERM, watched from the moment
// it is named, and cancels once the script is under way.
ServerStartOutcome cancelWithStayingHelper(ScriptServerStarter& starter, std::unique_ptr<Watched>& helper) {
    Lines lines;
    return runStub(starter, {"STUB_HELPER_STAYS=1", "STUB_HELPER=30", "STUB_SLEEP=30"}, lines, 20,
                   [&](const std::string& text) {
                       if (text.starts_with("helper ")) helper = std::make_unique<Watched>(std::stoi(text.substr(7)));
                       if (text == "ready") starter.cancel();
                   });
}

TEST(ScriptServerStarter, CancelEndsTheWholeGroupHelperIncluded) {
    ScriptServerStarter starter(realTime(), quick());
    std::unique_ptr<Watched> helper;
    EXPECT_EQ(cancelWithStayingHelper(starter, helper), ServerStartOutcome::cancelled());
    ASSERT_TRUE(helper && helper->valid());
    EXPECT_TRUE(helper->endsWithin(10));
}

TEST(ScriptServerStarter, GoingStarterKillsALingeringGroupAtOnce) {
    std::unique_ptr<Watched> helper;
    const auto start = std::chrono::steady_clock::now();
    {
        ScriptServerStarter starter(realTime(), {.readersWait = 0.2, .readersStopWait = 0.2, .killGrace = 60});
        EXPECT_EQ(cancelWithStayingHelper(starter, helper), ServerStartOutcome::cancelled());
        EXPECT_EQ(starter.lingering(), 1u);
    }
    ASSERT_TRUE(helper && helper->valid());
    EXPECT_TRUE(helper->endsWithin(10));
    EXPECT_LT(since(start), 30);
}

TEST(ScriptServerStarter, GoingStarterCancelsTheRunAndWaitsForIt) {
    auto starter = std::make_unique<ScriptServerStarter>(realTime(), quick());
    std::promise<void> ready;
    std::optional<ServerStartOutcome> outcome;
    std::thread running([&] {
        Lines lines;
        outcome = runStub(*starter, {"STUB_SLEEP=30"}, lines, 20, [&](const std::string& text) {
            if (text == "ready") ready.set_value();
        });
    });
    ASSERT_EQ(ready.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    starter.reset();
    running.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, ServerStartOutcome::cancelled());
}

}  // namespace
}  // namespace ToviKit
