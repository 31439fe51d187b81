#include "tools/lanternfly-server/ServerTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/ModelServer/ScriptServerStarter.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviTesting/LoopbackServer.h"

namespace LanternflyServer {
namespace {

using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;

// What one command left behind, with the two streams kept apart so that a test can require one of
// them to be empty.
struct Ran {
    Exit exit;
    std::string out;
    std::string err;
};

Ran ran(const std::vector<std::string>& arguments, const Tool& tool) {
    std::ostringstream out, err;
    const Exit exit = run(arguments, tool, out, err);
    return {exit, out.str(), err.str()};
}

// Sets the probe alone. The usage cases can share this Tool because a malformed command returns
// before it needs a connector, a starter or a clock.
Tool probing() { return {.probe = std::make_shared<ToviKit::HTTPServerProbe>()}; }

TEST(ServerToolProbe, SaysWhatTheServerAnswered) {
    struct Case {
        int status;
        const char* said;
        Exit exit;
    };
    for (const Case c :
         {Case{200, "up", Exit::ok}, Case{401, "refused", Exit::failed}, Case{500, "down", Exit::failed}}) {
        // The server answers every request with the status of the case, so the status alone makes
        // the difference: the body is "{}" for 200 and for 500 alike.
        LoopbackServer server(
            [&](const RecordedRequest&, LoopbackConnection& connection) { connection.reply(c.status, "{}"); });
        const std::string url = server.base() + "/v1/models";
        const auto r = ran({"probe", url, "--timeout", "5"}, probing());
        EXPECT_EQ(r.exit, c.exit) << c.status;
        EXPECT_EQ(r.out, "checking " + url + " …\n" + c.said + "\n") << c.status;
    }
}

TEST(ServerToolProbe, NothingListeningIsDown) {
    // Uses a port that refuses connections, so the failure comes from the connection and not from
    // an HTTP status.
    const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::refusedPort()) + "/v1/models";
    const auto r = ran({"probe", url}, probing());
    EXPECT_EQ(r.exit, Exit::failed);
    // The newlines on both sides make this match a whole line and not a part of the address.
    EXPECT_NE(r.out.find("\ndown\n"), std::string::npos) << r.out;
}

// Each form breaks one rule: a missing command, a wrong count, a missing --script, an unknown host
// or an unusable timeout. For example, the gcp form has the right four arguments and fails only on
// the host. Empty output shows that the command stopped before its first progress line.
TEST(ServerToolUsage, WrongFormsSayHowAndDoNothing) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"probe"},
                                               {"probe", "http://127.0.0.1:1/v1", "--timeout"},
                                               {"probe", "http://127.0.0.1:1/v1", "--timeout", "0"},
                                               {"probe", "http://127.0.0.1:1/v1", "--timeout", "nan"},
                                               {"probe", "http://127.0.0.1:1/v1", "--timeout", "5s"},
                                               {"tunnel"},
                                               {"tunnel", "models.sh"},
                                               {"start", "aws"},
                                               {"start", "aws", "--script"},
                                               {"start", "gcp", "--script", "models.sh"},
                                               {"start", "aws", "models.sh"}}) {
        const auto r = ran(arguments, probing());
        EXPECT_EQ(r.exit, Exit::usage) << ::testing::PrintToString(arguments);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("usage: lanternfly-server"), std::string::npos);
    }
}

// A tunnel that opens as told and records what was asked of it.
class StandInTunnel : public ToviKit::ServerConnecting {
public:
    explicit StandInTunnel(ToviKit::ServerConnectOutcome outcome) : outcome_(std::move(outcome)) {}
    ToviKit::ServerConnectOutcome connect(const ToviPlatform::Files::Path& script, double timeout) override {
        // The timeout is cut to a whole number to keep the record easy to compare: 30.0 becomes
        // "30".
        asked.push_back("connect " + script.string() + " " + std::to_string(static_cast<int>(timeout)));
        return outcome_;
    }
    void disconnect() override { asked.push_back("disconnect"); }

    // Calls in the order they came, which lets a test check both that the tunnel was closed and
    // that it was closed last.
    std::vector<std::string> asked;

private:
    ToviKit::ServerConnectOutcome outcome_;
};

// A probe whose tunnel end lists the shared model.
class ServingProbe : public ToviKit::ServerProbing {
public:
    // Up whatever the address, so the tunnel tests depend on the connector's outcome alone.
    ToviKit::ServerProbeResult check(std::string_view, double,
                                     const std::shared_ptr<ToviCore::CancelToken>&) const override {
        return ToviKit::ServerProbeResult::up;
    }
    bool servesTamarin(double, const std::shared_ptr<ToviCore::CancelToken>&) const override { return true; }
};

TEST(ServerToolTunnel, OpensSaysEachChangeAndClosesWhenAsked) {
    auto tunnel = std::make_shared<StandInTunnel>(ToviKit::ServerConnectOutcome::connected());
    bool waited = false;
    const Tool tool{.probe = std::make_shared<ServingProbe>(),
                    .connector = [&] { return tunnel; },
                    .waitToClose =
                        [&] {
                            // One entry at this point means that connect has happened and
                            // disconnect has not.
                            EXPECT_EQ(tunnel->asked.size(), 1u) << "closed before the person asked";
                            waited = true;
                        }};
    const auto r = ran({"tunnel", "--script", "/opt/models.sh"}, tool);
    EXPECT_EQ(r.exit, Exit::ok);
    EXPECT_TRUE(waited);
    // The 30 is the Tool's default connectTimeout, which this test leaves unset.
    EXPECT_EQ(tunnel->asked, (std::vector<std::string>{"connect /opt/models.sh 30", "disconnect"}));
    EXPECT_EQ(r.out,
              "opening the tunnel …\nconnected\nthe tunnel serves the shared model\nopen; Return closes it\n"
              "closing the tunnel …\nclosed\n");
}

// Neither outcome opens a tunnel, so connect must be the only call recorded and the wait must not
// be reached. The two differ in the exit code: off is ok, failed is not.
TEST(ServerToolTunnel, AFailedOrOffAttemptLeavesNothingToClose) {
    struct Case {
        ToviKit::ServerConnectOutcome outcome;
        const char* said;
        Exit exit;
    };
    for (const Case& c : {Case{ToviKit::ServerConnectOutcome::off(), "off", Exit::ok},
                          Case{ToviKit::ServerConnectOutcome::failed("Could not connect to the model server."),
                               "failed: Could not connect to the model server.", Exit::failed}}) {
        auto tunnel = std::make_shared<StandInTunnel>(c.outcome);
        const Tool tool{.probe = std::make_shared<ServingProbe>(),
                        .connector = [&] { return tunnel; },
                        .waitToClose = [] { ADD_FAILURE() << "waited on a tunnel that is not open"; }};
        const auto r = ran({"tunnel", "--script", "models.sh"}, tool);
        EXPECT_EQ(r.exit, c.exit) << c.said;
        EXPECT_EQ(r.out, std::string("opening the tunnel …\n") + c.said + "\n");
        EXPECT_EQ(tunnel->asked.size(), 1u) << c.said;
    }
}

TEST(ServerToolTunnel, WithoutTheCredentialsItSaysWhereTheyGo) {
    const Tool tool{.probe = std::make_shared<ServingProbe>(),
                    .connector = [] { return std::shared_ptr<ToviKit::ServerConnecting>(); },
                    .noConnector = "no shared-server credentials in /usr/share/lanternfly/shared"};
    const auto r = ran({"tunnel", "--script", "models.sh"}, tool);
    EXPECT_EQ(r.exit, Exit::failed);
    // Empty because the missing connector is noticed before the line about opening the tunnel.
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, "lanternfly-server: no shared-server credentials in /usr/share/lanternfly/shared\n");
}

// The own server answers once the models script has left its mark.
class MarkProbe : public ToviKit::ServerProbing {
public:
    explicit MarkProbe(std::filesystem::path mark) : mark_(std::move(mark)) {}
    ToviKit::ServerProbeResult check(std::string_view url, double,
                                     const std::shared_ptr<ToviCore::CancelToken>&) const override {
        // Also holds every check to the address that follows from default settings, since the
        // command changes only the host in them.
        EXPECT_EQ(url, "http://127.0.0.1:18000/v1/models");
        // Looks at the disk on each check, so the answer changes from down to up as soon as the
        // script has created the file.
        return std::filesystem::exists(mark_) ? ToviKit::ServerProbeResult::up : ToviKit::ServerProbeResult::down;
    }

private:
    std::filesystem::path mark_;
};

// A start on real scripts, with time standing still: nothing in a start
// that ends waits on the clock.
struct StartDesk {
    // Has to stay the first member: the two paths below are built from it, and members are
    // initialised in the order they are declared.
    ToviPlatform::Testing::TemporaryFolder folder{"server-tool"};
    std::filesystem::path mark = folder.path() / "up";
    std::filesystem::path script = folder.path() / "models.sh";
    // Serves as both the clock and the sleeper of the Tool, so the two agree on the time.
    std::shared_ptr<ToviCore::ManualClock> clock = std::make_shared<ToviCore::ManualClock>();

    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before a start can run it.
    void write(const std::string& body) const { std::ofstream(script) << body; }
    [[nodiscard]] Tool tool(
        std::shared_ptr<ToviKit::ServerStarting> starter = std::make_shared<ToviKit::ScriptServerStarter>()) const {
        return {.probe = std::make_shared<MarkProbe>(mark),
                .starter = std::move(starter),
                .clock = clock,
                .sleeper = clock};
    }
    [[nodiscard]] Ran start(const std::string& host, const Tool& with) const {
        return ran({"start", host, "--script", script.string()}, with);
    }
};

// What a start prints when the first check finds the server down, up to the point where the script
// is run.
constexpr const char* opening =
    "the own model server is http://127.0.0.1:18000/v1\nchecking …\ndown; it can be started\n";

TEST(ServerToolStart, FollowsTheScriptUntilTheServerAnswers) {
    StartDesk desk;
    // The first echo shows the arguments the script was given, "up aws". The printf ends its line
    // in a carriage return and a newline, and the expected text shows that neither upsets the
    // reading. The touch comes before the script ends, so the check that follows finds the server
    // up.
    desk.write(
        "echo \"args: $*\"\nprintf 'Starting i-0abc\\r\\n'\necho 'Tunnel open on 18000'\n"
        "echo 'Waiting for the models to load'\ntouch '" +
        desk.mark.string() + "'\necho 'Both models are ready'\n");
    const auto r = desk.start("aws", desk.tool());
    EXPECT_EQ(r.exit, Exit::ok) << r.out << r.err;
    EXPECT_EQ(r.out, std::string(opening) +
                         "Starting…\nargs: up aws\nStarting the machine…\nConnected to the machine.\n"
                         "Waiting for the models to load (a few minutes)…\nBoth models are ready.\n"
                         "checking …\nup\nModel server is up.\n");
}

TEST(ServerToolStart, EndsOnWhatTheStartCameTo) {
    // The tail is what follows the shared opening lines; upBefore creates the mark ahead of the
    // run, so that the first check already succeeds.
    struct Case {
        const char* name;
        const char* host;
        std::string script;
        bool upBefore;
        std::string tail;
        Exit exit;
    };
    // The second script fails with status 3 and a message on standard error, which comes out as
    // advice on signing in. The third ends with 0 but leaves no mark, so the check after it finds
    // the server down and the command fails in spite of the script's success.
    const std::vector<Case> cases = {
        {"up already", "aws", "exit 0\n", true, "up\nthe model server is up already; nothing to start\n", Exit::ok},
        {"a failed start", "runpod", "echo 'No Runpod API key found' >&2\nexit 3\n", false,
         "Starting…\nfailed: Runpod isn't signed in on this Mac. Sign in with `runpod login` in Terminal, then press "
         "Start server.\n",
         Exit::failed},
        {"a start that leaves the server down", "aws", "exit 0\n", false,
         "Starting…\nchecking …\ndown; it can be started\nthe script ended, but the model server does not answer\n",
         Exit::failed},
    };
    for (const Case& c : cases) {
        StartDesk desk;
        desk.write(c.script);
        // Opening the file is enough to create it; the probe asks only whether it exists.
        if (c.upBefore) std::ofstream(desk.mark) << "";
        const auto r = desk.start(c.host, desk.tool());
        EXPECT_EQ(r.exit, c.exit) << c.name;
        // A server that is up already never reports down, so its output leaves the opening one
        // line earlier.
        const std::string head =
            c.upBefore ? "the own model server is http://127.0.0.1:18000/v1\nchecking …\n" : opening;
        EXPECT_EQ(r.out, head + c.tail) << c.name;
    }
}

// Holds the start until it is given up, and interrupts it as the person would.
class HeldStarter : public ToviKit::ServerStarting {
public:
    ToviKit::ServerStartOutcome run(const ToviPlatform::Files::Path&, ToviUI::UIServerHost, double,
                                    const ToviKit::ScriptLineHandler& onLine,
                                    const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        // The line is reported before the interruption, which fixes the order of the two in the
        // expected output.
        onLine("Looking for a free GPU on Runpod", false);
        interrupt();
        ToviCore::RealSleeper sleeper(clock_);
        // The condition never holds, so the wait ends through the cancel token, with a limit of
        // 300 on the real clock to keep a lost cancel from hanging the test. The flag is set only
        // after the wait, so it stays false if the run never got that far.
        held = !sleeper.waitFor([] { return false; }, clock_.now() + 300, cancel.get());
        return ToviKit::ServerStartOutcome::cancelled();
    }
    // Has nothing to do, because the run above watches the token it was given.
    void cancel() override {}

    std::function<void()> interrupt;
    bool held = false;

private:
    ToviCore::SystemClock clock_;
};

TEST(ServerToolStart, AnInterruptionGivesTheStartUp) {
    StartDesk desk;
    desk.write("exit 0\n");
    auto starter = std::make_shared<HeldStarter>();
    Tool tool = desk.tool(starter);
    // Kept as the program keeps it: called from a copy, so the command may clear it meanwhile.
    std::mutex lock;
    std::function<void()> handler;
    tool.onInterrupt = [&](std::function<void()> given) {
        std::lock_guard<std::mutex> guard(lock);
        handler = std::move(given);
    };
    starter->interrupt = [&] {
        std::function<void()> copy;
        {
            // The command sets and clears the handler while the starter may be reading it, so the
            // copy is made under the lock.
            std::lock_guard<std::mutex> guard(lock);
            copy = handler;
        }
        // Called with the lock released, so the command can clear the handler while the copy is
        // still running.
        copy();
    };
    const auto r = desk.start("runpod", tool);
    EXPECT_EQ(r.exit, Exit::failed);
    EXPECT_TRUE(starter->held) << "the run ended before its cancel";
    // Empty again because the command sets the handler to none after its loop ends; a handler left
    // in place would point to a job that is gone.
    EXPECT_FALSE(handler) << "the handler outlived the command";
    // The last line is the change that the cancel brings. It is printed after the result is
    // settled, so it neither starts the server again nor alters the exit code.
    EXPECT_EQ(r.out,
              std::string(opening) +
                  "Starting…\nLooking for a free GPU on Runpod…\ngiving the start up …\ndown; it can be started\n");
}

// The script is never written here, so the command stops at its file check, before it prints the
// server's address or runs a probe.
TEST(ServerToolStart, WithoutTheScriptNothingStarts) {
    StartDesk desk;
    const auto r = desk.start("aws", desk.tool());
    EXPECT_EQ(r.exit, Exit::failed);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, "lanternfly-server: no models script at " + desk.script.string() + "\n");
}

}  // namespace
}  // namespace LanternflyServer
