#pragma once
// The simulated machine's sound (SimSound.cpp): its microphones and what
// the person says into them, delivered on the world's clock; the app's own
// sounds and the streams other processes play.
#include <memory>

#include "ToviPlatform/Desktop/AudioCapture.h"
#include "ToviPlatform/Desktop/AudioPlayback.h"
#include "ToviSim/World/World.h"

namespace ToviSim {

class SimSound;

std::shared_ptr<SimSound> makeSimSound(std::shared_ptr<World> world);
std::shared_ptr<AudioCapture> makeAudioCapture(std::shared_ptr<SimSound> sound);
std::shared_ptr<AudioPlayback> makeAudioPlayback(std::shared_ptr<SimSound> sound);

}  // namespace ToviSim
