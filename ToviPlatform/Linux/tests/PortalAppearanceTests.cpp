// The desktop's look read from a stand-in XDG desktop portal on the tests'
// D-Bus session bus (under a name of its own, so runs side by side never
// hear each other), and its changes followed.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "ToviPlatform/Desktop/tests/WatchRecorder.h"
#include "ToviPlatform/Linux/BusConnection.h"
#include "ToviPlatform/Linux/PortalAppearance.h"

namespace ToviPlatform::Linux {
namespace {

using Contract::WatchRecorder;

// Runs a small Settings service on the session bus and checks the preferences PortalAppearance
// reports from it. Each FakePortal owns a bus name of its own and answers Read on a thread with
// its own main context, while the test's thread sends change signals. The tests hand that name to
// PortalAppearance::make, watch it through a WatchRecorder and compare what was recorded. A portal
// must own its name before the appearance is made, which is why tests assert owns() first.
constexpr const char* portalXml =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

// The portal's Settings as far as the look goes: Read answers from its
// table (wrapped twice when `wrapsTwice`, as older portals do), and it
// sends SettingChanged.
class FakePortal {
public:
    // The process id keeps parallel runs apart and the counter keeps portals within one run apart:
    // process 4242 names its first one with the ending "Portal4242x1".
    explicit FakePortal(std::map<std::pair<std::string, std::string>, GVariant*> settings, bool wrapsTwice = false)
        : name_("org.lanternfly.test.Portal" + std::to_string(::getpid()) + "x" + std::to_string(++made)),
          settings_(std::move(settings)),
          wrapsTwice_(wrapsTwice) {
        // The values arrive as floating references. Sinking them makes the portal an owner, so a
        // value can be served many times and is released in the destructor.
        for (auto& [key, value] : settings_) g_variant_ref_sink(value);
        context_ = g_main_context_new();
        bus_ = connectToBus(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        // With no connection the thread never starts and owns() stays false. The destructor copes
        // with this half-built state by testing each piece.
        if (!bus_) return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portalXml, nullptr);
        static const GDBusInterfaceVTable vtable{&FakePortal::call, nullptr, nullptr, {}};
        // GDBus delivers an object's calls in the context that was thread-default when it was
        // registered. Pushing `context_` here sends them to the loop thread, not to the test's
        // thread.
        g_main_context_push_thread_default(context_);
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                          &vtable, this, nullptr, nullptr);
        g_main_context_pop_thread_default(context_);
        // The registration holds its own reference to the interface description, so the node can
        // go now.
        g_dbus_node_info_unref(node);
        // The name is asked for only after the object is registered, so a client that finds the
        // name also finds the object.
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "RequestName", g_variant_new("(su)", name_.c_str(), 0x4u),
                                        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) {
            guint32 answer = 0;
            g_variant_get(reply, "(u)", &answer);
            // The answer 1 means that this connection is the name's primary owner. Any other
            // answer, or a failed call, leaves `owns_` false.
            owns_ = answer == 1;
            g_variant_unref(reply);
        }
        // Started last, when the fields its callbacks use are set. Calls that arrived earlier wait
        // in the context until it runs.
        loop_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            while (!stopping_.load()) g_main_context_iteration(context_, TRUE);
            g_main_context_pop_thread_default(context_);
        });
    }
    ~FakePortal() {
        // The flag is set before the wakeup. The other way round, the loop could wake, see no stop
        // and block again, and join() would hang.
        stopping_ = true;
        g_main_context_wakeup(context_);
        if (loop_.joinable()) loop_.join();
        // The thread has ended by now, so no call can be using the object or the values released
        // below.
        if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
        if (bus_) g_object_unref(bus_);
        g_main_context_unref(context_);
        for (auto& [key, value] : settings_) g_variant_unref(value);
    }
    [[nodiscard]] bool owns() const { return owns_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] int reads() const { return reads_.load(); }

    // Tells a change by signal alone and consumes a floating `value`. The table keeps its old
    // entry, so a later Read would still answer the earlier value.
    void change(const char* space, const char* key, GVariant* value) {
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", space, key, value), nullptr);
        // Emitting only queues the signal; the flush waits until it is written out to the bus.
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

private:
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        // Counts each call, including those answered with an error. It is atomic because it is
        // raised on the loop thread and read from another.
        ++self->reads_;
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        // "&s" borrows the strings from `parameters`, so they are not freed here and are valid
        // only as long as it is.
        g_variant_get(parameters, "(&s&s)", &space, &key);
        std::lock_guard guard(self->lock_);
        const auto found = self->settings_.find({space, key});
        if (found == self->settings_.end())
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                              "Requested setting not found");
        // A stored uint32 1 is answered as a variant holding 1, or, when wrapping twice, as a
        // variant holding a variant holding 1. The stored value is no longer floating, so packing
        // it adds a reference and leaves the portal's own.
        GVariant* value = self->wrapsTwice_ ? g_variant_new_variant(found->second) : found->second;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    static inline std::atomic<int> made{0};
    std::string name_;
    std::map<std::pair<std::string, std::string>, GVariant*> settings_;
    bool wrapsTwice_;
    std::mutex lock_;
    GMainContext* context_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint registration_ = 0;
    bool owns_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> reads_{0};
    std::thread loop_;
};

class PortalAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // An empty address counts as none.
        if (!address || !*address)
            GTEST_SKIP() << "no D-Bus session bus; scripts/test runs these tests in one (scripts/with-secret-service)";
    }
};

constexpr const char* look = "org.freedesktop.appearance";

TEST_F(PortalAppearanceTest, ReadsTheSchemeContrastAndMotionFirst) {
    // Scheme 1 reads as dark and 2 as light, while 0 and the unknown 7 both give no preference.
    // The motion setting is inverted: animations false expects reduceMotion true.
    const struct {
        const char* name;
        bool wrapsTwice;
        guint32 scheme;
        guint32 contrast;
        bool animations;
        AppearancePreference expected;
    } cases[] = {
        {"dark, higher contrast", false, 1, 1, true, {.colours = ColourPreference::dark, .higherContrast = true}},
        {"light, animations off", false, 2, 0, false, {.colours = ColourPreference::light, .reduceMotion = true}},
        {"no preference", false, 0, 0, true, {}},
        {"an older portal's double wrapping", true, 1, 0, true, {.colours = ColourPreference::dark}},
        {"an unknown scheme", false, 7, 0, true, {}},
    };
    for (const auto& c : cases) {
        FakePortal portal({{{look, "color-scheme"}, g_variant_new_uint32(c.scheme)},
                           {{look, "contrast"}, g_variant_new_uint32(c.contrast)},
                           {{"org.gnome.desktop.interface", "enable-animations"}, g_variant_new_boolean(c.animations)}},
                          c.wrapsTwice);
        ASSERT_TRUE(portal.owns()) << c.name;
        auto appearance = PortalAppearance::make({.portalName = portal.name()});
        ASSERT_NE(appearance, nullptr);
        WatchRecorder<AppearancePreference> seen;
        auto watch = appearance->watch(seen.runLoop(), seen.handler());
        ASSERT_TRUE(seen.waitFor(1)) << c.name;
        // The first report must already hold all three settings. One sent after only the scheme
        // was read would fail the higher contrast case.
        EXPECT_EQ(seen.values().front(), c.expected) << c.name;
    }
}

TEST_F(PortalAppearanceTest, WithoutAPortalOrItsKeysTheDefaultsHold) {
    {
        // Only the contrast is in the table. Reads of the scheme and the animations are answered
        // with an error and must leave their defaults without spoiling the contrast.
        FakePortal portal({{{look, "contrast"}, g_variant_new_uint32(1)}});
        ASSERT_TRUE(portal.owns());
        auto appearance = PortalAppearance::make({.portalName = portal.name()});
        WatchRecorder<AppearancePreference> seen;
        auto watch = appearance->watch(seen.runLoop(), seen.handler());
        ASSERT_TRUE(seen.waitFor(1));
        EXPECT_EQ(seen.values().front(), (AppearancePreference{.higherContrast = true}));
    }
    // Nobody owns this name. Making the appearance must still succeed, and the watcher must still
    // get a first value.
    auto appearance = PortalAppearance::make({.portalName = "org.lanternfly.test.NoPortalHere"});
    ASSERT_NE(appearance, nullptr);
    WatchRecorder<AppearancePreference> seen;
    auto watch = appearance->watch(seen.runLoop(), seen.handler());
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(seen.values().front(), AppearancePreference{});
}

TEST_F(PortalAppearanceTest, FollowsEachChangeTheDesktopTells) {
    FakePortal portal({{{look, "color-scheme"}, g_variant_new_uint32(2)}});
    ASSERT_TRUE(portal.owns());
    auto appearance = PortalAppearance::make({.portalName = portal.name()});
    WatchRecorder<AppearancePreference> seen;
    auto watch = appearance->watch(seen.runLoop(), seen.handler());
    ASSERT_TRUE(seen.waitFor(1));
    portal.change(look, "color-scheme", g_variant_new_uint32(1));
    // Waiting after a change that counts keeps two of them from being seen as one.
    ASSERT_TRUE(seen.waitFor(2));
    // Keys of no concern and values of the wrong type change nothing.
    portal.change("org.gnome.desktop.interface", "font-name", g_variant_new_string("Cantarell 11"));
    // The key is right but the value is a string where a uint32 belongs; the next line sends the
    // same key with the right type.
    portal.change(look, "contrast", g_variant_new_string("high"));
    portal.change(look, "contrast", g_variant_new_uint32(1));
    ASSERT_TRUE(seen.waitFor(3));
    portal.change("org.gnome.desktop.interface", "enable-animations", g_variant_new_boolean(false));
    ASSERT_TRUE(seen.waitFor(4));
    // Each entry keeps what the earlier changes set. The exact list also shows that the two
    // ignored signals caused no report, since an extra one would make it longer.
    const std::vector<AppearancePreference> expected{
        {.colours = ColourPreference::light},
        {.colours = ColourPreference::dark},
        {.colours = ColourPreference::dark, .higherContrast = true},
        {.colours = ColourPreference::dark, .higherContrast = true, .reduceMotion = true},
    };
    EXPECT_EQ(seen.values(), expected);
}

}  // namespace
}  // namespace ToviPlatform::Linux
