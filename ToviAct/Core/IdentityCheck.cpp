/*
 * Judges whether an element read live is still the one recorded earlier, and finds that element
 * again among candidates. Both functions accept an equal role and label at once. Failing that,
 * they want the same role and stable key, plus a key that was unique or labels that point to the
 * same table row. They keep no state between calls.
 */
#include "ToviAct/Core/IdentityCheck.h"

#include "ToviAct/Core/RowIdentifiers.h"

namespace ToviAct {

namespace {

bool sameRow(const std::string& a, const std::string& b, const std::vector<std::size_t>& identifiers,
             const std::vector<std::string>& table) {
    // A row comparison without an answer counts as a different row, so doubt never produces a
    // match.
    return RowIdentifiers::sameRow(a, b, identifiers, table).value_or(false);
}

}  // namespace

IdentityCheck IdentityCheck::compare(const Identity& expected, const std::optional<Identity>& live, bool keyUnique,
                                     const std::vector<std::size_t>& identifiers,
                                     const std::vector<std::string>& table) {
    if (!live) return {Kind::unknown, {}};
    if (live->role == expected.role && live->label == expected.label) return {Kind::same, {}};
    if (live->role != expected.role || live->stableKey() != expected.stableKey()) return {Kind::changed, *live};
    // Role and key agree here and only the label differs. A key shared by several entries proves
    // nothing by itself, so the row has to match as well.
    if (keyUnique || sameRow(expected.label, live->label, identifiers, table)) return {Kind::same, {}};
    return {Kind::changed, *live};
}

std::optional<IdentityCheck::Replacement> IdentityCheck::pickReplacement(const Identity& expected,
                                                                         const std::vector<Identity>& candidates,
                                                                         bool keyUnique,
                                                                         const std::vector<std::size_t>& identifiers,
                                                                         const std::vector<std::string>& table) {
    std::vector<std::size_t> exact;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].role == expected.role && candidates[i].label == expected.label) exact.push_back(i);
    if (exact.size() == 1) return Replacement{exact.front(), false};
    // Several exact matches end the search, even with a unique key: the looser pass could not tell
    // them apart either.
    if (exact.size() > 1) return std::nullopt;
    const std::string key = expected.stableKey();
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Identity& c = candidates[i];
        if (c.role != expected.role) continue;
        if (c.label == expected.label ||
            (c.stableKey() == key && (keyUnique || sameRow(expected.label, c.label, identifiers, table))))
            near.push_back(i);
    }
    if (near.size() == 1) return Replacement{near.front(), false};
    return std::nullopt;
}

}  // namespace ToviAct
