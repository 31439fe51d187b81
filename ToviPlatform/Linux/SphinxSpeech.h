#pragma once
// Speech recognition on this machine with pocketsphinx and its US English
// model (pocketsphinx-en-us). Each recogniser loads a decoder of its own
// and hears its requests one after another on a thread of its own, which
// it joins when it goes: a request is heard once those started before it
// have ended. A request's partial results follow the decoder's
// best guess as speech arrives; its final comes when its audio ends, or
// by itself once a second of silence has followed speech. Each request
// tells how much of its audio the decoder has taken (on a busy machine it
// can fall seconds behind what it was given). Nothing leaves
// the machine, and nothing asks the person: recognition is authorised.
// A request's command phrases are listened for by a second decoder with a
// grammar of them beside the language model, and one of them is the final
// when the speech was that phrase alone (as the general model's word count
// or a loop of the model's phones vouches). Contextual words are not used
// (the decoder's vocabulary is fixed) and nothing is punctuated.
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/SpeechRecognition.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {

// The model's folder (its acoustic model, language model and dictionary).
[[nodiscard]] Files::Path defaultSpeechModel();

[[nodiscard]] std::shared_ptr<SpeechRecognition> makeSpeechRecognition(Files::Path model = defaultSpeechModel());

// Why no model is here; none when it is.
[[nodiscard]] std::optional<std::string> speechModelMissing(const Files::Path& model = defaultSpeechModel());

}  // namespace ToviPlatform::Linux
