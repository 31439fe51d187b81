#pragma once
// Whether a live element is still the one a look listed, and which of its
// siblings now holds a listed element that moved.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviAX/Registry/AXElementRegistry.h"

namespace ToviAct {

struct IdentityCheck {
    using Identity = ToviAX::AXElementRegistry::Identity;
    enum class Kind { same, changed, unknown };
    Kind kind = Kind::unknown;
    Identity now;  // the live identity when changed

    bool operator==(const IdentityCheck&) const = default;

    // `keyUnique`: one entry of the look holds the expected stable key;
    // `identifiers` and `table`: the row-identifier columns and the rows.
    [[nodiscard]] static IdentityCheck compare(const Identity& expected, const std::optional<Identity>& live,
                                               bool keyUnique, const std::vector<std::size_t>& identifiers,
                                               const std::vector<std::string>& table);

    struct Replacement {
        std::size_t index = 0;
        bool ambiguous = false;  // always false: ambiguity gives no answer
        bool operator==(const Replacement&) const = default;
    };
    // By identity alone: the one exact match (several: none), else the one
    // candidate of the same stable key that is the same row.
    [[nodiscard]] static std::optional<Replacement> pickReplacement(const Identity& expected,
                                                                    const std::vector<Identity>& candidates,
                                                                    bool keyUnique,
                                                                    const std::vector<std::size_t>& identifiers,
                                                                    const std::vector<std::string>& table);
};

}  // namespace ToviAct
