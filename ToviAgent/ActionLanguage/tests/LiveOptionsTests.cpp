// The live forms of an action: click each time, key when, and watch.
#include "ToviAgent/ActionLanguage/LiveOptions.h"

#include "ToviAgent/ActionLanguage/tests/ActionCodecTests.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;
using ToviCore::EachSpec;
using ToviCore::MouseButton;

namespace {

// The defaults of 5 times and 15 seconds are the values the reader fills in when the action names
// neither, so the rows that pass only the words check those defaults too.
EachSpec clickEach(std::string words, std::int64_t times = 5, double seconds = 15, bool again = false,
                   std::optional<std::string> region = std::nullopt) {
    return EachSpec(EachSpec::Act::click(MouseButton::left, 1), std::move(words), times, seconds, again,
                    std::move(region));
}

// The region is always empty here, because a key pressed on a condition asks about the whole
// screen and the reader refuses a "where" with it.
EachSpec keyWhen(std::string combo, std::string words, std::int64_t times = 5, double seconds = 15,
                 bool again = false) {
    return EachSpec(EachSpec::Act::key(std::move(combo)), std::move(words), times, seconds, again, std::nullopt);
}

// Frames stay unset when the action does not ask for a number, so no default count is expected in
// the result.
Action watch(double seconds, std::optional<std::string> see = std::nullopt, std::optional<std::int64_t> frames = {}) {
    return Action::Watch{seconds, std::move(see), frames};
}

// One refusal serves four inputs: a named button, a click count, right_click and double_click. It
// applies even when the given button is left or the count is 1, the values a live click has
// anyway.
const std::string kOneClick =
    "Action 1 (click): each clicks once with the left button each time; it takes no button or count.";

}  // namespace

// Asking for more than the limits is not an error: 500 times and 1000 seconds become 50 and 60. A
// click turns live through a true "each", so "each":false, or "when" on a click, leaves it
// ordinary. For keys the condition decides, and a blank "when" falls back to a plain press. A live
// key must be a single combo, so "a, b" is refused.
TEST(LiveOptions, ReadThroughTheBatchReader) {
    // Watching lasts from half a second to 12 seconds, and 4 when no usable time is given, as with
    // "nan". So 250 ms rises to 0.5, and 100 seconds falls to 12, with "seconds" winning over
    // "ms". A "duration" is read by its size: 5000 as milliseconds, 3 as seconds. Frames are held
    // between 2 and 16, so 40 gives 16 and 1 gives 2.
    runCases({
        {R"({"do":"click","see":"the red disc","each":true})", clickEach("the red disc")},
        {R"({"do":"click","what":"OK","each":"yes","times":3,"seconds":20,"again":true,"where":"the top bar"})",
         clickEach("OK", 3, 20, true, "the top bar")},
        {R"({"do":"click","target_words":"OK","every_time":true,"ms":9000})", clickEach("OK", 5, 9)},
        {R"({"do":"press","see":"OK","each_time":1})", clickEach("OK")},
        {R"({"do":"click","see":"OK","each":true,"times":500,"seconds":1000})", clickEach("OK", 50, 60)},
        {R"({"do":"click","each":true,"id":3})",
         R"(Action 1 (click): each finds the thing again in every picture, so it needs see: the words for it, e.g. {"do":"click","see":"the red disc","each":true,"times":5,"seconds":20}.)"},
        {R"({"do":"click","see":"OK","each":true,"button":"left"})", kOneClick},
        {R"({"do":"click","see":"OK","each":true,"clicks":1})", kOneClick},
        {R"({"do":"right_click","see":"OK","each":true})", kOneClick},
        {R"({"do":"double_click","see":"OK","each":true})", kOneClick},
        // Not live: read as an ordinary click.
        {R"({"do":"click","see":"OK","each":false,"id":4})", Action::Click{Target::element(4)}},
        {R"({"do":"click","id":4,"when":"it turns green"})", Action::Click{Target::element(4)}},
        {R"({"do":"key","keys":"space","when":"the bar is in the green zone"})",
         keyWhen("space", "the bar is in the green zone")},
        {R"({"do":"tab","if":"a dialog shows","times":2,"repeat_same":true})",
         keyWhen("tab", "a dialog shows", 2, 15, true)},
        {R"({"do":"key","shortcut":"cmd+shift+4","while":"x"})", keyWhen("shift+cmd+4", "x")},
        {R"({"do":"key","when":"the bar is green"})",
         R"(Action 1 (key): needs "keys": the key to press each time, e.g. {"do":"key","keys":"space","when":"the bar is in the green zone"}.)"},
        {R"({"do":"key","keys":"space","when":"x","hold_ms":300})",
         "Action 1 (key): when presses the key each time; it cannot go with hold."},
        {R"({"do":"key","keys":"space","when":"x","within":"the game"})",
         "Action 1 (key): when asks about the whole screen; it takes no where."},
        {R"({"do":"key","keys":"a, b","when":"x"})",
         "Action 1 (key): when presses one key (or one combination) each time; send one."},
        {R"({"do":"key","keys":"ctrl+alt+banana","when":"x"})",
         R"(Action 1 (key): "ctrl+alt+banana" is not a key combo. Keys are modifiers (cmd, shift, option, control) joined with + to one key: a single character, or return (the Return/Enter key), escape, tab, space, delete, forwarddelete, up, down, left, right, home, end, pageup, pagedown, f1-f20. E.g. "cmd+l", "return", "shift+tab".)"},
        {R"({"do":"key","keys":"space","when":"   "})", Action::Key{"space", 1}},
        // Watch.
        {R"({"do":"watch"})", watch(4)},
        {R"({"do":"watch","ms":250})", watch(0.5)},
        {R"({"do":"watch","duration":5000})", watch(5)},
        {R"({"do":"watch","duration":3})", watch(3)},
        {R"({"do":"watch","seconds":100,"ms":2000})", watch(12)},
        {R"({"do":"watch","secs":2,"frames":40,"see":"the dialog"})", watch(2, "the dialog", 16)},
        {R"({"do":"watch","seconds":2,"pictures":1,"region":"top left"})", watch(2, "top left", 2)},
        {R"({"do":"watch","seconds":"nan"})", watch(4)},
    });
}

TEST(LiveOptions, WritersAnswerOnlyLiveActions) {
    // Both writers return an empty optional for an action that has no live form, which tells a
    // caller that this one has to be worded elsewhere.
    EXPECT_FALSE(ActionCodec::briefLive(Action::Click{Target::element(1)}));
    EXPECT_FALSE(ActionCodec::describeLive(Action::Wait{0}, false));
    const std::string longWords(60, 'w');
    // Sixty characters exceed the limits of both writers, so one action shows each of them
    // cutting: the brief form keeps 49 and an ellipsis, the description 39 and an ellipsis.
    const Action each = clickEach(longWords, 2, 7.5);
    EXPECT_EQ(ActionCodec::briefLive(each), "click each “" + std::string(49, 'w') + "…” (up to 2 in 7.5 s)");
    EXPECT_EQ(ActionCodec::describeLive(each, false),
              "Click " + std::string(39, 'w') + "… each time it shows (up to 2)");
    // With the flag set, the words are left out and only their length is given. It is the full
    // length of 60, not that of the shortened text.
    EXPECT_EQ(ActionCodec::describeLive(each, true), "Click each time it shows (60 chars, up to 2)");
    // Built directly, since the reader refuses a live click with any button. The writer still has
    // to name the button it is given.
    const Action right = EachSpec(EachSpec::Act::click(MouseButton::right, 1), "OK", 5, 15, false, std::nullopt);
    EXPECT_EQ(ActionCodec::describeLive(right, false), "Right-click OK each time it shows (up to 5)");
    EXPECT_EQ(ActionCodec::describeLive(watch(0.5, "the bar"), false), "Watch the bar for 0.5 s");
    EXPECT_EQ(ActionCodec::briefLive(watch(12)), "watch 12 s");
}
