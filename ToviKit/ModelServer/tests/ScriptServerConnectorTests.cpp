// The connector without a real tunnel: what the script's last words mean,
// where its state lives and how the key copy is kept there, how a run's end
// becomes an outcome, and how a disconnect wins over an attempt in every
// phase. The stub models script stands in for the real one.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/ScriptServerConnector.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/LoopbackServer.h"
#include "ToviTesting/ManualClock.h"
#include "ToviTesting/SourceTree.h"

namespace ToviKit {
namespace {

namespace fs = std::filesystem;
namespace Files = ToviPlatform::Files;
using Outcome = ServerConnectOutcome;

const std::string generic = "Could not connect to the model server.";
const std::string newerCopy = "This copy of Lanternfly can no longer connect. Ask for a newer copy.";
const std::string offline = "This Mac is offline, or Runpod can't be reached.";
const std::string noJq = "The jq tool is not installed.";

TEST(ScriptServerConnector, LastWordsTable) {
    const struct {
        std::string text;
        Outcome outcome;
    } cases[] = {
        {"No Runpod machine is running", Outcome::off()},
        {"no runpod machine is running.", Outcome::off()},
        {"The Runpod machine has no SSH address yet", Outcome::off()},
        {"The Runpod machine is EXITED.", Outcome::off()},
        {"the runpod machine is starting.", Outcome::off()},
        {"The Runpod machine is .", Outcome::failed(generic + " The Runpod machine is .")},
        {"Runpod refused the API key", Outcome::failed(newerCopy)},
        {"root@203.0.113.9: Permission denied (publickey).", Outcome::failed(newerCopy)},
        {"Could not reach Runpod (curl exit 6)", Outcome::failed(offline)},
        {"ssh: Could not resolve host: ssh.runpod.io", Outcome::failed(offline)},
        {"ssh: connect to host 203.0.113.9 port 22: Connection refused", Outcome::off()},
        {"ssh: connect to host 203.0.113.9 port 22: Connection timed out", Outcome::off()},
        {"Operation timed out", Outcome::off()},
        {"jq: not found", Outcome::failed(noJq)},
        {"models.sh: 12: jq: not found", Outcome::failed(noJq)},
        {"/bin/sh: jq: command not found", Outcome::failed(noJq)},
        {"JQ: Command Not Found", Outcome::failed(noJq)},
        {"gojq: not found", Outcome::failed(generic + " gojq: not found")},
        // The first row that matches decides.
        {"Connection refused\nRunpod refused the API key", Outcome::failed(newerCopy)},
        {"Could not resolve host\nNo Runpod machine is running", Outcome::off()},
        // Unmatched: the last line that is not empty, cleaned.
        {"first\nsecond\n\n", Outcome::failed(generic + " second")},
        {"ssh: connect to host 203.0.113.9 port 22: No route to host",
         Outcome::failed(generic + " ssh: connect to host port 22: No route to host")},
        {"/usr/bin/missing", Outcome::failed(generic)},
        {"", Outcome::failed(generic)},
        {"\n\n", Outcome::failed(generic)},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptServerConnector::outcome(c.text), c.outcome) << c.text;
}

TEST(ScriptServerConnector, FailureSentencesAreTheThreeOwnOnes) {
    EXPECT_TRUE(ScriptServerConnector::isFailureSentence(offline));
    EXPECT_TRUE(ScriptServerConnector::isFailureSentence(newerCopy));
    EXPECT_TRUE(ScriptServerConnector::isFailureSentence(noJq));
    EXPECT_FALSE(ScriptServerConnector::isFailureSentence(generic));
    EXPECT_FALSE(ScriptServerConnector::isFailureSentence(noJq + " "));
    EXPECT_FALSE(ScriptServerConnector::isFailureSentence(""));
}

TEST(ScriptServerConnector, StateFolderInTheRuntimeFolderWhenShortEnough) {
    const std::string forty(40, 'r');
    const struct {
        std::optional<std::string> runtime;
        std::string folder;
    } cases[] = {
        {"/run/user/1000", "/run/user/1000/com.lanternfly.app"},
        {std::nullopt, "/tmp/com.lanternfly.app-1000"},
        {"", "/tmp/com.lanternfly.app-1000"},
        {"run/user/1000", "/tmp/com.lanternfly.app-1000"},
        {"/run/user/with space", "/tmp/com.lanternfly.app-1000"},
        {"/" + forty, "/" + forty + "/com.lanternfly.app"},   // 60 bytes
        {"/" + forty + "r", "/tmp/com.lanternfly.app-1000"},  // 61
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptServerConnector::stateDirectory(c.runtime, 1000), fs::path(c.folder))
            << c.runtime.value_or("-");
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Throw-away credentials in a resource folder, and a runtime folder for the
// state, both in one temporary folder.
class TunnelConnector : public ::testing::Test {
protected:
    static constexpr const char* runpodKey = "rpa_THROWAWAYKEY7Q2W9E4R1T6Y3U8I5O0P";
    static constexpr const char* tunnelKey =
        "-----BEGIN OPENSSH PRIVATE KEY-----\n"
        "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
        "QyNTUxOQAAACBthrowawaykeyQ5m8X2v7B4n1K9s3D6f0H\n"
        "-----END OPENSSH PRIVATE KEY-----\n";

    void SetUp() override {
        fs::create_directories(shared());
        std::ofstream(shared() / "runpod-key") << runpodKey << "\n";
        std::ofstream(shared() / "tunnel-key") << tunnelKey;
        fs::create_directories(root.path() / "run");
        ::chmod((root.path() / "run").c_str(), 0700);
    }

    [[nodiscard]] fs::path shared() const { return root.path() / "resources" / "shared"; }
    [[nodiscard]] fs::path state() const { return root.path() / "run" / "com.lanternfly.app"; }
    [[nodiscard]] SharedConnection credentials() const { return *SharedConnection::load(root.path() / "resources"); }
    [[nodiscard]] static fs::path stub() {
        return ToviTesting::sourcePath("ToviKit/ModelServer/tests/tunnel-models.sh");
    }
    [[nodiscard]] fs::path mark() const { return root.path() / "ran"; }

    // A program in the temporary folder that stands in for ssh.
    [[nodiscard]] fs::path fakeSsh(const std::string& body) const {
        const fs::path path = root.path() / "fake-ssh";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    ToviPlatform::Testing::TemporaryFolder root{"tovi-connector"};
};

TEST_F(TunnelConnector, PrepareMakesAPrivateFolderAndKeyCopy) {
    ScriptServerConnector connector(credentials(), state());
    EXPECT_FALSE(fs::exists(state())) << "nothing is made before an attempt";
    const fs::path copy = connector.prepare();
    EXPECT_EQ(copy, state() / "tunnel-key");
    EXPECT_EQ(modeOf(state()), 0700u);
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(contents(copy), tunnelKey);
    // Nothing else was left beside it (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(state()), fs::directory_iterator()), 1);
}

TEST_F(TunnelConnector, KeyCopyWithTheRightBytesIsKeptAndMadePrivate) {
    ScriptServerConnector connector(credentials(), state());
    const fs::path copy = connector.prepare();
    ::chmod(copy.c_str(), 0644);
    const ino_t before = inodeOf(copy);
    connector.prepare();
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(inodeOf(copy), before) << "the copy was rewritten";
}

TEST_F(TunnelConnector, KeyCopyWithOtherBytesOrALinkIsReplaced) {
    ScriptServerConnector connector(credentials(), state());
    const fs::path copy = connector.prepare();
    std::ofstream(copy) << "another key";
    connector.prepare();
    EXPECT_EQ(contents(copy), tunnelKey);

    // A link in its place is replaced by a file; what it pointed at is untouched.
    const fs::path elsewhere = root.path() / "elsewhere";
    std::ofstream(elsewhere) << "not yours";
    fs::remove(copy);
    fs::create_symlink(elsewhere, copy);
    connector.prepare();
    EXPECT_FALSE(fs::is_symlink(copy));
    EXPECT_EQ(contents(copy), tunnelKey);
    EXPECT_EQ(modeOf(copy), 0600u);
    EXPECT_EQ(contents(elsewhere), "not yours");
}

TEST_F(TunnelConnector, StateFolderThatIsNotPrivateFailsTheAttempt) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> lay;
    };
    const Case cases[] = {
        {"a link to a private folder",
         [this](const fs::path& folder) {
             fs::create_directory(root.path() / "real");
             ::chmod((root.path() / "real").c_str(), 0700);
             fs::create_directory_symlink(root.path() / "real", folder);
         }},
        {"a folder others can read",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0755);
         }},
        {"a file", [](const fs::path& folder) { std::ofstream(folder) << "x"; }},
    };
    for (const Case& c : cases) {
        fs::remove_all(state());
        c.lay(state());
        ScriptServerConnector connector(credentials(), state());
        EXPECT_THROW(connector.prepare(), Files::FileError) << c.name;
        connector.setExtraEnvironment({"TOVI_TEST_MODE=say", "TOVI_TEST_MARK=" + mark().string()});
        EXPECT_EQ(connector.connect(stub(), 30), Outcome::failed(generic)) << c.name;
        EXPECT_FALSE(fs::exists(mark())) << c.name << ": the script ran";
        EXPECT_FALSE(fs::exists(root.path() / "real" / "tunnel-key")) << c.name;
    }
}

TEST_F(TunnelConnector, StateFolderOfAnotherUserFailsTheAttempt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    fs::create_directory(state());
    ::chmod(state().c_str(), 0700);
    ASSERT_EQ(::chown(state().c_str(), 65534, 65534), 0);
    ScriptServerConnector connector(credentials(), state());
    EXPECT_THROW(connector.prepare(), Files::FileError);
    EXPECT_FALSE(fs::exists(state() / "tunnel-key"));
}

TEST_F(TunnelConnector, MissingTunnelKeyFailsTheAttempt) {
    const SharedConnection shared = credentials();
    fs::remove(shared.tunnelKey);
    ScriptServerConnector connector(shared, state());
    connector.setExtraEnvironment({"TOVI_TEST_MODE=say", "TOVI_TEST_MARK=" + mark().string()});
    EXPECT_EQ(connector.connect(stub(), 30), Outcome::failed(generic));
    EXPECT_FALSE(fs::exists(mark()));
}

TEST_F(TunnelConnector, HowTheRunEndedDecides) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        Outcome outcome;
    };
    const Case cases[] = {
        {"status 0 whatever it said",
         {"TOVI_TEST_ERR=user@host: Permission denied (publickey).\\n", "TOVI_TEST_CODE=0"},
         Outcome::connected()},
        {"status 1 and nothing said", {"TOVI_TEST_CODE=1"}, Outcome::failed(generic)},
        {"standard error decides over standard output",
         {"TOVI_TEST_OUT=Checking\\n", "TOVI_TEST_ERR=No Runpod machine is running\\n", "TOVI_TEST_CODE=1"},
         Outcome::off()},
        {"only the last five lines of standard error",
         {"TOVI_TEST_ERR=Runpod refused the API key\\nline 2\\nline 3\\nline 4\\nline 5\\nline 6\\nline 7\\n",
          "TOVI_TEST_CODE=1"},
         Outcome::failed(generic + " line 7")},
        {"the fifth line from the end still counts",
         {"TOVI_TEST_ERR=line 1\\nRunpod refused the API key\\nline 3\\nline 4\\nline 5\\nline 6\\n",
          "TOVI_TEST_CODE=1"},
         Outcome::failed(newerCopy)},
        {"only the last line of standard output",
         {"TOVI_TEST_OUT=No Runpod machine is running\\nStill trying\\n", "TOVI_TEST_CODE=2"},
         Outcome::failed(generic + " Still trying")},
        {"a last line without a line end",
         {"TOVI_TEST_ERR=Could not reach Runpod", "TOVI_TEST_CODE=7"},
         Outcome::failed(offline)},
    };
    for (const Case& c : cases) {
        ScriptServerConnector connector(credentials(), state());
        std::vector<std::string> environment{"TOVI_TEST_MODE=say"};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        connector.setExtraEnvironment(environment);
        EXPECT_EQ(connector.connect(stub(), 30), c.outcome) << c.name;
    }
}

TEST_F(TunnelConnector, ScriptGetsTheKeyInItsEnvironmentAndAPrivateCopy) {
    ScriptServerConnector connector(credentials(), state());
    connector.setExtraEnvironment({"TOVI_TEST_MODE=facts", std::string("TOVI_TEST_EXPECTED_KEY=") + runpodKey});
    EXPECT_EQ(connector.connect(stub(), 30), Outcome::failed(generic + " key 600 inside, state 700, runpod key given"));
}

TEST_F(TunnelConnector, MissingScriptFailsWithoutNamingItsPath) {
    ScriptServerConnector connector(credentials(), state());
    const Outcome outcome = connector.connect(root.path() / "no-such-script.sh", 30);
    ASSERT_TRUE(outcome.asFailed()) << outcome;
    EXPECT_EQ(outcome.asFailed()->sentence.rfind(generic, 0), 0u) << outcome;
    EXPECT_EQ(outcome.asFailed()->sentence.find("no-such-script"), std::string::npos) << outcome;
}

// Waits (bounded) until the hanging stub says it started.
class Started {
public:
    explicit Started(const fs::path& fifo) : fifo_(fifo) {
        if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("no FIFO");
        fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~Started() { ::close(fd_); }
    bool wait() {
        std::string said;
        while (said.find("started") == std::string::npos) {
            if (ToviTesting::awaitReadable({fd_}, 60'000) != 0) return false;
            char buffer[64];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
            if (n == 0 && said.empty()) {
                // No writer yet (the FIFO reads as ended until one opens it).
                ::close(fd_);
                fd_ = ::open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);  // blocks until the stub opens it
                if (fd_ < 0) return false;
            }
        }
        return true;
    }

private:
    fs::path fifo_;
    int fd_ = -1;
};

TEST_F(TunnelConnector, TimeOutIsReadFromTheLastWords) {
    const struct {
        const char* error;
        Outcome outcome;
    } cases[] = {
        {"", Outcome::failed("Could not connect to the model server. It took too long.")},
        {"Waiting for the machine\\n", Outcome::failed("Could not connect to the model server. It took too long.")},
        {"ssh: Could not resolve host: ssh.runpod.io\\n", Outcome::failed(offline)},
        {"No Runpod machine is running\\n", Outcome::off()},
    };
    for (const auto& c : cases) {
        auto clock = std::make_shared<ToviTesting::ManualClock>();
        ScriptServerConnector connector(credentials(), state(), clock, {});
        const fs::path fifo = root.path() / "started";
        fs::remove(fifo);
        Started started(fifo);
        connector.setExtraEnvironment(
            {"TOVI_TEST_MODE=hang", "TOVI_TEST_FIFO=" + fifo.string(), std::string("TOVI_TEST_ERR=") + c.error});
        auto attempt = ToviTesting::runAsync([&] { return connector.connect(stub(), 30); });
        ASSERT_TRUE(started.wait()) << c.error;
        ASSERT_TRUE(clock->waitForSleepers(1, 60)) << c.error;
        clock->advance(30);
        ASSERT_TRUE(ToviTesting::settles(attempt)) << c.error;
        EXPECT_EQ(attempt.get(), c.outcome) << c.error;
    }
}

TEST_F(TunnelConnector, DisconnectDuringTheRunCancelsIt) {
    ScriptServerConnector connector(credentials(), state());
    const fs::path fifo = root.path() / "started";
    Started started(fifo);
    connector.setExtraEnvironment({"TOVI_TEST_MODE=hang", "TOVI_TEST_FIFO=" + fifo.string()});
    auto attempt = ToviTesting::runAsync([&] { return connector.connect(stub(), 30); });
    ASSERT_TRUE(started.wait());
    EXPECT_TRUE(fs::exists(state() / "tunnel-key"));
    connector.disconnect();
    ASSERT_TRUE(ToviTesting::settles(attempt));
    EXPECT_EQ(attempt.get(), Outcome::failed(generic));
    EXPECT_FALSE(fs::exists(state() / "tunnel-key"));
}

TEST_F(TunnelConnector, DisconnectDuringPreparationStopsTheScript) {
    ScriptServerConnector connector(credentials(), state());
    connector.setExtraEnvironment({"TOVI_TEST_MODE=say", "TOVI_TEST_MARK=" + mark().string()});
    Files::setBeforeWriteHookForTesting([&](const Files::Path&) { connector.disconnect(); });
    const Outcome outcome = connector.connect(stub(), 30);
    Files::setBeforeWriteHookForTesting({});
    EXPECT_EQ(outcome, Outcome::failed(generic));
    EXPECT_FALSE(fs::exists(mark())) << "the script ran";
    EXPECT_FALSE(fs::exists(state() / "tunnel-key")) << "the key copy was left";
}

TEST_F(TunnelConnector, DisconnectWithoutASocketStartsNoSsh) {
    const fs::path ran = root.path() / "ssh-ran";
    ScriptServerConnector connector(credentials(), state(), std::make_shared<ToviPlatform::SystemTimebase>(),
                                    {.ssh = fakeSsh(": >'" + ran.string() + "'")});
    connector.setExtraEnvironment({"TOVI_TEST_MODE=say", "TOVI_TEST_CODE=1"});
    ASSERT_EQ(connector.connect(stub(), 30), Outcome::failed(generic));
    EXPECT_TRUE(fs::exists(state() / "tunnel-key"));
    connector.disconnect();
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_FALSE(fs::exists(state() / "tunnel-key"));
}

// A socket file nothing listens on any more (a master that died).
void leaveStaleSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

TEST_F(TunnelConnector, SshThatHangsIsEndedAfterTwoSeconds) {
    auto clock = std::make_shared<ToviTesting::ManualClock>();
    ScriptServerConnector connector(credentials(), state(), clock, {.ssh = fakeSsh("trap '' TERM\nexec sleep 600")});
    connector.prepare();
    leaveStaleSocket(connector.socket());
    auto closing = ToviTesting::runAsync([&] { connector.disconnect(); });
    ASSERT_TRUE(clock->waitForSleepers(1, 60));
    clock->advance(1.9);
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "ended before 2 s";
    clock->advance(0.1);
    ASSERT_TRUE(ToviTesting::settles(closing));
    // The dead master's socket and the key copy are gone.
    EXPECT_FALSE(fs::exists(connector.socket()));
    EXPECT_FALSE(fs::exists(connector.keyCopy()));
}

TEST_F(TunnelConnector, KeyCopyGoesWithTheConnector) {
    fs::path copy;
    {
        ScriptServerConnector connector(credentials(), state());
        copy = connector.prepare();
        ASSERT_TRUE(fs::exists(copy));
    }
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(TunnelConnector, NoKeyTextInTheOutcomeOrTheLog) {
    std::mutex logLock;
    std::string logged;
    ToviPlatform::setLogSinkForTesting([&](const ToviPlatform::LogRecord& record) {
        std::lock_guard guard(logLock);
        logged += record.message + "\n";
    });
    ScriptServerConnector connector(credentials(), state());
    connector.setExtraEnvironment(
        {"TOVI_TEST_MODE=say", std::string("TOVI_TEST_OUT=using ") + runpodKey + "\\n",
         std::string("TOVI_TEST_ERR=") + "QyNTUxOQAAACBthrowawaykeyQ5m8X2v7B4n1K9s3D6f0H\\nkey " + runpodKey + "\\n",
         "TOVI_TEST_CODE=1"});
    const Outcome outcome = connector.connect(stub(), 30);
    ToviPlatform::setLogSinkForTesting({});
    ASSERT_TRUE(outcome.asFailed());
    EXPECT_EQ(outcome.asFailed()->sentence.find("rpa_"), std::string::npos) << outcome.asFailed()->sentence;
    EXPECT_NE(logged.find("tunnel script"), std::string::npos) << "the script's lines were not logged";
    EXPECT_EQ(logged.find("THROWAWAYKEY"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("throwawaykey"), std::string::npos) << logged;
}

}  // namespace
}  // namespace ToviKit
