#pragma once
// A short request to go to another window ("switch to the other window",
// "next window", "flip windows") read and planned against the look's
// numbered windows without a model.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::WindowSwitch {

struct Ask {
    std::vector<std::string> noun;  // one to three lower-case words
    bool cycles = false;            // the request said "next"
    bool operator==(const Ask&) const = default;
};

struct Plan {
    struct Nothing {
        std::string sentence;
        bool operator==(const Nothing&) const = default;
    };
    std::variant<ToviCore::ScreenWindow, Nothing> value;
    const ToviCore::ScreenWindow* window() const { return std::get_if<ToviCore::ScreenWindow>(&value); }
    const Nothing* nothing() const { return std::get_if<Nothing>(&value); }
    bool operator==(const Plan&) const = default;
};

[[nodiscard]] std::vector<std::string> words(std::string_view text);
// The makers' words that never name an app on their own: "google", "microsoft", "apple", "mozilla".
[[nodiscard]] const ToviPlatform::Text::WordSet& vendorWords();
[[nodiscard]] std::optional<Ask> parse(std::string_view request);
[[nodiscard]] std::optional<Plan> plan(const Ask& ask, const std::vector<ToviCore::ScreenWindow>& windows);
[[nodiscard]] std::optional<Plan> plan(std::string_view request, const std::vector<ToviCore::ScreenWindow>& windows);
[[nodiscard]] std::string reply(const ToviCore::ScreenWindow& window, std::string_view frontApp);

}  // namespace ToviAgent::WindowSwitch
