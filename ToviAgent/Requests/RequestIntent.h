#pragma once
// Narrow readings of the person's request words.
#include <string>
#include <string_view>
#include <vector>

namespace ToviAgent::RequestIntent {

// Lower-case words of letters and numbers; apostrophes are dropped inside a word ("don't" gives "dont").
[[nodiscard]] std::vector<std::string> words(std::string_view text);
// Whether the request asks to be told something rather than for something to be done.
[[nodiscard]] bool asksForInformation(std::string_view request);

}  // namespace ToviAgent::RequestIntent
