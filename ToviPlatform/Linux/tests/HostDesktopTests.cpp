// This host's desktop tells of its network and its wakes (its network path
// is under the contract with the kernel's, in LinuxNetworkPathTests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/HostPrograms.h"
#include "ToviPlatform/Linux/LinuxNetworkPath.h"
#include "ToviPlatform/Linux/LinuxWakeEvents.h"
#include "ToviPlatform/Linux/XEvents.h"
#include "ToviPlatform/Linux/XKeyboardLayouts.h"
#include "ToviPlatform/Linux/XPasteboard.h"
#include "ToviPlatform/Linux/XPermissions.h"
#include "ToviPlatform/Linux/XScreenCapture.h"
#include "ToviPlatform/Linux/XWindows.h"
#include "ToviPlatform/Linux/XWorkspace.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {
namespace {

// Stands in wherever a folder is asked for. The tests look at which facilities a desktop has, not
// at anything stored, so nothing needs to exist there.
const Files::Path nowhere("/nonexistent/lanternfly-test");

// What this host serves on its X display, beside the hot keys.
constexpr Facility displayFacilities[] = {Facility::events,      Facility::windows,       Facility::keyboardLayouts,
                                          Facility::permissions, Facility::screenCapture, Facility::workspace,
                                          Facility::pasteboards, Facility::systemPrograms};

// The casts check which implementation fills each facility, not merely that one is there.
TEST(HostDesktop, TellsOfTheKernelsNetworkPathAndOfWakes) {
    const auto desktop = hostDesktop(nowhere);
    ASSERT_TRUE(desktop->wakeEventsFacility);
    EXPECT_TRUE(std::dynamic_pointer_cast<LinuxWakeEvents>(desktop->wakeEventsFacility));
    // A refused socket leaves the facility null, which is a limit of the machine and not a
    // failure. The skip returns from the test, so the wake checks have to come before it.
    if (!desktop->networkPathFacility) GTEST_SKIP() << "the routing socket is refused here";
    EXPECT_TRUE(std::dynamic_pointer_cast<LinuxNetworkPath>(desktop->networkPathFacility));
}

// withHostNetwork answers with a new desktop: it keeps what the given one had, here its name, and
// adds the two facilities to the copy alone.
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
    // Compares pointers: when the display cannot be reached, the very desktop passed in comes
    // back, not an equal copy, and the reason goes into `why`.
    EXPECT_EQ(withHostHotKeys(plain, std::string(":65000"), &why), plain) << "no display: as it was";
    EXPECT_EQ(why, "the X display :65000 cannot be reached");
    const auto mixed = withHostHotKeys(plain, std::nullopt, &why);
    // The same pointer coming back is the sign of failure, so it is tested before the hot keys are
    // looked at.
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
    // The element is this test process, which shows no accessible interface, so a role read
    // successfully would be wrong as well. Which of the three errors comes depends on the bus: it
    // may be turned off, not know the process, or not answer.
    const AXError e = mixed->accessibility().copyAttributeValue(app, AXAttr::role).error;
    EXPECT_TRUE(e == AXErrors::apiDisabled || e == AXErrors::invalidUIElement || e == AXErrors::cannotComplete) << e;
}

TEST(HostDesktop, LendsWhatItServesAndRefusesTheRest) {
    auto plain = std::make_shared<Desktop>();
    plain->backendName = "other";
    const Facility asked[] = {Facility::preferences, Facility::appWindows};
    // Neither facility asked for here needs a display, so none is named and no stage is stood up.
    const auto mixed = withHost(plain, asked, {.preferencesFolder = nowhere});
    EXPECT_TRUE(std::dynamic_pointer_cast<FilePreferences>(mixed->preferencesFacility));
    EXPECT_TRUE(mixed->appWindowsFacility);
    EXPECT_FALSE(mixed->keychainFacility) << "what was not asked for is as it was";
    EXPECT_EQ(mixed->backendName, "other");
    // No camera, and no text recognition of its own.
    for (const auto facility : {Facility::camera, Facility::textRecognizer}) {
        EXPECT_FALSE(hostServes(facility));
        // Asked for one at a time, so that a throw can only be due to the facility named in the
        // failure message.
        const Facility unserved[] = {facility};
        // A facility the host never serves throws, unlike a display that cannot be reached, which
        // only leaves its facilities out and fills in `why`.
        EXPECT_THROW((void)withHost(plain, unserved), std::invalid_argument) << rawValue(facility);
    }
    EXPECT_TRUE(hostServes(Facility::hotKeys));
    EXPECT_TRUE(hostServes(Facility::accessibility));
    // Served: what the host's own desktop has (the network path and the
    // session watch even where they are refused here), the hot keys and the
    // display's facilities.
    const auto host = hostDesktop(nowhere);
    // Checks both directions: a facility claimed but supplied by nothing fails, and so does one
    // supplied but not claimed. The facilities named outright count as served whatever this
    // machine allows. If the routing socket is refused, for example, facilityServer finds no
    // network path on `host`, yet the right side is still true and hostServes must agree.
    for (const auto facility : allFacilities)
        EXPECT_EQ(hostServes(facility), facilityServer(*host, facility) || facility == Facility::hotKeys ||
                                            facility == Facility::accessibility || facility == Facility::networkPath ||
                                            facility == Facility::sessionEvents ||
                                            std::find(std::begin(displayFacilities), std::end(displayFacilities),
                                                      facility) != std::end(displayFacilities))
            << rawValue(facility);
}

TEST(HostDesktop, LendsTheDisplaysWindowsPixelsInputAndLayoutsAndWhatTheyAllow) {
    auto plain = std::make_shared<Desktop>();
    std::string why;
    // Must not throw, though every facility asked for needs the display.
    EXPECT_EQ(withHost(plain, displayFacilities, {.display = std::string(":65000")}, &why)->windowsFacility, nullptr)
        << "no display: as it was";
    EXPECT_EQ(why, "the X display :65000 cannot be reached");
    if (auto missing = XStage::missingPiece({.accessibility = false})) GTEST_SKIP() << *missing;
    // Stood up without a window manager or an accessibility bus, neither of which these facilities
    // need in order to be lent. The missing bus is also what the permissions are expected to
    // report below.
    XStage stage({.windowManager = false, .accessibility = false});
    const auto mixed = withHost(plain, displayFacilities, {.display = stage.display()}, &why);
    EXPECT_TRUE(std::dynamic_pointer_cast<XEvents>(mixed->eventsFacility));
    EXPECT_TRUE(std::dynamic_pointer_cast<XWindows>(mixed->windowsFacility));
    EXPECT_TRUE(std::dynamic_pointer_cast<XKeyboardLayouts>(mixed->keyboardLayoutsFacility));
    EXPECT_TRUE(std::dynamic_pointer_cast<XScreenCapture>(mixed->screenCaptureFacility));
    // Held by its concrete type because missing() is asked of it twice, before and after the
    // display ends.
    const auto permissions = std::dynamic_pointer_cast<XPermissions>(mixed->permissionsFacility);
    ASSERT_TRUE(permissions);
    EXPECT_TRUE(mixed->timebase) << "the waits have a clock";
    // The stage has one screen of 1440 by 900 with its origin at the top left, so the first
    // display's bounds are known exactly.
    EXPECT_EQ(mixed->windows().displays().front().bounds, makeRect(0, 0, 1440, 900));
    EXPECT_TRUE(permissions->preflightScreenCaptureAccess());
    EXPECT_TRUE(permissions->preflightListenEventAccess());
    EXPECT_TRUE(mixed->events().preflightPostEventAccess());
    // The stage has no accessibility bus: told with its reason, the rest held.
    const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
    // An address in the environment could lead to a real bus, and the expected reason would no
    // longer hold. The skip ends the test, so everything below runs only where the variable is
    // unset.
    if (address) GTEST_SKIP() << "this process names an accessibility bus (" << address << ")";
    // Compares the whole list, so it also shows that no other permission is missing while the
    // display is up.
    EXPECT_EQ(permissions->missing(),
              (std::vector<MissingPermission>{
                  {"accessibility",
                   "no accessibility bus runs (the display names none, and AT_SPI_BUS_ADDRESS is not set)"}}));
    // Its apps, clipboard and programs: the display's own.
    EXPECT_TRUE(std::dynamic_pointer_cast<XWorkspace>(mixed->workspaceFacility));
    EXPECT_TRUE(std::dynamic_pointer_cast<XPasteboards>(mixed->pasteboardsFacility));
    ASSERT_TRUE(std::dynamic_pointer_cast<HostPrograms>(mixed->systemProgramsFacility));
    EXPECT_TRUE(mixed->systemPrograms().serves(SystemProgram::open));
    EXPECT_FALSE(mixed->systemPrograms().serves(SystemProgram::osascript)) << "no AppleScript here";
    // Ends the display while `mixed` and `permissions` still hold their facilities, so the next
    // call has to report the loss through the object already in hand.
    stage.endDisplay();
    const auto gone = permissions->missing();
    // The list grows from one entry to four once the display is gone. This is an ASSERT because
    // entries 1 and 3 are read next, and a shorter list would be indexed past its end.
    ASSERT_EQ(gone.size(), 4u);
    EXPECT_EQ(gone[1], (MissingPermission{"post events", "the X display is gone"}));
    // Reading by position also fixes the order of the report: post events second, screen capture
    // last.
    EXPECT_EQ(gone[3], (MissingPermission{"screen capture", "the X display is gone"}));
}

}  // namespace
}  // namespace ToviPlatform::Linux
