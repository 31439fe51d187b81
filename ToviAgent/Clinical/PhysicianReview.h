#pragma once
// The physician review's vocabulary: the forty review recipes, which requests
// belong to the review, the fixed phrasings, and the recipe put to the person
// for a request that names a source and a destination. Pure logic on text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviAgent::PhysicianReview {

inline constexpr std::string_view prefix = "Physician review:";

struct Recipe {
    std::string request;              // the sentence a written request repeats (case aside)
    std::string source;               // the chart document the review reads
    std::string destination;          // the draft field of the second draft
    std::string question;             // printed at the end of the drafts
    std::vector<std::string> fields;  // three chart fields copied into the drafts
    bool research = false;            // adds a dated literature note
    bool operator==(const Recipe&) const = default;
};

// The forty recipes in order; the first ten are the research ones.
[[nodiscard]] const std::vector<Recipe>& recipes();

// Begins with the prefix in any case (white space trimmed), or is a direct phrasing.
[[nodiscard]] bool handles(std::string_view request);
// Which of the fixed review phrasings the text is, by its words: 0 or 1; none for any other.
[[nodiscard]] std::optional<std::size_t> directRequest(std::string_view text);
// For a prefixed request without "|": the one recipe whose source and destination it
// names as whole runs of words, when it mentions PubMed exactly for a research recipe.
[[nodiscard]] std::optional<Recipe> proposal(std::string_view request);
// The words of a text joined by single spaces, with a space before and after.
[[nodiscard]] std::string paddedWords(std::string_view text);

}  // namespace ToviAgent::PhysicianReview
