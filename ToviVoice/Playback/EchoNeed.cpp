/*
 * Answers from its arguments alone: with a linger of 30, quiet since 100 is wanted at 129.9 but
 * not at 130.
 */
#include "ToviVoice/Playback/EchoNeed.h"

#include <algorithm>

namespace ToviVoice::EchoNeed {

bool wanted(bool playing, std::optional<double> quietSince, double now, double linger) {
    if (playing) return true;
    return quietSince && now - *quietSince < std::max(linger, 0.0);
}

}  // namespace ToviVoice::EchoNeed
