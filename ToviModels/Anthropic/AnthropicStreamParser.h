#pragma once
// The reply side of Anthropic's Messages interface: streamed event data or
// one whole reply in, text, finished tool calls and one done event out.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviModels/Transport/JSON.h"

namespace ToviModels {

class AnthropicStreamParser {
public:
    // A content block still being received.
    struct Block {
        std::string type;
        std::string id;
        std::string name;
        std::string json;  // the argument pieces so far

        bool operator==(const Block&) const = default;
    };

    // One event's data. Throws LLMError for an error event.
    [[nodiscard]] std::vector<ToviCore::LLMEvent> consume(std::string_view data);
    // A whole non-streamed reply. Throws LLMError.
    std::vector<ToviCore::LLMEvent> consumeWhole(const JSON& reply);
    // After the last event; its last event is always the done event.
    std::vector<ToviCore::LLMEvent> finish();

    // Maps an Anthropic error object.
    static ToviCore::LLMError error(const JSON& value);
    static ToviCore::LLMError truncated() { return ToviCore::LLMError::cutOff(); }

    std::map<std::int64_t, Block> blocks;
    ToviCore::LLMUsage usage;
    bool sawText = false;
    bool sawCall = false;
    std::optional<std::string> stopReason;
    std::vector<Block> broken;

private:
    [[nodiscard]] std::vector<ToviCore::LLMEvent> call(const Block& block);
    void apply(const JSON& usageObject);
};

}  // namespace ToviModels
