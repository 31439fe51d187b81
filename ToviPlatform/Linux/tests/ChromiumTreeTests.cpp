// A page's tree in Chromium over AT-SPI on the X stage: an outline whose
// rows are its tree items, each with the level the page gives it (Chromium
// tells it as the item's "level" attribute), its disclosure and its
// selection.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/tests/AtspiReads.h"
#include "ToviPlatform/Linux/tests/ChromiumApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

// The three items are siblings in one flat list, so only aria-level (1, 2, 1) places Inner under
// Folder. Folder alone carries aria-expanded and Inner alone is selected, which gives the checks
// on disclosure and selection one right answer each.
constexpr std::string_view files = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Files</title></head>
<body><ul role="tree" aria-label="Files">
<li role="treeitem" aria-level="1" aria-expanded="true" aria-selected="false">Folder</li>
<li role="treeitem" aria-level="2" aria-selected="true">Inner</li>
<li role="treeitem" aria-level="1" aria-selected="false">Leaf</li>
</ul></body></html>)";

TEST(ChromiumTree, APagesTreeIsAnOutlineOfRowsAtTheirLevels) {
    if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
    if (auto missing = ChromiumApp::missing()) GTEST_SKIP() << *missing;
    XStage stage;
    auto ax = makeAtspiAccessibility({.sessionBus = stage.sessionBus(), .display = stage.display()});
    ChromiumApp chromium(stage, files);
    const Element app = ax->applicationElement(chromium.pid());
    Element outline;
    // Chromium fills its accessibility tree some time after it starts, so each try searches afresh
    // from the application's windows and keeps nothing from the try before.
    ASSERT_TRUE(ToviTesting::eventually([&] {
        std::vector<Element> open;
        for (const auto& w : listOf(*ax, app, AXAttr::windows)) open.push_back(*w.as<Element>());
        // A breadth-first walk: children are appended to the list being walked, so it goes by
        // index, as push_back would invalidate iterators. The bound of 5000 ends a try on a tree
        // that is huge or keeps growing.
        for (std::size_t i = 0; i < open.size() && i < 5000; ++i) {
            if (textOf(*ax, open[i], AXAttr::role) == AXRoles::outline) {
                outline = open[i];
                // The first outline met decides the try. With fewer than three rows it counts as
                // not ready, and the next try looks again.
                return listOf(*ax, outline, AXAttr::rows).size() == 3;
            }
            for (const auto& k : listOf(*ax, open[i])) open.push_back(*k.as<Element>());
        }
        return false;
    })) << "Chromium never showed the page's tree of three items on the accessibility bus";
    std::vector<std::string> titles;
    std::vector<std::optional<double>> levels;
    for (const auto& r : listOf(*ax, outline, AXAttr::rows)) {
        const Element row = *r.as<Element>();
        EXPECT_EQ(textOf(*ax, row, AXAttr::subrole), AXSubroles::outlineRow);
        titles.push_back(textOf(*ax, row, AXAttr::title));
        auto level = ax->copyAttributeValue(row, AXAttr::disclosureLevel);
        // A level that failed or is no number becomes nullopt, so the comparison below reports it
        // in place of a crash on an empty value.
        levels.push_back(level.ok() && level.value ? level.value->number() : std::nullopt);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Folder", "Inner", "Leaf"}));
    // The page's levels 1, 2, 1 are each lowered by one.
    EXPECT_EQ(levels, (std::vector<std::optional<double>>{0, 1, 0})) << "a Mac's levels count from 0";
    const auto first =
        ax->copyAttributeValue(*listOf(*ax, outline, AXAttr::rows).front().as<Element>(), AXAttr::disclosing);
    // This asks only that a boolean is there, which makes the dereference below valid; whether it
    // is true is the next check.
    ASSERT_TRUE(first.ok() && first.value->as<bool>());
    EXPECT_TRUE(*first.value->as<bool>()) << "Folder is expanded";
    std::vector<std::string> selected;
    for (const auto& r : listOf(*ax, outline, AXAttr::selectedRows))
        selected.push_back(textOf(*ax, *r.as<Element>(), AXAttr::title));
    EXPECT_EQ(selected, std::vector<std::string>{"Inner"});
    // A tree of a page serves no Table interface to select its rows through.
    const auto settable = ax->isAttributeSettable(outline, AXAttr::selectedRows);
    ASSERT_TRUE(settable.ok());
    EXPECT_FALSE(*settable.value);
    // Even an empty selection is refused, so the error comes from the attribute itself and not
    // from a row named in the value.
    EXPECT_EQ(ax->setAttributeValue(outline, AXAttr::selectedRows, AttributeValue(AttributeValue::Array{})),
              AXErrors::attributeUnsupported);
}

}  // namespace
}  // namespace ToviPlatform::Linux
