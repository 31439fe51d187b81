// This host's desktop tells of its network and its wakes (its network path
// is under the contract with the kernel's, in LinuxNetworkPathTests).
#include <gtest/gtest.h>

#include <stdexcept>

#include <unistd.h>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/LinuxNetworkPath.h"
#include "ToviPlatform/Linux/LinuxWakeEvents.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {
namespace {

const Files::Path nowhere("/nonexistent/lanternfly-test");

TEST(HostDesktop, TellsOfTheKernelsNetworkPathAndOfWakes) {
    const auto desktop = hostDesktop(nowhere);
    ASSERT_TRUE(desktop->wakeEventsFacility);
    EXPECT_TRUE(std::dynamic_pointer_cast<LinuxWakeEvents>(desktop->wakeEventsFacility));
    if (!desktop->networkPathFacility) GTEST_SKIP() << "the routing socket is refused here";
    EXPECT_TRUE(std::dynamic_pointer_cast<LinuxNetworkPath>(desktop->networkPathFacility));
}

TEST(HostDesktop, AnotherDesktopMayHearThisHostsNetworkAndWakes) {
    auto plain = std::make_shared<Desktop>();
    plain->backendName = "other";
    const auto mixed = withHostNetwork(plain);
    EXPECT_EQ(mixed->backendName, "other");
    EXPECT_TRUE(std::dynamic_pointer_cast<LinuxWakeEvents>(mixed->wakeEventsFacility));
    EXPECT_FALSE(plain->wakeEventsFacility) << "the desktop given is left as it was";
    if (!mixed->networkPathFacility) GTEST_SKIP() << "the routing socket is refused here";
    EXPECT_TRUE(std::dynamic_pointer_cast<LinuxNetworkPath>(mixed->networkPathFacility));
}

TEST(HostDesktop, AnotherDesktopMayHaveItsHotKeysOnThisHostsDisplay) {
    auto plain = std::make_shared<Desktop>();
    std::string why;
    EXPECT_EQ(withHostHotKeys(plain, std::string(":65000"), &why), plain) << "no display: as it was";
    EXPECT_EQ(why, "the X display :65000 cannot be reached");
    const auto mixed = withHostHotKeys(plain, std::nullopt, &why);
    if (mixed == plain) GTEST_SKIP() << "no X display here: " << why;
    EXPECT_TRUE(std::dynamic_pointer_cast<XcbHotKeys>(mixed->hotKeysFacility));
    EXPECT_FALSE(plain->hotKeysFacility) << "the desktop given is left as it was";
}

TEST(HostDesktop, AnotherDesktopMayReadThisHostsAppsOverItsAccessibilityBus) {
    auto plain = std::make_shared<Desktop>();
    const Facility asked[] = {Facility::accessibility};
    const auto mixed = withHost(plain, asked);
    ASSERT_TRUE(mixed->accessibilityFacility);
    EXPECT_FALSE(plain->accessibilityFacility) << "the desktop given is left as it was";
    // Whatever this host's bus, its answers are the system's: trusted or not, never a crash.
    const Element app = mixed->accessibility().applicationElement(::getpid());
    const AXError e = mixed->accessibility().copyAttributeValue(app, AXAttr::role).error;
    EXPECT_TRUE(e == AXErrors::apiDisabled || e == AXErrors::invalidUIElement || e == AXErrors::cannotComplete) << e;
}

TEST(HostDesktop, LendsWhatItServesAndRefusesTheRest) {
    auto plain = std::make_shared<Desktop>();
    plain->backendName = "other";
    const Facility asked[] = {Facility::preferences, Facility::appWindows};
    const auto mixed = withHost(plain, asked, {.preferencesFolder = nowhere});
    EXPECT_TRUE(std::dynamic_pointer_cast<FilePreferences>(mixed->preferencesFacility));
    EXPECT_TRUE(mixed->appWindowsFacility);
    EXPECT_FALSE(mixed->keychainFacility) << "what was not asked for is as it was";
    EXPECT_EQ(mixed->backendName, "other");
    // This host has no screen to capture of its own yet.
    for (const auto facility : {Facility::screenCapture}) {
        EXPECT_FALSE(hostServes(facility));
        const Facility unserved[] = {facility};
        EXPECT_THROW((void)withHost(plain, unserved), std::invalid_argument) << rawValue(facility);
    }
    EXPECT_TRUE(hostServes(Facility::hotKeys));
    EXPECT_TRUE(hostServes(Facility::accessibility));
    // Served: what the host's own desktop has (the network path and the
    // session watch even where they are refused here), and the hot keys.
    const auto host = hostDesktop(nowhere);
    for (const auto facility : allFacilities)
        EXPECT_EQ(hostServes(facility), facilityServer(*host, facility) || facility == Facility::hotKeys ||
                                            facility == Facility::accessibility || facility == Facility::networkPath ||
                                            facility == Facility::sessionEvents)
            << rawValue(facility);
}

}  // namespace
}  // namespace ToviPlatform::Linux
