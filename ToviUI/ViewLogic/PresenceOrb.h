#pragma once
// The presence orb's look for each mood (the mood itself is the model's
// presenceMood): ring and halo, the core's intensity, the comet, the
// motion, the spoken value.
#include <string>

#include "ToviUI/Values/UIChoices.h"

namespace ToviUI {

enum class OrbMotion { none, breathe, spin };

struct OrbLook {
    double ringAlpha = 1;
    bool halo = false;
    double coreIntensity = 0;
    bool comet = false;
    OrbMotion motion = OrbMotion::none;
    // Breathing scales up to this; a spin takes this many seconds a turn.
    double breatheScale = 1;
    double seconds = 0;
    std::string accessibilityValue;
    bool operator==(const OrbLook&) const = default;
};

// `still`: the person asked for reduced motion.
[[nodiscard]] OrbLook orbLook(PresenceMood mood, bool still);
// The halo's inner alpha in the dark and light appearance.
[[nodiscard]] double haloAlpha(bool dark);
// The level (clamped to 0…1) as the ring group's and the core's scale.
[[nodiscard]] double ringScale(double level);
[[nodiscard]] double coreScale(double level);
// How far a pulse grows.
[[nodiscard]] double pulseScale(bool still);

// Where an endless motion (the orb's breath or turn, a spinner's turn)
// would play: an item drawn (visible and not wholly transparent) in a
// window that shows (neither hidden nor minimised).
struct MotionPlace {
    bool drawn = false;
    bool windowShown = false;
    bool operator==(const MotionPlace&) const = default;
};
// Each plays only where it can be seen: one nobody sees would still
// redraw at every frame. The look's motion is already none when still.
[[nodiscard]] bool orbMoves(const OrbLook& look, const MotionPlace& place);
// `still`: the person asked for reduced motion.
[[nodiscard]] bool spinnerTurns(bool still, const MotionPlace& place);

}  // namespace ToviUI
