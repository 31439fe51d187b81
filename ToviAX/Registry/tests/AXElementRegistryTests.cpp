#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviAX;
using Registry = AXElementRegistry;

namespace {

// A stand-in UI object: equal when the numbers are.
struct TestRef : ToviPlatform::ElementRef {
    explicit TestRef(int n) : n(n) {}
    bool equals(const ToviPlatform::ElementRef& other) const override {
        const auto* o = dynamic_cast<const TestRef*>(&other);
        return o && o->n == n;
    }
    std::size_t hash() const override { return static_cast<std::size_t>(n); }
    int n;
};

ToviPlatform::Element element(int n) { return ToviPlatform::Element(std::make_shared<TestRef>(n)); }

Registry::Entry entry(int n, const char* role, const char* label) {
    return Registry::Entry{element(n), ToviPlatform::makeRect(n, n, 10, 10), role, label, "AXButton", ""};
}

Registry::Snapshot look(std::uint64_t id, std::int32_t pid = 100) {
    Registry::Snapshot s;
    s.observationID = id;
    s.pid = pid;
    s.entries.emplace(1, entry(static_cast<int>(id) * 10 + 1, "button", "Save"));
    s.entries.emplace(2, entry(static_cast<int>(id) * 10 + 2, "textfield", "Name"));
    return s;
}

}  // namespace

TEST(AXElementRegistry, KeepsTheTwentyNewestLooks) {
    Registry registry;
    EXPECT_EQ(registry.capacity(), 20);
    for (std::uint64_t id = 1; id <= 21; ++id) registry.store(look(id));
    EXPECT_FALSE(registry.snapshot(1));
    for (std::uint64_t id = 2; id <= 21; ++id) EXPECT_TRUE(registry.snapshot(id)) << id;
    EXPECT_EQ(registry.latest()->observationID, 21u);
    // An id from an older look still finds its own element, not the newest one's.
    auto old = registry.entry(2, 1);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->element, element(21));
    EXPECT_EQ(registry.entry(21, 2)->element, element(212));
    EXPECT_FALSE(registry.entry(21, 3));  // not listed in that look
    EXPECT_FALSE(registry.entry(1, 1));   // that look is gone; no fall-back
    EXPECT_FALSE(registry.entry(99, 1));
}

TEST(AXElementRegistry, StoringAKnownLookReplacesItAsTheNewest) {
    Registry registry;
    for (std::uint64_t id = 1; id <= 20; ++id) registry.store(look(id));
    auto again = look(5, 777);
    registry.store(again);
    EXPECT_EQ(registry.latest()->observationID, 5u);
    EXPECT_EQ(registry.snapshot(5)->pid, 777);
    EXPECT_TRUE(registry.snapshot(1));  // the count did not grow, so nothing fell out
    registry.store(look(30));
    EXPECT_FALSE(registry.snapshot(1));
    EXPECT_TRUE(registry.snapshot(2));
    EXPECT_TRUE(registry.snapshot(5));
}

TEST(AXElementRegistry, EmptyClearedAndCapacity) {
    Registry registry;
    EXPECT_FALSE(registry.latest());
    registry.store(look(1));
    registry.clear();
    EXPECT_FALSE(registry.latest());
    EXPECT_FALSE(registry.snapshot(1));
    registry.setCapacity(2);
    for (std::uint64_t id = 1; id <= 3; ++id) registry.store(look(id));
    EXPECT_FALSE(registry.snapshot(1));
    EXPECT_TRUE(registry.snapshot(2));
    registry.setCapacity(0);
    registry.store(look(4));
    EXPECT_FALSE(registry.latest());
    EXPECT_EQ(&Registry::shared(), &Registry::shared());
}

TEST(AXElementRegistry, LookupsShareTheStoredSnapshot) {
    Registry registry;
    registry.store(look(1));
    auto a = registry.snapshot(1);
    auto b = registry.latest();
    EXPECT_EQ(a.get(), b.get());
    registry.clear();
    // A snapshot handed out stays whole after the registry let go of it.
    EXPECT_EQ(a->entries.size(), 2u);
    EXPECT_EQ(a->entries.at(1).label, "Save");
}

TEST(AXElementRegistrySnapshot, TopWindowIsTheFrontmostContainingThePoint) {
    Registry::Snapshot s;
    s.windows = {
        {10, 1, ToviPlatform::makeRect(0, 0, 100, 100), 0},
        {11, 2, ToviPlatform::makeRect(50, 50, 100, 100), 0},
    };
    EXPECT_EQ(s.topWindow({60, 60})->windowNumber, 1);
    EXPECT_EQ(s.topWindow({100, 60})->windowNumber, 2);  // the right edge is outside window 1
    EXPECT_EQ(s.topWindow({0, 0})->windowNumber, 1);
    EXPECT_FALSE(s.topWindow({150, 150}));
    EXPECT_FALSE(s.topWindow({-1, 10}));
}

TEST(AXElementRegistrySnapshot, CountsEntriesSharingAStableKey) {
    Registry::Snapshot s;
    s.entries.emplace(1, entry(1, "button", "Volume | 50 %"));
    s.entries.emplace(2, entry(2, "button", "Volume | 70 %"));
    s.entries.emplace(3, entry(3, "checkbox", "Volume | 50 %"));
    s.entries.emplace(4, entry(4, "button", "Volume"));
    s.entries.emplace(5, entry(5, "button", "Mute"));
    EXPECT_EQ(s.count(Registry::Identity{"button", "Volume | 10 %"}), 3);
    EXPECT_EQ(s.count(Registry::Identity{"checkbox", "Volume"}), 1);
    EXPECT_EQ(s.count(Registry::Identity{"button", "Bass"}), 0);
}

TEST(AXElementRegistry, StoresAndLookupsFromManyThreads) {
    Registry registry;
    constexpr int writers = 4;
    constexpr int perWriter = 200;
    ToviTesting::StartLine start(writers + 2);
    std::vector<std::future<bool>> done;
    for (int w = 0; w < writers; ++w) {
        done.push_back(ToviTesting::runAsync([&, w] {
            if (!start.arriveAndWait()) return false;
            for (int i = 0; i < perWriter; ++i) registry.store(look(static_cast<std::uint64_t>(w * perWriter + i + 1)));
            return true;
        }));
    }
    for (int r = 0; r < 2; ++r) {
        done.push_back(ToviTesting::runAsync([&] {
            if (!start.arriveAndWait()) return false;
            for (int i = 0; i < 2000; ++i) {
                if (auto latest = registry.latest()) {
                    if (latest->entries.size() != 2) return false;
                    (void)registry.entry(latest->observationID, 1);
                }
            }
            return true;
        }));
    }
    for (auto& f : done) {
        ASSERT_TRUE(ToviTesting::settles(f));
        EXPECT_TRUE(f.get());
    }
    std::size_t kept = 0;
    for (std::uint64_t id = 1; id <= writers * perWriter; ++id) kept += registry.snapshot(id) ? 1 : 0;
    EXPECT_EQ(kept, 20u);
}
