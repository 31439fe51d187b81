#pragma once
// The one tool the model acts through ("computer"): its description, the
// JSON schema of its arguments, and the schema of the one-object reply.
#include <string>

#include "ToviCore/Models/LLMTypes.h"

namespace ToviAgent::ComputerTool {

inline constexpr const char* name = "computer";

const std::string& description();
// The label paragraph added to the description with plan ahead.
const std::string& labelParagraph();
const std::string& parameters();
const ToviCore::ToolSpec& spec();
ToviCore::ToolSpec spec(bool planAhead);

[[nodiscard]] std::string makeParameters(bool planAhead);
std::string makeReplySchema(bool sight, bool planAhead);

}  // namespace ToviAgent::ComputerTool
