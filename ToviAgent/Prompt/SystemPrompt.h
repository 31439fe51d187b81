#pragma once
// The opening texts of a model session: the full system prompt, the compact
// one-object prompt, their read-only Guide forms and the context block, plus
// the small pieces the turn input puts in front of a request.
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Data/Dates.h"

namespace ToviAgent {

struct PromptContext {
    ToviPlatform::Date now;
    ToviPlatform::TimeZone timeZone = ToviPlatform::TimeZone::utc();
    std::optional<std::string> userName;
    std::string autonomy;  // "careful", "balanced", "autonomous", or "guide"
    std::vector<std::string> notes;
    std::optional<std::string> appName;
    std::optional<std::string> appNotes;
    // On this machine's own desktop, the line that tells the model so
    // (Prompt::thisDesktopLine); empty on the practice desktop.
    std::string desktop;

    bool operator==(const PromptContext&) const = default;
};

namespace Prompt {

// The full system prompt and the compact prompt, as static texts.
const std::string& core();
const std::string& compactCore();
// One of the four compact forms, without planning ahead and context.
const std::string& compactCore(bool sight, bool seen);
const std::string& guide();
const std::string& compactGuide();
const std::string& planAhead();

[[nodiscard]] std::string system(const PromptContext& context);
std::string compactSystem(const PromptContext& context, bool sight, bool seen, bool planAhead);

// "Friday 26 December 2025, 16:05".
[[nodiscard]] std::string dateLine(ToviPlatform::Date date, const ToviPlatform::TimeZone& zone);
// Repeats dropped; empty when nothing is left.
[[nodiscard]] std::string notesSection(const std::vector<std::string>& lines);
// Empty for no lines; no line break after the last.
[[nodiscard]] std::string hintsBlock(const std::vector<std::string>& lines);

[[nodiscard]] bool isGuide(const PromptContext& context);

namespace detail {
[[nodiscard]] std::string contextBlock(const PromptContext& context);
}

}  // namespace Prompt
}  // namespace ToviAgent
