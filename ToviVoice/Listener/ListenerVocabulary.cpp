/*
 * Converts microphone permissions to text and back, parsing by comparison with rawValue() so that
 * each spelling is written once.
 */
#include "ToviVoice/Listener/ListenerVocabulary.h"

namespace ToviVoice {

std::string_view rawValue(MicrophonePermission permission) {
    switch (permission) {
        case MicrophonePermission::granted:
            return "granted";
        case MicrophonePermission::denied:
            return "denied";
        case MicrophonePermission::notDetermined:
            return "notDetermined";
    }
    return "";
}

std::optional<MicrophonePermission> microphonePermissionFromRaw(std::string_view raw) {
    // A new enumerator must join this list too, or its text parses to none.
    for (auto p : {MicrophonePermission::granted, MicrophonePermission::denied, MicrophonePermission::notDetermined})
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

}  // namespace ToviVoice
