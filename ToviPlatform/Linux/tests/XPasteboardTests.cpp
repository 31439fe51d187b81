// The clipboard of the X display, on an X stage of the test's own: what
// the board holds served to other clients, what another client owns read
// (text, files, a picture), the change count, 10 MB either way, the hand-
// over to a clipboard manager, and the faults: an owner that never answers
// and one that goes away in the middle of a transfer.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/XPasteboard.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestClipboard.h"
#include "ToviPlatform/System/Log.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

using Testing::OwnerWay;
using Testing::TestOwner;
using Testing::TestRequestor;
using ToviTesting::eventually;

// The eight bytes of the PNG signature followed by plain text. It is no picture that could be
// decoded, so tests using it show that the bytes pass through unchanged.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// Gives each test a display of its own and gathers the log's clipboard messages, so that a test
// can check the reason given as well as the missing result.
class XClipboardOnTheStage : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = XStage::missingPiece({.windowManager = false, .accessibility = false}))
            GTEST_SKIP() << *missing;
        stage.emplace(XStageOptions{.windowManager = false, .accessibility = false});
        // Records may be logged from other threads, so the list is written under the lock that
        // toldOf also takes.
        setLogSinkForTesting([this](const LogRecord& r) {
            std::lock_guard<std::mutex> guard(lock);
            if (r.category == "clipboard") told.push_back(r.message);
        });
    }
    // GoogleTest runs this after a skipped SetUp too. The sink refers to the fixture's lock and
    // list, so it is replaced before they are destroyed.
    void TearDown() override { setLogSinkForTesting({}); }
    // Overwrites whatever display the caller chose with the stage's, so callers set the other
    // choices alone. A function that returns a value cannot use ASSERT_TRUE, so a failure here is
    // recorded and the null result is still returned.
    std::shared_ptr<XPasteboards> open(XPasteboardChoices choices = {}) {
        choices.display = stage->display();
        std::string why;
        auto boards = XPasteboards::open(choices, &why);
        EXPECT_TRUE(boards) << why;
        return boards;
    }
    bool toldOf(const std::string& words) {
        std::lock_guard<std::mutex> guard(lock);
        return std::any_of(told.begin(), told.end(), [&](const auto& m) { return m.find(words) != std::string::npos; });
    }

    std::optional<XStage> stage;
    std::mutex lock;
    std::vector<std::string> told;
};

TEST_F(XClipboardOnTheStage, WhatTheBoardHoldsIsServedToOtherClients) {
    auto boards = open();
    auto board = boards->general();
    board->clearContents();
    ASSERT_TRUE(board->setString("Grüße"));
    // The marker carries no bytes, yet it must still be listed among the targets: an empty value
    // counts as held.
    ASSERT_TRUE(board->setData(PasteboardType::transient, ""));
    TestRequestor paster(stage->display());
    const auto targets = paster.targets();
    for (const auto* target :
         {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "org.nspasteboard.TransientType"})
        EXPECT_NE(std::find(targets.begin(), targets.end(), target), targets.end()) << target;
    EXPECT_EQ(paster.paste("UTF8_STRING"), std::make_pair(std::string("UTF8_STRING"), std::string("Grüße")));
    // STRING is Latin-1, so ü and ß are one byte each. The literal is split before the e because
    // \xdfe would be read as a single hexadecimal escape.
    EXPECT_EQ(paster.paste("STRING"), std::make_pair(std::string("STRING"), std::string("Gr\xfc\xdf"
                                                                                        "e")));
    EXPECT_EQ(paster.paste("image/png"), std::nullopt) << "what it does not hold is refused";

    board->clearContents();
    ASSERT_TRUE(board->writeItems({{{{std::string(PasteboardType::fileURL), "file:///home/a/one.txt"}}},
                                   {{{std::string(PasteboardType::fileURL), "file:///home/a/two%20words.txt"}}}}));
    // Two items with one file each become a single list, one URL to a line, each line ended by CR
    // LF, and the escaped space stays escaped.
    EXPECT_EQ(paster.paste("text/uri-list")->second, "file:///home/a/one.txt\r\nfile:///home/a/two%20words.txt\r\n");
    EXPECT_EQ(paster.paste("UTF8_STRING"), std::nullopt);
    board->clearContents();
    ASSERT_TRUE(board->setData(PasteboardType::png, png));
    EXPECT_EQ(paster.paste("image/png"), std::make_pair(std::string("image/png"), png));
    EXPECT_EQ(board->types(0), std::vector<std::string>{std::string(PasteboardType::png)});
}

TEST_F(XClipboardOnTheStage, WhatAnotherClientOwnsIsReadAsThePasteboardsTypes) {
    auto boards = open();
    auto board = boards->general();
    // The list's first line begins with # and is a comment, so two files remain and make two
    // items. The text and the picture go with the first item, beside its file. The last target has
    // no counterpart on the board, which is why item 0 has three types and not four.
    TestOwner other(stage->display(), {{"UTF8_STRING", "from elsewhere"},
                                       {"text/uri-list", "# two files\r\nfile:///x/one.txt\r\nfile:///x/two.txt\r\n"},
                                       {"image/png", png},
                                       {"text/x-moz-url", "ignored"}});
    ASSERT_TRUE(eventually([&] { return board->itemCount() == 2; })) << "one item for each file";
    const auto types = board->types(0);
    for (const auto type : {PasteboardType::string, PasteboardType::fileURL, PasteboardType::png})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
    EXPECT_EQ(types.size(), 3u);
    EXPECT_EQ(board->types(1), std::vector<std::string>{std::string(PasteboardType::fileURL)});
    EXPECT_EQ(board->string(), "from elsewhere");
    EXPECT_EQ(board->data(0, PasteboardType::fileURL), "file:///x/one.txt");
    EXPECT_EQ(board->data(1, PasteboardType::fileURL), "file:///x/two.txt");
    EXPECT_EQ(board->data(0, PasteboardType::png), png);
    EXPECT_EQ(board->data(0, PasteboardType::html), std::nullopt);
}

TEST_F(XClipboardOnTheStage, TheChangeCountRisesWithEachChangeAndEachNewOwner) {
    auto boards = open();
    auto board = boards->general();
    const auto start = board->changeCount();
    // Clearing and writing each count once: from a start of 5, clearing gives 6 and setting the
    // string gives 7.
    EXPECT_EQ(board->clearContents(), start + 1);
    ASSERT_TRUE(board->setString("mine"));
    EXPECT_EQ(board->changeCount(), start + 2);
    std::int64_t whileTheirs = 0;
    {
        // The owner lives for this block alone. Its end takes the selection away, which must count
        // as one more change and leave the board empty rather than still holding "theirs".
        TestOwner other(stage->display(), {{"UTF8_STRING", "theirs"}});
        EXPECT_TRUE(eventually([&] { return board->changeCount() > start + 2; })) << "another client took it";
        EXPECT_EQ(board->string(), "theirs");
        whileTheirs = board->changeCount();
    }
    EXPECT_TRUE(eventually([&] { return board->changeCount() > whileTheirs; })) << "its owner went: empty now";
    EXPECT_EQ(board->itemCount(), 0u);
    EXPECT_EQ(board->string(), std::nullopt);
}

TEST_F(XClipboardOnTheStage, AnOwnerThatNeverAnswersGivesNothingWithinTheBoundAndSaysWhy) {
    auto boards = open({.answerSeconds = 0.5});
    auto board = boards->general();
    TestOwner silent(stage->display(), {{"UTF8_STRING", "never sent"}}, OwnerWay::answersNothing);
    // Another client's taking of the clipboard raises the count even though that client answers
    // nothing, so this wait ends without any reply from it.
    ASSERT_TRUE(eventually([&] { return board->changeCount() > 0; }));
    EXPECT_EQ(board->itemCount(), 0u);
    EXPECT_EQ(board->string(), std::nullopt);
    // Shows that the board did ask, so the empty results above come from the unanswered request
    // and not from an owner that went unnoticed.
    EXPECT_GT(silent.requests(), 0);
    EXPECT_TRUE(toldOf("did not hand over TARGETS in time"));
}

TEST_F(XClipboardOnTheStage, AnOwnerThatGoesAwayInTheMiddleOfATransferGivesNothing) {
    auto boards = open({.answerSeconds = 2});
    auto board = boards->general();
    const std::string large(1u << 20, 'x');
    TestOwner leaving(stage->display(), {{"UTF8_STRING", large}}, OwnerWay::goesAwayMidway, 64u << 10);
    ASSERT_TRUE(eventually([&] { return board->changeCount() > 0; }));
    // The text is 1 MiB and its owner leaves before all of it is sent. The read must give nothing,
    // not the bytes that had arrived by then.
    EXPECT_EQ(board->string(), std::nullopt) << "never a part of it";
    EXPECT_TRUE(leaving.gone());
    EXPECT_TRUE(toldOf("in the middle of handing over UTF8_STRING"));
}

TEST_F(XClipboardOnTheStage, TenMegabytesGoEitherWayInPieces) {
    auto boards = open();
    auto board = boards->general();
    std::string ten(10u << 20, 'a');
    // Marks every 4096th byte with a letter that steps through the alphabet: offset 4096 holds b,
    // 102400 holds z and 106496 holds a again. Pieces lost or put in the wrong order then change
    // the text, which 10,485,760 equal bytes might hide.
    for (std::size_t i = 0; i < ten.size(); i += 4096) ten[i] = static_cast<char>('a' + (i / 4096) % 26);
    ASSERT_TRUE(board->setString(ten));
    TestRequestor paster(stage->display());
    const auto pasted = paster.paste("UTF8_STRING");
    ASSERT_TRUE(pasted);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not both ten-megabyte
    // strings.
    EXPECT_TRUE(pasted->second == ten) << pasted->second.size() << " bytes";

    // The added byte makes this text differ from the one the board itself held, so reading back
    // its own copy cannot pass.
    TestOwner other(stage->display(), {{"UTF8_STRING", ten + "!"}});
    ASSERT_TRUE(eventually([&] { return board->types(0).size() == 1; }));
    const auto read = board->string();
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == ten + "!") << read->size() << " bytes";
}

TEST_F(XClipboardOnTheStage, AtItsEndTheBoardHandsItsTextToTheClipboardManager) {
    Testing::TestClipboardManager manager(stage->display());
    {
        // The last reference to the boards goes at the end of this block, and that is what starts
        // the hand-over. The manager is made before the boards and outlives them.
        auto boards = open();
        ASSERT_TRUE(boards->general()->setString("kept after"));
    }
    EXPECT_EQ(manager.kept(), "kept after");
    EXPECT_TRUE(toldOf("the clipboard manager keeps"));
}

TEST_F(XClipboardOnTheStage, WithoutAClipboardManagerTheLogSaysTheTextGoesWithTheProgram) {
    {
        auto boards = open();
        ASSERT_TRUE(boards->general()->setString("gone after"));
    }
    EXPECT_TRUE(toldOf("no clipboard manager runs on this display"));
}

TEST_F(XClipboardOnTheStage, NamedBoardsAreTheProgramsOwnAndTheGeneralNameIsTheClipboard) {
    auto boards = open();
    auto named = boards->named("org.lanternfly.find");
    // Asking twice for one name must give the same board, and the general name leads to the
    // clipboard itself rather than to a private board of that name.
    EXPECT_EQ(named, boards->named("org.lanternfly.find"));
    EXPECT_EQ(boards->named(generalPasteboardName), boards->general());
    ASSERT_TRUE(named->setString("private"));
    TestRequestor paster(stage->display());
    EXPECT_EQ(paster.paste("UTF8_STRING"), std::nullopt) << "not on the display's clipboard";
    EXPECT_EQ(named->string(), "private");
}

}  // namespace
}  // namespace ToviPlatform::Linux
