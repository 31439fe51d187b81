#pragma once
// Pure readers and writers of the app server's turn messages: the input
// items of a turn or a steering message, the error a turn reports, the
// model catalogue, tool-call requests, token counts and tool answers.
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviModels/Transport/JSON.h"

namespace ToviModels::CodexReading {

// The "input" items of "turn/start" and "turn/steer".
[[nodiscard]] std::vector<JSON> userInput(const std::vector<ToviCore::LLMPart>& parts);
// The error object of an "error" notification or a failed turn, as the
// sentence for the person.
[[nodiscard]] ToviCore::LLMError errorFrom(const JSON& json);

struct ModelInfo {
    std::string id;
    std::string displayName;
    std::vector<std::string> serviceTiers;
    bool isDefault = false;
    bool operator==(const ModelInfo&) const = default;
};
// The "model/list" reply; an unexpected shape is an empty list.
[[nodiscard]] std::vector<ModelInfo> modelList(const JSON& reply);

// The params of an "item/tool/call" request as the engine's call; `freshId`
// names a call that came without one.
[[nodiscard]] ToviCore::ToolCall toolCall(const JSON& params, const std::string& freshId);
// The "last" counts of a "thread/tokenUsage/updated".
[[nodiscard]] ToviCore::LLMUsage lastUsage(const JSON& params);
// The reply to a tool call: the result's text (or "done"/"failed"), its
// picture, and whether it went well.
[[nodiscard]] JSON toolAnswer(const ToviCore::ToolResult& result);
// A fixed answer with one text item and "success" false.
[[nodiscard]] JSON failedToolAnswer(const std::string& text);

}  // namespace ToviModels::CodexReading
