#pragma once
// Table rows given as texts whose cells are joined by " | ": which columns
// hold row identifiers (distinct integers above 99), and whether two texts
// are the same row by them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviAct::RowIdentifiers {

// White space trimmed, every "," removed; none unless all that is left is a
// decimal integer that fits 64 bits.
[[nodiscard]] std::optional<std::int64_t> integer(std::string_view text);
// The identifier columns of the peers (none for fewer than 2), their values
// distinct over `table` (the peers when absent).
[[nodiscard]] std::vector<std::size_t> positions(const std::vector<std::string>& peers,
                                                 const std::optional<std::vector<std::string>>& table);
// None without positions; false as soon as b's identifier belongs to
// another row of the table; true when some identifier matched.
[[nodiscard]] std::optional<bool> sameRow(std::string_view a, std::string_view b,
                                          const std::vector<std::size_t>& positions,
                                          const std::vector<std::string>& table);

}  // namespace ToviAct::RowIdentifiers
