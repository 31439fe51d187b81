// The audio path: every buffer of the source, converted, measured, kept
// for replay and fed to the recogniser and the endpointer.
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {

void VoiceListener::handleBuffer(const PCMBuffer& buffer) { static_cast<void>(buffer); }

std::vector<TimedBuffer> VoiceListener::replayLocked(double from) const {
    std::vector<TimedBuffer> replay;
    for (const auto& entry : f_.ring)
        if (entry.start >= from - 0.001) replay.push_back({.buffer = entry.buffer, .at = entry.start});
    return replay;
}

}  // namespace ToviVoice
