// A real tunnel: the stub models script opens an SSH master connection to a
// loopback sshd with a forward to a loopback HTTP server, the connector
// reports it open, the server answers through it, and disconnect() closes
// it: the forward's port is closed, the control socket and the key copy are
// gone, and no log line holds key text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/ScriptServerConnector.h"
#include "ToviKit/ModelServer/tests/LoopbackSshd.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviTesting/LoopbackServer.h"
#include "ToviTesting/SourceTree.h"

namespace ToviKit {
namespace {

namespace fs = std::filesystem;
using Outcome = ServerConnectOutcome;

// Runs ScriptServerConnector against a real sshd and HTTP server on this machine and checks what
// is left after a normal close, a forced close and a refused key. The fixture starts sshd, lays
// out the credentials and collects log messages; each test then picks a local port, passes all
// ports to the stub script through the environment, connects and disconnects. The collected
// messages serve two checks afterwards: how the master ended and whether key text was logged.
constexpr const char* runpodKey = "rpa_TUNNELTESTKEY4H7J2K9L5M1N8B3V6C0X";

// Reads the whole file as bytes. A file that can't be opened gives an empty string, which a later
// find would match in any text.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Members are destroyed in reverse order, so root, declared first, outlives the sshd whose files
// lie in it.
class SharedTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from SetUp and the test body doesn't run, but TearDown still does, so
        // TearDown must not count on sshd holding a value.
        if (const auto why = Testing::LoopbackSshd::unavailable()) GTEST_SKIP() << "no loopback sshd: " << *why;
        fs::create_directories(root.path() / "sshd");
        sshd.emplace(root.path() / "sshd");
        const fs::path shared = root.path() / "resources" / "shared";
        fs::create_directories(shared);
        std::ofstream(shared / "runpod-key") << runpodKey << "\n";
        fs::copy_file(sshd->userKey(), shared / "tunnel-key");
        fs::create_directories(root.path() / "run");
        ::chmod((root.path() / "run").c_str(), 0700);
        // The sink captures this and may be called from other threads, hence the lock around the
        // push and around each later read of logged.
        ToviPlatform::setLogSinkForTesting([this](const ToviPlatform::LogRecord& record) {
            std::lock_guard guard(logLock);
            logged.push_back(record.message);
        });
    }
    // Takes the sink away while logLock and logged still exist; a message logged after their
    // destruction would otherwise reach dead members.
    void TearDown() override { ToviPlatform::setLogSinkForTesting({}); }

    [[nodiscard]] fs::path state() const { return root.path() / "run" / "com.lanternfly.app"; }
    // Loads afresh at each call, so a test that swaps a credential file must do so first. Both
    // files have to be in place, since the result is dereferenced unchecked.
    [[nodiscard]] SharedConnection credentials() const { return *SharedConnection::load(root.path() / "resources"); }
    [[nodiscard]] static fs::path stub() {
        return ToviTesting::sourcePath("ToviKit/ModelServer/tests/tunnel-models.sh");
    }

    // The local port is where the forward listens, the HTTP port is where it leads, and the SSH
    // port is the sshd in between. Needs the sshd that SetUp started.
    [[nodiscard]] std::vector<std::string> tunnelEnvironment(int localPort) const {
        return {"TOVI_TEST_MODE=tunnel", "TOVI_TEST_SSH_PORT=" + std::to_string(sshd->port()),
                "TOVI_TEST_SSH_USER=" + Testing::currentUser(), "TOVI_TEST_LOCAL_PORT=" + std::to_string(localPort),
                "TOVI_TEST_HTTP_PORT=" + std::to_string(models.port())};
    }

    // Whether a log line says the master had to be ended.
    [[nodiscard]] bool masterWasEnded() {
        std::lock_guard guard(logLock);
        // Tied to the connector's wording: if that message changes, this text must change with it,
        // or a forced end goes unnoticed in OpensServesAndCloses.
        for (const std::string& entry : logged)
            if (entry.find("outlived its exit request") != std::string::npos) return true;
        return false;
    }

    // The log lines holding the Runpod key or a line of the SSH key.
    [[nodiscard]] std::vector<std::string> leakingLines() {
        std::vector<std::string> secrets{runpodKey};
        std::string line;
        // The key is searched for line by line, so that a log entry quoting just one line of it is
        // caught too. The "-----" marker lines aren't secret, and a line under 8 characters could
        // match by chance.
        for (std::istringstream key(contents(sshd->userKey())); std::getline(key, line);)
            if (line.size() >= 8 && line.rfind("-----", 0) != 0) secrets.push_back(line);
        std::lock_guard guard(logLock);
        std::vector<std::string> leaking;
        for (const std::string& entry : logged)
            for (const std::string& secret : secrets)
                if (entry.find(secret) != std::string::npos) leaking.push_back(entry);
        return leaking;
    }

    ToviPlatform::Testing::TemporaryFolder root{"tovi-tunnel"};
    // Empty until SetUp has found that an sshd can run here.
    std::optional<Testing::LoopbackSshd> sshd;
    ToviTesting::LoopbackServer models{
        [](const ToviTesting::RecordedRequest& request, ToviTesting::LoopbackConnection& connection) {
            if (request.target == "/v1/models")
                connection.reply(200, R"({"object":"list","data":[{"id":"opal-tamarin-1.5-30b","object":"model"}]})");
            else
                connection.reply(404, "{}");
        }};
    std::mutex logLock;
    std::vector<std::string> logged;  // guarded by logLock
};

TEST_F(SharedTunnel, OpensServesAndCloses) {
    const int localPort = Testing::freeLoopbackPort();
    ScriptServerConnector connector(credentials(), state());
    connector.setExtraEnvironment(tunnelEnvironment(localPort));

    ASSERT_EQ(connector.connect(stub(), 30), Outcome::connected());
    EXPECT_TRUE(fs::exists(connector.socket()));

    ToviPlatform::Http::Session session({.timeout = 30});
    const auto reply = session.fetch({.url = "http://127.0.0.1:" + std::to_string(localPort) + "/v1/models"});
    EXPECT_EQ(reply.head.status, 200);
    EXPECT_NE(reply.body.find("opal-tamarin-1.5-30b"), std::string::npos) << reply.body;

    connector.disconnect();
    EXPECT_FALSE(Testing::acceptsOnLoopback(localPort)) << "the forward is still open";
    EXPECT_FALSE(fs::exists(connector.socket()));
    EXPECT_FALSE(fs::exists(connector.keyCopy())) << "the key copy was left on disk";
    // The whole key is looked for in each regular file under the state folder, so a copy left
    // under another name is found as well.
    const std::string key = contents(sshd->userKey());
    for (const auto& entry : fs::recursive_directory_iterator(state()))
        EXPECT_FALSE(entry.is_regular_file() && contents(entry.path()).find(key) != std::string::npos) << entry.path();
    EXPECT_FALSE(masterWasEnded()) << "the master did not exit when asked";
    EXPECT_EQ(leakingLines(), std::vector<std::string>{});
}

TEST_F(SharedTunnel, MasterThatOutlivesItsExitRequestIsEnded) {
    const int localPort = Testing::freeLoopbackPort();
    // An ssh that ignores "-O exit" but answers "-O check".
    const fs::path ssh = root.path() / "deaf-ssh";
    // The script looks through all its arguments: with "-O exit" it reports success without
    // reaching the master, and anything else goes unchanged to the real ssh. The connector
    // therefore sees a request that worked and a master that lives on.
    std::ofstream(ssh) << "#!/bin/sh\n"
                       << "for argument; do [ \"$argument\" = exit ] && exit 0; done\n"
                       << "exec /usr/bin/ssh \"$@\"\n";
    ::chmod(ssh.c_str(), 0755);
    ScriptServerConnector connector(credentials(), state(), std::make_shared<ToviPlatform::SystemTimebase>(),
                                    {.masterEndWait = 0.2, .ssh = ssh});
    connector.setExtraEnvironment(tunnelEnvironment(localPort));

    ASSERT_EQ(connector.connect(stub(), 30), Outcome::connected());
    // Shows the port open before disconnect; without this, finding it closed afterwards would
    // prove nothing.
    ASSERT_TRUE(Testing::acceptsOnLoopback(localPort));
    connector.disconnect();
    EXPECT_FALSE(Testing::acceptsOnLoopback(localPort)) << "the master still forwards";
    EXPECT_TRUE(masterWasEnded());
    EXPECT_FALSE(fs::exists(connector.socket()));
    EXPECT_FALSE(fs::exists(connector.keyCopy()));
}

TEST_F(SharedTunnel, RefusedKeyAsksForANewerCopy) {
    // sshd knows another key only.
    fs::path other = root.path() / "other";
    fs::create_directories(other);
    ASSERT_EQ(Testing::runToEnd(Testing::LoopbackSshd::keygen,
                                {"-q", "-t", "ed25519", "-N", "", "-f", (other / "key").string()}),
              0);
    const fs::path shared = root.path() / "resources" / "shared";
    // copy_file throws when the target exists, so the key laid by SetUp has to go first.
    fs::remove(shared / "tunnel-key");
    fs::copy_file(other / "key", shared / "tunnel-key");
    const int localPort = Testing::freeLoopbackPort();
    ScriptServerConnector connector(credentials(), state());
    std::vector<std::string> environment = tunnelEnvironment(localPort);
    connector.setExtraEnvironment(environment);
    EXPECT_EQ(connector.connect(stub(), 30),
              Outcome::failed("This copy of Lanternfly can no longer connect. Ask for a newer copy."));
    EXPECT_FALSE(fs::exists(connector.socket())) << "a master was left";
    // The key copy is checked only after disconnect, which must also clean up when connect has
    // failed.
    connector.disconnect();
    EXPECT_FALSE(fs::exists(connector.keyCopy()));
    EXPECT_EQ(leakingLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ToviKit
