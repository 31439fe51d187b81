#pragma once
// The windows' look follows the desktop's: the scheme, contrast and motion
// the desktop asks for (light when it states no preference) go to the
// shared theme on the main thread, first as read and then at each change,
// until this is destroyed.
#include <QObject>
#include <memory>

#include "ToviPlatform/Desktop/Appearance.h"
#include "ToviUI/Look/Theme.h"

namespace ToviUI {
class ThemeBridge;
}

namespace ToviApp {

// The theme's look for what the desktop asks.
[[nodiscard]] ToviUI::Appearance appearanceFor(const ToviPlatform::AppearancePreference& preference);

class DesktopLook {
public:
    // `settings` may be none (no session bus): the theme keeps its light look.
    DesktopLook(std::shared_ptr<ToviPlatform::AppearanceSettings> settings, ToviUI::ThemeBridge& theme);
    ~DesktopLook();
    DesktopLook(const DesktopLook&) = delete;
    DesktopLook& operator=(const DesktopLook&) = delete;

private:
    // Deliveries are queued to it, so none runs once it is gone.
    QObject context_;
    std::shared_ptr<ToviPlatform::AppearanceSettings> settings_;
    std::shared_ptr<ToviPlatform::Watch> watch_;
};

}  // namespace ToviApp
