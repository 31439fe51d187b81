#pragma once
// The words of a control's label, the one word rule the gate and the
// evidence readers compare labels by.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex {

// A set of lower-case words or names, looked up by view.
using WordSet = std::set<std::string, std::less<>>;

namespace Labels {

// Lower-case runs of letters, digits and apostrophes (’ read as '),
// apostrophes trimmed from both ends of each word; a combining mark stays
// with the letter before it.
[[nodiscard]] std::vector<std::string> words(std::string_view text);
// The label's words are exactly these.
[[nodiscard]] bool is(std::string_view text, const std::vector<std::string>& words);
// The label has at least one word.
[[nodiscard]] bool hasWords(std::string_view text);

}  // namespace Labels

}  // namespace ToviReflex
