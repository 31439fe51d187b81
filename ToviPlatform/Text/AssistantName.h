#pragma once
// The assistant's own name as the person reads it, and every name it answers
// to (lower-case, written as one word) when someone speaks or types to it.
// Kept this low so that every component's sentences take it from here.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ToviPlatform::AssistantName {

inline constexpr std::string_view display = "Lanternfly";

// `text` with the display name written in place of every "@NAME@": the
// person's sentences and the prompts are written around the name this way.
[[nodiscard]] inline std::string named(std::string_view text) {
    static constexpr std::string_view mark = "@NAME@";
    std::string out;
    out.reserve(text.size() + display.size());
    for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark)) {
        out.append(text.substr(0, at)).append(display);
        text.remove_prefix(at + mark.size());
    }
    return out.append(text);
}

// The product word and the forms speech recognition writes for it.
inline constexpr std::string_view productWord = "tovi";
inline const std::vector<std::string>& productWordHeard() {
    static const std::vector<std::string> forms{"tovy", "tovey", "tovie", "tovee", "tobi", "toevee"};
    return forms;
}

// "lanternfly", "tovi" and the heard forms of "tovi".
inline const std::vector<std::string>& answersTo() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out{"lanternfly", std::string(productWord)};
        for (const auto& form : productWordHeard()) out.push_back(form);
        return out;
    }();
    return names;
}

inline bool isAnswerName(std::string_view word) {
    for (const auto& name : answersTo())
        if (name == word) return true;
    return false;
}

}  // namespace ToviPlatform::AssistantName
