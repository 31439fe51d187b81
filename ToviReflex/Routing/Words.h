#pragma once
// The words of a short request as the reflex router reads them: tokens,
// filler removal, phrase keys and small numbers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/Words.h"

namespace ToviReflex {

struct Token {
    std::string norm;  // lower-cased, straight apostrophes, edge punctuation trimmed; never empty
    std::string orig;  // as written; empty for later pieces of a word split inside
    bool operator==(const Token&) const = default;
};

namespace Words {

using ToviPlatform::Text::WordSet;

const WordSet& fillers();
const WordSet& payloadHeads();
const WordSet& articles();
const WordSet& targetArticles();
const std::vector<std::vector<std::string_view>>& leadingFillers();
const std::vector<std::vector<std::string_view>>& trailingFillers();
const std::vector<std::vector<std::string_view>>& payloadTrailingFillers();

[[nodiscard]] std::vector<Token> tokenize(std::string_view text);
[[nodiscard]] std::vector<Token> stripFillers(std::vector<Token> tokens);
// Words that are not articles, joined by single spaces.
[[nodiscard]] std::string key(std::span<const std::string> words);
[[nodiscard]] std::optional<std::int64_t> number(std::span<const std::string> words, bool allowHomophones);
[[nodiscard]] std::optional<std::int64_t> times(std::span<const std::string> words);

// The norms of the tokens.
[[nodiscard]] std::vector<std::string> norms(std::span<const Token> tokens);
[[nodiscard]] std::string join(std::span<const std::string> words, std::string_view separator = " ");

}  // namespace Words
}  // namespace ToviReflex
