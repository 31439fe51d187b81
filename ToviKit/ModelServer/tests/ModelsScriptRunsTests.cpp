// The repository's models script run for real through the runner, on the
// paths that need no cloud: its usage, the tunnel's checks of what it was
// given and its reading of Runpod's answers from a loopback stand-in for
// Runpod's API. The last stderr line is what the connector reads.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviKit/ModelServer/ScriptServerStarter.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviTesting/LoopbackServer.h"

namespace ToviKit {
namespace {

namespace Files = ToviPlatform::Files;

// Taken from the source tree, so the tests run the script as it stands there, whatever the working
// directory is.
const Files::Path script = Files::Path(TOVI_SOURCE_ROOT) / "share/lanternfly" / std::string(ModelsScript::fileName);
// Shared by the environment and the checks, so a search for it looks for exactly what the script
// was given.
const std::string key = "rk_TestOnly_Key_1234";

// What one run left behind. Each stream keeps its own lines in order, but the order between the
// two streams is not recorded.
struct Run {
    ServerStartOutcome outcome;
    std::vector<std::string> out;
    std::vector<std::string> err;
    // A run that wrote nothing to stderr gives an empty string, because back() on an empty vector
    // is undefined.
    [[nodiscard]] std::string lastError() const { return err.empty() ? "" : err.back(); }
    [[nodiscard]] bool mentions(const std::string& text) const {
        for (const auto* lines : {&out, &err})
            for (const std::string& line : *lines)
                if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// Blocks until the script has ended, and gives every form the tunnel's time budget, even those
// that fail at once.
Run runModels(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    ScriptServerStarter starter;
    std::mutex lock;
    Run run;
    run.outcome = starter.runScript(script, arguments, environment, ModelsScript::tunnelBudget,
                                    [&](const std::string& line, bool isError) {
                                        // Both vectors are filled under the lock, so the callback
                                        // may come from more than one thread.
                                        std::lock_guard<std::mutex> guard(lock);
                                        (isError ? run.err : run.out).push_back(line);
                                    });
    // Read without the lock, which relies on runScript making its last callback before it returns.
    return run;
}

// A port on the loopback interface that nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick a free port, and getsockname then writes the chosen one into
    // this same structure.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

class ModelsScriptRuns : public ::testing::Test {
protected:
    // A skip here keeps the test body from running. The three paths are fixed, so a tool installed
    // elsewhere counts as missing.
    void SetUp() override {
        if (!Files::exists("/usr/bin/jq") || !Files::exists("/usr/bin/curl") || !Files::exists("/usr/bin/ssh"))
            GTEST_SKIP() << "the models script needs jq, curl and ssh in /usr/bin";
    }
    // The key file is only named, not created here. TOVI_RUNPOD_API is what turns the script from
    // the real service to a loopback address.
    std::vector<std::string> tunnelEnvironment(const std::string& api) const {
        return {"RUNPOD_API_KEY=" + key, "TOVI_RUNPOD_SSH_KEY=" + (state.path() / "tunnel-key").string(),
                "TOVI_STATE_DIR=" + state.path().string(), "TOVI_RUNPOD_API=" + api};
    }
    // GoogleTest builds a new fixture for each test, so no test sees state files left by another.
    ToviPlatform::Testing::TemporaryFolder state{"models-script-state"};
};

// A wrong form exits with 2, which sets it apart from the 1 that the failed runs below end with.
TEST_F(ModelsScriptRuns, UnknownFormIsAUsageError) {
    const auto run = runModels({"down", "aws"}, {});
    EXPECT_EQ(run.outcome, ServerStartOutcome::exited(2));
    EXPECT_EQ(run.lastError(), "Usage: models.sh up aws|runpod, or models.sh tunnel runpod");
}

TEST_F(ModelsScriptRuns, TunnelWithoutItsEnvironmentFails) {
    const auto run = runModels({"tunnel", "runpod"}, {});
    EXPECT_EQ(run.outcome, ServerStartOutcome::exited(1));
    EXPECT_EQ(run.lastError(), "The tunnel needs RUNPOD_API_KEY, TOVI_RUNPOD_SSH_KEY and TOVI_STATE_DIR.");
}

// With no listener on the port, loopback refuses the connection at once, so the test does not sit
// through a timeout.
TEST_F(ModelsScriptRuns, UnreachableRunpod) {
    const auto run = runModels({"tunnel", "runpod"},
                               tunnelEnvironment("http://127.0.0.1:" + std::to_string(closedPort()) + "/graphql"));
    EXPECT_EQ(run.outcome, ServerStartOutcome::exited(1));
    EXPECT_EQ(run.lastError(), "Could not reach Runpod.");
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The sentence is compared whole.
struct AnswerCase {
    std::string name;
    int status;
    std::string body;
    std::string lastError;
};

// Built on ModelsScriptRuns, so the check for tools and the fresh state folder apply to each case
// too.
class RunpodAnswers : public ModelsScriptRuns, public ::testing::WithParamInterface<AnswerCase> {};

// Besides the sentence, each case checks that the key travels in the authorization header alone,
// and shows up neither in the script's output nor in the request's target or body.
TEST_P(RunpodAnswers, EndTheTunnelWithTheirSentence) {
    const auto& c = GetParam();
    std::string body = c.body;
    if (const auto at = body.find("@PORT@"); at != std::string::npos) body.replace(at, 6, std::to_string(closedPort()));
    // The handler holds the body by reference, so the body is declared first and outlives the
    // server. Every request gets the same answer.
    ToviTesting::LoopbackServer api(
        [&](const ToviTesting::RecordedRequest&, ToviTesting::LoopbackConnection& connection) {
            connection.reply(c.status, body);
        });
    const auto run = runModels({"tunnel", "runpod"}, tunnelEnvironment(api.base() + "/graphql"));
    EXPECT_EQ(run.outcome, ServerStartOutcome::exited(1));
    EXPECT_EQ(run.lastError(), c.lastError);
    EXPECT_FALSE(run.mentions(key));
    // Must stop the test when it fails, since front() on an empty list is undefined.
    ASSERT_FALSE(api.requests().empty());
    const auto request = api.requests().front();
    EXPECT_EQ(request.headers.at("authorization"), "Bearer " + key);
    EXPECT_EQ(request.target.find(key), std::string::npos);
    EXPECT_EQ(request.body.find(key), std::string::npos);
}

// Opens the answer that podsEnd closes. Joined with nothing between them they make a valid answer
// with an empty list of pods.
const std::string pods = R"({"data":{"myself":{"pods":[)";
const std::string podsEnd = "]}}}";

// A running pod named "other" gives the same sentence as an empty list, so a pod counts only under
// the shared name. The state EXITED comes back in lower case, and an unexpected status such as 500
// is quoted in the sentence.
INSTANTIATE_TEST_SUITE_P(
    Tunnel, RunpodAnswers,
    ::testing::Values(
        AnswerCase{"Refused", 401, R"({"error":"bad key"})", "Runpod refused the API key."},
        AnswerCase{"NoPods", 200, pods + podsEnd, "No Runpod machine is running."},
        AnswerCase{"OnlyOthersPods", 200, pods + R"({"id":"p1","name":"other","desiredStatus":"RUNNING"})" + podsEnd,
                   "No Runpod machine is running."},
        AnswerCase{"Exited", 200,
                   pods + R"({"id":"p1","name":"lanternfly-shared","desiredStatus":"EXITED","runtime":null})" + podsEnd,
                   "The Runpod machine is exited."},
        AnswerCase{"NoAddressYet", 200,
                   pods + R"({"id":"p1","name":"lanternfly-shared","desiredStatus":"RUNNING","runtime":{"ports":[]}})" +
                       podsEnd,
                   "The Runpod machine has no SSH address yet."},
        AnswerCase{"ServerError", 500, "{}", "Could not reach Runpod (status 500)."}),
    [](const auto& info) { return info.param.name; });

// The answer passes every check on the pod, with a public address for its port 22, so the script
// gets as far as ssh, which finds the port closed. The reason may stand on any line, but the last
// one stays the fixed sentence, and no socket may remain.
TEST_F(ModelsScriptRuns, SshRefusedSaysWhyBeforeItsLastLine) {
    const std::string body = pods +
                             R"({"id":"p1","name":"lanternfly-shared","desiredStatus":"RUNNING","runtime":{"ports":[)"
                             R"({"ip":"127.0.0.1","isIpPublic":true,"privatePort":22,"publicPort":)" +
                             std::to_string(closedPort()) + "}]}}" + podsEnd;
    ToviTesting::LoopbackServer api([&](const ToviTesting::RecordedRequest&,
                                        ToviTesting::LoopbackConnection& connection) { connection.reply(200, body); });
    const auto run = runModels({"tunnel", "runpod"}, tunnelEnvironment(api.base() + "/graphql"));
    EXPECT_EQ(run.outcome, ServerStartOutcome::exited(1));
    EXPECT_EQ(run.lastError(), "Could not open the tunnel.");
    EXPECT_TRUE(run.mentions("Connection refused"));
    EXPECT_FALSE(Files::exists(state.path() / "tovi-models.sock"));
}

// An empty home folder gives the same result on a machine whose user has signed in to Runpod.
TEST_F(ModelsScriptRuns, UpOnRunpodWithoutSignInSaysSo) {
    const ToviPlatform::Testing::TemporaryFolder home("models-script-home");
    Files::overrideFolder(Files::Folder::home, home.path());
    const auto run = runModels({"up", "runpod"}, {});
    // Lifted before the checks, so the override does not outlast the folder it points to.
    Files::overrideFolder(Files::Folder::home, std::nullopt);
    EXPECT_EQ(run.outcome, ServerStartOutcome::exited(1));
    EXPECT_EQ(run.lastError(), "No Runpod API key found.");
}

}  // namespace
}  // namespace ToviKit
