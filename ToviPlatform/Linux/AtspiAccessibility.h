#pragma once
// The accessibility facility over AT-SPI 2: the accessibility bus's
// applications and their accessibles as elements, read and driven in the
// system's own words (AtspiRoles.h), every call to an app bounded by the
// element's messaging time-out.
//
// Threading: the facility's calls run on the caller's thread over the
// thread-safe GIO connection of its Bus; the requests of one call are in
// flight together. The Bus's own thread dispatches the AT-SPI events; each
// observer posts its notifications from there to the RunLoop it was added
// to. A call that follows an observed change waits for the bus thread to
// pass the events that came before its reply, so a notification is never
// told after the read that saw its change. What a read learnt of each
// app's accessibles is kept until the app's own events tell of a change
// there (AtspiTreeCache.h); extents and what interfaces hold are read anew.
//
// Trust holds while the accessibility bus answers and toolkit accessibility
// is on; otherwise every call that touches an app gives apiDisabled.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/Accessibility.h"

namespace ToviPlatform::Linux {

// The one sentence the permission prompt tells the person.
inline constexpr std::string_view turnAccessibilityOn =
    "Accessibility is off on this desktop: turn on assistive technologies in your desktop's accessibility "
    "settings (or run \"gsettings set org.gnome.desktop.interface toolkit-accessibility true\"), then start "
    "your apps again.";

struct AtspiChoices {
    // The session bus that tells where the accessibility bus is; none:
    // $DBUS_SESSION_BUS_ADDRESS.
    std::optional<std::string> sessionBus;
    // The accessibility bus itself; none: $AT_SPI_BUS_ADDRESS, else what
    // the session bus tells.
    std::optional<std::string> accessibilityBus;
    // The X display whose windows are the frames' (getWindow, AXRaise);
    // none: $DISPLAY.
    std::optional<std::string> display;
    // Shows the permission prompt's sentence; none: the log.
    std::function<void(std::string_view)> prompt;
};

[[nodiscard]] std::shared_ptr<Accessibility> makeAtspiAccessibility(AtspiChoices choices = {});

// The app's unique name on the bus and the object path of an element of
// this facility; none for the system-wide element, an app not found yet or
// another back-end's element.
struct AtspiObject {
    std::string bus;
    std::string path;
};
[[nodiscard]] std::optional<AtspiObject> atspiObjectOf(const Element& element);

}  // namespace ToviPlatform::Linux
