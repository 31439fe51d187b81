#include "ToviPlatform/Linux/AtspiRows.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <set>

#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviPlatform::Linux {

using Atspi::ObjectRef;
using Atspi::OutlineChild;

namespace Atspi {

namespace {

bool isHeader(std::uint32_t role) {
    return role == ATSPI_ROLE_COLUMN_HEADER || role == ATSPI_ROLE_TABLE_COLUMN_HEADER ||
           role == ATSPI_ROLE_ROW_HEADER || role == ATSPI_ROLE_TABLE_ROW_HEADER;
}

}  // namespace

std::vector<std::size_t> rowPlaces(std::span<const OutlineChild> children, std::int32_t columns) {
    const std::size_t perRow = columns < 1 ? 1 : static_cast<std::size_t>(columns);
    std::vector<std::size_t> out;
    std::size_t items = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (isHeader(children[i].role)) continue;
        if (items++ % perRow == 0) out.push_back(i);
    }
    return out;
}

std::optional<std::int64_t> disclosureLevelOf(const std::map<std::string, std::string>& attributes) {
    const auto it = attributes.find("level");
    if (it == attributes.end() || it->second.empty() || it->second.size() > 9) return std::nullopt;
    std::int64_t level = 0;
    for (char c : it->second) {
        if (c < '0' || c > '9') return std::nullopt;
        level = level * 10 + (c - '0');
    }
    if (level < 1) return std::nullopt;
    return level - 1;
}

}  // namespace Atspi

namespace {

// The outline's rows as they show now: each row's place among the children
// and whether it is selected; none when the outline does not answer.
struct Shown {
    std::vector<std::size_t> places;
    std::vector<bool> selected;
};
std::optional<Shown> shownRows(OutlineTable& table) {
    auto children = table.children();
    if (!children) return std::nullopt;
    Shown out;
    out.places = Atspi::rowPlaces(*children, table.columns().value_or(1));
    for (std::size_t place : out.places) out.selected.push_back((*children)[place].states.has(ATSPI_STATE_SELECTED));
    return out;
}

// The row (counted as the rows show) that `object` stands for; none when it is not one.
std::optional<std::int32_t> rowOf(OutlineTable& table, const Shown& shown, const ObjectRef& object) {
    const auto place = table.placeOf(object);
    if (!place || *place < 0) return std::nullopt;
    const auto at = std::find(shown.places.begin(), shown.places.end(), static_cast<std::size_t>(*place));
    if (at == shown.places.end()) return std::nullopt;
    return static_cast<std::int32_t>(at - shown.places.begin());
}

// An answer that ends the change at once: the outline or the bus gone or silent.
bool ends(AXError e) { return e == AXErrors::cannotComplete || e == AXErrors::invalidUIElement; }

}  // namespace

AXError setSelectedRows(OutlineTable& table, const std::vector<ObjectRef>& rows) {
    const auto before = shownRows(table);
    if (!before) return AXErrors::cannotComplete;
    std::set<std::int32_t> wanted;
    for (const ObjectRef& object : rows) {
        const auto row = rowOf(table, *before, object);
        if (!row) return AXErrors::illegalArgument;
        wanted.insert(*row);
    }
    // The others go first: Qt takes a row from its parent's count when it
    // unselects one, so a wanted row it took by mistake is added again below.
    for (std::size_t row = 0; row < before->selected.size(); ++row)
        if (before->selected[row] && wanted.count(static_cast<std::int32_t>(row)) == 0)
            if (AXError e = table.selectRow(static_cast<std::int32_t>(row), false); ends(e)) return e;
    for (std::int32_t row : wanted)
        if (AXError e = table.selectRow(row, true); ends(e)) return e;
    const auto after = shownRows(table);
    if (!after) return AXErrors::cannotComplete;
    for (std::size_t row = 0; row < after->selected.size(); ++row)
        if (after->selected[row] != (wanted.count(static_cast<std::int32_t>(row)) != 0))
            return AXErrors::cannotComplete;
    return AXErrors::success;
}

AXError setRowSelected(OutlineTable& table, const ObjectRef& object, bool selected) {
    const auto before = shownRows(table);
    if (!before) return AXErrors::cannotComplete;
    const auto row = rowOf(table, *before, object);
    if (!row) return AXErrors::illegalArgument;
    if (before->selected[static_cast<std::size_t>(*row)] == selected) return AXErrors::success;
    if (AXError e = table.selectRow(*row, selected); ends(e)) return e;
    const auto after = shownRows(table);
    if (!after) return AXErrors::cannotComplete;
    const auto now = rowOf(table, *after, object);
    if (!now || after->selected[static_cast<std::size_t>(*now)] != selected) return AXErrors::cannotComplete;
    return AXErrors::success;
}

}  // namespace ToviPlatform::Linux
