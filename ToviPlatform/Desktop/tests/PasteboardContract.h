/*
 * A parameterized GoogleTest fixture runs the same cases on whichever back-end the factory
 * parameter builds. Each case gets a fresh harness in SetUp, works on the general board kept
 * there, and goes back to the harness for named boards or another app's copy. Change counts are
 * compared with one read inside the case, so a board may start at any count.
 */
#pragma once
// The pasteboards every desktop back-end must show: the general board
// gives back what was put there, type by type and item by item, counts
// every change, its own and another app's copy, and a named board is a
// board of its own.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, PasteboardContract, ::testing::Values(PasteboardFactory(makeBoards)));
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/Pasteboard.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Contract {

class PasteboardHarness {
public:
    virtual ~PasteboardHarness() = default;
    // Why this machine cannot stage the back-end; the suite then skips, saying so.
    virtual std::optional<std::string> missing() { return std::nullopt; }
    // SetUp and the named-board case each call this, so both calls must lead to the same boards:
    // text put on the board from the first is looked up by name through the second.
    virtual std::shared_ptr<Pasteboards> boards() = 0;
    // Another app copies `text`, as the person would there.
    virtual void anotherAppCopies(const std::string& text) = 0;
};
using PasteboardFactory = std::function<std::unique_ptr<PasteboardHarness>()>;

class PasteboardContract : public ::testing::TestWithParam<PasteboardFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        // GTEST_SKIP returns from SetUp, so boards() is not asked of a harness that cannot be
        // staged; general stays null and the case body does not run.
        if (auto why = harness->missing()) GTEST_SKIP() << *why;
        general = harness->boards()->general();
    }
    std::unique_ptr<PasteboardHarness> harness;
    std::shared_ptr<Pasteboard> general;
};

TEST_P(PasteboardContract, TheGeneralBoardGivesBackWhatWasPutAndCountsEachChange) {
    const auto start = general->changeCount();
    EXPECT_EQ(general->clearContents(), start + 1);
    EXPECT_EQ(general->itemCount(), 0u);
    EXPECT_EQ(general->string(), std::nullopt);
    ASSERT_TRUE(general->setString("Grüße, world"));
    // Empty data is still a value: the type is listed and reads back as "", where a type never set
    // gives nullopt. It joins the item setString made, so the clear and two sets make three
    // changes but one item.
    ASSERT_TRUE(general->setData(PasteboardType::transient, ""));
    EXPECT_EQ(general->changeCount(), start + 3);
    EXPECT_EQ(general->itemCount(), 1u);
    EXPECT_EQ(general->types(0),
              (std::vector<std::string>{std::string(PasteboardType::string), std::string(PasteboardType::transient)}));
    EXPECT_EQ(general->string(), "Grüße, world");
    EXPECT_EQ(general->data(0, PasteboardType::transient), "");
    EXPECT_EQ(general->data(0, PasteboardType::png), std::nullopt);
    ASSERT_TRUE(general->setString("again"));
    EXPECT_EQ(general->string(), "again") << "the type set again takes the new text";
    EXPECT_EQ(general->types(0).size(), 2u);
}

TEST_P(PasteboardContract, ItemsWrittenAreReadBackInTheirOrder) {
    general->clearContents();
    const std::string picture = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
    ASSERT_TRUE(general->writeItems({{{{std::string(PasteboardType::fileURL), "file:///home/a/one.txt"}}},
                                     {{{std::string(PasteboardType::fileURL), "file:///home/a/two%20words.txt"}}}}));
    EXPECT_EQ(general->itemCount(), 2u);
    EXPECT_EQ(general->types(1), std::vector<std::string>{std::string(PasteboardType::fileURL)});
    EXPECT_EQ(general->data(0, PasteboardType::fileURL), "file:///home/a/one.txt");
    EXPECT_EQ(general->data(1, PasteboardType::fileURL), "file:///home/a/two%20words.txt");
    // Without this clear, item 0 could still be the first file URL and not the picture.
    general->clearContents();
    ASSERT_TRUE(general->setData(PasteboardType::png, picture));
    EXPECT_EQ(general->data(0, PasteboardType::png), picture);
}

TEST_P(PasteboardContract, AnotherAppsCopyTakesTheBoardAndCounts) {
    general->clearContents();
    ASSERT_TRUE(general->setString("mine"));
    const auto before = general->changeCount();
    harness->anotherAppCopies("theirs");
    // The copy may arrive late, so the wait comes before the reads. Any rise passes, which lets a
    // back-end count one copy as several changes.
    EXPECT_TRUE(ToviTesting::eventually([&] { return general->changeCount() > before; }));
    EXPECT_EQ(general->string(), "theirs");
    EXPECT_EQ(general->types(0), std::vector<std::string>{std::string(PasteboardType::string)});
}

TEST_P(PasteboardContract, ANamedBoardIsABoardOfItsOwn) {
    auto boards = harness->boards();
    auto named = boards->named("org.lanternfly.contract.board");
    general->clearContents();
    ASSERT_TRUE(general->setString("general"));
    EXPECT_EQ(boards->named(generalPasteboardName)->string(), "general") << "the general board by its name";
    // Read after the general board was changed, so the two expected changes are this board's own
    // clear and set.
    const auto start = named->changeCount();
    named->clearContents();
    ASSERT_TRUE(named->setString("named"));
    EXPECT_EQ(named->changeCount(), start + 2);
    EXPECT_EQ(named->string(), "named");
    EXPECT_EQ(general->string(), "general");
    EXPECT_EQ(boards->named("org.lanternfly.contract.board")->string(), "named") << "the same board for the same name";
}

}  // namespace ToviPlatform::Contract
