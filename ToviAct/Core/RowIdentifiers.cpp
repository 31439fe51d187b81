/*
 * Splits joined rows into cells, finds the columns whose integers tell rows apart, and compares
 * two rows by them. positions derives column indexes from peer rows, and sameRow takes such
 * indexes and reads those columns in both texts. Both go through cellAt and integer, so a cell
 * that is missing or not a whole number gives none and cannot count as an identifier.
 */
#include "ToviAct/Core/RowIdentifiers.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "ToviPlatform/Text/Text.h"

namespace ToviAct::RowIdentifiers {

namespace {

std::vector<std::string> cells(std::string_view row) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = row.find(" | ", start);
        if (at == std::string_view::npos) {
            out.emplace_back(row.substr(start));
            return out;
        }
        out.emplace_back(row.substr(start, at - start));
        start = at + 3;
    }
}

std::optional<std::int64_t> cellAt(const std::vector<std::string>& row, std::size_t column) {
    if (column >= row.size()) return std::nullopt;
    return integer(row[column]);
}

}  // namespace

std::optional<std::int64_t> integer(std::string_view text) {
    std::string digits = ToviPlatform::Text::trimmed(text);
    std::erase(digits, ',');
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    // from_chars takes no leading plus, so it is stepped over: "+1,234" gives 1234, while "12a"
    // stops before the end and gives none.
    if (*first == '+') ++first;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

std::vector<std::size_t> positions(const std::vector<std::string>& peers,
                                   const std::optional<std::vector<std::string>>& table) {
    if (peers.size() < 2) return {};
    std::vector<std::vector<std::string>> split;
    // The shortest peer sets the limit, so each column tried exists in every peer.
    std::size_t columns = SIZE_MAX;
    for (const auto& peer : peers) {
        split.push_back(cells(peer));
        columns = std::min(columns, split.back().size());
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : table.value_or(peers)) rows.push_back(cells(row));
    std::vector<std::size_t> out;
    for (std::size_t column = 0; column < columns; ++column) {
        const bool allIdentifiers = std::all_of(split.begin(), split.end(), [&](const auto& peer) {
            auto value = cellAt(peer, column);
            return value && *value > 99;
        });
        if (!allIdentifiers) continue;
        // Peers "101 | Ann" and "102 | Bob" qualify column 0, but a table with 101 there twice
        // rules it out. Table cells that are no integer are skipped.
        std::set<std::int64_t> seen;
        bool distinct = true;
        for (const auto& row : rows)
            if (auto value = cellAt(row, column); value && !seen.insert(*value).second) distinct = false;
        if (distinct) out.push_back(column);
    }
    return out;
}

std::optional<bool> sameRow(std::string_view a, std::string_view b, const std::vector<std::size_t>& positions,
                            const std::vector<std::string>& table) {
    if (positions.empty()) return std::nullopt;
    const auto left = cells(a), right = cells(b);
    bool matched = false;
    for (std::size_t column : positions) {
        const auto x = cellAt(left, column), y = cellAt(right, column);
        if (!x || !y) continue;
        if (*x == *y) {
            matched = true;
            continue;
        }
        // A differing value counts against b only when another row holds it: with a at 101 and b
        // at 102, a table row with 102 gives false at once, even after a match in an earlier
        // column.
        for (const auto& other : table) {
            if (other == a) continue;
            if (cellAt(cells(other), column) == y) return false;
        }
    }
    return matched;
}

}  // namespace ToviAct::RowIdentifiers
