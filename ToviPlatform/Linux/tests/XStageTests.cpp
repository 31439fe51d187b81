// The tests' own X desktop: a display, a window manager and an accessibility
// bus that answer while the stage stands, and nothing of them left after it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/BusConnection.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {
namespace {

// The path of a D-Bus address's socket ("unix:path=/x,guid=..."); empty for another kind.
std::string socketOf(const std::string& address) {
    const std::string key = "unix:path=";
    if (address.rfind(key, 0) != 0) return {};
    return address.substr(key.size(),
                          address.find(',') == std::string::npos ? std::string::npos : address.find(',') - key.size());
}

// The file's inode: another display that took the number after the stage
// has a socket of its own.
// Which file is at `path`: its inode and when it was made. A display's
// number and its socket's freed inode can both go at once to the next
// server (other stages start beside this one), so the inode alone does
// not tell the file.
struct FileIdentity {
    ino_t inode = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

void PrintTo(const FileIdentity& file, std::ostream* out) { *out << file.inode << " at " << file.changedNs; }

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat about {};
    if (::lstat(path.c_str(), &about) != 0) return std::nullopt;
    return FileIdentity{
        .inode = about.st_ino,
        .changedNs = static_cast<std::int64_t>(about.st_ctim.tv_sec) * 1'000'000'000 + about.st_ctim.tv_nsec};
}

// Whether a call on the bus at `address` answers: the registry's child count.
bool registryAnswers(const std::string& address) {
    GDBusConnection* bus = connectToBus(address);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, nullptr);
    const bool answered = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return answered;
}

TEST(XStage, StandsADisplayAWindowManagerAndAnAccessibilityBusAndLeavesNothingBehind) {
    if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
    std::vector<int> groups;
    std::string busSocket, sessionSocket, displaySocket;
    std::optional<FileIdentity> displaySocketFile;
    Files::Path scratch;
    {
        XStage stage;
        displaySocket = "/tmp/.X11-unix/X" + stage.display().substr(1);
        displaySocketFile = identityOf(displaySocket);
        ASSERT_TRUE(displaySocketFile) << displaySocket;
        scratch = stage.scratch();
        std::string why;
        auto x = XConnection::open(stage.display(), &why);
        ASSERT_TRUE(x) << why;
        EXPECT_EQ(x->windowManagerName(), "Openbox");
        ASSERT_FALSE(stage.accessibilityBus().empty());
        EXPECT_TRUE(registryAnswers(stage.accessibilityBus()));
        busSocket = socketOf(stage.accessibilityBus());
        sessionSocket = socketOf(stage.sessionBus());
        EXPECT_EQ(sessionSocket.rfind(scratch.string(), 0), 0u) << "the session bus lives in the scratch folder";
        for (const auto& [name, value] : stage.environment())
            if (name == "HOME" || name.rfind("XDG_", 0) == 0) {
                EXPECT_EQ(value.rfind(scratch.string(), 0), 0u) << name;
            }
        groups = stage.groups();
        EXPECT_EQ(groups.size(), 4u);
        // The launcher's own bus and the registry it started run in its group.
        EXPECT_GE(XStage::liveMembers(groups.back()).size(), 2u);
    }
    for (int group : groups) EXPECT_TRUE(XStage::liveMembers(group).empty()) << "group " << group;
    EXPECT_NE(identityOf(displaySocket), displaySocketFile) << "the display's socket is left";
    if (!busSocket.empty()) {
        EXPECT_FALSE(Files::exists(Files::Path(busSocket))) << busSocket;
    }
    EXPECT_FALSE(Files::exists(scratch));
}

TEST(XStage, TheAccessibilityBusEndsAndStartsAnewWithTheStage) {
    if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
    XStage stage;
    const std::string first = stage.accessibilityBus();
    ASSERT_TRUE(registryAnswers(first));
    stage.endAccessibilityBus();
    EXPECT_FALSE(registryAnswers(first));
    stage.startAccessibilityBus();
    EXPECT_NE(stage.accessibilityBus(), first);
    EXPECT_TRUE(registryAnswers(stage.accessibilityBus()));
}

TEST(XStage, TakenIntoTheProcessItsPiecesAreFoundAsThePersonsWouldBeAndPutBackAfter) {
    if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
    const char* before = std::getenv("DISPLAY");
    const std::optional<std::string> was = before ? std::optional<std::string>(before) : std::nullopt;
    {
        XStage stage;
        stage.adoptEnvironment();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        EXPECT_EQ(std::string(std::getenv("DISPLAY")), stage.display());
        EXPECT_EQ(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")), stage.sessionBus());
        EXPECT_TRUE(XConnection::open(std::nullopt));
    }
    const char* after = std::getenv("DISPLAY");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, was);
}

}  // namespace
}  // namespace ToviPlatform::Linux
