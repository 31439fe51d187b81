// The companion against a fake host: TOVI_NODE names a shell script that
// runs the folder's "host.mjs" as a shell script, which prints scripted
// lines and, where a test needs it, logs what it reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Companion/Companion.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using CompanionWire::Message;

// What the coordinator would be: it writes down what the companion calls.
struct FakeSession final : CompanionSession {
    bool isCurrentCompanion(const CompanionChannel& channel) const override { return current == &channel; }
    void companionCommand(const Message& message) override { commands.push_back(message); }
    Message companionState() override {
        ++stateReads;
        return state;
    }
    void endCompanion(const std::string& reason) override {
        ends.push_back(reason);
        current = nullptr;
    }
    [[nodiscard]] bool saw(const std::string& type) const {
        for (const auto& c : commands)
            if (c.count("type") && c.at("type") == type) return true;
        return false;
    }
    const CompanionChannel* current = nullptr;
    std::vector<Message> commands;
    std::vector<std::string> ends;
    Message state{{"type", "state"}, {"status", "Working"}, {"text", "one"}, {"id", ""}};
    int stateReads = 0;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeScript(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
}

struct FakeHost {
    ToviPlatform::Testing::TemporaryFolder home{"tovi-companion"};
    ToviCore::ManualClock time{10};
    ToviPlatform::ManualMainExecutor main;
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::shared_ptr<Companion> companion = Companion::make(main, time);
    std::vector<std::string> opened;
    bool opens = true;

    std::filesystem::path folder() const { return home.path() / "companion"; }
    std::filesystem::path log() const { return folder() / "stdin.log"; }

    // The host runs `body` as a shell script in the companion folder.
    explicit FakeHost(const std::string& body) {
        std::filesystem::create_directories(folder() / "node_modules" / "ws");
        writeScript(home.path() / "node", "#!/bin/sh\nexec /bin/sh ./\"$1\"\n");
        writeScript(folder() / "host.mjs", body);
    }
    ~FakeHost() {
        if (companion) companion->stop();
        companion.reset();
    }

    CompanionHost host() {
        CompanionHost host;
        host.environment = {{"TOVI_NODE", (home.path() / "node").string()},
                            {"TOVI_COMPANION_DIR", folder().string()},
                            {"PATH", "/usr/bin:/bin"},
                            {"HOME", home.path().string()},
                            {"LANG", "en_US.UTF-8"},
                            {"LC_ALL", "C.UTF-8"},
                            {"XDG_RUNTIME_DIR", "/run/user/1000"},
                            {"https_proxy", "http://proxy.example:3128"},
                            {"ANTHROPIC_API_KEY", "sk-ant-secret"},
                            {"OPENAI_API_KEY", "sk-secret"},
                            {"RUNPOD_API_KEY", "rp-secret"},
                            {"AWS_SECRET_ACCESS_KEY", "aws-secret"}};
        host.openDashboard = [this](const std::string& url) {
            opened.push_back(url);
            return opens;
        };
        return host;
    }
    void start() {
        companion->start(session, host());
        session->current = companion.get();
    }
    // Runs the main thread until `done` holds.
    template <class F>
    bool until(F done) {
        return ToviTesting::eventually([&] {
            main.runUntilIdle();
            return done();
        });
    }
    // Lets the state test run once: the tick is posted before its thread sleeps again.
    void tick() {
        ASSERT_TRUE(time.waitForSleepers(1));
        time.advance(Companion::statePeriod + 0.001);  // past its time, whatever the rounding
        ASSERT_TRUE(time.waitForSleepers(1));
        main.runUntilIdle();
    }
};

// The end of a host's script that goes on reading until it is stopped.
const std::string readingForever = "while IFS= read -r line; do :; done\n";

// A host that logs each line it reads and says so with {"type":"logged"}.
constexpr const char* loggingHost =
    "echo '{\"type\":\"ready\"}'\n"
    "while IFS= read -r line; do printf '%s\\n' \"$line\" >> stdin.log; echo '{\"type\":\"logged\"}'; done\n";

TEST(Companion, FindsNodeAndTheFolderOrThrows) {
    FakeHost fake("exit 0\n");
    auto environment = fake.host().environment;
    EXPECT_EQ(Companion::nodeExecutable(environment), fake.home.path() / "node");
    environment["TOVI_NODE"] = "node";
    const auto next = Companion::nodeExecutable(environment);
    EXPECT_NE(next, std::optional<ToviPlatform::Files::Path>("node")) << "a relative path is skipped";
    if (next) {
        EXPECT_EQ(next->string().front(), '/');
    }

    std::filesystem::remove_all(fake.folder() / "node_modules");
    EXPECT_EQ(Companion::companionFolder(fake.host().environment), std::nullopt);
    EXPECT_THROW(fake.companion->start(fake.session, fake.host()), CompanionUnavailable)
        << "host.mjs is there but node_modules/ws is not";
    EXPECT_EQ(fake.companion->pid(), -1) << "nothing started";

    auto relative = fake.host().environment;
    relative["TOVI_COMPANION_DIR"] = "companion";
    EXPECT_EQ(Companion::companionFolder(relative), std::nullopt);
}

TEST(Companion, TheHostGetsTheAllowedVariablesAndNoKey) {
    FakeHost fake("env > env.log\necho '{\"type\":\"done\"}'\n" + readingForever);
    fake.start();
    ASSERT_TRUE(fake.until([&] { return fake.session->saw("done"); }));
    const std::string env = readFile(fake.folder() / "env.log");
    for (const char* kept : {"PATH=/usr/bin:/bin", "LANG=en_US.UTF-8", "LC_ALL=C.UTF-8",
                             "XDG_RUNTIME_DIR=", "https_proxy=http://proxy.example:3128", "HOME="})
        EXPECT_NE(env.find(kept), std::string::npos) << kept;
    for (const char* secret : {"sk-ant-secret", "sk-secret", "rp-secret", "aws-secret", "TOVI_NODE"})
        EXPECT_EQ(env.find(secret), std::string::npos) << secret;
}

// Each host prints its lines, then {"type":"done"} unless the lines end the session first.
TEST(Companion, TheReadingLoopRules) {
    const struct {
        const char* name;
        std::string lines;
        std::vector<std::string> commands;  // the types passed on, in order
        bool ends;
        std::vector<std::string> opened;
    } cases[] = {
        {"commands pass",
         R"({"type":"prompt","text":"hi"})"
         "\n"
         R"({"type":"approve","id":"X"})"
         "\n",
         {"prompt", "approve"},
         false,
         {}},
        {"no type is passed on and the session goes on",
         R"({"text":"x"})"
         "\n",
         {""},
         false,
         {}},
        {"a number value ends it",
         R"({"type":"prompt","text":"hi","n":1})"
         "\n",
         {},
         true,
         {}},
        {"not JSON ends it", "hello\n", {}, true, {}},
        {"lines after the end are not read",
         "nope\n"
         R"({"type":"stop"})"
         "\n",
         {},
         true,
         {}},
        {"the loopback dashboard opens",
         R"({"type":"open","url":"http://127.0.0.1:4321/tovi/#desk.k"})"
         "\n",
         {},
         false,
         {"http://127.0.0.1:4321/tovi/#desk.k"}},
        {"a host name ends it",
         R"({"type":"open","url":"http://localhost:4321/tovi/#desk.k"})"
         "\n",
         {},
         true,
         {}},
        {"a secure scheme ends it",
         R"({"type":"open","url":"https://127.0.0.1:4321/tovi/#desk.k"})"
         "\n",
         {},
         true,
         {}},
        {"a longer path ends it",
         R"({"type":"open","url":"http://127.0.0.1:4321/tovi/x#desk.k"})"
         "\n",
         {},
         true,
         {}},
        {"no fragment ends it",
         R"({"type":"open","url":"http://127.0.0.1:4321/tovi/"})"
         "\n",
         {},
         true,
         {}},
        {"no url ends it",
         R"({"type":"open"})"
         "\n",
         {},
         true,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost fake("cat <<'EOF'\n" + c.lines + "EOF\necho '{\"type\":\"done\"}'\n" + readingForever);
        fake.start();
        ASSERT_TRUE(fake.until([&] { return fake.session->saw("done") || !fake.session->ends.empty(); }));
        std::vector<std::string> types;
        for (const auto& m : fake.session->commands)
            if (!(m.count("type") && m.at("type") == "done")) types.push_back(m.count("type") ? m.at("type") : "");
        EXPECT_EQ(types, c.commands);
        EXPECT_EQ(fake.session->ends,
                  c.ends ? std::vector<std::string>{"companion disconnected"} : std::vector<std::string>{});
        EXPECT_EQ(fake.opened, c.opened);
    }
}

TEST(Companion, ADashboardThatCannotOpenEndsTheSession) {
    FakeHost fake(R"(echo '{"type":"open","url":"http://127.0.0.1:1/tovi#desk.k"}')"
                  "\n" +
                  readingForever);
    fake.opens = false;
    fake.start();
    ASSERT_TRUE(fake.until([&] { return !fake.session->ends.empty(); }));
    EXPECT_EQ(fake.session->ends, std::vector<std::string>{"companion disconnected"});
}

TEST(Companion, AHostThatExitsAtOnceEndsTheSession) {
    FakeHost fake("exit 0\n");
    fake.start();
    ASSERT_TRUE(fake.until([&] { return !fake.session->ends.empty(); }));
    EXPECT_EQ(fake.session->ends, std::vector<std::string>{"companion disconnected"});
    fake.main.runUntilIdle();
    EXPECT_EQ(fake.session->ends.size(), 1u) << "once";
}

TEST(Companion, AnOverlongLineEndsTheSessionNotTheApp) {
    FakeHost fake("head -c 10000000 /dev/zero | tr '\\0' a\necho\nexec cat > /dev/null\n");
    fake.start();
    ASSERT_TRUE(fake.until([&] { return !fake.session->ends.empty(); }));
    EXPECT_EQ(fake.session->ends, std::vector<std::string>{"companion disconnected"});
    EXPECT_TRUE(fake.session->commands.empty());
}

TEST(Companion, NoLoopActsForASessionThatMovedOn) {
    FakeHost fake("cat <<'EOF'\n{\"type\":\"stop\"}\nEOF\nexit 0\n");
    fake.companion->start(fake.session, fake.host());  // never the current channel
    fake.main.runUntilIdle();
    ASSERT_TRUE(ToviTesting::eventually([&] { return fake.companion->exitStatus().has_value(); }));
    fake.tick();
    EXPECT_TRUE(fake.session->commands.empty());
    EXPECT_TRUE(fake.session->ends.empty());
    EXPECT_EQ(fake.session->stateReads, 0);
}

TEST(Companion, TheStateGoesOnceEachTimeItChangesAndNotAfterStop) {
    FakeHost fake(loggingHost);
    fake.start();
    ASSERT_TRUE(fake.until([&] { return fake.session->saw("ready"); }));
    const auto logged = [&] {
        std::size_t n = 0;
        for (const auto& m : fake.session->commands) n += m.count("type") && m.at("type") == "logged";
        return n;
    };
    fake.tick();
    ASSERT_TRUE(fake.until([&] { return logged() == 1; }));
    fake.tick();  // the same state
    fake.session->state["text"] = "two";
    fake.tick();
    ASSERT_TRUE(fake.until([&] { return logged() == 2; }));
    EXPECT_EQ(readFile(fake.log()),
              "{\"id\":\"\",\"status\":\"Working\",\"text\":\"one\",\"type\":\"state\"}\n"
              "{\"id\":\"\",\"status\":\"Working\",\"text\":\"two\",\"type\":\"state\"}\n");
    const int reads = fake.session->stateReads;
    EXPECT_EQ(reads, 3);

    fake.companion->stop();
    fake.session->state["text"] = "three";
    fake.time.advance(1);
    fake.main.runUntilIdle();
    EXPECT_EQ(fake.session->stateReads, reads) << "no state test after stop";
    ASSERT_TRUE(fake.until([&] { return fake.companion->exitStatus().has_value(); }));
}

TEST(Companion, AHostThatIgnoresSigtermIsKilledTwoSecondsLater) {
    FakeHost fake("trap '' TERM\necho '{\"type\":\"ready\"}'\nexec sleep 1000\n");
    fake.start();
    ASSERT_TRUE(fake.until([&] { return fake.session->saw("ready"); }));
    fake.companion->stop();
    fake.time.advance(1);  // the state test ends; only the wait for the host sleeps now
    ASSERT_TRUE(fake.time.waitForSleepers(1));
    EXPECT_FALSE(fake.companion->exitStatus()) << "still there within its grace";
    fake.time.advance(Companion::killGrace);
    ASSERT_TRUE(ToviTesting::eventually([&] { return fake.companion->exitStatus().has_value(); }));
    EXPECT_EQ(fake.companion->exitStatus()->signal, SIGKILL);
}

TEST(Companion, AHostThatStopsReadingNeverBlocksTheApp) {
    FakeHost fake("trap '' TERM\necho '{\"type\":\"ready\"}'\nexec sleep 1000\n");
    fake.start();
    ASSERT_TRUE(fake.until([&] { return fake.session->saw("ready"); }));
    const std::string big(64 * 1024, 'x');
    for (int i = 0; i < 500; ++i) fake.companion->send({{"type", "state"}, {"text", big}});  // 32 MB, returns at once
    fake.companion->stop();
    fake.time.advance(1);
    ASSERT_TRUE(fake.time.waitForSleepers(1));
    fake.time.advance(Companion::killGrace);
    ASSERT_TRUE(ToviTesting::eventually([&] { return fake.companion->exitStatus().has_value(); }));
    fake.companion.reset();  // the writer is free again: this returns
}

TEST(Companion, DestroyedWhileTheHostRunsKillsIt) {
    FakeHost fake("trap '' TERM\necho '{\"type\":\"ready\"}'\nexec sleep 1000\n");
    fake.start();
    ASSERT_TRUE(fake.until([&] { return fake.session->saw("ready"); }));
    const int pid = fake.companion->pid();
    fake.companion->stop();
    fake.companion.reset();  // no grace: at once
    EXPECT_NE(::kill(pid, 0) == 0 && ::getpgid(pid) == pid, true) << "the host's group is gone";
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

struct FrontDesk {
    ToviCore::ManualClock time{10};
    ToviPlatform::Testing::TemporaryFolder home{"tovi-front"};
    ToviSim::SimDesktop sim{time, ToviSim::Library::named("mail", home.path().string())};
    ToviPlatform::ScopedDesktop installed{sim.desktop()};
    ToviPlatform::Workspace& workspace() { return *sim.desktop()->workspaceFacility; }
    ToviCore::AppInfo info(const ToviPlatform::RunningApplication& app) {
        return {.name = app.localizedName.value_or("App"), .bundleID = app.bundleIdentifier, .pid = app.pid};
    }
};

TEST(CompanionFront, TheAppInFrontAnswersAtOnceWithoutActivating) {
    FrontDesk desk;
    const auto front = desk.workspace().frontmostApplication();
    ASSERT_TRUE(front);
    const auto before = desk.sim.notifications();
    const auto events = desk.sim.postedEvents().size();
    EXPECT_TRUE(Companion::bringToFront(desk.info(*front), desk.time));
    EXPECT_EQ(desk.sim.notifications(), before) << "nothing was activated";
    EXPECT_EQ(desk.sim.postedEvents().size(), events);
}

TEST(CompanionFront, AnotherAppComesForwardAndAGoneOneAnswersFalse) {
    FrontDesk desk;
    const auto front = desk.workspace().frontmostApplication();
    ASSERT_TRUE(front);
    std::optional<ToviPlatform::RunningApplication> other;
    for (const auto& app : desk.workspace().runningApplications())
        if (app.pid != front->pid && app.activationPolicy == ToviPlatform::ActivationPolicy::regular && !app.terminated)
            other = app;
    ASSERT_TRUE(other) << "the scene has a second app";
    std::atomic<bool> done{false};
    bool forward = false;
    std::thread bringing([&] {
        forward = Companion::bringToFront(desk.info(*other), desk.time);
        done = true;
    });
    // Each test that finds it behind waits 10 ms on the desktop's time.
    EXPECT_TRUE(ToviTesting::eventually(desk.time, [&] {
        if (desk.time.sleeperCount() > 0) desk.time.advance(0.011);
        return done.load();
    }));
    bringing.join();
    EXPECT_TRUE(forward);
    EXPECT_EQ(desk.sim.frontmostPid(), other->pid);

    EXPECT_FALSE(Companion::bringToFront({.name = "Gone", .pid = 999999}, desk.time));
}

}  // namespace
}  // namespace ToviKit
