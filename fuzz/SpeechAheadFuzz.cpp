// libFuzzer target: any bytes as a partial or final transcript, through the
// reading of a first clause and of whether the final words asked for more.
// A clause is never empty and is made of at most seven words, none empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ToviKit/VoicePipeline/SpeechAhead.h"
#include "ToviPlatform/Text/Text.h"

namespace {

const ToviKit::Routing& router() {
    static const ToviKit::ReflexRouting r(std::make_shared<ToviReflex::IntentRouter>(
        std::make_shared<ToviReflex::StaticAppDirectory>(
            std::vector<std::string>{"Safari", "Google Chrome", "Notes", "Finder"}, std::vector<std::string>{"Finder"}),
        "Lanternfly"));
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto clause = ToviKit::SpeechAhead::leadingClause(text)) {
        const auto words = ToviPlatform::Text::components(*clause, " ");
        // "in" becomes "switch to": one word more than the seven a clause may have.
        if (words.empty() || words.size() > 8) std::abort();
        for (const auto& word : words)
            if (word.empty()) std::abort();
    }
    const auto step = ToviKit::SpeechAhead::firstStep(text, router(), {});
    if (step) {
        const auto* open = step->as<ToviCore::Action::Open>();
        if (!open || !ToviKit::SpeechAhead::isAppName(open->what)) std::abort();
        (void)ToviKit::SpeechAhead::covers(text, *step, router());
    }
    return 0;
}
