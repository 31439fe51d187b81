#pragma once
// The simulated machine's speech (SimSynthesis.cpp): scripted voices and
// language, every utterance kept, and an utterance that ends only when the
// test says so.
#include <memory>

#include "ToviPlatform/Desktop/SpeechSynthesis.h"
#include "ToviSim/World/Records.h"

namespace ToviSim {

class SimSynthesis;

std::shared_ptr<SimSynthesis> makeSimSynthesis();
std::shared_ptr<SpeechSynthesis> makeSpeechSynthesis(std::shared_ptr<SimSynthesis> speech);

}  // namespace ToviSim
