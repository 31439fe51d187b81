#pragma once
// One act per ask: the object of one ask and whether it names many, how many
// acts one step performs, how many list rows are selected where it lands,
// which dialogs are on screen, and small counts as words.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviReflex/Evidence/WaiverLedger.h"

namespace ToviReflex::OneActPerAsk {

using Words = std::vector<std::string>;
using WordSet = std::set<std::string, std::less<>>;

// The object words of one ask (lower-case words, the verb first); only send
// reads differently from delete.
[[nodiscard]] Words object(const Words& words, WaiverKind kind);
// The object without determiners, joined by single blanks.
[[nodiscard]] std::string objectKey(const Words& words, WaiverKind kind);
// The singular of a plural countable noun ("emails" → "email"), or none.
[[nodiscard]] std::optional<std::string> singular(std::string_view word);
// The ask names many or all objects.
[[nodiscard]] bool isPluralOrTotal(const Words& words, WaiverKind kind);

// Acts one step performs: clicks of a multi-click, typed lines plus a final
// Return, key repeats; at least 1.
[[nodiscard]] std::int64_t actCount(const ToviCore::Action& action);
// Identifiers (role@x,y,w,h) of the dialogs on screen; empty without a look.
[[nodiscard]] std::set<std::string> dialogs(const ToviCore::Observation* observation);
// The identifier of one dialog element, or none when its frame cannot be
// written in whole numbers (not finite, or out of range).
[[nodiscard]] std::optional<std::string> dialogID(const ToviCore::UIElementInfo& element);
// Selected rows (or checked boxes) of the list near the element.
[[nodiscard]] std::int64_t selectedItems(const ToviCore::Observation* observation, const ToviCore::UIElementInfo* near);
// 0 to 10 as "none", "one" … "ten"; any other number in digits.
[[nodiscard]] std::string numberWord(std::int64_t n);

const WordSet& totalWords();
const WordSet& pluralPronouns();
const WordSet& quantityWords();
const WordSet& singularWords();
const WordSet& cutWords();
const WordSet& contentStarts();
const WordSet& trailing();
const WordSet& determiners();
const WordSet& pronouns();
const WordSet& countable();
const WordSet& messageNouns();
const WordSet& relativeStarts();
const WordSet& totalOnly();
const WordSet& additiveWords();
const WordSet& dialogRoles();

}  // namespace ToviReflex::OneActPerAsk
