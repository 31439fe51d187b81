#pragma once
// The simulated machine's speech (SimSpeech.cpp): scripted voices and
// language, every utterance kept, and an utterance that ends only when the
// test says so.
#include <memory>

#include "ToviPlatform/Desktop/SpeechSynthesis.h"
#include "ToviSim/World/Records.h"

namespace ToviSim {

class SimSpeech;

std::shared_ptr<SimSpeech> makeSimSpeech();
std::shared_ptr<SpeechSynthesis> makeSpeechSynthesis(std::shared_ptr<SimSpeech> speech);

}  // namespace ToviSim
