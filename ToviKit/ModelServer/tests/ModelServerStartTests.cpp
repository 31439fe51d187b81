// Starting the own server: the progress and failure tables, the guards, and
// real runs of the stub models script through the script runner, on the
// monitor's virtual clock.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviKit/ModelServer/tests/MonitorDesk.h"

namespace ToviKit {
namespace {

using namespace MonitorTesting;
using ToviUI::UIServerHost;
namespace Files = ToviPlatform::Files;

const Files::Path stub = Files::Path(TOVI_SOURCE_ROOT) / "ToviKit/ModelServer/tests/stub-models.sh";
constexpr UIServerHost aws = UIServerHost::aws;
constexpr UIServerHost runpod = UIServerHost::runpod;

// MARK: - Progress

struct ProgressCase {
    std::string line;
    UIServerHost host;
    std::string shown;
};

class StartProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(StartProgress, ShowsTheTablesText) {
    EXPECT_EQ(ModelServerMonitor::progress(GetParam().line, GetParam().host), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartProgress,
    ::testing::Values(
        ProgressCase{"AWS has no machine of this size free right now; trying again (1)", aws,
                     "AWS has no machine free right now. Still trying (1)… Nothing is charged while waiting."},
        ProgressCase{"  AWS has no machine of this size free right now; trying again (2)\r\n", runpod,
                     "AWS has no machine free right now. Still trying (2)…"},
        ProgressCase{"note: Runpod has no GPU of this kind free right now; trying again (1) later", aws,
                     "Runpod has no GPU free right now. Still trying (1)… Nothing is charged while waiting."},
        ProgressCase{"Runpod has no GPU of this kind free right now; trying again (12)", runpod,
                     "Runpod has no GPU free right now. Still trying (12)…"},
        ProgressCase{"aws has no machine of this size free right now; trying again (1)", aws,
                     "aws has no machine of this size free right now; trying again (1)"},
        ProgressCase{"Looking for a free GPU on Runpod (A100)", runpod, "Looking for a free GPU on Runpod…"},
        ProgressCase{"Starting a Runpod machine now", runpod, "Starting a Runpod machine…"},
        ProgressCase{"Waiting for the Runpod machine to boot", runpod, "Waiting for the machine to start up…"},
        ProgressCase{"Downloading and loading the models", aws,
                     "Downloading and loading the models (about 10 minutes on a new machine)…"},
        ProgressCase{"Starting i-0abc123def", aws, "Starting the machine…"},
        ProgressCase{"Starting the box i-0abc", aws, "Starting the machine…"},
        ProgressCase{"Starting over", aws, "Starting over"},
        ProgressCase{"SSH now allowed from 203.0.113.4", aws, "Letting this Mac connect…"},
        ProgressCase{"Tunnel open", aws, "Connected to the machine."},
        ProgressCase{"Waiting for the models to load", runpod, "Waiting for the models to load…"},
        ProgressCase{"Waiting for the models to load", aws, "Waiting for the models to load (a few minutes)…"},
        ProgressCase{"Waiting for the machine to finish stopping", aws, "Waiting for the machine to finish stopping…"},
        ProgressCase{"Both models are ready", runpod, "Both models are ready."},
        ProgressCase{"tunnel open", aws, "tunnel open"},
        ProgressCase{"Reached 203.0.113.9 from   /home/me/.ssh/key.pem", aws, "Reached from"},
        ProgressCase{"i-0abc123def 198.51.100.2", aws, ""},
        ProgressCase{"token rpa_0123456789ABCDEFGHIJKLMNOPQRSTUV", runpod, "token ***"}));

// MARK: - Failure message

struct FailureCase {
    std::string output;
    UIServerHost host;
    std::string message;
};

class StartFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartFailure, SaysTheRulesSentence) {
    EXPECT_EQ(ModelServerMonitor::failureMessage(GetParam().output, GetParam().host), GetParam().message);
}

constexpr const char* signIn = "AWS sign-in isn't working. Check `aws` in Terminal, then press Start server.";
constexpr const char* sshKey = "The SSH key for the model server is missing or refused.";

INSTANTIATE_TEST_SUITE_P(
    Table, StartFailure,
    ::testing::Values(
        FailureCase{"models.sh: 12: jq: not found", aws, "The jq tool is not installed."},
        FailureCase{"sh: JQ: Command not found", runpod, "The jq tool is not installed."},
        FailureCase{"No Runpod API key found", runpod,
                    "Runpod isn't signed in on this Mac. Sign in with `runpod login` in Terminal, then press Start "
                    "server."},
        FailureCase{"runpod refused the api key", runpod,
                    "Runpod refused the API key. Sign in again with `runpod login` in Terminal, then press Start "
                    "server."},
        FailureCase{"The Runpod account is out of credit.", runpod,
                    "The Runpod account is out of credit. Add credit, then press Start server."},
        FailureCase{"Runpod has no GPU of this kind free right now. Try again later.", runpod,
                    "Runpod has no GPU free right now. Try again later."},
        FailureCase{"Runpod did not accept the request for a machine", runpod,
                    "Runpod did not accept the request for a machine."},
        FailureCase{"The Runpod machine stopped before it was ready", runpod,
                    "The Runpod machine stopped before it was ready. Press Start server to try again."},
        FailureCase{"The Runpod machine stopped while the models were loading", runpod,
                    "The Runpod machine stopped while the models were loading. Press Start server to try again."},
        FailureCase{"The Runpod machine did not boot in 15 minutes.", runpod,
                    "The Runpod machine did not start up within 15 minutes."},
        FailureCase{"Could not reach Runpod.", runpod, "This Mac is offline, or Runpod can't be reached."},
        FailureCase{"curl: (6) Could not resolve host: api.runpod.io", runpod,
                    "This Mac is offline, or Runpod can't be reached."},
        FailureCase{"models.sh: 3: aws: not found", aws, "The AWS command-line tool is not installed."},
        FailureCase{"aws: command not found", aws, "The AWS command-line tool is not installed."},
        FailureCase{"env: aws: No such file or directory", aws, "The AWS command-line tool is not installed."},
        FailureCase{"AWS has no machine of this size free right now. Try again later.", aws,
                    "AWS has no GPU machine free right now. Try again later."},
        FailureCase{"An error occurred (InsufficientInstanceCapacity) when calling the StartInstances operation", aws,
                    "AWS has no GPU machines free right now. Try again in a few minutes."},
        FailureCase{"Could not connect to the endpoint URL: \"https://ec2.us-east-1.amazonaws.com/\"", aws,
                    "This Mac is offline, or AWS can't be reached."},
        FailureCase{"curl: (6) Could not resolve host: checkip.amazonaws.com", aws,
                    "This Mac is offline, or AWS can't be reached."},
        FailureCase{"Could not find this Mac's public address.", aws, "This Mac is offline, or AWS can't be reached."},
        FailureCase{"An error occurred (ExpiredToken) when calling the DescribeInstances operation: expired", aws,
                    signIn},
        FailureCase{"InvalidClientTokenId", aws, signIn}, FailureCase{"AuthFailure", aws, signIn},
        FailureCase{"UnrecognizedClientException", aws, signIn}, FailureCase{"SignatureDoesNotMatch", aws, signIn},
        FailureCase{"Unable to locate credentials. You can configure credentials by running \"aws configure\".", aws,
                    signIn},
        FailureCase{"The SSO session associated with this profile has expired or is otherwise invalid.", aws, signIn},
        FailureCase{"Error loading SSO Token: Token for lanternfly does not exist", aws, signIn},
        FailureCase{"The config profile (lanternfly) could not be found", aws, signIn},
        FailureCase{"The SSO session has expired\nsomething else", aws, "Starting failed. something else"},
        FailureCase{"ubuntu@203.0.113.4: Permission denied (publickey).", runpod, sshKey},
        FailureCase{"Warning: Identity file /home/me/.ssh/tovi missing: No such file or directory", aws, sshKey},
        FailureCase{"/home/me/.ssh/tovi.pem: No such file or directory", runpod, sshKey},
        FailureCase{"Could not reach the machine over SSH.", aws,
                    "Could not connect to the model server machine over SSH."},
        FailureCase{"The models did not come up in 20 minutes.", runpod, "The models did not start within 20 minutes."},
        FailureCase{"No lanternfly-models machine found.", aws, "Lanternfly's model server machine was not found."},
        FailureCase{"Runpod refused the API key", aws, "Starting failed. Runpod refused the API key"},
        FailureCase{"jq: not found\nCould not reach Runpod.", aws, "The jq tool is not installed."},
        FailureCase{"first\nAn error occurred (UnauthorizedOperation) when calling the RunInstances operation: You "
                    "are not authorized.\n\n",
                    aws, "Starting failed. You are not authorized."},
        FailureCase{"Instance i-0abc123 at 203.0.113.4   did not answer", aws,
                    "Starting failed. Instance at did not answer"},
        FailureCase{"", aws, "Starting failed."}, FailureCase{"i-0abc123def", runpod, "Starting failed."}));

TEST(StartFailure, NoOutputIsTheBareSentence) {
    EXPECT_EQ(ModelServerMonitor::failureMessage(std::nullopt, runpod), "Starting failed.");
}

// MARK: - Guards

// Counts runs and ends each with the given outcome at once.
class CountingStarter : public ServerStarting {
public:
    ServerStartOutcome run(const Files::Path&, UIServerHost host, double timeout, const ScriptLineHandler&,
                           const std::shared_ptr<ToviCore::CancelToken>&) override {
        hosts.push_back(host);
        timeouts.push_back(timeout);
        return outcome;
    }
    void cancel() override { ++cancels; }
    ServerStartOutcome outcome = ServerStartOutcome::exited(0);
    std::vector<UIServerHost> hosts;
    std::vector<double> timeouts;
    std::atomic<int> cancels{0};
};

struct GuardCase {
    std::string name;
    std::function<void(MonitorDesk&)> arrange;
    bool starts;
};

class StartGuards : public ::testing::TestWithParam<GuardCase> {};

TEST_P(StartGuards, StartOnlyFromAStartableState) {
    auto starter = std::make_shared<CountingStarter>();
    MonitorDesk desk({.starter = starter});
    desk.work->hold("start");
    desk.configure(ownServer);
    GetParam().arrange(desk);
    const auto before = desk.state();
    desk.monitor->start(runpod);
    if (GetParam().starts) {
        EXPECT_EQ(desk.state(), UIModelServer::starting("Starting…"));
        EXPECT_TRUE(desk.monitor->isStarting());
        EXPECT_FALSE(desk.monitor->retryHold());
        EXPECT_EQ(desk.monitor->lastStartHost(), runpod);
        desk.work->release("start");
        EXPECT_EQ(starter->timeouts, std::vector<double>{4800});
    } else {
        EXPECT_EQ(desk.state(), before);
        EXPECT_NE(desk.monitor->lastStartHost(), runpod);
        desk.work->release("start");
        EXPECT_EQ(std::count(starter->hosts.begin(), starter->hosts.end(), runpod), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartGuards,
    ::testing::Values(GuardCase{"DownStartable", [](MonitorDesk&) {}, true},
                      GuardCase{"Failed",
                                [](MonitorDesk& d) {
                                    d.probe->answers[ownModels] = ServerProbeResult::refused;
                                    d.monitor->check();
                                    d.pump();
                                },
                                true},
                      GuardCase{"HeldForRetry", [](MonitorDesk& d) { d.monitor->holdForRetry("Trying again…"); }, true},
                      GuardCase{"Checking",
                                [](MonitorDesk& d) {
                                    d.work->hold("check");
                                    d.monitor->configure(MonitorDesk::settings("http://localhost:18000/v1"), true);
                                },
                                false},
                      GuardCase{"Up",
                                [](MonitorDesk& d) {
                                    d.probe->answers[ownModels] = ServerProbeResult::up;
                                    d.monitor->check();
                                    d.pump();
                                },
                                false},
                      GuardCase{"NoScript", [](MonitorDesk& d) { d.hasScript = false; }, false},
                      GuardCase{"NotSelfHosted", [](MonitorDesk& d) { d.monitor->configure(ToviSettings{}, true); },
                                false},
                      GuardCase{"OtherServer", [](MonitorDesk& d) { d.configure(otherServer); }, false},
                      GuardCase{"AlreadyStarting", [](MonitorDesk& d) { d.monitor->start(aws); }, false}),
    [](const auto& info) { return info.param.name; });

TEST(ModelServerStart, StartUsesTheConfiguredHostAndItsBudget) {
    auto starter = std::make_shared<CountingStarter>();
    starter->outcome = ServerStartOutcome::exited(3);
    MonitorDesk desk({.starter = starter});
    desk.configure(ownServer);
    desk.monitor->start(desk.monitor->host);
    desk.pump();
    EXPECT_EQ(starter->hosts, std::vector<UIServerHost>{aws});
    EXPECT_EQ(starter->timeouts, std::vector<double>{2700});
    EXPECT_EQ(desk.state(), UIModelServer::failed("Starting failed."));
}

TEST(ModelServerStart, WithoutAStarterTheStartFails) {
    MonitorDesk desk;
    desk.configure(ownServer);
    desk.monitor->start(aws);
    desk.pump();
    EXPECT_EQ(desk.state(), UIModelServer::failed("Starting failed."));
    EXPECT_FALSE(desk.monitor->isStarting());
}

TEST(ModelServerStart, CancelledOutcomeIsDownAndTimedOutTookTooLong) {
    auto starter = std::make_shared<CountingStarter>();
    MonitorDesk desk({.starter = starter});
    desk.configure(ownServer);
    starter->outcome = ServerStartOutcome::cancelled();
    desk.monitor->start(aws);
    desk.pump();
    EXPECT_EQ(desk.state(), UIModelServer::down(true));
    starter->outcome = ServerStartOutcome::timedOut();
    desk.monitor->start(aws);
    desk.pump();
    EXPECT_EQ(desk.state(), UIModelServer::failed("It took too long."));
}

TEST(ModelServerStart, CancelBeforeTheRunBeganSkipsIt) {
    auto starter = std::make_shared<CountingStarter>();
    MonitorDesk desk({.starter = starter});
    desk.work->hold("start");
    desk.configure(ownServer);
    desk.monitor->start(aws);
    desk.monitor->cancelStart(std::nullopt);
    desk.work->release("start");
    EXPECT_TRUE(starter->hosts.empty());
    EXPECT_EQ(desk.state(), UIModelServer::down(true));
}

// MARK: - Real runs of the stub script

// The runner on the stub: the "up" form with the test's environment.
class StubStarter : public ServerStarting {
public:
    explicit StubStarter(std::vector<std::string> environment)
        : environment_(std::move(environment)),
          runner_(std::make_shared<ToviPlatform::SystemTimebase>(),
                  {.readersWait = 0.3, .readersStopWait = 0.3, .killGrace = 0.4}) {}
    ServerStartOutcome run(const Files::Path& script, UIServerHost host, double timeout,
                           const ScriptLineHandler& onLine,
                           const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        auto outcome = runner_.runScript(
            script, {"up", host == runpod ? "runpod" : "aws"}, environment_, timeout,
            [&](const std::string& line, bool isError) {
                if (line == "ready") ready = true;
                if (line.starts_with("helper ")) helper = std::stoi(line.substr(7));
                onLine(line, isError);
            },
            cancel);
        ended = true;
        return outcome;
    }
    void cancel() override { runner_.cancel(); }
    std::atomic<bool> ready{false};
    std::atomic<bool> ended{false};
    std::atomic<pid_t> helper{-1};

private:
    const std::vector<std::string> environment_;
    ScriptServerStarter runner_;
};

struct StubDesk {
    explicit StubDesk(std::vector<std::string> environment)
        : starter(std::make_shared<StubStarter>(std::move(environment))), desk({.starter = starter}) {
        desk.script = stub;
        desk.work->onThreads("start");
        desk.configure(ownServer);
    }
    // Starts and waits until the run has ended and its end is applied.
    void startAndFinish(UIServerHost host = aws) {
        desk.monitor->start(host);
        ASSERT_TRUE(desk.pumpUntil([&] { return !desk.monitor->isStarting(); }));
    }
    [[nodiscard]] bool showed(const std::string& progress) const {
        return std::find(desk.changes.begin(), desk.changes.end(), UIModelServer::starting(progress)) !=
               desk.changes.end();
    }
    std::shared_ptr<StubStarter> starter;
    MonitorDesk desk;
};

TEST(ModelServerStartRuns, ProgressLinesShowAsTheScriptPrintsThem) {
    StubDesk run({"STUB_OUT=Starting i-0abc\\nTunnel open\\r\\nSomething at 203.0.113.5\\n", "STUB_EXIT=0"});
    run.startAndFinish();
    EXPECT_TRUE(run.showed("Starting…"));
    EXPECT_TRUE(run.showed("Starting the machine…"));
    EXPECT_TRUE(run.showed("Connected to the machine."));
    EXPECT_TRUE(run.showed("Something at"));
    EXPECT_TRUE(run.showed("args: up aws"));
    EXPECT_EQ(run.desk.state(), UIModelServer::down(true));  // the probe found nothing
}

TEST(ModelServerStartRuns, FirstWaitSaysNothingIsCharged) {
    StubDesk run(
        {"STUB_OUT=AWS has no machine of this size free right now; trying again (1)\\n"
         "AWS has no machine of this size free right now; trying again (2)\\n"});
    run.startAndFinish();
    EXPECT_TRUE(run.showed("AWS has no machine free right now. Still trying (1)… Nothing is charged while waiting."));
    EXPECT_TRUE(run.showed("AWS has no machine free right now. Still trying (2)…"));
}

TEST(ModelServerStartRuns, ErrorLinesAreKeptButNeverShown) {
    StubDesk run({"STUB_ERR=AWS has no machine of this size free right now; trying again (1)\\n", "STUB_EXIT=1"});
    run.startAndFinish();
    for (const auto& change : run.desk.changes)
        if (const auto* starting = change.asStarting()) {
            EXPECT_FALSE(starting->progress.starts_with("AWS"));
        }
    EXPECT_EQ(
        run.desk.state(),
        UIModelServer::failed("Starting failed. AWS has no machine of this size free right now; trying again (1)"));
}

TEST(ModelServerStartRuns, OnlyTheLastFiveErrorLinesAreSearched) {
    StubDesk run({"STUB_ERR=jq: not found\\ntwo\\nthree\\nfour\\nfive\\nsix\\n", "STUB_EXIT=1"});
    run.startAndFinish();
    EXPECT_EQ(run.desk.state(), UIModelServer::failed("Starting failed. six"));
    StubDesk five({"STUB_ERR=jq: not found\\ntwo\\nthree\\nfour\\nfive\\n", "STUB_EXIT=1"});
    five.startAndFinish();
    EXPECT_EQ(five.desk.state(), UIModelServer::failed("The jq tool is not installed."));
}

TEST(ModelServerStartRuns, RunpodTextOnAWSFallsThrough) {
    StubDesk run({"STUB_ERR=Runpod refused the API key\\n", "STUB_EXIT=1"});
    run.startAndFinish(aws);
    EXPECT_EQ(run.desk.state(), UIModelServer::failed("Starting failed. Runpod refused the API key"));
    StubDesk onRunpod({"STUB_ERR=Runpod refused the API key\\n", "STUB_EXIT=1"});
    onRunpod.startAndFinish(runpod);
    EXPECT_EQ(
        onRunpod.desk.state(),
        UIModelServer::failed(
            "Runpod refused the API key. Sign in again with `runpod login` in Terminal, then press Start server."));
}

TEST(ModelServerStartRuns, WithoutErrorLinesTheLastOutputLineIsCleaned) {
    StubDesk run({"STUB_OUT=first\\nMachine i-0abc123def at 203.0.113.7   did not answer\\n", "STUB_EXIT=2"});
    run.startAndFinish();
    EXPECT_EQ(run.desk.state(), UIModelServer::failed("Starting failed. Machine at did not answer"));
}

TEST(ModelServerStartRuns, SecretsAreCutFromWhatIsShownAndKept) {
    const std::string key = "AKIAABCDEFGHIJKLMNOP";
    StubDesk run({"STUB_OUT=using " + key + " now\\n", "STUB_ERR=denied for " + key + "\\n", "STUB_EXIT=1"});
    run.startAndFinish();
    for (const auto& change : run.desk.changes) {
        if (const auto* starting = change.asStarting()) {
            EXPECT_EQ(starting->progress.find(key), std::string::npos);
        }
        if (const auto* failed = change.asFailed()) {
            EXPECT_EQ(failed->message.find(key), std::string::npos);
        }
    }
    EXPECT_TRUE(run.desk.state().asFailed());
}

TEST(ModelServerStartRuns, ServerThatAnswersGivesTheNoticeOnce) {
    StubDesk run({"STUB_OUT=Both models are ready\\n"});
    run.desk.probe->answers[ownModels] = ServerProbeResult::up;
    run.startAndFinish();
    EXPECT_TRUE(run.showed("Both models are ready."));
    EXPECT_EQ(run.desk.state(), UIModelServer::up());
    EXPECT_TRUE(run.desk.notices.empty());  // after the first pause
    run.desk.advance(0.05);
    EXPECT_EQ(run.desk.notices, std::vector<std::string>{"Model server is up."});
    run.desk.advance(10);
    EXPECT_EQ(run.desk.notices.size(), 1u);
}

TEST(ModelServerStartRuns, ServerStillDownGivesNoNotice) {
    StubDesk run({});
    run.desk.work->hold("check");
    run.startAndFinish();
    EXPECT_EQ(run.desk.state(), UIModelServer::checking());
    run.desk.advance(1);  // the pass still runs: the notice keeps looking
    run.desk.work->release("check");
    run.desk.advance(10);
    EXPECT_EQ(run.desk.state(), UIModelServer::down(true));
    EXPECT_TRUE(run.desk.notices.empty());
}

TEST(ModelServerStartRuns, CancelledMidRunStaysAsTheCancelSetIt) {
    StubDesk run({"STUB_SLEEP=30"});
    run.desk.monitor->start(aws);
    ASSERT_TRUE(run.desk.pumpUntil([&] { return run.starter->ready.load(); }));
    run.desk.monitor->cancelStart(std::string("Stopped."));
    EXPECT_EQ(run.desk.state(), UIModelServer::down(true));
    ASSERT_TRUE(run.desk.pumpUntil([&] { return run.starter->ended.load(); }));
    run.desk.pump();
    EXPECT_EQ(run.desk.state(), UIModelServer::down(true));
    EXPECT_EQ(run.desk.notices, std::vector<std::string>{"Stopped."});
    EXPECT_FALSE(run.desk.monitor->isStarting());
}

TEST(ModelServerStartRuns, SmallBudgetTakesTooLong) {
    StubDesk run({"STUB_SLEEP=30"});
    run.desk.monitor->startTimeout = 0.2;
    run.startAndFinish(aws);
    EXPECT_EQ(run.desk.state(), UIModelServer::failed("It took too long."));
}

TEST(ModelServerStartRuns, DestroyedMidStartEndsTheScriptsGroup) {
    StubDesk run({"STUB_HELPER=30", "STUB_SLEEP=30"});
    run.desk.monitor->start(aws);
    ASSERT_TRUE(run.desk.pumpUntil([&] { return run.starter->ready.load(); }));
    const pid_t helper = run.starter->helper;
    ASSERT_GT(helper, 0);
    const int watched = static_cast<int>(::syscall(SYS_pidfd_open, helper, 0));
    ASSERT_GE(watched, 0);
    const auto changes = run.desk.changes.size();
    run.desk.monitor.reset();
    EXPECT_TRUE(run.starter->ended);
    pollfd ready{.fd = watched, .events = POLLIN};
    EXPECT_EQ(::poll(&ready, 1, 10000), 1);
    ::syscall(SYS_pidfd_send_signal, watched, SIGKILL, nullptr, 0);
    ::close(watched);
    run.desk.pump();
    EXPECT_EQ(run.desk.changes.size(), changes);
}

}  // namespace
}  // namespace ToviKit
