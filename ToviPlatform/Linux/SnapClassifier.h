#pragma once
// This host's sound classifier: aubio finds the onsets, fftw the spectrum
// of each attack and the tonality of the window. Each onset of a window
// is scored by its shape, calibrated on the project's own clips (finger
// snaps against claps, clicks, knocks, whistles, tones and speech):
//
//   finger_snapping  a sharp attack out of its surroundings, the crack's
//                    energy mostly between 1.2 and 4.5 kHz (however short
//                    it is beside the palm's thump), gone within tens of ms,
//                    after which the level is back where it was; over
//                    speech, what the attack brought over the speech on
//                    either side of it, gone within 20 ms to the speech;
//                    in a quiet room, however many brief sounds are near
//   click, tap       shorter still; broadband (click) or low (tap)
//   clapping,        longer and lower than a snap
//   slap_smack
//   knock            low (most energy under 800 Hz)
//   whistling        one steady pitch between 500 Hz and 4 kHz for most
//                    of the window
//
// A window reports each label's best onset (0 without one), once it holds
// the half second after the onset that the measures look at; the measures
// before it take only what the stream has heard, and the stream's own
// start (its first 20 ms) is no onset.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/SoundClassification.h"

namespace ToviPlatform::Linux {

// What scoring saw of one onset (for tests and calibration).
struct OnsetShape {
    double at = 0;            // seconds from the analysis's start
    double contrastDB = 0;    // attack peak over the level before it
    double decayMS = 0;       // from the peak down by 20 dB (or to the level before)
    double settleMS = 0;      // the same, or to the level 40–100 ms after it where that is higher
    double returnDB = 0;      // level 60–160 ms after the peak over the level before
    double tailDB = 0;        // the same over the peak
    double wideTailDB = 0;    // the whole band's level 40–160 ms after the peak over the peak
    double prominenceDB = 0;  // in the band, over the loudest within half a second around it
    double steadyDB = 0;      // the same, over the loudest the band holds for 55 ms there
    double centroidHz = 0;
    double midShare = 0;   // 1.2–4.5 kHz
    double lowShare = 0;   // under 800 Hz
    double highShare = 0;  // over 6 kHz
    double flatness = 0;
    // The same over the crack alone: from 1 ms before the peak, 10 ms, its start weighed whole.
    double crackCentroidHz = 0;
    double crackMidShare = 0;
    double crackLowShare = 0;
};

std::shared_ptr<SoundClassification> makeSoundClassification();

// The label confidences one onset's shape gives.
[[nodiscard]] std::map<std::string, double> onsetConfidences(const OnsetShape& shape);

}  // namespace ToviPlatform::Linux
