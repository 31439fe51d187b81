/*
 * Converts the window's enumerated choices to and from the fixed texts that stand for them. Each
 * enumeration has one word table that serves both directions: rawValue uses the value's number as
 * an index, and fromRaw searches for the text and turns the index it finds back into a value.
 */
#include "ToviUI/State/UIChoices.h"

#include <array>
#include <cstddef>

namespace ToviUI {

namespace {

// The words of an enumeration, indexed by its cases in declaration order.
template <class E, std::size_t N>
struct Words {
    // A word's position is its meaning, so the enumeration must number its cases from 0 without
    // gaps, in the same order as the words.
    std::array<std::string_view, N> words;

    // `at` throws std::out_of_range for a value past the table instead of reading outside it.
    [[nodiscard]] std::string_view of(E value) const { return words.at(static_cast<std::size_t>(value)); }
    // Matches the whole text with case: in listenModes "wakeWord" gives index 2, while "wakeword"
    // gives nullopt.
    [[nodiscard]] std::optional<E> find(std::string_view text) const {
        for (std::size_t i = 0; i < N; ++i)
            if (words[i] == text) return static_cast<E>(i);
        return std::nullopt;
    }
};

// Giving fewer words than N still compiles and leaves empty views at the end, which `find` would
// match for an empty text.
constexpr Words<UIListenMode, 3> listenModes{{"off", "continuous", "wakeWord"}};
constexpr Words<UIAutonomy, 5> autonomies{{"guide", "review", "careful", "balanced", "autonomous"}};
constexpr Words<UITakeover, 2> takeovers{{"stop", "ignore"}};
constexpr Words<UIInputStyle, 2> inputStyles{{"reliable", "background"}};
constexpr Words<UIProvider, 7> providers{
    {"selfHosted", "chatGPTPlan", "openAI", "anthropic", "gemini", "openRouter", "demo"}};
constexpr Words<UIServerHost, 2> serverHosts{{"aws", "runpod"}};
constexpr Words<UIServerRepeat, 3> serverRepeats{{"once", "weekdays", "everyDay"}};

}  // namespace

std::string_view rawValue(UIListenMode value) { return listenModes.of(value); }
std::string_view rawValue(UIAutonomy value) { return autonomies.of(value); }
std::string_view rawValue(UITakeover value) { return takeovers.of(value); }
std::string_view rawValue(UIInputStyle value) { return inputStyles.of(value); }
std::string_view rawValue(UIProvider value) { return providers.of(value); }
std::string_view rawValue(UIServerHost value) { return serverHosts.of(value); }
std::string_view rawValue(UIServerRepeat value) { return serverRepeats.of(value); }

template <>
std::optional<UIListenMode> fromRaw<UIListenMode>(std::string_view text) {
    return listenModes.find(text);
}
template <>
std::optional<UIAutonomy> fromRaw<UIAutonomy>(std::string_view text) {
    return autonomies.find(text);
}
template <>
std::optional<UITakeover> fromRaw<UITakeover>(std::string_view text) {
    return takeovers.find(text);
}
template <>
std::optional<UIInputStyle> fromRaw<UIInputStyle>(std::string_view text) {
    return inputStyles.find(text);
}
template <>
std::optional<UIProvider> fromRaw<UIProvider>(std::string_view text) {
    return providers.find(text);
}
template <>
std::optional<UIServerHost> fromRaw<UIServerHost>(std::string_view text) {
    return serverHosts.find(text);
}
template <>
std::optional<UIServerRepeat> fromRaw<UIServerRepeat>(std::string_view text) {
    return serverRepeats.find(text);
}

// Every value other than runpod reads as "AWS", so a further host needs its own branch here.
std::string_view displayTitle(UIServerHost value) { return value == UIServerHost::runpod ? "Runpod" : "AWS"; }

}  // namespace ToviUI
