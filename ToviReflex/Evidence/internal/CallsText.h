#pragma once
// Helpers shared by the call readers.
#include <string>
#include <string_view>

#include "ToviReflex/Evidence/Calls.h"

namespace ToviReflex::Calls {

// The words at which the words after "not" end.
const WordSet& exclusionStops();
// Every bracketed remark replaced by one space, as `parenthetical` replaces
// it, in one pass (an opening bracket with no closing one after it stays).
[[nodiscard]] std::string stripParenthetical(std::string_view text);
// The relation group of the single wanted word, or null.
[[nodiscard]] const WordSet* oneRelation(const Words& wanted);
// Whether the words begin with one of the status phrases.
[[nodiscard]] bool beginsWithStatus(const Words& words);
// Label words that hold a word neither starting with a number nor a calendar word.
[[nodiscard]] bool hasNameWord(const Words& words);

}  // namespace ToviReflex::Calls
