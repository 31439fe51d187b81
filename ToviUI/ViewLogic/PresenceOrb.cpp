/*
 * Maps each mood to a fixed look, then takes the motion out when stillness is asked for. Scales
 * come from a level first forced into 0 to 1. Endless motion is allowed only for an item drawn in
 * a window that shows, whichever of the two predicates is asked.
 */
#include "ToviUI/ViewLogic/PresenceOrb.h"

#include <algorithm>
#include <cmath>

namespace ToviUI {

namespace {
// NaN is caught first because std::clamp would return it unchanged and it would spread into the
// scales.
double clampedLevel(double level) { return std::isnan(level) ? 0 : std::clamp(level, 0.0, 1.0); }
bool seen(const MotionPlace& place) { return place.drawn && place.windowShown; }
}  // namespace

OrbLook orbLook(PresenceMood mood, bool still) {
    // Fields a case leaves out take the struct's defaults, so idle, hearing and unavailable have
    // no motion, a breatheScale of 1 and zero seconds.
    OrbLook look;
    switch (mood) {
        case PresenceMood::idle:
            look = {.ringAlpha = 0.8, .halo = false, .coreIntensity = 0.45, .accessibilityValue = "Ready"};
            break;
        case PresenceMood::listening:
            look = {.ringAlpha = 1,
                    .halo = true,
                    .coreIntensity = 0.55,
                    .motion = OrbMotion::breathe,
                    .breatheScale = 1.05,
                    .seconds = 1.6,
                    .accessibilityValue = "Listening"};
            break;
        case PresenceMood::hearing:
            look = {.ringAlpha = 1, .halo = true, .coreIntensity = 0.75, .accessibilityValue = "Hearing you"};
            break;
        case PresenceMood::thinking:
            look = {.ringAlpha = 1,
                    .halo = true,
                    .coreIntensity = 0.6,
                    .comet = true,
                    .motion = OrbMotion::spin,
                    .seconds = 2.6,
                    .accessibilityValue = "Thinking"};
            break;
        case PresenceMood::acting:
            // Spins like thinking at half the speed, 5.2 s a turn against 2.6 s, with a brighter
            // core.
            look = {.ringAlpha = 1,
                    .halo = true,
                    .coreIntensity = 0.8,
                    .comet = true,
                    .motion = OrbMotion::spin,
                    .seconds = 5.2,
                    .accessibilityValue = "Acting"};
            break;
        case PresenceMood::waiting:
            look = {.ringAlpha = 1,
                    .halo = true,
                    .coreIntensity = 0.9,
                    .motion = OrbMotion::breathe,
                    .breatheScale = 1.03,
                    .seconds = 0.8,
                    .accessibilityValue = "Waiting for you"};
            break;
        case PresenceMood::unavailable:
            look = {.ringAlpha = 0.35,
                    .halo = false,
                    .coreIntensity = 0.15,
                    .accessibilityValue = "Microphone unavailable"};
            break;
    }
    // Done after the switch so that it covers every mood. Ring, halo, core and spoken value stay,
    // so the moods can still be told apart.
    if (still) {
        look.comet = false;
        look.motion = OrbMotion::none;
        look.breatheScale = 1;
        look.seconds = 0;
    }
    return look;
}

double haloAlpha(bool dark) { return dark ? 0.28 : 0.2; }

// A level of 0.5 gives 1.06 here and 1.125 for the core; a full level gives 1.12 and 1.25.
double ringScale(double level) { return 1 + 0.12 * clampedLevel(level); }

double coreScale(double level) { return 1 + 0.25 * clampedLevel(level); }

double pulseScale(bool still) { return still ? 1.1 : 1.4; }

bool orbMoves(const OrbLook& look, const MotionPlace& place) { return look.motion != OrbMotion::none && seen(place); }

// Takes still itself, as there is no look here from which orbLook() has already removed the
// motion.
bool spinnerTurns(bool still, const MotionPlace& place) { return !still && seen(place); }

}  // namespace ToviUI
