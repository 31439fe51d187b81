// The installed applications read from applications folders of the test's
// own: the first file of an id stands for it, what is left out and why,
// and changes on disk followed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/DesktopApps.h"
#include "ToviPlatform/System/Log.h"

namespace ToviPlatform::Linux {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary root with two applications folders, one for the user and one
// for the system, so no result depends on what the machine has installed.
class DesktopAppsInFolders : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lanternfly-apps.XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` holds
        // the real folder name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(user());
        fs::create_directories(system());
    }
    void TearDown() override {
        // A test's log sink may capture that test's locals by reference. They are gone by the time
        // this runs, so the sink must not outlive the test.
        setLogSinkForTesting({});
        // With an error code remove_all reports a failure instead of throwing, so a leftover
        // folder does not fail the test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path user() const { return root / "user" / "applications"; }
    fs::path system() const { return root / "system" / "applications"; }
    static void write(const fs::path& path, const std::string& body) {
        // Makes the parents too, so a test can write into a vendor folder, or into an applications
        // folder it removed, in one call.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << body;
    }
    // `more` lands after the Exec line and so still in the same group; each line in it has to
    // bring its own line end.
    static std::string app(const std::string& name, const std::string& more = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + more;
    }
    DesktopApps::Choices choices(bool watch = false) const {
        // The order of the folders is their precedence: the user's comes before the system's.
        // Languages are empty so names come unlocalized, and the desktop is fixed as XFCE for the
        // OnlyShowIn and NotShowIn cases.
        return {.folders = std::vector<fs::path>{user(), system()},
                .languages = std::vector<std::string>{},
                .currentDesktops = std::vector<std::string>{"XFCE"},
                .watch = watch};
    }
    // Keeps the order of entries(), so the comparisons in these tests check order as well as
    // content.
    static std::vector<std::string> ids(const DesktopApps& apps) {
        std::vector<std::string> out;
        for (const auto& e : apps.entries()) out.push_back(e.id);
        return out;
    }

    fs::path root;
};

TEST_F(DesktopAppsInFolders, TheFirstFileOfAnIdStandsForItAndAHiddenOneTakesItOut) {
    write(system() / "editor.desktop", app("System Editor"));
    write(user() / "editor.desktop", app("My Editor"));
    write(system() / "gone.desktop", app("Gone"));
    // This file has no Name or Exec, yet it still claims the id "gone" ahead of the system's
    // complete entry, which therefore does not show up.
    write(user() / "gone.desktop", "[Desktop Entry]\nHidden=true\n");
    // The folder below the applications folder becomes part of the id: kde/konsole.desktop is
    // found as "kde-konsole".
    write(system() / "kde" / "konsole.desktop", app("Konsole", "Categories=System;TerminalEmulator;\n"));
    DesktopApps apps(choices());
    EXPECT_EQ(ids(apps), (std::vector<std::string>{"editor", "kde-konsole"}));
    EXPECT_EQ(apps.entry("editor")->name, "My Editor");
    EXPECT_EQ(apps.entry("editor")->path, (user() / "editor.desktop").string());
    EXPECT_EQ(apps.entryAt((system() / "kde" / "konsole.desktop").string())->categories,
              (std::vector<std::string>{"System", "TerminalEmulator"}));
    // Looking up by path finds only the file that stands for its id. The system's editor.desktop
    // exists on disk but lost to the user's.
    EXPECT_FALSE(apps.entryAt((system() / "editor.desktop").string())) << "overridden by the user's";
}

TEST_F(DesktopAppsInFolders, EntriesNotShownHereAreLeftOut) {
    write(system() / "shown.desktop", app("Shown"));
    write(system() / "nodisplay.desktop", app("Helper", "NoDisplay=true\n"));
    write(system() / "gnomeonly.desktop", app("Gnome Only", "OnlyShowIn=GNOME;\n"));
    write(system() / "xfceonly.desktop", app("Xfce Only", "OnlyShowIn=XFCE;\n"));
    write(system() / "notxfce.desktop", app("Not Xfce", "NotShowIn=XFCE;\n"));
    write(system() / "missing.desktop", app("Missing", "TryExec=/nonexistent/program\n"));
    write(system() / "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n");
    DesktopApps apps(choices());
    // Of the seven files two remain: "shown" sets no condition, and "xfceonly" names the desktop
    // given in choices(). The others fall to NoDisplay, another desktop, an exclusion of XFCE, a
    // TryExec program that does not exist, and a Type other than Application.
    EXPECT_EQ(ids(apps), (std::vector<std::string>{"shown", "xfceonly"}));
}

TEST_F(DesktopAppsInFolders, ABrokenOrUnreadableEntryIsLeftOutAndToldOnce) {
    std::vector<std::string> told;
    std::mutex lock;
    // The sink keeps one category only, so unrelated log lines cannot upset the count of messages
    // below.
    setLogSinkForTesting([&](const LogRecord& r) {
        std::lock_guard<std::mutex> guard(lock);
        if (r.category == "desktop-apps") told.push_back(r.message);
    });
    write(system() / "good.desktop", app("Good"));
    write(system() / "broken.desktop", "[Desktop Entry]\nName=Broken\nnot a line\n");
    write(system() / "badexec.desktop", "[Desktop Entry]\nType=Application\nName=Bad\nExec=app; touch /tmp/x\n");
    fs::create_directories(root / "a-folder");
    // One link leads to a directory, which has the right file name but cannot be read as a file;
    // the other leads to nothing. Both must be told with their own reason.
    fs::create_symlink(root / "a-folder", system() / "folder.desktop");
    fs::create_symlink(root / "nothing-here", system() / "dangling.desktop");
    DesktopApps apps(choices());
    EXPECT_EQ(ids(apps), std::vector<std::string>{"good"});
    {
        std::lock_guard<std::mutex> guard(lock);
        // One message for each of the four bad files and none for good.desktop. The assertion also
        // stops the test before the searches when the count is off.
        ASSERT_EQ(told.size(), 4u);
        const auto has = [&](const std::string& file, const std::string& why) {
            return std::any_of(told.begin(), told.end(), [&](const std::string& m) {
                return m.find(file) != std::string::npos && m.find(why) != std::string::npos;
            });
        };
        EXPECT_TRUE(has("broken.desktop", "neither a key"));
        EXPECT_TRUE(has("badexec.desktop", "the Exec line has ;"));
        EXPECT_TRUE(has("folder.desktop", "directory"));
        EXPECT_TRUE(has("dangling.desktop", "gone"));
    }
    // The same four files are still broken on this second reading. The lock was released by the
    // block above, because the sink takes the same mutex and would deadlock if a message came
    // during the call.
    apps.rescan();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(told.size(), 4u) << "told once, not at every reading";
}

// The folders are watched: an entry put there, or taken away, is followed.
TEST_F(DesktopAppsInFolders, ChangesOnDiskAreFollowedAndTold) {
    write(system() / "first.desktop", app("First"));
    DesktopApps apps(choices(true));
    std::mutex lock;
    std::condition_variable changed;
    int told = 0;
    const auto token = apps.watch([&] {
        std::lock_guard<std::mutex> guard(lock);
        ++told;
        changed.notify_all();
    });
    // Waits up to thirty seconds for a condition on the index. The condition is checked before the
    // first sleep, so a change that was already taken in is seen without another notification.
    const auto waitFor = [&](const std::function<bool()>& holds) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] {
            // The condition asks the index, while the index's callback wants this mutex. Letting
            // go of it here keeps the two from waiting on each other; wait_for needs it held again
            // on return.
            guard.unlock();
            const bool yes = holds();
            guard.lock();
            return yes;
        });
    };
    write(user() / "second.desktop", app("Second"));
    // Each change is waited for before the next is made, so the steps are seen one at a time and
    // not merged into one.
    EXPECT_TRUE(waitFor([&] { return apps.entry("second").has_value(); }));
    fs::remove(system() / "first.desktop");
    EXPECT_TRUE(waitFor([&] { return !apps.entry("first").has_value(); }));
    // A folder made after the index began is watched too.
    write(user() / "vendor" / "third.desktop", app("Third"));
    EXPECT_TRUE(waitFor([&] { return apps.entry("vendor-third").has_value(); }));
    // The callback refers to `told`, `lock` and `changed`, which are destroyed before `apps`, so
    // it has to be taken off first.
    apps.unwatch(token);
    std::lock_guard<std::mutex> guard(lock);
    // A lower bound, as one change on disk can be told more than once.
    EXPECT_GE(told, 3);
}

TEST_F(DesktopAppsInFolders, AnApplicationsFolderMadeLaterIsWatchedForThroughItsParent) {
    // Only the applications folder goes; its parent root/user stays, and that is what can be
    // watched until write() makes the folder again.
    fs::remove_all(user());
    DesktopApps apps(choices(true));
    EXPECT_TRUE(apps.entries().empty());
    std::mutex lock;
    std::condition_variable changed;
    const auto token = apps.watch([&] {
        std::lock_guard<std::mutex> guard(lock);
        changed.notify_all();
    });
    write(user() / "late.desktop", app("Late"));
    std::unique_lock<std::mutex> guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return apps.entry("late").has_value(); }));
    // Released before unwatch so that a callback still waiting for the mutex can finish.
    guard.unlock();
    apps.unwatch(token);
}

}  // namespace
}  // namespace ToviPlatform::Linux
