#include "ToviApp/Entry/DesktopLook.h"

#include "ToviApp/Entry/QtMainExecutor.h"
#include "ToviUI/Views/ThemeBridge.h"

namespace ToviApp {

ToviUI::Appearance appearanceFor(const ToviPlatform::AppearancePreference& preference) {
    return {
        .scheme = preference.colours == ToviPlatform::ColourPreference::dark ? ToviUI::ColourScheme::dark
                                                                             : ToviUI::ColourScheme::light,
        .contrast = preference.higherContrast ? ToviUI::ColourContrast::increased : ToviUI::ColourContrast::standard,
        .reduceMotion = preference.reduceMotion};
}

DesktopLook::DesktopLook(std::shared_ptr<ToviPlatform::AppearanceSettings> settings, ToviUI::ThemeBridge& theme)
    : settings_(std::move(settings)) {
    if (!settings_) return;
    auto main = std::make_shared<QtMainExecutor>(&context_);
    watch_ = settings_->watch(
        [main](std::function<void()> job) { main->post(std::move(job)); },
        [&theme](const ToviPlatform::AppearancePreference& preference) { theme.apply(appearanceFor(preference)); });
}

DesktopLook::~DesktopLook() {
    if (watch_) watch_->cancel();
}

}  // namespace ToviApp
