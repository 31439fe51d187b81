#pragma once
// Reading a finished task's reply aloud: the reader picks one of the
// platform's own voices that suits the reply's language and speaks it on
// the desktop's speech synthesis. Main thread; the synthesizer's ends hop
// to it, and only the end of the utterance now being read calls its
// completion (a stopped or replaced one calls nothing).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/SpeechSynthesis.h"
#include "ToviPlatform/System/Dispatch.h"

namespace ToviKit {

// What replies are read with.
class ReplySpeaking {
public:
    virtual ~ReplySpeaking() = default;
    // Speaks `text`, calling `finished` once it has ended; false when no
    // usable voice exists (nothing is spoken, `finished` is dropped).
    [[nodiscard]] virtual bool read(const std::string& text, std::function<void()> finished) = 0;
    // Stops speaking; the completion is dropped without being called.
    virtual void stop() = 0;
};

// The voice for a text: the first usable of the platform's own voices (its
// prefix, neither novelty nor personal) in the text's language and the
// person's, else in the text's, else in the person's, else any; none when
// there is no usable voice. `textLanguage` is none when it could not be told.
[[nodiscard]] std::optional<ToviPlatform::SpeechVoice> chooseVoice(const std::vector<ToviPlatform::SpeechVoice>& voices,
                                                                   std::string_view prefix,
                                                                   const std::optional<std::string>& textLanguage,
                                                                   const std::string& personLanguage);

class ReplyReader final : public ReplySpeaking, public std::enable_shared_from_this<ReplyReader> {
public:
    // How much of a text decides its language, in characters.
    static constexpr std::size_t languageSample = 1500;

    // `speech` none: no voice is ever usable. `main` outlives the reader.
    [[nodiscard]] static std::shared_ptr<ReplyReader> make(ToviPlatform::MainExecutor& main,
                                                           std::shared_ptr<ToviPlatform::SpeechSynthesis> speech);
    bool read(const std::string& text, std::function<void()> finished) override;
    void stop() override;

private:
    explicit ReplyReader(std::shared_ptr<ToviPlatform::SpeechSynthesis> speech) : speech_(std::move(speech)) {}
    // On the main thread: an utterance of the synthesizer ended.
    void ended(const std::shared_ptr<const ToviPlatform::SpeechUtterance>& utterance);

    std::shared_ptr<ToviPlatform::SpeechSynthesis> speech_;
    std::unique_ptr<ToviPlatform::SpeechSynthesizer> synthesizer_;
    std::shared_ptr<const ToviPlatform::SpeechUtterance> current_;
    std::function<void()> completion_;
};

}  // namespace ToviKit
