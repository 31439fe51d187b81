#pragma once
// Where the caret goes in a text, as a Mac text view moves it: by grapheme
// cluster, by word, to the ends of a line and of the document, to the line
// above or below. Pure functions over UTF-8 text and byte offsets (always on
// a cluster boundary); the editor converts to the UTF-16 units the
// accessibility interface counts.
#include <cstddef>
#include <string_view>
#include <utility>

namespace ToviSim::TextMotion {

// The cluster boundary before / after `at` (0 and the end stay put).
[[nodiscard]] std::size_t previousCluster(std::string_view text, std::size_t at);
[[nodiscard]] std::size_t nextCluster(std::string_view text, std::size_t at);

// Option+←: the start of the word at or before `at`; Option+→: the end of
// the word at or after it. Letters, digits and marks make words, with an
// apostrophe or a full stop between two of them ("don't", "3.5").
[[nodiscard]] std::size_t wordStartBefore(std::string_view text, std::size_t at);
[[nodiscard]] std::size_t wordEndAfter(std::string_view text, std::size_t at);

// The line holding `at`: from after the previous line feed to before the next.
[[nodiscard]] std::size_t lineStart(std::string_view text, std::size_t at);
[[nodiscard]] std::size_t lineEnd(std::string_view text, std::size_t at);

// ↑ / ↓ in a text view: the same cluster column on the line above / below,
// or the document's start / end from its first / last line.
[[nodiscard]] std::size_t lineAbove(std::string_view text, std::size_t at);
[[nodiscard]] std::size_t lineBelow(std::string_view text, std::size_t at);

// A double click: the word under `at` (or the run of other characters
// there); a triple click: its line with the line feed that ends it.
[[nodiscard]] std::pair<std::size_t, std::size_t> wordAround(std::string_view text, std::size_t at);
[[nodiscard]] std::pair<std::size_t, std::size_t> lineAround(std::string_view text, std::size_t at);

}  // namespace ToviSim::TextMotion
