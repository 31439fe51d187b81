#pragma once
// A private connection of its own to the D-Bus message bus at an address,
// for the facilities that speak to the desktop's services over GIO.
#include <gio/gio.h>

#include <string>

namespace ToviPlatform::Linux {

// Connected and registered with the bus; none on failure. The caller unrefs it.
[[nodiscard]] GDBusConnection* connectToBus(const std::string& address);

}  // namespace ToviPlatform::Linux
