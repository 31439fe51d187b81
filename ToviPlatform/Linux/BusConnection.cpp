/*
 * Opens a private GIO connection to a message bus, blocking until it succeeds or fails.
 */
#include "ToviPlatform/Linux/BusConnection.h"

namespace ToviPlatform::Linux {

GDBusConnection* connectToBus(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // The reason is dropped here, so a caller learns of failure only from null.
    g_clear_error(&error);
    return bus;
}

}  // namespace ToviPlatform::Linux
