// logind's signals, as a stand-in that owns logind's name on the tests'
// D-Bus session bus sends them, heard by the session watch.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ToviPlatform/Desktop/tests/SessionEventsContract.h"
#include "ToviPlatform/Linux/BusConnection.h"
#include "ToviPlatform/Linux/LinuxSessionEvents.h"

namespace ToviPlatform::Linux {
namespace {

using Contract::WatchRecorder;

constexpr const char* sessionPath = "/org/freedesktop/login1/session/c7";

// An address set to nothing counts as missing, the same as one not set.
std::optional<std::string> busMissing() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return std::string("no D-Bus session bus; scripts/test runs these tests in one (scripts/with-secret-service)");
    return std::nullopt;
}

// logind as far as these signals go: its name on the bus, and its signals.
class FakeLogind {
public:
    FakeLogind() {
        if (busMissing()) return;  // the harness says so and the tests skip
        bus_ = connectToBus(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        if (!bus_) return;
        // Owned outright, replacing an earlier test's stand-in.
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0x3u),
                                        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) {
            guint32 answer = 0;
            g_variant_get(reply, "(u)", &answer);
            owns_ = answer == 1 || answer == 4;
            g_variant_unref(reply);
        }
    }
    ~FakeLogind() {
        if (bus_) g_object_unref(bus_);
    }
    [[nodiscard]] bool owns() const { return owns_; }
    // Turns a notice into the signal that logind would send for it. The two screen sleep notices
    // have no signal here and send nothing, so canCause leaves them out.
    void send(SessionNotice notice) {
        switch (notice) {
            case SessionNotice::screenLocked:
                return emit(sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr);
            case SessionNotice::screenUnlocked:
                return emit(sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr);
            case SessionNotice::willSleep:
                return emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                            g_variant_new("(b)", TRUE));
            // Both travel as the same property change and differ just in the value of Active.
            case SessionNotice::sessionDidResignActive:
            case SessionNotice::sessionDidBecomeActive:
                return emitActive(notice == SessionNotice::sessionDidBecomeActive);
            case SessionNotice::screensDidSleep:
            case SessionNotice::screensDidWake:
                return;
        }
    }
    // Needs an open bus_, so owns() must have been true. The emit call takes over a freshly made
    // parameters value, so callers don't release it. The flush pushes the signal out before
    // returning, which keeps the steps of a test in order.
    void emit(const char* path, const char* interface, const char* member, GVariant* parameters) {
        GError* error = nullptr;
        (void)g_dbus_connection_emit_signal(bus_, nullptr, path, interface, member, parameters, &error);
        g_clear_error(&error);
        (void)g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    // The interface named by of is the one in the signal's body, whose property changed; the path
    // and the signal's own interface stay the same. That lets a test send a change of Active that
    // belongs to something other than a session.
    void emitActive(bool active, const char* of = "org.freedesktop.login1.Session") {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(active));
        // Building the value uses up the builder, and the null stands for an empty list of
        // invalidated properties.
        emit(sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
             g_variant_new("(sa{sv}as)", of, &changed, nullptr));
    }

private:
    GDBusConnection* bus_ = nullptr;
    bool owns_ = false;
};

class LogindHarness : public Contract::SessionEventsHarness {
public:
    // Has to pass before cause is used, as it is what establishes that the name is owned and a bus
    // is there.
    std::optional<std::string> missing() override {
        if (auto why = busMissing()) return why;
        if (!logind_.owns()) return std::string("logind's name could not be owned on the session bus");
        return std::nullopt;
    }
    std::shared_ptr<SessionEvents> sessionEvents() override {
        // Kept as well as returned, because cause waits on this same object.
        events_ = LinuxSessionEvents::make(
            {.busAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS"), .sessionPath = sessionPath});
        return events_;
    }
    std::vector<SessionNotice> canCause() override {
        return {SessionNotice::screenLocked, SessionNotice::sessionDidResignActive,
                SessionNotice::sessionDidBecomeActive, SessionNotice::screenUnlocked, SessionNotice::willSleep};
    }
    void cause(SessionNotice notice) override {
        logind_.send(notice);
        // The count runs over the harness's life: the first cause waits for 1 notice told, the
        // second for 2. A notice outside canCause would tell nothing and fail here.
        ASSERT_TRUE(events_->waitForTold(++told_));
    }

private:
    FakeLogind logind_;
    std::shared_ptr<LinuxSessionEvents> events_;
    std::uint64_t told_ = 0;
};

TEST(LinuxSessionEvents, OtherSignalsAndOtherSessionsTellNothing) {
    if (auto why = busMissing()) GTEST_SKIP() << *why;
    FakeLogind logind;
    ASSERT_TRUE(logind.owns());
    auto events =
        LinuxSessionEvents::make({.busAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS"), .sessionPath = sessionPath});
    ASSERT_TRUE(events);
    WatchRecorder<SessionNotice> recorder;
    auto watch = events->watch(recorder.runLoop(), recorder.handler());
    // Three near misses: a lock of another session, the end of a sleep rather than its start, and
    // an Active that changed on another interface.
    logind.emit("/org/freedesktop/login1/session/other", "org.freedesktop.login1.Session", "Lock", nullptr);
    logind.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                g_variant_new("(b)", FALSE));
    logind.emitActive(false, "org.freedesktop.login1.User");
    // A signal that must be heard, sent last on the same connection. Signals from one sender
    // arrive in order, so once this one is told the three before it have been dealt with, and no
    // fixed wait is needed to show they told nothing.
    logind.send(SessionNotice::screenLocked);
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(events->waitForTold(1));
    EXPECT_EQ(recorder.values(), std::vector<SessionNotice>{SessionNotice::screenLocked});
}

TEST(LinuxSessionEvents, NoneWithoutABusOrASession) {
    // An address where nobody listens must give no object, rather than one that never tells
    // anything.
    EXPECT_EQ(LinuxSessionEvents::make({.busAddress = "unix:path=/nonexistent/lanternfly-bus"}), nullptr);
    if (busMissing()) return;
    // No logind on the session bus to ask for this process's session.
    EXPECT_EQ(LinuxSessionEvents::make({.busAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS")}), nullptr);
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
// Each harness made asks for logind's name anew while it is constructed, before the contract asks
// what is missing.
INSTANTIATE_TEST_SUITE_P(Linux, SessionEventsContract, ::testing::Values(SessionEventsHarnessFactory([] {
                             return std::unique_ptr<SessionEventsHarness>(new Linux::LogindHarness);
                         })));
}  // namespace ToviPlatform::Contract
