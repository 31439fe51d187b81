#include "tools/lanternfly-server/ServerTool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ToviTesting/LoopbackServer.h"

namespace LanternflyServer {
namespace {

using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;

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

Tool probing() { return {.probe = std::make_shared<ToviKit::HTTPServerProbe>()}; }

TEST(ServerToolProbe, SaysWhatTheServerAnswered) {
    struct Case {
        int status;
        const char* said;
        Exit exit;
    };
    for (const Case c :
         {Case{200, "up", Exit::ok}, Case{401, "refused", Exit::failed}, Case{500, "down", Exit::failed}}) {
        LoopbackServer server(
            [&](const RecordedRequest&, LoopbackConnection& connection) { connection.reply(c.status, "{}"); });
        const std::string url = server.base() + "/v1/models";
        const auto r = ran({"probe", url, "--timeout", "5"}, probing());
        EXPECT_EQ(r.exit, c.exit) << c.status;
        EXPECT_EQ(r.out, "checking " + url + " …\n" + c.said + "\n") << c.status;
    }
}

TEST(ServerToolProbe, NothingListeningIsDown) {
    const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::refusedPort()) + "/v1/models";
    const auto r = ran({"probe", url}, probing());
    EXPECT_EQ(r.exit, Exit::failed);
    EXPECT_NE(r.out.find("\ndown\n"), std::string::npos) << r.out;
}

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
                                               {"start", "aws"}}) {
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
        asked.push_back("connect " + script.string() + " " + std::to_string(static_cast<int>(timeout)));
        return outcome_;
    }
    void disconnect() override { asked.push_back("disconnect"); }

    std::vector<std::string> asked;

private:
    ToviKit::ServerConnectOutcome outcome_;
};

// A probe whose tunnel end lists the shared model.
class ServingProbe : public ToviKit::ServerProbing {
public:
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
                            EXPECT_EQ(tunnel->asked.size(), 1u) << "closed before the person asked";
                            waited = true;
                        }};
    const auto r = ran({"tunnel", "--script", "/opt/models.sh"}, tool);
    EXPECT_EQ(r.exit, Exit::ok);
    EXPECT_TRUE(waited);
    EXPECT_EQ(tunnel->asked, (std::vector<std::string>{"connect /opt/models.sh 30", "disconnect"}));
    EXPECT_EQ(r.out,
              "opening the tunnel …\nconnected\nthe tunnel serves the shared model\nopen; Return closes it\n"
              "closing the tunnel …\nclosed\n");
}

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
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, "lanternfly-server: no shared-server credentials in /usr/share/lanternfly/shared\n");
}

}  // namespace
}  // namespace LanternflyServer
