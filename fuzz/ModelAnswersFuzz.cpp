// libFuzzer target: the short answers models give back: the closing text of
// a task, pointing answers, decision answers, grid labels and sight words,
// and the live forms of actions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Prompt/FinalText.h"
#include "ToviAgent/Sight/SightAsks.h"
#include "ToviCore/Models/DecisionVocabulary.h"
#include "ToviCore/Models/Pointing.h"
#include "ToviModels/Backends/DecisionClient.h"
#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/Data/JsonCodec.h"

// Hands the same bytes to separate readers: first as plain text, then, where they parse, as
// model-side JSON for the decision answers and as platform JSON for the live forms. Most results
// are dropped, since returning is enough; points and yes values are also checked for range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    (void)ToviAgent::FinalText::read(text, size % 2 == 0, std::nullopt);
    (void)ToviAgent::FinalText::read(text, false, std::string("open the mail"));
    (void)ToviAgent::FinalText::sentences(text);

    if (auto point = ToviCore::Pointing::parse(text)) {
        if (!std::isfinite(point->x) || !std::isfinite(point->y)) std::abort();
    }

    if (auto cell = ToviAgent::GridLabels::cell(text)) (void)ToviAgent::GridLabels::column(cell->column);
    (void)ToviAgent::Sight::cellInWords(text);

    if (auto json = ToviModels::JSON::parse(text)) {
        // One question of each kind, so both ways of reading an answer are reached. Being static,
        // the list is built on the first input that parses and reused after that.
        static const std::vector<ToviCore::DecisionQuestion> questions = {
            {.name = "target",
             .instructions = "Which control?",
             .kind = ToviCore::DecisionQuestion::Kind::choice({{"a", "first"}, {"b", "second"}})},
            {.name = "ok", .instructions = "Is it done?", .kind = ToviCore::DecisionQuestion::Kind::yesNo()},
        };
        // Refusing an answer with LLMError is a valid outcome; an exception of another type leaves
        // the function and ends the run.
        try {
            const auto answers = ToviModels::NemotronDecisionClient::parseAnswers(*json, questions);
            for (const auto& [name, answer] : answers) {
                // Written as a negated range so that NaN aborts too: both comparisons are false
                // for it, whereas a test for below 0 or above 1 would let it pass.
                if (answer.yes && !(*answer.yes >= 0 && *answer.yes <= 1)) std::abort();
            }
        } catch (const ToviCore::LLMError&) {}
    }
    if (auto item = ToviPlatform::JsonCoding::parse(text)) {
        (void)ToviAgent::Sight::ask(*item);
        (void)ToviAgent::Sight::look(*item);
        (void)ToviAgent::Sight::wanted(*item);
        (void)ToviAgent::LiveLoop::isLoop(*item);
    }
    return 0;
}
