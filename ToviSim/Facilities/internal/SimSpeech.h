#pragma once
// The simulated machine's speech recognition (SimSpeech.cpp): requests
// hear scripted transcripts; the permission is the world's.
#include <memory>

#include "ToviPlatform/Desktop/Permissions.h"
#include "ToviPlatform/Desktop/SpeechRecognition.h"

namespace ToviSim {

class SimSpeech;

std::shared_ptr<SimSpeech> makeSimSpeech(std::shared_ptr<Permissions> permissions);
std::shared_ptr<SpeechRecognition> makeSpeechRecognition(std::shared_ptr<SimSpeech> speech);

}  // namespace ToviSim
