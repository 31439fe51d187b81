#pragma once
// Speech over libespeak-ng, played through the app's own sound playback
// (so that the voice code knows the agent's own speech). The library keeps
// one state for the whole process and is not thread-safe: every call into
// it is made under one process-wide lock, and each synthesizer makes its
// speech on one worker thread of its own, which its destructor joins.
// Voices are the library's (its MBROLA voices, which need a program not
// installed here, are left out), each "espeak-ng." and the voice file's name.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/AudioPlayback.h"
#include "ToviPlatform/Desktop/SpeechSynthesis.h"

namespace ToviPlatform::Linux {

[[nodiscard]] std::shared_ptr<SpeechSynthesis> makeSpeechSynthesis(std::shared_ptr<AudioPlayback> playback);

// Why the library cannot speak here (its voice data missing); none when it can.
[[nodiscard]] std::optional<std::string> speechMissing();

// The language tag of a POSIX locale name ("en_US.UTF-8" gives "en-US");
// "en-US" for the C and POSIX locales and for none.
[[nodiscard]] std::string languageOfLocale(std::string_view locale);
// A language tag of the library's lower-case form ("en-gb-x-rp" gives "en-GB-x-rp").
[[nodiscard]] std::string languageTag(std::string_view espeakLanguage);

}  // namespace ToviPlatform::Linux
