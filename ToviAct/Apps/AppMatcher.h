#pragma once
// App names as the person types or says them ("vs code", "the Chrome app",
// "safari.app") against the names of installed and running apps. Names are
// compared only in one normal form: lowercase letters, marks and digits in
// words joined by single spaces. A score is a small integer from 0 (the
// same name) to 12 (the query is somewhere inside the name); lower is
// better and none means no match.
//
//   AppMatcher::score("chrome", "Google Chrome");          // 1, by the aliases
//   AppMatcher::best("calc", {"Calculator", "Calendar"});  // "Calculator"
//
// Every operation is pure apart from the cache of normal forms, which is
// bounded and may be used from any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ToviAct::AppMatcher {

using Score = std::optional<int>;
// One or two app names a query stands for, in order, keyed by the query.
using AliasTable = std::unordered_map<std::string, std::vector<std::string>>;

inline constexpr int strictLimit = 6;  // the highest score best accepts

[[nodiscard]] const AliasTable& aliases();
// Consulted only when a caller asks for them ("claude code" is Claude).
[[nodiscard]] const AliasTable& openAliases();

[[nodiscard]] std::string normalize(std::string_view name);
// The normal form with the filler words ("the", "app", "application", "my")
// dropped, unless nothing would remain.
[[nodiscard]] std::string normalizeQuery(std::string_view query);
// normalize through a process-wide cache (emptied whole above 5000 names).
[[nodiscard]] std::string cachedNormalize(const std::string& name);
// How many names the cache holds now (tests).
[[nodiscard]] std::size_t cachedCount();

[[nodiscard]] Score score(std::string_view query, std::string_view candidate, bool openAliases = false);
[[nodiscard]] Score scoreNormalized(std::string_view query, std::string_view candidate, bool openAliases);

// A normalised query made ready once for scoring many names in normal form.
class Scorer {
public:
    Scorer(std::string normalizedQuery, bool openAliases);
    Scorer(const Scorer&) = delete;  // its words point into its own text
    Scorer& operator=(const Scorer&) = delete;
    [[nodiscard]] Score operator()(std::string_view normalizedCandidate) const;

private:
    std::string q_;
    std::string bare_;
    std::vector<std::string_view> words_;  // into q_
    std::size_t length_ = 0;               // characters of bare_
    std::size_t tolerance_ = 1;
    bool ascii_ = true;
    const std::vector<std::string>* aliasNames_ = nullptr;
};

// The name of the list with the lowest score up to `limit`; among equal
// scores the shorter name as listed, then the earlier one. Names come back
// exactly as listed.
[[nodiscard]] std::optional<std::string> pick(std::string_view query, const std::vector<std::string>& names, int limit,
                                              bool openAliases);
[[nodiscard]] std::optional<std::string> best(std::string_view query, const std::vector<std::string>& names);
[[nodiscard]] std::optional<std::string> bestFuzzy(std::string_view query, const std::vector<std::string>& names);
// The whole name was given, with or without its spaces (0 and 5).
[[nodiscard]] bool isWholeName(Score score);
// The name that the first words of a longer query give ("safari search for
// cats" leads with "Safari"); the whole query is never tried.
[[nodiscard]] std::optional<std::string> leadingName(std::string_view query, const std::vector<std::string>& names);
// Up to `count` names, nearest first, however far they are.
[[nodiscard]] std::vector<std::string> closest(std::string_view query, const std::vector<std::string>& names,
                                               std::size_t count);

// The first character of each word.
[[nodiscard]] std::string initials(std::string_view text);
// Levenshtein over UTF-16 code units.
[[nodiscard]] std::size_t distance(std::string_view a, std::string_view b);
[[nodiscard]] bool containsWordRun(const std::vector<std::string>& words, const std::vector<std::string>& run);

// User-perceived characters.
[[nodiscard]] std::size_t characters(std::string_view text);
[[nodiscard]] std::string withoutSpaces(std::string_view text);

}  // namespace ToviAct::AppMatcher
