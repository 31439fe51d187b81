// The streaming action feed: whole calls, objects handed out while the
// producer still writes, sight resolution, renumbering and endings. Also the
// sight readings of raw action objects the feed relies on.
#include <gtest/gtest.h>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Records/ActionFeed.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;
using ToviCore::ActionStream;
using ToviCore::Point;
using ToviCore::Target;
using ToviPlatform::Json;
namespace JC = ToviPlatform::JsonCoding;

// The feed gets this text as its answer for sight names when it has no resolver; the refusal cases
// below look for it in the issue.
const std::string noSight = "nothing can be found by sight here; name the element by its id.";

// The arguments are left empty because the actions arrive through the stream.
ToviCore::ToolCall streamingCall(std::shared_ptr<ActionStream> stream) {
    return ToviCore::ToolCall{"call-1", "computer", "", std::move(stream)};
}

// Flattens a result to one line, so a failed comparison prints readable text: "none", "action: …"
// or "issue 2: …".
std::string show(const std::optional<ParseResult>& r) {
    if (!r) return "none";
    if (auto a = actionOf(*r)) return "action: " + ActionCodec::brief(*a);
    return "issue " + std::to_string(issueOf(*r)->index) + ": " + issueOf(*r)->message;
}

// A resolver that answers from a table and remembers what it was asked.
struct FakeSight {
    // Looked up by the words of the ask alone; a cell in the ask plays no part.
    std::map<std::string, std::variant<Point, Sight::Miss>> answers;
    std::vector<Sight::Ask> asked;
    ActionFeed::Resolver resolver() {
        // The resolver keeps a pointer to this object, so the FakeSight has to outlive the feed
        // that uses it.
        return [this](const Sight::Ask& ask) -> std::variant<Point, Sight::Miss> {
            asked.push_back(ask);
            auto it = answers.find(ask.words);
            // Words without an entry give a miss of kind failed, which differs from the notFound
            // that a test can set itself.
            if (it == answers.end()) return Sight::Miss{"no such thing", Sight::Miss::Kind::failed};
            return it->second;
        };
    }
};

// Feeds the objects through a finished stream.
ActionFeed feedOf(const std::vector<std::string>& objects, ActionFeed::Resolver sight = nullptr) {
    // The stream is finished before the feed first reads it, so next() has nothing to wait for and
    // these tests need no second thread.
    auto stream = std::make_shared<ActionStream>();
    for (const auto& o : objects) stream->push(o);
    stream->finish();
    return ActionFeed(streamingCall(stream), std::nullopt, std::nullopt, std::move(sight), noSight);
}

// The call carries no stream, only its full arguments: two valid actions and one unknown verb. The
// feed has to give the same results and notes, in the same order, as parsing the arguments
// directly.
TEST(ActionFeedTest, AWholeCallIsParsedAtOnce) {
    ToviCore::ToolCall call{"c", "computer",
                            R"({"actions":[{"do":"click","id":3},{"do":"key","keys":"cmd+s"},{"do":"nonsense"}]})",
                            nullptr};
    ActionFeed feed(call, std::nullopt, std::nullopt, nullptr, noSight);
    EXPECT_FALSE(feed.streamed());
    const auto all = ActionCodec::parseNoted(call.arguments, std::nullopt, nullptr);
    ASSERT_EQ(all.size(), 3u);
    for (const auto& want : all) {
        auto got = feed.next();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, want.result);
        EXPECT_EQ(feed.note, want.note);
        EXPECT_EQ(feed.seen, std::nullopt);
    }
    // Asked twice, because the end has to stay the end on repeated calls.
    EXPECT_EQ(feed.next(), std::nullopt);
    EXPECT_EQ(feed.next(), std::nullopt);
    // count stays 0 after three results here, while the streamed tests see it rise by one for each
    // object.
    EXPECT_EQ(feed.count, 0);
    EXPECT_EQ(feed.cutOff, std::nullopt);
}

// Each action is handed out as soon as its object is complete: the producer
// writes the next object only after the reader has the one before. Issues
// keep their place in the stream, and the stream's failure is kept.
TEST(ActionFeedTest, ActionsComeOneByOneWhileTheProducerStillWrites) {
    // Shared ownership keeps the stream and latches alive for the producer thread even when a
    // failed ASSERT leaves the test early.
    struct Shared {
        std::shared_ptr<ActionStream> stream = std::make_shared<ActionStream>();
        ToviTesting::Latch took1{1}, took2{1}, took3{1};
    };
    auto shared = std::make_shared<Shared>();
    // Each wait holds back the next push until the reader confirms the one before. If a wait gives
    // up, the stream is failed, so a reader blocked on it gets an ending instead of hanging.
    auto producer = ToviTesting::runAsync([shared] {
        auto& s = *shared;
        s.stream->push(R"({"do":"click","id":1})");
        if (!s.took1.wait()) return s.stream->fail("reader never took action 1");
        // Valid JSON but not an object, so it has to come out as an issue in second place rather
        // than being dropped.
        s.stream->push("[1]");
        if (!s.took2.wait()) return s.stream->fail("reader never took action 2");
        s.stream->push(R"({"do":"click","id":3})");
        if (!s.took3.wait()) return s.stream->fail("reader never took action 3");
        s.stream->fail("connection lost");
    });
    auto feed =
        std::make_shared<ActionFeed>(streamingCall(shared->stream), std::nullopt, std::nullopt, nullptr, noSight);
    EXPECT_TRUE(feed->streamed());
    // next() may block, so it runs on another thread; a feed that waits too long then shows up as
    // a failed settles check.
    auto read = [feed] { return ToviTesting::runAsync([feed] { return show(feed->next()); }); };

    auto first = read();
    ASSERT_TRUE(ToviTesting::settles(first));
    EXPECT_EQ(first.get(), show(Action(Action::Click{Target::element(1)})));
    EXPECT_EQ(shared->stream->actions().size(), 1u);  // the rest is not written yet
    EXPECT_EQ(feed->count, 1);
    // Released only after the size check above. Any earlier, the producer could push the second
    // object first and the check would depend on timing.
    shared->took1.countDown();

    auto second = read();
    ASSERT_TRUE(ToviTesting::settles(second));
    const std::string issue = second.get();
    EXPECT_TRUE(issue.starts_with("issue 2: Action 2")) << issue;
    EXPECT_EQ(shared->stream->actions().size(), 2u);
    shared->took2.countDown();

    auto third = read();
    ASSERT_TRUE(ToviTesting::settles(third));
    EXPECT_EQ(third.get(), show(Action(Action::Click{Target::element(3)})));
    // The third action arrived while the stream was still open, so the feed does not wait for the
    // end before handing out the last object.
    EXPECT_FALSE(shared->stream->isEnded());
    EXPECT_EQ(feed->cutOff, std::nullopt);
    shared->took3.countDown();

    auto last = read();
    ASSERT_TRUE(ToviTesting::settles(last));
    EXPECT_EQ(last.get(), "none");
    EXPECT_EQ(feed->cutOff, "connection lost");
    // Two actions and one issue: an object that fails to parse still counts, and the failure that
    // ended the stream does not.
    EXPECT_EQ(feed->count, 3);
    EXPECT_TRUE(ToviTesting::settles(producer));
}

// A click on a name has to equal the click written with the coordinates that the resolver gave.
TEST(ActionFeedTest, ASightNameIsResolvedAndWrittenIn) {
    FakeSight sight;
    sight.answers["Save button"] = Point{412.6, 97.2};
    auto feed = feedOf({R"({"do":"click","see":"Save button"})"}, sight.resolver());
    auto got = feed.next();
    ASSERT_TRUE(got);
    const auto want =
        ActionCodec::parseNoted(R"({"actions":[{"do":"click","x":412.6,"y":97.2}]})", std::nullopt, nullptr);
    ASSERT_EQ(want.size(), 1u);
    ASSERT_TRUE(actionOf(*got)) << show(got);
    EXPECT_EQ(*got, want[0].result) << show(got);
    // The note shows whole numbers, 412.6 as 413 and 97.2 as 97, while the action and feed.seen
    // keep the exact point.
    EXPECT_EQ(feed.note, "\u201CSave button\u201D found at 413,97");
    const Sight::Ask ask{"Save button"};
    EXPECT_EQ(feed.seen, (Sight::Found{Sight::Names{ask, std::nullopt, std::nullopt}, {Point{412.6, 97.2}}}));
    EXPECT_EQ(sight.asked, std::vector<Sight::Ask>{ask});
    EXPECT_EQ(feed.missKind, std::nullopt);
}

// The missed click sits between two plain ones, which shows that a miss uses up its place without
// ending the feed.
TEST(ActionFeedTest, AMissRefusesTheActionAndIsClearedOnTheNextCall) {
    FakeSight sight;
    sight.answers["Save Button"] = Sight::Miss{"I could not find it.", Sight::Miss::Kind::notFound};
    auto feed =
        feedOf({R"({"do":"click","id":1})", R"({"do":"click","see":"Save Button"})", R"({"do":"click","id":2})"},
               sight.resolver());
    ASSERT_TRUE(feed.next());
    // Kept because a miss has to leave the note of the action before it in place.
    const auto previousNote = feed.note;
    EXPECT_EQ(show(feed.next()), "issue 2: Action 2: I could not find it.");
    EXPECT_EQ(feed.missKind, Sight::Miss::Kind::notFound);
    // The words come back in lower case: "Save Button" was asked for and "save button" is
    // reported.
    EXPECT_EQ(feed.missedWhat, "save button");
    EXPECT_EQ(feed.note, previousNote);
    EXPECT_EQ(feed.count, 2);
    // Taking the next action drops the details of the miss, so a caller has to read them before
    // calling next() again.
    ASSERT_TRUE(feed.next());
    EXPECT_EQ(feed.missKind, std::nullopt);
    EXPECT_EQ(feed.missedWhat, std::nullopt);
    EXPECT_EQ(feed.count, 3);
}

// Two ends with equal words share one question to the resolver, yet points and note still have an
// entry for each end.
TEST(ActionFeedTest, ADragWithTheSameWordsAtBothEndsAsksOnce) {
    FakeSight sight;
    sight.answers["the coin"] = Point{10, 20};
    auto feed = feedOf({R"({"do":"drag","from":{"see":"the coin"},"to":{"see":"the coin"}})"}, sight.resolver());
    auto got = feed.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(sight.asked.size(), 1u);
    ASSERT_TRUE(feed.seen);
    EXPECT_EQ(feed.seen->points, (std::vector<Point>{Point{10, 20}, Point{10, 20}}));
    EXPECT_EQ(feed.note, "\u201Cthe coin\u201D found at 10,20; \u201Cthe coin\u201D found at 10,20");
}

// Each case ends on an object whose sight name must not reach the resolver, so each expects 0
// asks. The first two are refused with an issue; the halted feed and the live loop pass the object
// on as the parser alone would read it.
TEST(ActionFeedTest, SightRefusalsAndPassThroughs) {
    struct Case {
        const char* what;
        std::vector<std::string> objects;
        bool resolver;
        bool halted;
        std::string want;  // of the last object
        std::size_t asks;
    };
    const std::string sightClick = R"({"do":"click","see":"Save"})";
    const std::string loop = R"({"do":"click","see":"Save","each":true})";
    // Four letters are too many for a column, so the ask carries a problem and is refused before
    // anything is looked up.
    const std::string badCell = R"({"do":"click","see":"the board","cell":"ZZZZ9"})";
    const std::vector<Case> cases{
        {"no resolver", {R"({"do":"click","id":1})", sightClick}, false, false, "issue 2: Action 2: " + noSight, 0},
        {"a problem in the ask",
         {badCell},
         true,
         false,
         "issue 1: Action 1: \u201CZZZZ9\u201D is not a cell label: a label is the column's letters and the row's "
         "number, like C2, as drawn on the picture after a look with grid.",
         0},
        {"halted",
         {sightClick},
         true,
         true,
         show(ActionCodec::parseNoted(R"({"actions":[)" + sightClick + "]}", std::nullopt, nullptr)[0].result),
         0},
        {"live loop",
         {loop},
         true,
         false,
         show(ActionCodec::parseNoted(R"({"actions":[)" + loop + "]}", std::nullopt, nullptr)[0].result),
         0},
    };
    for (const auto& c : cases) {
        // A fresh resolver for each case keeps its list of asks from mixing with the others.
        FakeSight sight;
        sight.answers["Save"] = Point{1, 2};
        auto feed = feedOf(c.objects, c.resolver ? sight.resolver() : nullptr);
        // Set before the first next(), so the feed is halted for the whole case.
        feed.halted = c.halted;
        std::optional<ParseResult> last;
        // Calls next() once for each object and keeps the last result, the one that want
        // describes.
        for (std::size_t i = 0; i < c.objects.size(); ++i) last = feed.next();
        EXPECT_EQ(show(last), c.want) << c.what;
        EXPECT_EQ(sight.asked.size(), c.asks) << c.what;
        EXPECT_EQ(feed.count, static_cast<std::int64_t>(c.objects.size())) << c.what;
    }
}

// Streamed objects are parsed one at a time, so an issue has to be given its place in the stream,
// both in its index and in its message.
TEST(ActionFeedTest, IssuesAreRenumberedToTheirPlaceInTheStream) {
    // Six good actions put the two bad objects in places 7 and 8.
    std::vector<std::string> objects(6, R"({"do":"click","id":1})");
    objects.push_back("5");
    objects.push_back(R"({"do":"nonsense"})");
    auto feed = feedOf(objects);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(feed.next());
    auto seventh = feed.next();
    ASSERT_TRUE(seventh && issueOf(*seventh));
    EXPECT_EQ(issueOf(*seventh)->index, 7);
    EXPECT_TRUE(issueOf(*seventh)->message.starts_with("Action 7 ")) << issueOf(*seventh)->message;
    auto eighth = feed.next();
    ASSERT_TRUE(eighth && issueOf(*eighth));
    EXPECT_EQ(issueOf(*eighth)->index, 8);
    EXPECT_TRUE(issueOf(*eighth)->message.starts_with("Action 8")) << issueOf(*eighth)->message;
    const auto direct = ActionCodec::parseNoted(R"({"actions":[{"do":"nonsense"}]})", std::nullopt, nullptr);
    // "Action 8" and "Action 1" are both eight characters long, so cutting eight leaves the text
    // after the number, which has to be the same. This holds only for one-digit places.
    EXPECT_EQ(issueOf(*eighth)->message.substr(8), issueOf(direct[0].result)->message.substr(8));
}

// A failed stream and an empty finished one both end in no action; only the failed one sets
// cutOff.
TEST(ActionFeedTest, Endings) {
    auto failing = std::make_shared<ActionStream>();
    failing->push(R"({"do":"click","id":1})");
    failing->push(R"({"do":"click","id":2})");
    failing->fail("The model stopped answering.");
    ActionFeed feed(streamingCall(failing), std::nullopt, std::nullopt, nullptr, noSight);
    ASSERT_TRUE(feed.next());
    ASSERT_TRUE(feed.next());
    // Both actions pushed before the failure are handed out first, and the reason appears only
    // when they are used up.
    EXPECT_EQ(feed.next(), std::nullopt);
    EXPECT_EQ(feed.cutOff, "The model stopped answering.");
    EXPECT_EQ(feed.next(), std::nullopt);

    auto empty = feedOf({});
    EXPECT_EQ(empty.next(), std::nullopt);
    EXPECT_EQ(empty.cutOff, std::nullopt);
    EXPECT_EQ(empty.count, 0);
}

// A look is handed out like other actions, and feed.look also keeps the grid's name and size.
TEST(ActionFeedTest, ALookIsNotedWithItsAction) {
    auto feed = feedOf({R"({"do":"look","grid":"the board","columns":8,"rows":8})"});
    auto got = feed.next();
    ASSERT_TRUE(got);
    EXPECT_EQ(feed.look, (Sight::Look{Sight::Look::Grid{"the board", 8, 8}})) << show(got);
}

// --- Sight readings ----------------------------------------------------------

TEST(SightTest, CellsInWords) {
    using Cell = GridLabels::Cell;
    struct Case {
        std::string words;
        std::optional<std::pair<std::string, Cell>> want;
    };
    // A Cell holds the column first, so "row 2, column 3" is Cell{3, 2}. Without a named thing the
    // words fall back to "grid". A second row, a row 0 or no cell at all gives nothing.
    const std::vector<Case> cases{
        {"row 2, column 3 of the sudoku", std::make_pair("sudoku", Cell{3, 2})},
        {"third row, 2nd column", std::make_pair("grid", Cell{2, 3})},
        {"row 2 row 3 column 1", std::nullopt},
        {"column 4 row 1 in the minefield", std::make_pair("minefield", Cell{4, 1})},
        {"row 0 column 1", std::nullopt},
        {"the save button", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Sight::cellInWords(c.words), c.want) << c.words;
}

TEST(SightTest, GridLabels) {
    // Spaces around the label and lower case are accepted: b is column 2 and 12 is the row.
    EXPECT_EQ(GridLabels::cell("  b12 "), (GridLabels::Cell{2, 12}));
    // These fail for a row 0, too many letters, letters after the number, no letters and no text
    // at all.
    for (const char* bad : {"A0", "ABCD1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1", "A1B", "12", ""})
        EXPECT_EQ(GridLabels::cell(bad), std::nullopt) << bad;
    EXPECT_EQ(GridLabels::column(1), "A");
    // Column 26 is Z, so 27 starts over with two letters.
    EXPECT_EQ(GridLabels::column(27), "AA");
}

TEST(SightTest, AsksOfObjects) {
    struct Case {
        const char* object;
        std::optional<Sight::Ask> want;
    };
    // An Ask lists its words, cell, problem and label. A row given as the text "2" is accepted,
    // while a column 0 or a missing row turns into a problem. In the chart case the cell named in
    // the words wins over the separate row 4, and blank words ask for nothing.
    const std::vector<Case> cases{
        {R"({"do":"click","see":"the board","cell":"C2"})",
         Sight::Ask{"the board", GridLabels::Cell{3, 2}, std::nullopt, "C2"}},
        {R"({"do":"click","see":"grid","column":3,"row":"2"})", Sight::Ask{"grid", GridLabels::Cell{3, 2}}},
        {R"({"do":"click","see":"grid","column":0,"row":4})",
         Sight::Ask{
             "grid", std::nullopt,
             "column 0, row 4 is not a cell. Columns count from the left and rows from the top, starting at 1."}},
        {R"({"do":"click","see":"grid","column":2})",
         Sight::Ask{"grid", std::nullopt, "a cell of \u201Cgrid\u201D needs both column and row, as numbers."}},
        {R"({"do":"click","see":"row 3 column 2 of chart","row":4})", Sight::Ask{"chart", GridLabels::Cell{2, 3}}},
        {R"({"do":"click","see":"   "})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Sight::ask(*JC::parse(c.object)), c.want) << c.object;
    // Both name the same cell, but the one that came from a label is described by that label, so
    // the text uses the caller's own form.
    const Sight::Ask labelled{"b", GridLabels::Cell{3, 2}, std::nullopt, "C2"};
    const Sight::Ask counted{"b", GridLabels::Cell{3, 2}};
    EXPECT_EQ(labelled.text(), "cell C2 of b");
    EXPECT_EQ(counted.text(), "row 2, column 3 of b");
}

TEST(SightTest, WantedAndResolved) {
    // One end already has an id, so only the other has to be looked up; its ask fills the third
    // slot of Names.
    const Json drag = *JC::parse(R"({"do":"drag","from":{"id":4},"to":{"see":"bin"}})");
    EXPECT_EQ(Sight::wanted(drag), (Sight::Names{std::nullopt, std::nullopt, Sight::Ask{"bin"}}));
    // An id makes the sight name unnecessary, and a type action does not take one, so neither
    // wants a lookup.
    EXPECT_TRUE(Sight::wanted(*JC::parse(R"({"do":"click","id":3,"see":"x"})")).isEmpty());
    EXPECT_TRUE(Sight::wanted(*JC::parse(R"({"do":"type","see":"x"})")).isEmpty());

    const Json click = *JC::parse(R"({"do":"click","see":"grid","column":3,"row":2,"count":2})");
    // Points are keyed by the whole ask, cell included, so the key has to match what the click
    // itself asks for.
    const Sight::Points points{{Sight::Ask{"grid", GridLabels::Cell{3, 2}}, Point{5, 6}}};
    // see, column and row give way to x and y, while count, which has nothing to do with sight, is
    // kept.
    EXPECT_EQ(Sight::resolved(click, points), *JC::parse(R"({"do":"click","count":2,"x":5.0,"y":6.0})"));
    EXPECT_EQ(Sight::resolved(drag, {{Sight::Ask{"bin"}, Point{1, 2}}}),
              *JC::parse(R"({"do":"drag","from":{"id":4},"to":{"x":1.0,"y":2.0}})"));
    // Without a point for its ask, the object comes back unchanged.
    EXPECT_EQ(Sight::resolved(click, {}), click);
}

TEST(SightTest, Looks) {
    struct Case {
        const char* object;
        std::optional<Sight::Look> want;
    };
    // 101 rows is out of range: the grid keeps its name but loses both sizes, the valid 8 columns
    // included. A grid on a click is no look, and neither is a look that names nothing.
    const std::vector<Case> cases{
        {R"({"do":"look","grid":"board","columns":8,"rows":8})", Sight::Look{Sight::Look::Grid{"board", 8, 8}}},
        {R"({"do":"look","grid":"board","columns":8,"rows":101})", Sight::Look{Sight::Look::Grid{"board"}}},
        {R"({"do":"see","see":"the chart"})", Sight::Look{Sight::Look::Closer{"the chart"}}},
        {R"({"do":"click","grid":"board"})", std::nullopt},
        {R"({"do":"look"})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Sight::look(*JC::parse(c.object)), c.want) << c.object;
    EXPECT_TRUE(LiveLoop::isLoop(*JC::parse(R"({"do":"click","each":true})")));
    // Only the JSON value true makes a loop; the text "true" does not.
    EXPECT_FALSE(LiveLoop::isLoop(*JC::parse(R"({"do":"click","each":"true"})")));
}

}  // namespace
}  // namespace ToviAgent
