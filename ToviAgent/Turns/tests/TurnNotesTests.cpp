/*
 * Pins the exact sentences and the yes/no decisions of the TurnNotes functions by calling them
 * with small literal inputs. Most sentences are compared whole, so rewording one means changing
 * the expected text here as well. Checks that depend on a task build one on a ManualClock and then
 * set its fields or feed it calls in order, so those lines cannot be reordered. Screen comparisons
 * start from two listings made by the same helpers and change one detail at a time, which ties
 * each result to that detail. Fence tags come from a scripted draw where the output must be
 * predictable.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Task/tests/TaskTestSupport.h"
#include "ToviAgent/Turns/TurnNotes.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using namespace TurnNotes;
using ToviCore::Action;
using ToviCore::Target;
using ToviTesting::element;
using ToviTesting::look;

// --- Results and the round note -------------------------------------------------

TEST(TurnResults, FixedResultsEndTheTurnOrNot) {
    // endTurn is left at its default here, while the done result below names it as true.
    EXPECT_EQ(stoppedResult(), (ToviCore::ToolResult{.ok = false, .text = "Stopped by the person. Do nothing more."}));
    EXPECT_EQ(doneResult(), (ToviCore::ToolResult{.ok = true, .text = "Done.", .endTurn = true}));
    EXPECT_EQ(heldResult().text,
              "Not run: the words may have been said to someone else, so Lanternfly asked the person whether they "
              "meant it. The task ended with that question; their next words may answer it.");
    EXPECT_TRUE(heldResult().endTurn);
    EXPECT_EQ(unansweredResult().text,
              "The person did not answer. The task ended with your question on their screen; their next words may "
              "answer it.");
    // The count alone is checked: adding or removing a kind must update this number, but swapping
    // one kind for another passes.
    EXPECT_EQ(freeTextKinds().size(), 10u);
}

// A note is trimmed. One that is blank, not a string, absent or inside broken JSON gives nullopt
// rather than an error, so a bad note costs the call nothing but its note. The long case keeps 79
// digits and adds an ellipsis, 80 characters in all.
TEST(TurnResults, RoundNotes) {
    struct Case {
        const char* arguments;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases{
        {R"({"note":"  Opening the menu  ","actions":[]})", "Opening the menu"},
        {R"({"note":"   ","actions":[]})", std::nullopt},
        {R"({"note":5,"actions":[]})", std::nullopt},
        {R"({"actions":[]})", std::nullopt},
        {R"({"note":"x")", std::nullopt},
        {R"({"note":"0123456789012345678901234567890123456789012345678901234567890123456789012345678901234"})",
         "0123456789012345678901234567890123456789012345678901234567890123456789012345678…"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundNote({.arguments = c.arguments}), c.note) << c.arguments;

    auto stream = std::make_shared<ToviCore::ActionStream>();
    ToviCore::ToolCall streamed{.arguments = R"({"note":"later"})", .stream = stream};
    // While the stream is unfinished there is no note, even though the call's own arguments
    // already hold a readable one.
    EXPECT_EQ(roundNote(streamed), std::nullopt);
    // Once finished, the stream's text is what gets read: the result is its note and not "later".
    stream->finish(R"({"note":"Filling the form","actions":[]})");
    EXPECT_EQ(roundNote(streamed), "Filling the form");
}

TEST(TurnResults, RepeatedFailureAndWindowHint) {
    EXPECT_EQ(repeatedFailure("the step was not understood"), "I stopped: the step was not understood.");
    // A reason this long is dropped, not cut, so the sentence is the same as for no reason at all.
    EXPECT_EQ(repeatedFailure(std::string(200, 'a')),
              "I stopped: the same step could not be done three times in a row.");
    EXPECT_EQ(repeatedFailure(std::nullopt), "I stopped: the same step could not be done three times in a row.");
    // The leading space belongs to the hint, so it can be appended straight to the end of another
    // text.
    EXPECT_EQ(windowHint(3), " (switch_window 3)");
    EXPECT_EQ(windowHint(std::nullopt), std::nullopt);
}

TEST(TurnResults, PictureBytesCountOnlyPicturesSentAsSuch) {
    // The 500 bytes inside the tool result are left out; counting them would give 1500 instead of
    // 1000. Text adds nothing either.
    const std::vector<ToviCore::LLMPart> parts{
        ToviCore::LLMPart::Text{.text = "the screen"}, ToviCore::LLMPart::Image{.jpeg = std::string(1000, 'j')},
        ToviCore::LLMPart::ToolResult{.id = "t", .text = "ok", .image = std::string(500, 'j')}};
    EXPECT_EQ(imageBytes(parts), 1000);
}

// --- Ending checks ------------------------------------------------------------------

TEST(EndingChecks, TheFailureStreakCloseOnTheThirdOfAKey) {
    ToviCore::ManualClock clock;
    auto task = TaskTesting::makeTask(clock);
    // The streak belongs to the latest key. The two failures of "a" do not carry over to "b",
    // whose own first two still return false. Its third returns true and so does its fourth, so
    // the answer stays true while the streak goes on.
    const std::vector<std::pair<const char*, bool>> calls{{"a", false}, {"a", false}, {"b", false},
                                                          {"b", false}, {"b", true},  {"b", true}};
    for (const auto& [key, hint] : calls) EXPECT_EQ(noteFailure(*task, key), hint) << key;
}

// When something was refused, the ending must say so. A reply that already admits it is kept as it
// stands; otherwise the refusal is put in front, and the reply follows only if other work was done
// and it says more than "Done."
TEST(EndingChecks, TruthfulEndings) {
    const std::vector<Refused> refused{{"Send the email", "the person declined"}};
    struct Case {
        std::string reply;
        bool didOtherwise;
        std::string want;
    };
    const std::vector<Case> cases{
        {"I filed the report.", true, "I did not send the email: the person declined. I filed the report."},
        {"Done.", true, "I did not send the email: the person declined."},
        {"I filed the report.", false, "I did not send the email: the person declined."},
        {"The email was not sent.", true, "The email was not sent."},
        {"I couldn\u2019t send it.", true, "I couldn\u2019t send it."},
        {"Sending wasn't possible.", true, "Sending wasn't possible."},
    };
    for (const auto& c : cases) EXPECT_EQ(truthfulEnding(c.reply, refused, c.didOtherwise), c.want) << c.reply;
    // With nothing refused, the reply passes through untouched.
    EXPECT_EQ(truthfulEnding("All set.", {}, true), "All set.");
    // The reason already ends in a full stop and the result has just one. Lowering stops at the
    // first letter, so "Mail" keeps its capital.
    EXPECT_EQ(truthfulEnding("All set.", {{"Quit Mail", "not asked for."}}, false),
              "I did not quit Mail: not asked for.");
}

TEST(EndingChecks, SameRepliesNeedFiveWords) {
    // Case, runs of spaces and the closing mark do not count when replies are compared.
    EXPECT_TRUE(sameReply("I opened the report for you now!", "i  opened the REPORT for   you now."));
    // Identical, yet not the same reply: four words are under the minimum, so short stock answers
    // may repeat.
    EXPECT_FALSE(sameReply("Done with it now", "Done with it now"));
    EXPECT_FALSE(sameReply("I opened the report for you now", "I opened the report for them now"));
}

// With compact set, a check needs at least three rounds since the last one, and also either a last
// look that was not full or sticky pictures. Each step below changes one of these fields on the
// same task.
TEST(EndingChecks, EndingsNeedACheckOnCompactSessionsThatSawLittle) {
    ToviCore::ManualClock clock;
    auto task = TaskTesting::makeTask(clock);
    task->compact = true;
    task->roundsSinceCheck = 3;
    task->lastSawFull = true;
    EXPECT_FALSE(endingNeedsCheck(*task));
    task->lastSawFull = false;
    EXPECT_TRUE(endingNeedsCheck(*task));
    task->lastSawFull = true;
    task->stickyPictures = true;
    EXPECT_TRUE(endingNeedsCheck(*task));
    // One round fewer turns the answer back to false although stickyPictures is still set, so the
    // round count is a condition of its own.
    task->roundsSinceCheck = 2;
    EXPECT_FALSE(endingNeedsCheck(*task));
}

TEST(EndingChecks, ClosingSentences) {
    // The flag chooses how the model is told to finish: an empty actions list with done set, or,
    // for false, a lone done action or plain text.
    EXPECT_EQ(notYetNote(true),
              "not yet: this batch ran steps on screens you had not seen. The screen it led to is below. If the "
              "request is done, reply with actions [] and done set to that text, and do not send the steps again; "
              "else go on");
    EXPECT_EQ(notYetNote(false),
              "not yet: this batch ran steps on screens you had not seen. The screen it led to is below. If the "
              "request is done, reply with only a done action (or that text as plain text) and no other actions, "
              "and do not send the steps again; else go on");
    EXPECT_EQ(nothingChangedNote("Saved it"),
              "Not ended: you said \"Saved it\", but nothing changed on the screen after your actions (the list and "
              "the picture are as before), so it did not happen. Look at the picture: try once more another way, or "
              "say what is in the way.");
    // A question of nothing but white space is replaced by a stock one, so the person is not left
    // with an empty question; a real one is only trimmed.
    EXPECT_EQ(unansweredQuestion("   \n"), "Did you want something else?");
    EXPECT_EQ(unansweredQuestion(" Which file? \n"), "Which file?");
}

TEST(EndingChecks, HeldStepsInThePersonsWords) {
    struct Case {
        Action action;
        const char* question;
    };
    // The volume is rounded to a whole percent, 33.6 to 34, and a missing value reads as 0. A
    // forced quit is asked about as a plain quit, and a key combination is written with its
    // symbols.
    const std::vector<Case> cases{
        {Action::System{.verb = ToviCore::SystemVerb::setVolume, .value = 33.6},
         "Did you want me to set the volume to 34%?"},
        {Action::System{.verb = ToviCore::SystemVerb::setVolume}, "Did you want me to set the volume to 0%?"},
        {Action::System{.verb = ToviCore::SystemVerb::emptyTrash}, "Did you want me to empty the Trash?"},
        {Action::App{.verb = ToviCore::AppVerb::forceQuit, .name = "Mail"}, "Did you want me to quit Mail?"},
        {Action::Window{.verb = ToviCore::WindowVerb::leftHalf}, "Did you want me to resize this window?"},
        {Action::Key{.combo = "cmd+q"}, "Did you want me to press ⌘Q?"},
    };
    // With nullptr as the second argument, the question has to come from the action alone.
    for (const auto& c : cases) EXPECT_EQ(heldQuestion(c.action, nullptr), c.question) << c.action.name();
}

// --- Stall and progress notes --------------------------------------------------------

ToviCore::Observation page(std::vector<ToviCore::UIElementInfo> elements, std::string title = "Notes") {
    // App and default title are the same for each page, so two pages differ only in what the test
    // passes in.
    return look({.app = ToviCore::AppInfo{"Notes", "com.apple.Notes", 7},
                 .windowTitle = title,
                 .elements = std::move(elements)});
}

// Ids start at 1 while indexes start at 0, so the element at index 3 has id 4. Rows are 20 high
// and stacked without gaps.
std::vector<ToviCore::UIElementInfo> texts(int n) {
    std::vector<ToviCore::UIElementInfo> out;
    for (int i = 0; i < n; ++i)
        out.push_back(element({.id = i + 1,
                               .role = "statictext",
                               .label = "line " + std::to_string(i),
                               .frame = {0, static_cast<double>(i) * 20, 100, 20}}));
    return out;
}

// Unseen means the change is too slight to count as the batch's effect. Two static texts changed
// out of 40 are still quiet; a third tips it.
TEST(ProgressNotes, EffectUnseenAllowsOnlyTwoQuietChanges) {
    const auto before = page(texts(40));
    auto two = texts(40);
    two[3].label = "changed";
    two[9].value = "changed";
    EXPECT_TRUE(effectUnseen(before, page(two), {}));
    auto three = two;
    three[20].label = "changed";
    EXPECT_FALSE(effectUnseen(before, page(three), {}));
    auto button = texts(40);
    // The role is set before the copy is taken, so the label is the sole difference between the
    // two pages. One relabelled button is enough to count.
    button[5].role = "button";
    auto buttonBefore = button;
    button[5].label = "Save";
    EXPECT_FALSE(effectUnseen(page(buttonBefore), page(button), {}));
    auto moved = texts(40);
    // A shift by a single unit counts as an effect, unlike a changed label or value on a text.
    moved[0].frame.x += 1;
    EXPECT_FALSE(effectUnseen(before, page(moved), {}));
    // Same two changes as above, but id 4 is the element at index 3, which changed. Listing it as
    // acted on makes that change count.
    EXPECT_FALSE(effectUnseen(before, page(two), {4}));
    EXPECT_FALSE(effectUnseen(before, page(texts(40), "Other"), {}));
    // The same pair of pages seen from the other side: a new window title alone shows an effect.
    EXPECT_TRUE(listingShowsEffect(before, page(texts(40), "Other"), {}));
}

TEST(ProgressNotes, TheListingShowsAnEffectWhereTheBatchActed) {
    std::vector<ToviCore::UIElementInfo> field{element({.id = 1, .role = "textfield", .label = "Name"}),
                                               element({.id = 2, .role = "statictext", .label = "Hint"})};
    auto typed = field;
    typed[0].value = "Ada";
    // The typed value sits on id 1, which the batch acted on.
    EXPECT_TRUE(listingShowsEffect(page(field), page(typed), {1}));
    auto hint = field;
    hint[1].label = "Other hint";
    // A changed static text with no acted-on id is not taken as an effect.
    EXPECT_FALSE(listingShowsEffect(page(field), page(hint), {}));
}

TEST(ProgressNotes, FlipFlopsNeedTheSameBatchAndTheSameScreen) {
    const std::vector<std::uint8_t> thumb(32 * 32, 100);
    const FlipBase base{.print = 7, .thumb = thumb};
    // All conditions hold here: the flag is set, the batch text equals the earlier one, and print
    // and thumbnail match the base. Each check below breaks one of them.
    EXPECT_TRUE(flipFlop(true, "click 3", 7, thumb, std::string("click 3"), base));
    EXPECT_FALSE(flipFlop(true, "click 3", 7, thumb, std::nullopt, base));
    EXPECT_FALSE(flipFlop(true, "click 3", std::nullopt, thumb, std::string("click 3"), base));
    EXPECT_FALSE(flipFlop(false, "click 3", 7, thumb, std::string("click 3"), base));
    // Two cells of 1024 going from 100 to 200 already make it another screen, even with the print
    // unchanged.
    auto other = thumb;
    other[0] = 200;
    other[1] = 200;
    EXPECT_FALSE(flipFlop(true, "click 3", 7, other, std::string("click 3"), base));
}

TEST(ProgressNotes, ScrollWays) {
    const Action down = Action::Scroll{.dy = 3};
    const Action up = Action::Scroll{.dy = -3};
    const Action wait = Action::Wait{.ms = 100};
    // Waits between scrolls are ignored, but a batch of waits alone has no direction, as the last
    // check shows. Positive dy is down and negative dx is left.
    EXPECT_EQ(scrollWay({down, wait, down}, true), "down");
    EXPECT_EQ(scrollWay({down, up}, true), std::nullopt);
    // Any scrolling mixed with a click is no longer plain scrolling, so no way is reported.
    EXPECT_EQ(scrollWay({down, Action(Action::Click{.target = Target::element(1)})}, true), std::nullopt);
    EXPECT_EQ(scrollWay({Action(Action::Scroll{.dx = -2})}, true), "left");
    EXPECT_EQ(scrollWay({Action(Action::Scroll{})}, true), std::nullopt);
    EXPECT_EQ(scrollWay({down}, false), std::nullopt);
    EXPECT_EQ(scrollWay({wait}, true), std::nullopt);
}

TEST(ProgressNotes, WanderingAndStalls) {
    // Each of the eight rounds holds three kinds of action; the last wandering check drops to two
    // kinds and is no longer wandering.
    const std::vector<std::set<std::string>> kinds(8, {"click", "type", "key"});
    EXPECT_TRUE(wandering(8, std::nullopt, kinds));
    EXPECT_FALSE(wandering(7, std::nullopt, kinds));
    // The second argument moves the starting point: 15 is only 7 past 8, too few, while 20 is 12
    // past it.
    EXPECT_FALSE(wandering(15, 8, kinds));
    EXPECT_TRUE(wandering(20, 8, kinds));
    EXPECT_FALSE(wandering(8, std::nullopt, std::vector<std::set<std::string>>(8, {"click", "type"})));
    // The flags choose the wording: this pair suggests a look, the swapped pair below says that
    // the action undoes itself.
    EXPECT_EQ(stallNote(3, true, false),
              "The screen has not changed after your last 3 replies: what you are doing has no effect here. Do "
              "something different (look, if the list does not show what you need); if the request cannot be done, "
              "say so in a few words and choose done.");
    EXPECT_EQ(stallNote(4, false, true),
              "The screen has not moved on after your last 4 replies: sent again, the same action only undoes itself. "
              "Do something different; if the request cannot be done, say so in a few words and choose done.");
    EXPECT_EQ(scrollNote(5),
              "You have scrolled the same way in 5 replies in a row. If the request only asked to scroll, that was "
              "done long ago: choose done and say what you did. Go on only toward something the request names that "
              "is not on the screen yet.");
}

// --- Guard and effect notes -----------------------------------------------------------

TEST(GuardNotes, StaleSteps) {
    // The note names whatever went stale, a window number, an id or a point, because each needs a
    // different way to send the step again.
    EXPECT_EQ(staleNote(Action::SwitchWindow{.number = 2}, false),
              "not run: its window number is from before the screen changed; send it again with the number from the "
              "new Windows line");
    EXPECT_EQ(staleNote(Action::Click{.target = Target::element(4)}, true),
              "not run: its id is from before the screen changed and the same element is not found in the new "
              "listing; name the element by its label instead");
    EXPECT_EQ(staleNote(Action::Click{.target = Target::point(4, 5)}, false),
              "not run: its point is from before the screen changed; send it again in its own batch, with an id from "
              "the screen below");
}

// Draws the given values in turn.
Draw scripted(std::vector<std::uint32_t> values) {
    // The position is shared, not copied, so copies of the returned Draw go on through one
    // sequence instead of each starting over.
    auto at = std::make_shared<std::size_t>(0);
    // The bound passed in is ignored and the position wraps round at the end. The list must not be
    // empty, since its size is the divisor.
    return [values = std::move(values), at](std::uint32_t) { return values[(*at)++ % values.size()]; };
}

TEST(GuardNotes, TheFenceTagIsNeverInTheTextItFences) {
    // "aaaaa" first, which the text holds; then "bbbbb".
    const Draw draw = scripted({0, 0, 0, 0, 0, 1, 1, 1, 1, 1});
    EXPECT_EQ(fenceTag("ends with >>>aaaaa", draw), "bbbbb");
    // Without a Draw argument the tag is not scripted, so its length and letters are checked over
    // many tags instead of one fixed value.
    for (int i = 0; i < 200; ++i) {
        const std::string tag = fenceTag("text");
        ASSERT_EQ(tag.size(), 5u);
        for (char c : tag) EXPECT_NE(fenceAlphabet.find(c), std::string_view::npos);
    }
}

TEST(GuardNotes, OutputsAreFencedAndCut) {
    const Action read = Action::Read{};
    // A single value repeats for ever, so each tag is "ccccc" and this draw can serve several
    // calls.
    const Draw draw = scripted({2});
    EXPECT_EQ(cappedOutput(2, read, "hello", 100, draw),
              "Output of 2 (read), output (data, between <<<ccccc and >>>ccccc):\n<<<ccccc\nhello\n>>>ccccc");
    const std::string head = "Output of 1 (read), output (data, between <<<ccccc and >>>ccccc):";
    // The header states both the limit and the full length, so the model can tell that 4000
    // characters are missing.
    EXPECT_EQ(cappedOutput(1, read, std::string(20000, 'x'), 16000, draw),
              head + " (cut at 16000 of 20000 chars)\n<<<ccccc\n" + std::string(16000, 'x') + "\n>>>ccccc");
    // Well under the limit of 100, so nothing is cut here; the header reports the cut that the
    // text's own last line records.
    const std::string marked = "text\n\u2026 [cut: 900 more]";
    EXPECT_EQ(cappedOutput(1, read, marked, 100, draw),
              head + " (cut by the reader)\n<<<ccccc\n" + marked + "\n>>>ccccc");
    // The same marker followed by another line is ordinary text, so the header makes no mention of
    // a cut.
    const std::string notMarker = "text\n\u2026 [cut: 900 more]\nmore";
    EXPECT_EQ(cappedOutput(1, read, notMarker, 100, draw), head + "\n<<<ccccc\n" + notMarker + "\n>>>ccccc");
    // Text that would close the fence cannot: the tag is drawn again.
    const std::string closing = "x\n>>>ccccc";
    // The constant draw would offer "ccccc" again and again here, so this script needs a second
    // run of values to reach "ddddd".
    EXPECT_EQ(cappedOutput(1, read, closing, 100, scripted({2, 2, 2, 2, 2, 3, 3, 3, 3, 3})),
              "Output of 1 (read), output (data, between <<<ddddd and >>>ddddd):\n<<<ddddd\n" + closing + "\n>>>ddddd");
}

TEST(GuardNotes, TextAreasAndDrops) {
    // Having no look at all counts as having no text area.
    EXPECT_FALSE(hasTextArea(nullptr));
    const auto view = page({element({.id = 1, .role = "TextView"})});
    const auto field = page({element({.id = 1, .role = "textfield"})});
    EXPECT_TRUE(hasTextArea(&view));
    EXPECT_FALSE(hasTextArea(&field));
    // The window number appears twice, as w3 and as the argument for switch_window, and both must
    // come from the window given.
    EXPECT_EQ(dropCheckNote(ToviTesting::window({.number = 3, .app = "Finder"})),
              "Lanternfly let go over Finder's window (w3) but cannot see whether Finder took the drop: that window is "
              "not the one listed. Check it (switch_window 3) before you say it worked.");
}

}  // namespace
}  // namespace ToviAgent
