#pragma once
// An outline's rows over AT-SPI as a Mac's. Qt serves a tree view as a
// tree whose children are its header's cells, then the items of the rows
// that show (those under a collapsed row left out), row after row, one item
// a column; no accessible stands for a row itself. So the item of a row's
// first column stands as the row: AXRows are those items, in the order they
// show. A row is selected as its item's state says: Qt 6.4's
// Table.GetSelectedRows counts each row within its parent, not as the rows
// show. Rows are selected through the Table interface, which counts them as
// they show (AddRowSelection), and the selection is read back to confirm.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Linux/AtspiReplies.h"

namespace ToviPlatform::Linux {

namespace Atspi {

// One child of an outline as read: its role and its states.
struct OutlineChild {
    std::uint32_t role = 0;  // AtspiRole; 0 for one that did not answer
    States states;
};

// The places among an outline's `children` of its rows, in order: each
// row's first item, the header's cells left out. `columns` below 1 reads
// as one column.
[[nodiscard]] std::vector<std::size_t> rowPlaces(std::span<const OutlineChild> children, std::int32_t columns);

// A row's AXDisclosureLevel from its "level" attribute, where its toolkit
// tells one (Chromium's tree items: AT-SPI counts levels from 1, a Mac's
// outline from 0); none for no level or one that is not a whole number
// from 1. Qt 6.4 tells no level of a tree's rows.
[[nodiscard]] std::optional<std::int64_t> disclosureLevelOf(const std::map<std::string, std::string>& attributes);

}  // namespace Atspi

// What the row rules read and do of one outline.
class OutlineTable {
public:
    virtual ~OutlineTable() = default;
    // The outline's children as they are now; none when it does not answer.
    [[nodiscard]] virtual std::optional<std::vector<Atspi::OutlineChild>> children() = 0;
    // How many columns it has (the Table interface's); none when not told.
    [[nodiscard]] virtual std::optional<std::int32_t> columns() = 0;
    // The place of `object` among the outline's children; none when it is
    // not one of them.
    [[nodiscard]] virtual std::optional<std::int32_t> placeOf(const Atspi::ObjectRef& object) = 0;
    // The row `row` (counted as the rows show) added to the selection, or
    // taken from it. A toolkit may refuse (Qt keeps the last row of a
    // single selection), which the rules read back.
    virtual AXError selectRow(std::int32_t row, bool selected) = 0;
};

// AXSelectedRows set to `rows`: those rows selected and no others.
// illegalArgument for one that is not a row of the outline; cannotComplete
// when the toolkit leaves the selection otherwise.
[[nodiscard]] AXError setSelectedRows(OutlineTable& table, const std::vector<Atspi::ObjectRef>& rows);
// AXSelected of one row set: it added to the selection or taken from it.
// illegalArgument for an object that is not a row of the outline;
// cannotComplete when the toolkit leaves it as it was.
[[nodiscard]] AXError setRowSelected(OutlineTable& table, const Atspi::ObjectRef& row, bool selected);

}  // namespace ToviPlatform::Linux
