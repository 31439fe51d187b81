#pragma once
// The assistant's own name as the person reads it, and every name it answers
// to (lower-case, written as one word) when someone speaks or types to it.
#include <string>
#include <string_view>
#include <vector>

namespace ToviCore::AssistantName {

inline constexpr std::string_view display = "Lanternfly";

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

}  // namespace ToviCore::AssistantName
