/*
 * Checks which processes get manual accessibility switched on and which are switched back.
 * WebAccessibility works against a fake port that remembers each process's switch and counts the
 * attempts to set it. The counts and switches are read after restoreAll, so whatever prepare
 * started has to be finished when that returns.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "ToviSense/Tree/WebAccessibility.h"

namespace ToviSense {
namespace {

class FakeWebPort : public WebAXPort {
public:
    // Guards the switch table and the counter in the two accessor methods below.
    std::mutex lock;
    std::map<std::int32_t, bool> manual;
    std::set<std::int32_t> running{1, 2, 3, 4};
    std::set<std::int32_t> refusing;
    std::set<std::string> files;
    int sets = 0;

    // A process whose switch was never set gives no value, which differs from one that is set to
    // off.
    std::optional<bool> manualAccessibility(std::int32_t pid) override {
        std::lock_guard<std::mutex> guard(lock);
        auto found = manual.find(pid);
        if (found == manual.end()) return std::nullopt;
        return found->second;
    }
    int setManualAccessibility(std::int32_t pid, bool on) override {
        std::lock_guard<std::mutex> guard(lock);
        // Counted before the refusal check, so refused attempts show up in the totals too.
        ++sets;
        if (refusing.count(pid)) return -25205;
        manual[pid] = on;
        return 0;
    }
    bool isRunning(std::int32_t pid) override { return running.count(pid) != 0; }
    bool exists(const std::string& path) override { return files.count(path) != 0; }
};

TEST(WebAccessibility, ChromiumOnceElectronByFrameworkOthersLeftAlone) {
    auto port = std::make_shared<FakeWebPort>();
    port->files.insert("/Applications/Chat.app/Contents/Frameworks/Electron Framework.framework");
    WebAccessibility web(port);
    web.prepare({1, "com.google.Chrome", "/Applications/Google Chrome.app"});
    web.prepare({1, "com.google.Chrome", "/Applications/Google Chrome.app"});
    web.prepare({2, "com.tinyspeck.chat", "/Applications/Chat.app"});
    web.prepare({3, "com.apple.Safari", "/Applications/Safari.app"});
    web.prepare({4, std::nullopt, std::nullopt});
    web.restoreAll();
    EXPECT_EQ(port->sets, 2 + 2);  // two on, two back off
    EXPECT_FALSE(port->manual[1]);
    EXPECT_FALSE(port->manual[2]);
    // Uses count because indexing the map would itself insert an entry for process 3.
    EXPECT_FALSE(port->manual.count(3));
    // Considered again after restoreAll.
    web.prepare({1, "com.google.Chrome", std::nullopt});
    web.restoreAll();
    EXPECT_EQ(port->sets, 6);
}

TEST(WebAccessibility, AlreadyOnRefusedOrQuitIsNotSwitchedBack) {
    auto port = std::make_shared<FakeWebPort>();
    port->manual[1] = true;
    port->refusing.insert(2);
    WebAccessibility web(port);
    web.prepare({1, "com.brave.Browser", std::nullopt});
    web.prepare({2, "com.vivaldi.Vivaldi", std::nullopt});
    web.prepare({3, "org.chromium.Chromium", std::nullopt});
    // Case matters.
    web.prepare({4, "COM.GOOGLE.CHROME", std::nullopt});
    web.restoreAll();
    EXPECT_TRUE(port->manual[1]);
    // Process 2 refuses, and process 3 goes on and off again, which makes three. Process 1 was on
    // before and is left so, and process 4 is never tried.
    EXPECT_EQ(port->sets, 2 + 1);
    // A process that has quit is not touched by restoreAll, so its recorded switch stays on.
    port->running.erase(3);
    web.prepare({3, "org.chromium.Chromium", std::nullopt});
    web.restoreAll();
    EXPECT_TRUE(port->manual[3]);
}

}  // namespace
}  // namespace ToviSense
