/*
 * Checks how the text of a terminal is read back into the command being typed, and how a control
 * is recognised as a terminal at all. Single lines are scanned for open quotes and trailing
 * operators, whole values are split and classed by how far they can be relied on, and from that
 * come the command after the prompt and its possible readings. The last tests cover apps and
 * panes, then very long input.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

using namespace ToviReflex;
using namespace ToviReflex::PolicyFixtures;
using R = TerminalText::Reading;

namespace {

ToviCore::UIElementInfo shell(std::string value) {
    return element(
        {.id = 1, .role = "textarea", .label = "shell", .value = std::move(value), .frame = {0, 0, 800, 600}});
}

// Gives the command after the last prompt, or nothing when none can be read. The window title is
// optional and helps to tell a folder name in the prompt from a command.
std::optional<std::string> line(std::string value, std::optional<std::string> title = std::nullopt) {
    return SafetyPolicy::promptLine(shell(std::move(value)), title);
}

// The mark left where the middle of a long value was taken out. It closes the kept head with an
// ellipsis; the tests add a second one in front of the tail.
const std::string kCut = "\u2026\n\U0010FFFD[\u2026 cut \u2026]\U0010FFFD\n";

}  // namespace

TEST(TerminalScan, QuotesOperatorsAndComments) {
    using S = SafetyPolicy::LineScan;
    // The scan holds the quote still open, whether a backslash continues the line, and whether an
    // operator still waits for its right side. So "sleep 5 &" is complete but "make &&" is not,
    // and a backslash inside single quotes continues nothing. In prose an apostrophe opens no
    // quote.
    struct Case {
        std::string line;
        bool prose;
        S scan;
    } cases[] = {
        {"it's done", true, S{std::nullopt, false, false}},         {"it's done", false, S{'\'', false, false}},
        {"ls | # keep going", false, S{std::nullopt, false, true}}, {"sleep 5 &", false, S{std::nullopt, false, false}},
        {"make &&", false, S{std::nullopt, false, true}},           {"cat x |&", false, S{std::nullopt, false, true}},
        {"echo a \\", false, S{std::nullopt, true, false}},         {"echo 'a \\", false, S{'\'', false, false}},
        {"echo \"a \\\" b", false, S{'"', false, false}},           {"echo a\\|", false, S{std::nullopt, false, false}},
        {"echo a#b |", false, S{std::nullopt, false, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(SafetyPolicy::scanLine(c.line, std::nullopt, c.prose), c.scan) << c.line;
    // The quote passed in was opened on an earlier line. It closes after "end", so the pipe behind
    // it counts as an operator and not as quoted text.
    EXPECT_EQ(SafetyPolicy::scanLine("end' |", '\'', false), (S{std::nullopt, false, true}));
}

TEST(TerminalScan, GuessedContinuationPrompts) {
    EXPECT_EQ(SafetyPolicy::stripGuessedPS2(">>> print(1)"), "print(1)");
    EXPECT_EQ(SafetyPolicy::stripGuessedPS2("mysql> select 1;"), "select 1;");
    // A file listing starts with a dash too, but it is not a prompt and has to come back whole.
    EXPECT_EQ(SafetyPolicy::stripGuessedPS2("-rw-r--r-- 1 me staff"), "-rw-r--r-- 1 me staff");
    EXPECT_EQ(SafetyPolicy::stripGuessedPS2("\u2026 more"), "more");
    EXPECT_TRUE(SafetyPolicy::startsLikePS2("\tindented"));
    EXPECT_FALSE(SafetyPolicy::startsLikePS2("ls -la"));
    EXPECT_TRUE(SafetyPolicy::promptOf("user@mac ~ % ls"));
    EXPECT_FALSE(SafetyPolicy::promptOf(" user@mac ~ % ls"));
    // A continuation prompt must not pass for a fresh one, or the command would seem to start in
    // its middle.
    EXPECT_FALSE(SafetyPolicy::promptOf("quote> more"));
    EXPECT_FALSE(SafetyPolicy::promptOf(""));
    EXPECT_TRUE(SafetyPolicy::continuationPrompt().firstMatch("dquote> x"));
    EXPECT_TRUE(SafetyPolicy::continuationPrompt().firstMatch(">"));
}

TEST(TerminalText, ReadingsOfCommandLines) {
    struct Case {
        std::string value;
        R reading;
        // Index of the line where the command starts. In the last row the third line holds the
        // newest prompt, so it is 2. In the fourth no prompt is in view, so the open quote gives
        // unfinished and not openQuote.
        std::size_t start;
    } cases[] = {
        {"user@mac ~ % ls -la", R::readable, 0},
        {"", R::readable, 0},
        {"user@mac ~ % echo \"unterminated", R::openQuote, 0},
        {"some output\necho \"unterminated", R::unfinished, 1},
        {"user@mac ~ % ls\nfile\nuser@mac ~ % ", R::readable, 2},
    };
    for (const auto& c : cases) {
        const TerminalText t = SafetyPolicy::terminalText(c.value);
        EXPECT_EQ(t.reading, c.reading) << c.value;
        EXPECT_EQ(t.start, c.start) << c.value;
    }
    // A backslash-continued command over 40 lines with no prompt in view.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "echo " + std::to_string(i) + " \\\n";
    many += "done";
    EXPECT_EQ(SafetyPolicy::terminalText(many).reading, R::tooManyLines);
}

TEST(TerminalText, TrailingBlankLines) {
    // Blank lines below a prompt are empty screen and are dropped, so the prompt stays the last
    // line.
    EXPECT_EQ(SafetyPolicy::terminalText("user@mac ~ % \n\n\n").lines, (std::vector<std::string>{"user@mac ~ % "}));
    // With no prompt the blank lines are kept: the text splits into "output" and two empty lines.
    EXPECT_EQ(SafetyPolicy::terminalText("output\n\n").lines.size(), 3u);
    // The backslash joins the first blank line to the command, so that one stays and the rest go.
    EXPECT_EQ(SafetyPolicy::terminalText("ls \\\n\n\n").lines, (std::vector<std::string>{"ls \\", ""}));
}

TEST(TerminalText, CutValues) {
    std::string head(299, 'a');
    const TerminalText t = SafetyPolicy::terminalText(head + kCut + "\u2026tail\nuser@mac ~ % ls");
    EXPECT_TRUE(t.cut);
    EXPECT_TRUE(t.midLine);
    // The lines begin after the cut, and the tail's own ellipsis is removed from the first of
    // them.
    EXPECT_EQ(t.lines.front(), "tail");
    // The first line has lost its beginning, but the prompt stands whole on the line below, so the
    // command can still be read.
    EXPECT_EQ(t.reading, R::readable);
    const TerminalText h = SafetyPolicy::terminalText(head + kCut + "\u2026user@mac ~ % ls");
    // Here the prompt is on the cut line itself. What stood before it is gone, so it cannot be
    // relied on even though it looks complete.
    EXPECT_EQ(h.reading, R::headCut);
    // An ellipsis at the end without the mark may be a cut or just text, which is why this has a
    // reading of its own.
    EXPECT_EQ(SafetyPolicy::terminalText(std::string(299, 'b') + "\u2026").reading, R::unknownCut);
}

TEST(TerminalText, CommandAfterThePrompt) {
    EXPECT_EQ(line("user@mac ~ % ls -la"), "ls -la");
    EXPECT_EQ(line("\u279C  shop git:(main) \u2717 git push"), "git push");
    EXPECT_EQ(line("\u279C  ~ rm old.txt"), "rm old.txt");
    // The word after the arrow may be a folder or the command. Here nothing marks "ls" as a
    // folder, so it is kept as part of the command.
    EXPECT_EQ(line("\u279C  ls -la"), "ls -la");
    // The title names the folder as shop, so that word belongs to the prompt and "make" is the
    // command.
    EXPECT_EQ(line("\u279C  shop make", "me@mac: ~/work/shop \u2014 zsh \u2014 80\u00D724"), "make");
    // The percent sign could end a prompt too, but the dollar sign comes first, so the command is
    // not cut at "100%".
    EXPECT_EQ(line("me@mac:~$ echo 100% done"), "echo 100% done");
    EXPECT_EQ(line(""), std::nullopt);
    EXPECT_EQ(line("user@mac ~ % echo \"open"), std::nullopt);
    EXPECT_EQ(SafetyPolicy::titleFolder("me@mac: ~/work/shop \u2014 zsh \u2014 80\u00D724"), "shop");
    EXPECT_EQ(SafetyPolicy::titleFolder("  "), std::nullopt);
    // A missing element gives one empty reading and not an empty list.
    EXPECT_EQ(SafetyPolicy::promptReadings(nullptr), (std::vector<std::string>{""}));
    const auto e = shell("user@mac ~ % ls -la");
    const auto readings = SafetyPolicy::promptReadings(&e);
    EXPECT_EQ(readings.front(), "user@mac ~ % ls -la");
    EXPECT_NE(std::find(readings.begin(), readings.end(), "ls -la"), readings.end());
    // A line can be split in several places, so the readings need a limit to stay cheap to check.
    EXPECT_LE(readings.size(), 24u);
    EXPECT_TRUE(SafetyPolicy::readsAsShellPrompt(&e));
    const auto output = shell("just output");
    EXPECT_FALSE(SafetyPolicy::readsAsShellPrompt(&output));
}

TEST(TerminalText, WindowOfTheLastPrompt) {
    const TerminalText t = SafetyPolicy::terminalText("user@mac ~ % echo \"a\nb\"");
    // The prompt line is the start itself: no window above it.
    EXPECT_FALSE(t.window());
    TerminalText manual;
    manual.lines = {"user@mac ~ % for x in 1 2", "> do echo $x", "> done"};
    // Starts at the last line, so the window has to climb two lines to reach the prompt. It then
    // drops each "> " and joins the three lines with spaces into one command.
    manual.start = 2;
    auto w = manual.window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->anchored);
    EXPECT_EQ(w->text.front(), "user@mac ~ % for x in 1 2 do echo $x done");
}

TEST(TerminalTargets, AppsPanesAndUnlistedTerminals) {
    using T = SafetyPolicy::TerminalTarget;
    auto editorPane = element({.id = 1, .role = "textarea", .label = "Editor content", .frame = {0, 0, 400, 400}});
    auto group = element({.id = 2, .role = "group", .label = "", .frame = {0, 450, 50, 50}});
    auto pane = element({.id = 3, .role = "group", .label = "Terminal 1", .frame = {500, 0, 400, 400}});
    auto inPane = element({.id = 4, .role = "textarea", .label = "", .frame = {510, 10, 100, 100}});
    auto o = look({.app = vscode(), .elements = {editorPane, group, pane, inPane}});
    EXPECT_EQ(SafetyPolicy::terminalTarget(&o, &o.elements[0], std::nullopt), T::notTerminal);
    EXPECT_EQ(SafetyPolicy::terminalTarget(&o, &o.elements[1], std::nullopt), T::maybeTerminal);
    // The field has no label of its own. It counts as a terminal because its frame, from (510, 10)
    // to (610, 110), lies inside the pane labelled "Terminal 1".
    EXPECT_EQ(SafetyPolicy::terminalTarget(&o, &o.elements[3], std::nullopt), T::terminal);
    EXPECT_EQ(SafetyPolicy::terminalTarget(&o, nullptr, std::nullopt), T::maybeTerminal);
    // The element alone is the editor, as above, but the point lies outside every frame. The point
    // outweighs the element, and the answer falls back to maybe.
    EXPECT_EQ(SafetyPolicy::terminalTarget(&o, &o.elements[0], ToviCore::Target::point(2000, 2000)), T::maybeTerminal);

    auto term = look({.app = terminalApp()});
    EXPECT_EQ(SafetyPolicy::terminalTarget(&term, nullptr, std::nullopt), T::terminal);
    EXPECT_EQ(SafetyPolicy::terminalTarget(nullptr, nullptr, std::nullopt), T::notTerminal);

    // The last line reads as a shell prompt, which is the only sign of a terminal in an app the
    // tables do not list. The same text in a browser does not count.
    auto prompt = element({.id = 5, .role = "textarea", .label = "", .value = "work\nme@box ~$ "});
    auto unlisted = look({.app = app("SomeShell"), .elements = {prompt}});
    EXPECT_EQ(SafetyPolicy::terminalTarget(&unlisted, &unlisted.elements[0], std::nullopt), T::maybeTerminal);
    auto inBrowser = look({.app = safari(), .elements = {prompt}});
    EXPECT_EQ(SafetyPolicy::terminalTarget(&inBrowser, &inBrowser.elements[0], std::nullopt), T::notTerminal);
    auto chat = look({.app = app("Slack"), .elements = {element({.id = 6, .role = "textarea", .label = "Console"})}});
    EXPECT_EQ(SafetyPolicy::terminalTarget(&chat, &chat.elements[0], std::nullopt), T::notTerminal);

    EXPECT_TRUE(SafetyPolicy::namesTerminalLike(element({.id = 1, .role = "textarea", .label = "Python REPL"})));
    EXPECT_TRUE(SafetyPolicy::namesTerminalLike(element({.id = 1, .role = "xtermview", .label = ""})));
    // The word has to match whole: "Terminals" is not "terminal".
    EXPECT_FALSE(SafetyPolicy::namesTerminalLike(element({.id = 1, .role = "textarea", .label = "Terminals guide"})));
    EXPECT_TRUE(SafetyPolicy::isCodePane(element({.id = 1, .role = "TextArea", .label = "Editor \u2014 main.swift"})));
    // A label that names both is not a code pane, so the terminal word wins over "Editor".
    EXPECT_FALSE(SafetyPolicy::isCodePane(element({.id = 1, .role = "textarea", .label = "Editor terminal"})));
}

TEST(TerminalText, HostileTextsStayBounded) {
    // Long lines, many quotes and many continuations read in one pass each.
    std::string quotes(200000, '"');
    EXPECT_NO_FATAL_FAILURE(SafetyPolicy::terminalText(quotes));
    std::string lines;
    // Each line ends in a backslash, so all 20000 would join into one command. The reading has to
    // give up at its line limit instead of building it.
    for (int i = 0; i < 20000; ++i) lines += "| \\\n";
    const TerminalText t = SafetyPolicy::terminalText(lines);
    EXPECT_EQ(t.reading, R::tooManyLines);
    auto e = shell(lines);
    EXPECT_LE(SafetyPolicy::promptReadings(&e).size(), 24u);
}
