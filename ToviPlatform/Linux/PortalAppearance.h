#pragma once
// The desktop's look as the XDG desktop portal publishes it on the session
// bus: org.freedesktop.portal.Settings' "org.freedesktop.appearance" keys
// "color-scheme" (0 none, 1 dark, 2 light) and "contrast" (1 higher), and
// GNOME's "enable-animations" (false: reduced motion), read once and then
// followed by the SettingChanged signal. Without a portal, or with a key
// it does not have, the key keeps its default (no preference).
//
// One thread of its own reads and iterates the GLib main context the
// signal is dispatched on; the destructor stops and joins it.
#include <memory>
#include <string>
#include <thread>

#include "ToviPlatform/Desktop/Appearance.h"

namespace ToviPlatform::Linux {

struct PortalAppearanceOptions {
    // The bus; empty: the session bus (DBUS_SESSION_BUS_ADDRESS, else
    // $XDG_RUNTIME_DIR/bus).
    std::string busAddress;
    // The portal's name on it.
    std::string portalName = "org.freedesktop.portal.Desktop";
};

class PortalAppearance : public AppearanceSettings {
public:
    using Options = PortalAppearanceOptions;
    // None when there is no bus or it cannot be reached.
    [[nodiscard]] static std::shared_ptr<PortalAppearance> make(Options options = {});
    ~PortalAppearance() override;
    PortalAppearance(const PortalAppearance&) = delete;
    PortalAppearance& operator=(const PortalAppearance&) = delete;

    [[nodiscard]] std::shared_ptr<Watch> watch(RunLoop runLoop,
                                               std::function<void(const AppearancePreference&)> handler) override;

    struct State;

private:
    explicit PortalAppearance(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::thread loop_;
};

}  // namespace ToviPlatform::Linux
