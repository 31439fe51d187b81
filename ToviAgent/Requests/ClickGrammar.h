/*
 * Declares the grammar's result types and entry points: parse yields a Verdict that holds either
 * the accepted Request or the Refusal that stopped it, and request is the short form for callers
 * that need no reason.
 */
#pragma once
// Whether a request, from its words alone, has the shape of one plain click
// on something named: a click verb, one to five words, maybe a control kind.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::ClickGrammar {

// Upper limit on target words, not counting the kind.
inline constexpr std::size_t maxTarget = 5;

struct Request {
    std::string verb;
    // Words in spoken order, lower-cased, without repeats, and between one and maxTarget of them
    // when parse built the request.
    std::vector<std::string> target;
    // Empty when the request ended without a kind word, or when that word was the whole target.
    std::optional<std::string> kind;
    bool operator==(const Request&) const = default;
};

// Exactly one reason. The alternatives with a word carry the piece that caused the refusal; the
// others concern the request as a whole.
struct Refusal {
    struct StopWord {
        std::string word;
        bool operator==(const StopWord&) const = default;
    };
    struct SingleCharacter {
        std::string word;
        bool operator==(const SingleCharacter&) const = default;
    };
    struct Number {
        std::string word;
        bool operator==(const Number&) const = default;
    };
    struct Ordinal {
        std::string word;
        bool operator==(const Ordinal&) const = default;
    };
    struct Repeated {
        std::string word;
        bool operator==(const Repeated&) const = default;
    };
    struct Character {
        bool operator==(const Character&) const = default;
    };
    struct NoVerb {
        bool operator==(const NoVerb&) const = default;
    };
    struct NoTarget {
        bool operator==(const NoTarget&) const = default;
    };
    struct TooLong {
        bool operator==(const TooLong&) const = default;
    };
    std::variant<StopWord, SingleCharacter, Number, Ordinal, Repeated, Character, NoVerb, NoTarget, TooLong> value;
    bool operator==(const Refusal&) const = default;
};

struct Verdict {
    std::variant<Request, Refusal> value;
    // Null when the verdict is a refusal. The pointer refers into this verdict and is valid only
    // while the verdict lives unchanged.
    const Request* click() const { return std::get_if<Request>(&value); }
    bool operator==(const Verdict&) const = default;
};

const ToviPlatform::Text::WordSet& verbs();
const ToviPlatform::Text::WordSet& kinds();
const ToviPlatform::Text::WordSet& stopWords();

// Lower-case words of letters, numbers and inner apostrophes (for labels).
[[nodiscard]] std::vector<std::string> words(std::string_view text);
[[nodiscard]] Verdict parse(std::string_view request);
// Same test as parse, with each refusal reduced to an empty result.
[[nodiscard]] std::optional<Request> request(std::string_view text);
[[nodiscard]] bool isNumberedOrdinal(std::string_view word);

}  // namespace ToviAgent::ClickGrammar
