// Echo handling around other programs' playback.
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {

bool VoiceListener::isDeafToPlayback() const { return false; }

void VoiceListener::playbackChanged(bool isPlaying) { static_cast<void>(isPlaying); }

bool VoiceListener::wantsEchoLocked(std::uint64_t now) const {
    static_cast<void>(now);
    return f_.settings.useVoiceProcessing;
}

bool VoiceListener::deafLocked(std::uint64_t now) const {
    static_cast<void>(now);
    return false;
}

void VoiceListener::adoptSourceLocked(std::shared_ptr<AudioSource> source, bool echo) {
    source_ = std::move(source);
    f_.sourceEcho = echo;
    f_.lastBufferWall = uptimeNow();
}

void VoiceListener::scheduleEchoCheck(double after) { static_cast<void>(after); }

void VoiceListener::matchEcho() {}

void VoiceListener::swapSource() {}

}  // namespace ToviVoice
