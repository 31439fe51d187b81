// The router's apps in the running system: the revision moves only when
// the names do, looked at again at most every 2 s or after a launch or quit.
#include "ToviKit/Coordinator/LiveAppDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "ToviAct/Apps/tests/AppsDesk.h"

namespace ToviKit {
namespace {

namespace P = ToviPlatform;

// An index on the simulated desktop whose running list is scripted and
// counted (the index may read it from its own thread).
struct DirectoryDesk {
    DirectoryDesk() {
        index.setTTL(1e9);  // one background build, waited for before counting
        index.setRunningSource([this] {
            std::lock_guard guard(lock);
            ++reads;
            return running;
        });
    }
    // A build the index started over the simulated desktop ends before it goes.
    ~DirectoryDesk() { (void)index.waitUntilIdle(30); }
    DirectoryDesk(const DirectoryDesk&) = delete;
    DirectoryDesk& operator=(const DirectoryDesk&) = delete;
    void runs(const std::string& name) {
        std::lock_guard guard(lock);
        running.push_back(app(name));
    }
    static ToviAct::AppEntry app(const std::string& name) {
        ToviAct::AppEntry entry;
        entry.name = name;
        entry.bundleID = "com.example." + name;
        entry.pid = 100 + static_cast<std::int32_t>(name.size());
        return entry;
    }
    // Launches Mail on the simulated desktop, which tells its observers.
    void launchMail() {
        auto& workspace = P::desktop().workspace();
        const auto path = workspace.applicationPath("com.apple.mail");
        ASSERT_TRUE(path);
        bool opened = false;
        workspace.openApplication(*path, P::OpenConfiguration{},
                                  [&](const P::OpenOutcome& outcome) { opened = outcome.pid.has_value(); });
        ASSERT_TRUE(opened);
    }

    // Mail is installed and not running.
    static ToviSim::Scene scene() {
        auto scene = ToviSim::Scene::standard();
        auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
        mail.running = false;
        return scene;
    }

    ToviAct::Testing::AppsDesk desk{scene()};
    ToviAct::AppIndex index;
    std::shared_ptr<ToviCore::ManualClock> uptime = std::make_shared<ToviCore::ManualClock>(50);
    std::mutex lock;
    std::vector<ToviAct::AppEntry> running{app("Notes")};  // guarded by lock
    std::atomic<int> reads{0};
};

TEST(LiveAppDirectory, ReadsInsideTwoSecondsCostNoLookAtTheIndex) {
    DirectoryDesk desk;
    LiveAppDirectory directory(desk.index, desk.uptime);
    EXPECT_EQ(directory.revision(), 1);
    ASSERT_TRUE(desk.index.waitUntilIdle(30));
    const int looked = desk.reads.load();
    desk.uptime->advance(1.9);
    EXPECT_EQ(directory.revision(), 1);
    EXPECT_EQ(desk.reads.load(), looked);

    // Two seconds on, the names are looked at again: the same names keep the revision.
    desk.uptime->advance(0.1);
    EXPECT_EQ(directory.revision(), 1);
    EXPECT_GT(desk.reads.load(), looked);
    desk.runs("Safari");
    desk.uptime->advance(2);
    EXPECT_EQ(directory.revision(), 2);
    EXPECT_EQ(directory.running(), (std::vector<std::string>{"Notes", "Safari"}));
}

TEST(LiveAppDirectory, ALaunchMakesTheNextReadLookAtOnce) {
    DirectoryDesk desk;
    LiveAppDirectory directory(desk.index, desk.uptime);
    EXPECT_EQ(directory.revision(), 1);
    desk.runs("Mail");
    EXPECT_EQ(directory.revision(), 1);  // within the two seconds
    desk.launchMail();
    EXPECT_EQ(directory.revision(), 2);
    // A launch that changes no name raises nothing.
    desk.launchMail();
    EXPECT_EQ(directory.revision(), 2);
}

}  // namespace
}  // namespace ToviKit
