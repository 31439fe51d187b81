/*
 * Checks how LoopSession shrinks a message history: pictures, large outputs, screen listings, old
 * turns, old steps and total size. Histories are built by hand, mostly with addStep, handed to a
 * static LoopSession function, and the outcome is compared by message index. With a single task
 * message in front, step i (from 0) has its call at index 2i+1 and its result at 2i+2, which is
 * where the bare numbers in the expectations come from. A start argument is the index of the user
 * message that opens the current turn; whatever lies before it is past. Two tests go through
 * shape, which combines several passes, while the others call one function at a time.
 */
#include <gtest/gtest.h>

#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviModels/Loop/LoopSession.h"
#include "ToviModels/Loop/tests/LoopTestSupport.h"

using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviModels::LoopSession;
using ToviTesting::assistantMsg;
using ToviTesting::call;
using ToviTesting::result;
using ToviTesting::text;
using ToviTesting::userMsg;
using Messages = LoopSession::Messages;
namespace ScreenBlock = ToviCore::ScreenBlock;

namespace {

const LoopSession::Options kOptions = LoopSession::Options::hosted();

// One step: a call and its result.
void addStep(Messages& m, const std::string& id, const std::string& resultText,
             std::optional<std::string> image = std::nullopt) {
    // A step is two messages, so adding anything else between steps shifts the indices that later
    // expectations use.
    m.push_back(assistantMsg({call(id)}));
    m.push_back(userMsg({result(id, resultText, std::move(image))}));
}

// The chosen part must be a tool result, since the lookup is dereferenced unchecked. The returned
// reference points into m, so m has to outlive it.
const std::string& resultText(const Messages& m, std::size_t message, std::size_t part = 0) {
    return m[message].parts[part].asToolResult()->text;
}

// Counts assistant messages after start as steps. The message at start is skipped because it is
// the user's task, and user messages such as results or steering add nothing.
std::int64_t steps(const Messages& m, std::size_t start) {
    std::int64_t n = 0;
    for (std::size_t i = start + 1; i < m.size(); ++i) n += m[i].role == ToviCore::LLMRole::assistant;
    return n;
}

// The same tag opens and closes the block, each marker on its own line, so content can be swapped
// while the markers stay.
std::string fence(const std::string& tag, const std::string& content) {
    return "<<<" + tag + "\n" + content + "\n>>>" + tag;
}

}  // namespace

TEST(LoopShapingPictures, SlackThenTrimToTheNewest) {
    // Seven pictures are still tolerated with a keep value of 3; the eighth triggers a cut
    // straight down to 3. The slack means that old messages are not rewritten for each new
    // picture.
    for (int pictures : {7, 8}) {
        Messages m{userMsg({text("task")})};
        for (int i = 0; i < pictures; ++i) addStep(m, "c" + std::to_string(i), "look " + std::to_string(i), "jpeg");
        // A camera picture in the current turn neither counts nor goes.
        addStep(m, "cam", "a picture from the Mac's camera", "camera");
        auto shaped = LoopSession::shape(m, 0, 3, kOptions);
        EXPECT_EQ(LoopSession::imageCount(shaped.messages, 0), pictures == 7 ? 7 : 3) << pictures;
        const auto& last = *shaped.messages.back().parts[0].asToolResult();
        EXPECT_EQ(last.image, std::optional<std::string>("camera"));
        if (pictures == 8) {
            // Eight pictures minus the newest three leaves c0 to c4 to lose theirs. Their results
            // sit at indices 2 to 10, so index 12 (c5) is the first that keeps its picture.
            EXPECT_EQ(resultText(shaped.messages, 2), "look 0 [earlier screenshot removed]");
            EXPECT_FALSE(shaped.messages[2].parts[0].asToolResult()->image);
            EXPECT_EQ(resultText(shaped.messages, 10), "look 4 [earlier screenshot removed]");
            EXPECT_EQ(resultText(shaped.messages, 12), "look 5");
            EXPECT_TRUE(shaped.messages[12].parts[0].asToolResult()->image);
        } else {
            EXPECT_EQ(shaped.messages, m);
        }
    }
}

TEST(LoopShapingPictures, ReplacementForms) {
    Messages m{userMsg({text("old task"), LLMPart::image("shot")}),
               assistantMsg({call("a")}),
               userMsg({result("a", "a picture from the Mac's camera", "cam"), result("b", "", "shot")}),
               userMsg({text("task")}),
               assistantMsg({call("c")}),
               userMsg({result("c", "now", "shot")})};
    // Keeps one picture with the current turn starting at index 3, so only the shot in the last
    // message survives. A picture that was its own part becomes a text part, which leaves part
    // indices unchanged.
    Messages out = LoopSession::trimImages(m, 1, 3);
    EXPECT_EQ(out[0].parts[1], text("[earlier screenshot removed]"));
    // Before the current turn a camera picture goes like any other.
    EXPECT_EQ(out[2].parts[0], result("a", "a picture from the Mac's camera [earlier camera picture removed]"));
    // With empty result text the marker stands alone, without the separating space seen in the
    // result above it.
    EXPECT_EQ(out[2].parts[1], result("b", "[earlier screenshot removed]"));
    EXPECT_EQ(out[5], m[5]);
    // The same history counts differently by start. With 3 the camera picture is in the past and
    // counts, giving 4; with 0 it belongs to the current turn and is left out, giving 3.
    EXPECT_EQ(LoopSession::imageCount(m, 3), 4);
    EXPECT_EQ(LoopSession::imageCount(m, 0), 3);
}

TEST(LoopShapingOutputs, BigFencedOutputGoesOnceLaterWorkFollows) {
    const std::string content(7000, 'x');
    const std::string read = "Read the page.\n" + fence("ab2cd", content) + "\nend of read";
    // Only the content between the markers is replaced. The sentence before, both markers and the
    // line after must survive, and the note gives the length of the content alone, not of the
    // whole result.
    const std::string cut = "Read the page.\n" +
                            fence("ab2cd", "[this output (7000 characters) was removed from the conversation]") +
                            "\nend of read";
    struct Case {
        std::string name;
        std::vector<std::string> later;
        bool treated;
    };
    const std::vector<Case> cases{
        {"two later results", {"r1", "r2"}, false},
        {"three later results", {"r1", "r2", "r3"}, true},
        {"a written document", {"I wrote 120 characters to notes.txt"}, true},
        {"only one of the document words", {"I wrote it"}, false},
    };
    for (const auto& c : cases) {
        Messages m{userMsg({text("task")})};
        addStep(m, "read", read);
        for (std::size_t i = 0; i < c.later.size(); ++i) addStep(m, "r" + std::to_string(i), c.later[i]);
        Messages out = LoopSession::elideBigOutputs(m);
        EXPECT_EQ(resultText(out, 2), c.treated ? cut : read) << c.name;
    }
    // Content of at most 6000 UTF-16 units stays, even in a long text.
    Messages m{userMsg({text("task")})};
    // The whole text is over 11000 characters and three results follow, so only the size of the
    // fenced content, exactly at the limit, keeps it in place.
    addStep(m, "read", std::string(5000, 'y') + fence("zz2zz", std::string(6000, 'x')));
    for (int i = 0; i < 3; ++i) addStep(m, "r" + std::to_string(i), "r");
    EXPECT_EQ(LoopSession::elideBigOutputs(m), m);
}

TEST(LoopShapingScreens, OnlyTheLatestFullListingStays) {
    const std::string full1 = ScreenBlock::full("one");
    const std::string full2 = ScreenBlock::full("two");
    const std::string changes = ScreenBlock::changes("moved");
    Messages m{userMsg({text("task")})};
    addStep(m, "a", "before\n" + full1);
    addStep(m, "b", full2);
    addStep(m, "c", changes + "after");
    Messages out = LoopSession::dropOldScreens(m, 0);
    // Only the listing itself is replaced; "before" stays, and the marker ends with a newline so
    // that following text would start on its own line.
    EXPECT_EQ(resultText(out, 2), "before\n[earlier screen removed]\n");
    EXPECT_EQ(resultText(out, 4), full2);
    // A changes listing that comes after the latest full one stays, because the full listing it
    // builds on is still there.
    EXPECT_EQ(resultText(out, 6), changes + "after");

    // Without any full listing, changes have nothing to apply to, so even the newest one is
    // replaced, and by a different marker that tells the model to look again.
    Messages onlyChanges{userMsg({text("task")})};
    addStep(onlyChanges, "a", changes);
    addStep(onlyChanges, "b", changes);
    out = LoopSession::dropOldScreens(onlyChanges, 0);
    EXPECT_EQ(resultText(out, 2), "[screen changes not shown: look again]\n");
    EXPECT_EQ(resultText(out, 4), "[screen changes not shown: look again]\n");
}

TEST(LoopShapingScreens, AnOpenListingCountsOnlyInTheCurrentInput) {
    // The listing has no closing marker, so it can be told apart from a finished one only through
    // isClosed.
    const std::string open = "<screen>\nstill open";
    Messages m{userMsg({text(open)}), assistantMsg({text("ok")}), userMsg({text("x"), text(open)})};
    // The identical open text in message 0 is not reported; only the one in the last message is.
    // Passing 0 as the start below makes that one disappear too.
    auto blocks = LoopSession::screenBlocks(m, std::nullopt);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].message, 2u);
    EXPECT_EQ(blocks[0].part, 1u);
    EXPECT_FALSE(blocks[0].span.isClosed);
    EXPECT_TRUE(LoopSession::screenBlocks(m, 0).empty());
    // Assistant text is never searched.
    Messages said{userMsg({text("t")}), assistantMsg({text(ScreenBlock::full("a"))})};
    EXPECT_TRUE(LoopSession::screenBlocks(said, 0).empty());
}

TEST(LoopShapingTurns, PastTurnsDropInBatches) {
    // Each past turn is three messages: text, call, result. The history therefore has 3 * past + 1
    // messages, with "now" last. A listingTurn of -1 matches no turn and gives a history without
    // listings.
    auto history = [](int past, int listingTurn) {
        Messages m;
        for (int t = 0; t < past; ++t) {
            m.push_back(userMsg({text("turn " + std::to_string(t))}));
            m.push_back(assistantMsg({call("c" + std::to_string(t))}));
            m.push_back(userMsg(
                {result("c" + std::to_string(t), t == listingTurn ? ScreenBlock::full("s") : std::string("r"))}));
        }
        m.push_back(userMsg({text("now")}));
        return m;
    };
    struct Case {
        std::string name;
        int past;
        int listingTurn;
        int firstKeptTurn;  // -1: nothing dropped
    };
    // Above 16 past turns the cut goes down to 8, so 17 turns lose 0 to 8 and turn 9 comes first.
    // A latest full listing in turn 4 pulls the cut back to turn 4 so that the listing survives;
    // one in turn 12 is kept anyway and changes nothing.
    const std::vector<Case> cases{
        {"16 past turns", 16, -1, -1},
        {"17 past turns", 17, -1, 9},
        {"latest full listing in an old turn", 17, 4, 4},
        {"listing in a kept turn", 17, 12, 9},
    };
    for (const auto& c : cases) {
        Messages m = history(c.past, c.listingTurn);
        auto start = static_cast<std::int64_t>(m.size() - 1);
        auto out = LoopSession::trimTurnsBatched(m, start, 16, 8);
        if (c.firstKeptTurn < 0) {
            EXPECT_EQ(out.messages, m) << c.name;
            EXPECT_EQ(out.start, start) << c.name;
            continue;
        }
        EXPECT_EQ(out.messages.front(), userMsg({text("turn " + std::to_string(c.firstKeptTurn))})) << c.name;
        // The start index must move with the dropped messages. For 17 turns it is 51, and dropping
        // 9 turns of 3 messages gives 24, which must again point at "now".
        EXPECT_EQ(out.start, start - 3 * c.firstKeptTurn) << c.name;
        EXPECT_EQ(out.messages[static_cast<std::size_t>(out.start)], userMsg({text("now")})) << c.name;
    }
}

TEST(LoopShapingSteps, DroppedInBatchesWithANote) {
    struct Case {
        std::string name;
        int steps;
        bool oldListings;      // the oldest steps hold changes listings
        bool fullAtEnd;        // the last result holds a full listing
        std::int64_t dropped;  // 0: nothing happens
    };
    // Above 40 steps the cut leaves 20, so 41 loses 21. A full listing in the last result lets the
    // cut happen sooner, at 31 steps but not at 30. Candidates that hold listings hold the cut
    // back at 41 steps, but no longer at 81, where 61 go and the listings with them.
    const std::vector<Case> cases{
        {"40 steps", 40, false, false, 0},
        {"41 steps", 41, false, false, 21},
        {"41 steps whose candidates hold listings", 41, true, false, 0},
        {"31 steps with a full listing last", 31, false, true, 11},
        {"30 steps with a full listing last", 30, false, true, 0},
        {"81 steps with old listings", 81, true, false, 61},
    };
    for (const auto& c : cases) {
        Messages m{userMsg({text("task")})};
        for (int i = 0; i < c.steps; ++i) {
            std::string body = "r" + std::to_string(i);
            // The bound of 62 is one more than the 61 steps dropped in the last case, so the first
            // kept step, number 61, also holds a changes listing.
            if (c.oldListings && i < 62) body = ScreenBlock::changes("c" + std::to_string(i));
            if (c.fullAtEnd && i == c.steps - 1) body = ScreenBlock::full("now");
            addStep(m, "c" + std::to_string(i), body);
        }
        Messages out = LoopSession::trimStepsBatched(m, 0, 40, 20);
        if (c.dropped == 0) {
            EXPECT_EQ(out, m) << c.name;
            continue;
        }
        EXPECT_EQ(steps(out, 0), c.steps - c.dropped) << c.name;
        bool lost = c.oldListings;
        // The note joins the task's own text part after a blank line instead of becoming a new
        // message.
        EXPECT_EQ(out[0], userMsg({text("task\n\n" + LoopSession::stepsRemoved(c.dropped, lost))})) << c.name;
        // Calls and results leave in pairs, so the first message after the task is the call of the
        // first kept step, for example c21 after 21 drops.
        EXPECT_EQ(out[1], assistantMsg({call("c" + std::to_string(c.dropped))})) << c.name;
        // Step 61 is kept, but its changes listing lost the ones before it, so it has to be
        // replaced by a marker as well.
        if (lost) {
            EXPECT_TRUE(LoopSession::screenBlocks(out, 0).empty()) << c.name;
            EXPECT_EQ(resultText(out, 2), "[earlier screen removed]\n") << c.name;
        }
    }
    EXPECT_EQ(LoopSession::stepsRemoved(61, true),
              "[61 earlier steps of this task removed; the screen listing went with them: look again]");
    EXPECT_EQ(LoopSession::stepsRemoved(21, false), "[21 earlier steps of this task removed]");
}

TEST(LoopShapingSteps, ASecondDropAddsToTheNoteAndSteeringIsKept) {
    Messages m{userMsg({text("task")})};
    for (int i = 0; i < 41; ++i) {
        addStep(m, "a" + std::to_string(i), "r");
        // The steering message falls among the 21 steps that get dropped. Its text must move into
        // the task message ahead of the note, and its picture must follow as a separate part.
        if (i == 5) m.push_back(userMsg({text("use the blue one"), LLMPart::image("pic")}));
    }
    Messages once = LoopSession::trimStepsBatched(m, 0, 40, 20);
    EXPECT_EQ(once[0], userMsg({text("task\n\nuse the blue one\n\n[21 earlier steps of this task removed]"),
                                LLMPart::image("pic")}));
    // 20 kept steps plus 21 new ones make 41 again, so a second batch of 21 goes. The old note is
    // read back and replaced by one with the sum, 42, rather than a second note being added.
    for (int i = 0; i < 21; ++i) addStep(once, "b" + std::to_string(i), "r");
    Messages twice = LoopSession::trimStepsBatched(once, 0, 40, 20);
    EXPECT_EQ(twice[0], userMsg({text("task\n\nuse the blue one\n\n[42 earlier steps of this task removed]"),
                                 LLMPart::image("pic")}));
    EXPECT_EQ(steps(twice, 0), 20);
}

TEST(LoopShapingSteps, ReadingTheNote) {
    using Note = LoopSession::StepsNote;
    struct Case {
        std::string text;
        std::optional<Note> note;
    };
    // The note is recognised only at the very end of the text, and either alone or after a blank
    // line. A single newline, a trailing space, missing digits, other wording or a number too
    // large for a 64-bit integer all mean no note, so such text is left as the user's own.
    const std::vector<Case> cases{
        {"[3 earlier steps of this task removed]", Note{"", 3, false}},
        {"task\n\n[12 earlier steps of this task removed]", Note{"task", 12, false}},
        {"task\n\n[7 earlier steps of this task removed; the screen listing went with them: look again]",
         Note{"task", 7, true}},
        {"task\n[3 earlier steps of this task removed]", std::nullopt},
        {"task\n\n[ earlier steps of this task removed]", std::nullopt},
        {"task\n\n[99999999999999999999999 earlier steps of this task removed]", std::nullopt},
        {"task\n\n[3 earlier steps of this task removed] ", std::nullopt},
        {"task\n\n[3 earlier steps removed]", std::nullopt},
        {"[see [3 earlier steps of this task removed]", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LoopSession::stepsRemovedNote(c.text), c.note) << c.text;
}

TEST(LoopShapingSize, OldResultsAreShortenedOnlyWhenShorter) {
    const std::string line170(170, 'a');
    const std::string line300(300, 'b');
    Messages m{userMsg({text("task")})};
    addStep(m, "a", line170);
    addStep(m, "b", "\n\n" + line300 + "\nmore");
    addStep(m, "c", "first line\nsecond");
    addStep(m, "d", ScreenBlock::full("x"));
    for (const char* id : {"e", "f", "g"}) addStep(m, id, std::string(500, 'z'));
    // The newest three results, e to g, are exempt whatever their length. For older ones the short
    // form is the first non-blank line cut to 160 characters plus a 36-character marker.
    Messages out = LoopSession::elideToolResults(m, 3);
    // Cutting 170 characters to 160 and adding the marker would give 196, longer than before, so
    // the text stays.
    EXPECT_EQ(resultText(out, 2), line170);
    // The leading blank lines are skipped, and 307 characters become 196.
    EXPECT_EQ(resultText(out, 4), std::string(160, 'b') + "... [earlier screen listing removed]");
    EXPECT_EQ(resultText(out, 6), "first line\nsecond");  // 17 characters: already shorter
    EXPECT_EQ(resultText(out, 8), ScreenBlock::full("x"));
    for (std::size_t i : {10u, 12u, 14u}) EXPECT_EQ(resultText(out, i), std::string(500, 'z'));
}

TEST(LoopShapingSize, CapRemovesOldTurnsButKeepsTheFirstAndTheCurrent) {
    auto turn = [](Messages& m, const std::string& name, std::size_t size) {
        m.push_back(userMsg({text(name)}));
        m.push_back(assistantMsg({text(std::string(size, 'w'))}));
    };
    Messages m;
    turn(m, "first", 100);
    turn(m, "second", 1000);
    turn(m, "third", 1000);
    m.push_back(userMsg({text("now")}));
    auto start = static_cast<std::int64_t>(m.size() - 1);
    // The history holds 2119 characters. Removing the second turn brings it to 1113, under 1500,
    // so the third stays. The returned count is in messages, two per turn here.
    auto [out, removed] = LoopSession::capHistory(m, 1500, start, std::nullopt);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(out.front(), userMsg({text("first")}));
    EXPECT_EQ(out[2], userMsg({text("third")}));
    // Here the third turn must go as well, leaving 108 characters: the first turn and the current
    // message.
    auto [tight, removedTight] = LoopSession::capHistory(m, 200, start, std::nullopt);
    EXPECT_EQ(removedTight, 4);
    EXPECT_EQ(tight, (Messages{m[0], m[1], m[6]}));
    // A listing kept from earlier protects its turn.
    auto [kept, none] = LoopSession::capHistory(m, 200, start, 1);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(kept, m);

    // Over the limit with only the current turn: old results are shortened, nothing is removed.
    Messages only{userMsg({text("task")})};
    for (int i = 0; i < 6; ++i) addStep(only, "c" + std::to_string(i), std::string(400, 'q'));
    LoopSession::Options small = kOptions;
    small.historyCharLimit = 100;
    auto shaped = LoopSession::shape(only, 0, 3, small);
    EXPECT_EQ(shaped.start, 0);
    ASSERT_EQ(shaped.messages.size(), only.size());
    EXPECT_EQ(resultText(shaped.messages, 2), std::string(160, 'q') + "... [earlier screen listing removed]");
    // The newest result keeps its 400 characters, so the shaped history may still exceed the limit
    // of 100.
    EXPECT_EQ(resultText(shaped.messages, 12), std::string(400, 'q'));
}

TEST(LoopShapingSize, TextSizeCountsBytesOfTextCallsAndResults) {
    Messages m{userMsg({text("héllo"), LLMPart::image(std::string(50, 'p'))}),
               assistantMsg({call("id-not-counted", "name", "{}")}), userMsg({result("x", "abc", "pic")})};
    // "héllo" is 6 bytes because é takes two in UTF-8; then come the call's name (4), its
    // arguments (2) and the result text (3). Ids and picture data add nothing.
    EXPECT_EQ(LoopSession::textSize(m), 6 + 4 + 2 + 3);
}
