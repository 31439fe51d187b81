#pragma once
// What the person asked of the desktop's look: the dark or the light
// scheme (or no preference), higher contrast, and reduced motion. Watched:
// the latest is told to a new watcher first, then each change.
#include <functional>
#include <memory>

#include "ToviPlatform/Desktop/RunLoop.h"
#include "ToviPlatform/Desktop/Watchers.h"

namespace ToviPlatform {

enum class ColourPreference { none, dark, light };

struct AppearancePreference {
    ColourPreference colours = ColourPreference::none;
    bool higherContrast = false;
    bool reduceMotion = false;
    bool operator==(const AppearancePreference&) const = default;
};

class AppearanceSettings {
public:
    virtual ~AppearanceSettings() = default;
    [[nodiscard]] virtual std::shared_ptr<Watch> watch(RunLoop runLoop,
                                                       std::function<void(const AppearancePreference&)> handler) = 0;
};

}  // namespace ToviPlatform
