#pragma once
// Named questions put to the small decision model about a state text, and
// its answers.
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ToviCore {

struct DecisionOption {
    std::string label;  // answers name options by it
    std::string description;

    bool operator==(const DecisionOption&) const = default;
};

struct DecisionQuestion {
    // A choice among labelled options, or a yes-or-no question.
    struct Kind {
        struct Choice {
            std::vector<DecisionOption> options;
            bool operator==(const Choice&) const = default;
        };
        struct YesNo {
            bool operator==(const YesNo&) const = default;
        };
        using Value = std::variant<Choice, YesNo>;
        Value value;

        template <class T>
        requires std::is_constructible_v<Value, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Kind>)Kind(T&& payload)
            : value(std::forward<T>(payload)) {}

        static Kind choice(std::vector<DecisionOption> options) { return Kind(Choice{std::move(options)}); }
        static Kind yesNo() { return Kind(YesNo{}); }

        const Choice* asChoice() const { return std::get_if<Choice>(&value); }

        bool operator==(const Kind&) const = default;
    };

    std::string name;  // answers are keyed by it
    std::string instructions;
    Kind kind;

    bool operator==(const DecisionQuestion&) const = default;
};

struct DecisionAnswer {
    std::optional<std::string> choice;            // label of the chosen option
    std::map<std::string, double> probabilities;  // keyed by option label
    std::optional<double> confidence;
    std::optional<double> yes;  // probability of yes

    // The probability of the chosen label; nothing without a choice or an entry for it.
    [[nodiscard]] std::optional<double> choiceProbability() const;

    bool operator==(const DecisionAnswer&) const = default;
};

}  // namespace ToviCore
