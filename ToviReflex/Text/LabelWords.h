#pragma once
// The words of a control's label, the one word rule the gate and the
// evidence readers compare labels by.
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/Words.h"

namespace ToviReflex {

using ToviPlatform::Text::WordSet;

namespace Labels {

// Lower-case runs of letters, digits and apostrophes (’ read as '),
// apostrophes trimmed from both ends of each word; a combining mark stays
// with the letter before it.
[[nodiscard]] std::vector<std::string> words(std::string_view text);

// The words hold `head` from position `from` on.
[[nodiscard]] bool beginsWith(const std::vector<std::string>& words, const std::vector<std::string>& head,
                              std::size_t from = 0);

}  // namespace Labels

}  // namespace ToviReflex
