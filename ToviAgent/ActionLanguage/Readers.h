#pragma once
// Readers of key combinations, modifiers, capture areas, window numbers and
// menu paths as the model writes them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/ActionLanguage/Fields.h"
#include "ToviAgent/ActionLanguage/ParseIssue.h"
#include "ToviCore/Screen/MediaRecords.h"

namespace ToviAgent::ActionCodec {

// The help sentence written after a key reader's failure.
const std::string& keysHelp();

// Canonical combination texts, at least one.
Checked<std::vector<std::string>> combos(const Json& value);
// Modifier names ("cmd", "shift", "option", "control", "fn") in first-written
// order without repeats; an absent value gives an empty list.
Checked<std::vector<std::string>> modifiers(const Json* value);
const std::map<std::string, std::string>& modifierNames();

Checked<ToviCore::CaptureArea> captureArea(const Fields& fields, std::optional<std::string_view> skip = std::nullopt);

// A window number (1 up) written as a number or as text like "w2".
[[nodiscard]] std::optional<std::int64_t> windowNumber(const Json& value);
// nullopt: no window key; an empty inner optional: a window key without a
// usable number; else the number.
[[nodiscard]] std::optional<std::optional<std::int64_t>> windowNumber(const Fields& fields);

[[nodiscard]] std::vector<std::string> splitMenuPath(std::string_view text);

// The texts of a list's scalar entries (nested lists, objects and nulls skipped).
[[nodiscard]] std::vector<std::string> entryTexts(const Json& list);

}  // namespace ToviAgent::ActionCodec
