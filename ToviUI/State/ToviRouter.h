#pragma once
// The main window's navigation: the page it shows, the settings pane last
// opened, the requests to focus or prefill the composer and the onboarding
// step. Every field announces only a real change. The app uses the one
// `shared()` router; tests make their own.
#include <cstdint>
#include <optional>
#include <string>

#include "ToviUI/State/Observation.h"
#include "ToviUI/Values/SameText.h"
#include "ToviUI/Values/ToviDestination.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviUI {

class ToviRouter {
public:
    ToviRouter() = default;
    ToviRouter(const ToviRouter&) = delete;
    ToviRouter& operator=(const ToviRouter&) = delete;

    // Made on first use, never released.
    [[nodiscard]] static ToviRouter& shared();

    Observed<ToviDestination> destination;
    // Bumped each time the composer should take keyboard focus.
    Observed<std::int64_t> focusComposerTick{0};
    // Bumped each time the model's key field should take keyboard focus.
    Observed<std::int64_t> focusKeyFieldTick{0};
    // A shortcut recorder is capturing keys; Escape is left alone meanwhile.
    Observed<bool> recordingShortcut{false};
    // Kept by the window's banners; not read here.
    Observed<std::int64_t> pendingBannerCount{0};
    // The first-run onboarding's step, 0 to 2.
    Observed<std::int64_t> onboardingStep{0};
    Observed<SettingsPane> lastSettingsPane{SettingsPane::model};
    // Text waiting to be put into the composer.
    Observed<std::optional<std::string>, SameOptionalText> composerPrefill;

    // Shows the page; a settings page also becomes the last settings pane.
    void go(const ToviDestination& to);
    // Shows the conversation page and asks the composer to take focus.
    void focusComposer();
    // Shows the model settings and asks their key field to take focus.
    void focusKeyField();
};

}  // namespace ToviUI
