#pragma once
// Small word helpers shared by the evidence readers.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Text/LabelWords.h"

namespace ToviReflex::EvidenceText {

using Words = std::vector<std::string>;
using ToviReflex::WordSet;

using Labels::beginsWith;
using Labels::words;
[[nodiscard]] bool in(const WordSet& set, std::string_view word);
[[nodiscard]] bool startsWithNumber(std::string_view word);
[[nodiscard]] bool positive(const ToviCore::Rect& rect);
// inner lies inside outer (edges may touch).
[[nodiscard]] bool inside(const ToviCore::Rect& inner, const ToviCore::Rect& outer);
[[nodiscard]] std::string lowerRole(const ToviCore::UIElementInfo& element);
// The first letter of the text is upper case (false without a letter).
[[nodiscard]] bool firstLetterUpper(std::string_view text);
// The pieces of text between separators, empty pieces dropped.
[[nodiscard]] std::vector<std::string> splitDropEmpty(std::string_view text, std::string_view separators);

}  // namespace ToviReflex::EvidenceText
