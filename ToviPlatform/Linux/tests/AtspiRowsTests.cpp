/*
 * Checks how an outline's children are turned into rows, how a row's level is read from its
 * attributes, and how rows are selected through an OutlineTable. The first two are tried with
 * plain tables of input and expected answer. Selection runs against FakeOutline, which logs each
 * selectRow call and changes its own selection as its switches tell. The tests then compare the
 * returned AXError with the log and with what is really selected, since a toolkit's own answer to
 * a call may differ from what it did.
 */
#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiRows.h"

namespace ToviPlatform::Linux {
namespace {

using Atspi::ObjectRef;
using Atspi::OutlineChild;

constexpr std::uint32_t header = ATSPI_ROLE_COLUMN_HEADER, cell = ATSPI_ROLE_TABLE_CELL;

OutlineChild child(std::uint32_t role, bool selected = false) {
    OutlineChild c{.role = role};
    // States are one bit each by number; the one is widened to 64 bits first so that a state
    // numbered above 31 can be shifted too.
    if (selected) c.states.bits |= std::uint64_t{1} << ATSPI_STATE_SELECTED;
    return c;
}

TEST(AtspiRows, ARowIsItsFirstColumnsItemTheHeaderLeftOut) {
    struct Case {
        std::vector<OutlineChild> children;
        std::int32_t columns;
        std::vector<std::size_t> places;
    };
    // Places are indexes into all the children, headers counted. With two headers and two columns
    // the cells stand at 2 to 5, and the first of each pair is at 2 and 4. A count of columns
    // below one is read as one.
    const Case cases[] = {
        {{child(header), child(cell), child(cell), child(cell)}, 1, {1, 2, 3}},  // Qt's tree of one column
        {{child(header), child(header), child(cell), child(cell), child(cell), child(cell)}, 2, {2, 4}},
        {{child(cell), child(cell), child(cell)}, 1, {0, 1, 2}},   // no header
        {{child(cell), child(cell), child(cell)}, 0, {0, 1, 2}},   // no columns told: one
        {{child(cell), child(cell), child(cell)}, -3, {0, 1, 2}},  // nor a count that makes sense
        {{child(header)}, 1, {}},
        {{}, 1, {}},
        {{child(0), child(cell)}, 2, {0}},  // a child that did not answer still takes its place
    };
    for (const Case& c : cases) EXPECT_EQ(Atspi::rowPlaces(c.children, c.columns), c.places) << c.columns;
}

TEST(AtspiRows, ALevelCountsFromZeroWhereTheToolkitTellsOne) {
    struct Case {
        const char* told;
        std::optional<std::int64_t> level;
    };
    // The toolkit's level starts at 1 and the answer at 0, so "12" gives 11 while "0" and "-1"
    // give none. The whole text must be a number: a trailing letter or leading space voids it, and
    // so does a value too large for 64 bits.
    for (const Case& c : {Case{"1", 0}, Case{"2", 1}, Case{"12", 11}, Case{"0", std::nullopt}, Case{"-1", std::nullopt},
                          Case{"", std::nullopt}, Case{"2a", std::nullopt}, Case{" 2", std::nullopt},
                          Case{"99999999999999999999", std::nullopt}}) {
        EXPECT_EQ(Atspi::disclosureLevelOf({{"level", c.told}}), c.level) << c.told;
    }
    EXPECT_EQ(Atspi::disclosureLevelOf({}), std::nullopt) << "Qt's rows tell none";
    EXPECT_EQ(Atspi::disclosureLevelOf({{"posinset", "2"}}), std::nullopt);
}

// An outline of one column as Qt serves it: a header cell, then a cell a
// row. Children's paths are "/row<n>"; selecting keeps Qt's ways: a single
// selection clears the others first and will not take its last row away,
// and (when `parentCounted`) a row taken away is counted within its parent,
// so it takes the wrong one.
class FakeOutline : public OutlineTable {
public:
    explicit FakeOutline(std::size_t rows, bool single) : selected_(rows, false), single_(single) {}

    std::optional<std::vector<OutlineChild>> children() override {
        if (silent) return std::nullopt;
        std::vector<OutlineChild> out{child(header)};
        for (bool s : selected_) out.push_back(child(cell, s));
        return out;
    }
    std::optional<std::int32_t> columns() override { return 1; }
    std::optional<std::int32_t> placeOf(const ObjectRef& object) override {
        if (object.bus != ":1.5" || object.path.rfind("/row", 0) != 0) return std::nullopt;
        // The header holds place 0, so "/row1" is at place 2 among children(), one more than its
        // index in selected_.
        return std::stoi(object.path.substr(4)) + 1;
    }
    AXError selectRow(std::int32_t row, bool selected) override {
        // Logged before anything can refuse, so calls holds the attempts that failed as well.
        calls.push_back((selected ? "+" : "-") + std::to_string(row));
        if (refuses) return AXErrors::failure;
        auto& rows = selected_;
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return AXErrors::failure;
        const auto count = std::count(rows.begin(), rows.end(), true);
        // Counts before changing anything: with one row left selected, a single selection refuses
        // the removal and stays as it was.
        if (!selected && single_ && count == 1) return AXErrors::failure;
        if (selected && single_) std::fill(rows.begin(), rows.end(), false);
        // With wrongRowTaken a removal clears row 0 whichever row was asked for, and still reports
        // success; only reading the children again shows it.
        rows[static_cast<std::size_t>(!selected && wrongRowTaken ? 0 : row)] = selected;
        return AXErrors::success;
    }
    std::vector<bool> selection() const { return selected_; }

    bool silent = false, refuses = false, wrongRowTaken = false;
    std::vector<std::string> calls;

private:
    std::vector<bool> selected_;
    bool single_;
};

ObjectRef row(int n) { return {":1.5", "/row" + std::to_string(n)}; }

// The rows asked for replace the selection. From rows 0 and 2 to rows 2 and 3, row 0 goes, row 3
// comes and row 2 ends selected; an empty list clears all.
TEST(AtspiRows, SelectedRowsAreThoseGivenAndNoOthers) {
    FakeOutline single(3, true);
    EXPECT_EQ(setSelectedRows(single, {row(1)}), AXErrors::success);
    EXPECT_EQ(single.selection(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(setSelectedRows(single, {row(2)}), AXErrors::success);
    EXPECT_EQ(single.selection(), (std::vector<bool>{false, false, true}));
    // The "-1" is refused, as row 1 is the last one selected, yet "+2" then clears it. A refused
    // removal must therefore not end the work early; the selection at the end decides the result.
    EXPECT_EQ(single.calls, (std::vector<std::string>{"+1", "-1", "+2"})) << "the others go first";

    FakeOutline many(4, false);
    EXPECT_EQ(setSelectedRows(many, {row(0), row(2)}), AXErrors::success);
    EXPECT_EQ(setSelectedRows(many, {row(2), row(3)}), AXErrors::success);
    EXPECT_EQ(many.selection(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(setSelectedRows(many, {}), AXErrors::success);
    EXPECT_EQ(many.selection(), (std::vector<bool>(4, false)));
}

TEST(AtspiRows, ASelectionTheToolkitLeavesOtherwiseCannotComplete) {
    // Qt keeps the last row of a single selection.
    FakeOutline single(2, true);
    ASSERT_EQ(setSelectedRows(single, {row(0)}), AXErrors::success);
    EXPECT_EQ(setSelectedRows(single, {}), AXErrors::cannotComplete);
    // A wanted row taken by mistake is added again; an unwanted one left stays told.
    FakeOutline nested(3, false);
    ASSERT_EQ(setSelectedRows(nested, {row(0), row(2)}), AXErrors::success);
    nested.wrongRowTaken = true;
    // Removing row 2 clears row 0 instead, leaving only row 2. Rows 0 and 1 are then added, so row
    // 0 must be judged by its state after the removals, not before. Row 2 is still selected, hence
    // cannotComplete.
    EXPECT_EQ(setSelectedRows(nested, {row(0), row(1)}), AXErrors::cannotComplete);
    EXPECT_EQ(nested.selection(), (std::vector<bool>{true, true, true}));
    FakeOutline refusing(2, false);
    refusing.refuses = true;
    // The fake's own failure is not passed on: the caller hears cannotComplete, as it does when
    // the children cannot be read.
    EXPECT_EQ(setSelectedRows(refusing, {row(1)}), AXErrors::cannotComplete);
    FakeOutline silent(2, false);
    silent.silent = true;
    EXPECT_EQ(setSelectedRows(silent, {row(1)}), AXErrors::cannotComplete);
}

TEST(AtspiRows, OnlyTheOutlinesRowsCanBeSelected) {
    FakeOutline outline(2, false);
    // Another bus name, a path that is no row, and row 5 of an outline of two, whose place 6 lies
    // past its three children.
    for (const ObjectRef& other : {ObjectRef{":1.9", "/row0"}, ObjectRef{":1.5", "/button"}, row(5)}) {
        // Row 0 is valid and comes first, yet it must not be selected: every row is checked before
        // the first call.
        EXPECT_EQ(setSelectedRows(outline, {row(0), other}), AXErrors::illegalArgument) << other.path;
        EXPECT_EQ(setRowSelected(outline, other, true), AXErrors::illegalArgument) << other.path;
    }
    EXPECT_TRUE(outline.calls.empty()) << "nothing changed";
    EXPECT_EQ(outline.selection(), (std::vector<bool>{false, false}));
}

TEST(AtspiRows, ARowSelectedAloneIsConfirmed) {
    FakeOutline outline(3, false);
    EXPECT_EQ(setRowSelected(outline, row(2), true), AXErrors::success);
    EXPECT_EQ(setRowSelected(outline, row(2), true), AXErrors::success);
    // The second request finds row 2 selected and succeeds without a call, so the log holds a
    // single "+2".
    EXPECT_EQ(outline.calls, std::vector<std::string>{"+2"}) << "one already selected is left";
    EXPECT_EQ(setRowSelected(outline, row(2), false), AXErrors::success);
    EXPECT_EQ(outline.selection(), (std::vector<bool>(3, false)));
    FakeOutline single(2, true);
    ASSERT_EQ(setRowSelected(single, row(1), true), AXErrors::success);
    EXPECT_EQ(setRowSelected(single, row(1), false), AXErrors::cannotComplete) << "Qt keeps its last row";
}

}  // namespace
}  // namespace ToviPlatform::Linux
