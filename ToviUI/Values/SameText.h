#pragma once
// The window's comparison of texts: Unicode canonical equivalence, so a
// precomposed accented letter equals its decomposed form. The states that
// carry sentences compare their case, then their payloads with texts so.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/Values/UIModelServer.h"
#include "ToviUI/Values/UIServerHoursState.h"
#include "ToviUI/Values/UISettings.h"
#include "ToviUI/Values/UITask.h"

namespace ToviUI {

[[nodiscard]] bool sameText(std::string_view a, std::string_view b);
// Both absent, or both present with the same text.
[[nodiscard]] bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b);
[[nodiscard]] bool sameState(const UIListenerState& a, const UIListenerState& b);
[[nodiscard]] bool sameState(const UIModelTest& a, const UIModelTest& b);
[[nodiscard]] bool sameState(const UIModelServer& a, const UIModelServer& b);
[[nodiscard]] bool sameState(const UIServerHoursState& a, const UIServerHoursState& b);
// The same keys, each with the same text.
[[nodiscard]] bool sameTexts(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b);

// The comparisons as function objects, for observed fields.
struct SameText {
    bool operator()(std::string_view a, std::string_view b) const { return sameText(a, b); }
};
struct SameOptionalText {
    bool operator()(const std::optional<std::string>& a, const std::optional<std::string>& b) const {
        return sameOptionalText(a, b);
    }
};
struct SameTexts {
    bool operator()(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) const {
        return sameTexts(a, b);
    }
};
struct SameState {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return sameState(a, b);
    }
};

}  // namespace ToviUI
