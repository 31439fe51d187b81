/*
 * Assembles a VoiceListener from real parts, leaving the caller to choose only the microphone. The
 * listener calls the source factory when it needs audio, and the permission answer is fixed so
 * that no system prompt or setting decides a test.
 */
#pragma once
// A listener on the system's speech service and clock hearing one
// microphone of the tests' sound server, its permission granted.
#include <memory>
#include <string>

#include "ToviCore/Runtime/Clock.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {

inline std::shared_ptr<VoiceListener> microphoneListener(const std::string& microphone) {
    auto& time = ToviCore::systemTime();
    return VoiceListener::make(VoiceListener::Parts{.locale = "en-US",
                                                    .makeSource =
                                                        [microphone](const VoiceSettings& settings) {
                                                            // The microphone's name is captured by value because
                                                            // the listener may build a source again, as recovery
                                                            // does, long after this function has returned.
                                                            return std::shared_ptr<AudioSource>(MicrophoneSource::make(
                                                                settings.useVoiceProcessing, microphone));
                                                        },
                                                    .microphoneStatus = [] { return MicrophonePermission::granted; },
                                                    .clock = &time.clock,
                                                    .sleeper = &time.sleeper});
}

}  // namespace ToviVoice
