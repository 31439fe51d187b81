#pragma once
// A key combination as the ordered key events that press it: the modifiers
// down in order (each carrying the bits held so far), the key down and up,
// the modifiers up in reverse. Pure: characters are resolved by the caller's
// function (the keyboard layout, or nothing for named keys only), and the
// two combinations that log the person out or lock the Mac are refused.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/EventPoster.h"
#include "ToviAct/Core/KeyCodes.h"
#include "ToviCore/Actions/KeyCombo.h"

namespace ToviAct {

struct KeyPlanError : std::exception {
    enum class Kind { refused, unknownKey };
    Kind kind = Kind::refused;
    std::string text;  // the refusal sentence, or the key as given

    KeyPlanError(Kind k, std::string t) : kind(k), text(std::move(t)) {}
    [[nodiscard]] const char* what() const noexcept override { return text.c_str(); }
    bool operator==(const KeyPlanError& other) const { return kind == other.kind && text == other.text; }
};

namespace KeyPlanner {

// From a key name to how the layout types it.
using Resolver = std::function<std::optional<KeyStroke>(std::string_view key)>;

// Answers nothing for every name: only named keys can be planned.
[[nodiscard]] Resolver namedOnly();

// Throws KeyPlanError: `refused` (unless allowRefused) before the key is
// looked at, `unknownKey` when neither the named keys nor the resolver know it.
[[nodiscard]] std::vector<KeyEventSpec> plan(const ToviCore::KeyCombo& combo, bool allowRefused,
                                             const Resolver& resolve);
// The sentence for a combination that is never sent (fn ignored).
[[nodiscard]] std::optional<std::string> refusal(const ToviCore::KeyCombo& combo);
// The flags of modifier names (the parser's aliases apply); none when one is
// not a modifier, 0 for no names.
[[nodiscard]] std::optional<std::uint64_t> flags(const std::vector<std::string>& modifierNames);

}  // namespace KeyPlanner
}  // namespace ToviAct
