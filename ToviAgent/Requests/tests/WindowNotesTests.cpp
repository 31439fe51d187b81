/*
 * Pins down how a spoken request and a list of open windows become either a note or a switch. The
 * WindowNotes tests compare whole sentences, so a change of wording, window number or quoting
 * fails them. The WindowSwitch tests follow the two stages in order: parse() turns words into an
 * Ask, and plan() turns an Ask and the windows into a target, a "nothing to switch to" answer or
 * no plan. In both groups an empty optional means that the request is left alone, which is the
 * expected result for vague or ambiguous words.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Requests/WindowNotes.h"
#include "ToviAgent/Requests/WindowSwitch.h"
#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviCore::ScreenWindow;
using ToviTesting::window;

namespace {

using Windows = std::vector<ScreenWindow>;

// Shared screen: Safari is in front with w1, w4 is its one other window, and w7 belongs to another
// app and must stay out of the Safari notes.
Windows safariAndNotes() {
    return {window({.number = 1, .app = "Safari", .title = "Apple", .front = true}),
            window({.number = 4, .app = "Safari", .title = "News"}),
            window({.number = 7, .app = "Notes", .title = "Groceries"})};
}

TEST(WindowNotes, OtherWindow) {
    const std::string note =
        "Named window: by \"browser\" or \"window\" the person means another Safari window, never another app: w4 "
        "\"News\", reached with switch_window 4";
    EXPECT_EQ(WindowNotes::otherWindows("switch to the other safari window", safariAndNotes()), note);
    EXPECT_EQ(WindowNotes::otherWindows("open the other one", safariAndNotes()), note);
    // The bare word "window" asks for nothing, so it gives no note even though another Safari
    // window exists.
    EXPECT_EQ(WindowNotes::otherWindows("window", safariAndNotes()), std::nullopt);
    EXPECT_EQ(WindowNotes::otherWindows("open mail", safariAndNotes()), std::nullopt);
    EXPECT_EQ(WindowNotes::otherWindows("go to the safari window", safariAndNotes()), note);

    // Adds an untitled window and a floating one. The untitled w8 is offered by number alone,
    // while the floating w9 must not appear in the list of others.
    auto many = safariAndNotes();
    many.push_back(window({.number = 8, .app = "Safari", .title = ""}));
    many.push_back(window({.number = 9, .app = "Safari", .title = "Floating", .floating = true}));
    EXPECT_EQ(WindowNotes::otherWindows("another window", many), note + " (others: w8 switch_window 8)");

    // Safari has a single window here, so the word "browser" widens the search to other browsers
    // and finds w5.
    Windows lonely{window({.number = 1, .app = "Safari", .title = "Apple", .front = true}),
                   window({.number = 5, .app = "Google Chrome", .title = "Docs"})};
    EXPECT_EQ(WindowNotes::otherWindows("the other browser window", lonely),
              "No other Safari window; other browsers open: w5 Google Chrome \"Docs\" (switch_window 5)");
    Windows alone{window({.number = 1, .app = "Safari", .title = "Apple", .front = true})};
    EXPECT_EQ(WindowNotes::otherWindows("the other browser window", alone),
              "Safari has no other window open, and no other browser has a window open: nothing to switch to.");
    // No window is marked as front, so the first one stands in for it. Notes is not a browser, and
    // the answer therefore says nothing about other browsers.
    Windows notes{window({.number = 2, .app = "Notes", .title = "A"})};
    EXPECT_EQ(WindowNotes::otherWindows("switch windows", notes),
              "Notes has no other window open: nothing to switch to.");
    // Another browser named: no note unless the front app's own words name the window.
    EXPECT_EQ(WindowNotes::otherWindows("move the tab to the other chrome window", lonely), std::nullopt);
}

TEST(WindowNotes, NamedWindowAndApps) {
    Windows look{window({.number = 1, .app = "Mail", .title = "Inbox", .front = true}),
                 window({.number = 3, .app = "Numbers", .title = "Budget 2025"})};
    // Part of a title is enough: "budget" finds "Budget 2025" without the year.
    EXPECT_EQ(WindowNotes::namedWindow("go to budget", look, {}, {"Mail", "Numbers"}),
              "Named window: w3 Numbers \"Budget 2025\", reached with switch_window 3");
    // A plural in the request still finds the singular title when the other word, 2025, fits as
    // well.
    EXPECT_EQ(WindowNotes::namedWindow("go to budgets 2025", look, {}, {}),
              "Named window: w3 Numbers \"Budget 2025\", reached with switch_window 3");
    Windows budgets{window({.number = 1, .app = "Mail", .title = "Inbox", .front = true}),
                    window({.number = 3, .app = "Numbers", .title = "Budgets"}),
                    window({.number = 4, .app = "Excel", .title = "Budgets old"})};
    // Two titles fit "budgets", w3 and w4, and the note names a window only when the choice is
    // clear.
    EXPECT_EQ(WindowNotes::namedWindow("go to budgets", budgets, {}, {}), std::nullopt);
    Windows one{window({.number = 1, .app = "Mail", .title = "Inbox", .front = true}),
                window({.number = 3, .app = "Numbers", .title = "Budgets"})};
    EXPECT_EQ(WindowNotes::namedWindow("go to budgets", one, {}, {}),
              "Named window: w3 Numbers \"Budgets\", reached with switch_window 3");
    // The same request that found w3 above gives nothing once "Budgets" is in the third argument,
    // so a name listed there takes precedence over the window title.
    EXPECT_EQ(WindowNotes::namedWindow("go to budgets", one, {"Budgets"}, {}), std::nullopt);
    // "numbers" is the name of an app rather than a title, so this note leaves it alone.
    EXPECT_EQ(WindowNotes::namedWindow("go to numbers", one, {}, {"Numbers"}), std::nullopt);
    EXPECT_EQ(WindowNotes::namedWindow("go to inbox", one, {}, {}), std::nullopt);  // the front window
    EXPECT_EQ(WindowNotes::namedWindow("budgets", one, {}, {}), std::nullopt);      // no go word
    Windows digits{window({.number = 1, .app = "Mail", .front = true}),
                   window({.number = 2, .app = "Preview", .title = "Scan 1234"}),
                   window({.number = 3, .app = "Preview", .title = "abc"})};
    // The four digits of "1234" are enough to name w2, while the three letters "abc" are not,
    // although they are the whole title of w3.
    EXPECT_EQ(WindowNotes::namedWindow("show 1234", digits, {}, {}),
              "Named window: w2 Preview \"Scan 1234\", reached with switch_window 2");
    EXPECT_EQ(WindowNotes::namedWindow("show abc", digits, {}, {}), std::nullopt);

    Windows meeting{window({.number = 1, .app = "Mail", .front = true}),
                    window({.number = 6, .app = "Safari", .title = "Meeting notes"})};
    // The word "notes" fits both the Notes app and the title of a Safari window. The note settles
    // it in favour of the app and says outright that w6 is something else.
    EXPECT_EQ(WindowNotes::appNamed("open notes", meeting, {"Notes", "Safari"}),
              "App named: Notes is an app, reached with open \"Notes\"; w6 is a Safari window, not that app");
    EXPECT_EQ(WindowNotes::appNamed("open tv", meeting, {"TV"}), std::nullopt);
    // Without a word such as "open" the app's name alone gives no note.
    EXPECT_EQ(WindowNotes::appNamed("notes", meeting, {"Notes"}), std::nullopt);
}

TEST(WindowNotes, DropTargetAndKinds) {
    Windows look{window({.number = 1, .app = "Finder", .title = "Downloads", .front = true}),
                 window({.number = 2, .app = "Numbers", .title = "Budget sheet"}),
                 window({.number = 3, .app = "Mail", .title = "Inbox"})};
    EXPECT_EQ(WindowNotes::dropTarget("drag the file into the budget window", look),
              "Drop target: to drop something on w2 Numbers \"Budget sheet\", the drag's to is {\"window\":2}");
    // Without "into" the sentence does not say where the file goes, so no target is offered.
    EXPECT_EQ(WindowNotes::dropTarget("drag the file budget window", look), std::nullopt);
    // With a second "Budget" title the target is ambiguous, and the same request that worked above
    // now gives nothing.
    look.push_back(window({.number = 4, .app = "Excel", .title = "Budget old"}));
    EXPECT_EQ(WindowNotes::dropTarget("drag the file into the budget window", look), std::nullopt);
    EXPECT_EQ(WindowNotes::kind("Google Chrome"), "browser");
    EXPECT_EQ(WindowNotes::kind("iTerm2"), "terminal");
    EXPECT_EQ(WindowNotes::kind("Finder"), std::nullopt);
    // This splitter breaks at the apostrophe and the hyphen and keeps digits, unlike
    // SoundAlike::words, which joins "O'Brien" into one word and turns "2go" into "go".
    EXPECT_EQ(WindowNotes::words("Don't-stop 2x"), (std::vector<std::string>{"don", "t", "stop", "2x"}));
}

TEST(WindowSwitch, ReadsTheAsk) {
    using Ask = WindowSwitch::Ask;
    // Each row pairs a spoken text with the Ask it should give: the words that describe the
    // window, and whether "next" was said. Fillers such as "um so", "please" and "for me" drop
    // out. Texts without a switching phrase, or with too many or odd describing words, give
    // nothing.
    struct Case {
        const char* text;
        std::optional<Ask> ask;
    } cases[] = {
        {"switch to the other window", Ask{{"window"}, false}},
        {"next window please", Ask{{"window"}, true}},
        {"switch windows", Ask{{"windows"}, false}},
        {"flip windows", Ask{{"windows"}, false}},
        {"flip the window", std::nullopt},
        {"window", std::nullopt},
        {"switch windows thank you", Ask{{"windows"}, false}},
        {"switch windows for me", Ask{{"windows"}, false}},
        {"um so switch to the next tab", Ask{{"tab"}, true}},
        {"tovi go back to the other chrome window", Ask{{"chrome", "window"}, false}},
        {"switch to safari", std::nullopt},
        {"switch to the other safari window", Ask{{"safari", "window"}, false}},
        {"switch to", Ask{{"to"}, false}},
        {"switch to the other big old chrome window", std::nullopt},
        {"switch to the other x window", std::nullopt},
        {"switch to the other window's", std::nullopt},
    };
    // The text is streamed into the assertion so that a failure shows which row broke.
    for (const auto& c : cases) EXPECT_EQ(WindowSwitch::parse(c.text), c.ask) << c.text;
}

TEST(WindowSwitch, PlansAgainstTheWindows) {
    using Plan = WindowSwitch::Plan;
    using Ask = WindowSwitch::Ask;
    // Three ordinary Safari windows and a floating one, with the first in front.
    Windows safari{window({.number = 1, .app = "Safari", .front = true}), window({.number = 2, .app = "Safari"}),
                   window({.number = 3, .app = "Safari"}), window({.number = 4, .app = "Safari", .floating = true})};
    EXPECT_EQ(WindowSwitch::plan(Ask{{"window"}, false}, safari), Plan{safari[1]});
    // "Next" picks w3 at index 2, where the plain ask above picks w2 at index 1. The floating w4
    // comes later in the list but is passed over.
    EXPECT_EQ(WindowSwitch::plan(Ask{{"window"}, true}, safari), Plan{safari[2]});
    Windows alone{window({.number = 1, .app = "Safari", .front = true}), window({.number = 6, .app = "Notes"})};
    EXPECT_EQ(WindowSwitch::plan(Ask{{"window"}, false}, alone),
              Plan{Plan::Nothing{"Safari has no other window open."}});
    // "Browsers" looks beyond Safari, but Notes does not count as a browser, so the answer
    // mentions both searches.
    EXPECT_EQ(WindowSwitch::plan(Ask{{"browsers"}, false}, alone),
              Plan{Plan::Nothing{"Safari has no other window open, and no other browser has a window open."}});
    Windows other{window({.number = 1, .app = "Safari", .front = true}),
                  window({.number = 5, .app = "Google Chrome", .floating = true}),
                  window({.number = 6, .app = "Google Chrome"})};
    // The floating Chrome window comes first in the list and is skipped, which makes index 2 the
    // target.
    EXPECT_EQ(WindowSwitch::plan(Ask{{"browser"}, false}, other), Plan{other[2]});
    // A tab is not a window, so there is no plan, although parse() accepts the word.
    EXPECT_EQ(WindowSwitch::plan(Ask{{"tab"}, false}, safari), std::nullopt);
    // Word order counts: the app's name has to come before "window".
    EXPECT_EQ(WindowSwitch::plan(Ask{{"window", "safari"}, false}, safari), std::nullopt);
    EXPECT_EQ(WindowSwitch::plan(Ask{{"window"}, false}, {}), std::nullopt);
    Windows chrome{window({.number = 1, .app = "Google Chrome", .front = true}),
                   window({.number = 2, .app = "Google Chrome"})};
    EXPECT_EQ(WindowSwitch::plan(Ask{{"google", "chrome", "window"}, false}, chrome), Plan{chrome[1]});
    // "google" alone is not the app's full name, so it does not select Google Chrome, while
    // "google chrome" does.
    EXPECT_EQ(WindowSwitch::plan(Ask{{"google", "window"}, false}, chrome), std::nullopt);
    Windows unmarked{window({.number = 3, .app = "Notes"}), window({.number = 4, .app = "Notes"})};
    // This overload takes the text itself. With no window marked as front, the first counts as the
    // current one and the second becomes the target.
    EXPECT_EQ(WindowSwitch::plan("switch windows", unmarked), Plan{unmarked[1]});
    EXPECT_EQ(WindowSwitch::plan("switch to", unmarked), std::nullopt);

    // The reply names the app only when the switch leaves the previous one, here Safari. Without a
    // title the app's name stands alone.
    auto inbox = window({.number = 2, .app = "Safari", .title = "Inbox"});
    EXPECT_EQ(WindowSwitch::reply(inbox, "Safari"), "Switched to Inbox.");
    auto docs = window({.number = 5, .app = "Google Chrome", .title = "Docs"});
    EXPECT_EQ(WindowSwitch::reply(docs, "Safari"), "Switched to Google Chrome: Docs.");
    EXPECT_EQ(WindowSwitch::reply(window({.number = 5, .app = "Google Chrome"}), "Safari"),
              "Switched to Google Chrome.");
}

}  // namespace
