// What reaches the terminal while a question waits for its answer, and how
// a text is shown.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/lanternfly/Console.h"

namespace Lanternfly {
namespace {

// The question stays the last thing shown, its cue once: what is written
// meanwhile comes after the answer, after the question's closing words.
TEST(Console, WhatIsWrittenWhileAnAnswerIsAwaitedComesAfterTheAnswer) {
    struct Case {
        const char* name;
        std::vector<std::string> during;  // written while the cue is open
        std::string closing;              // the question's closing words
        std::string after;                // shown once it is answered
    };
    const Case cases[] = {
        {"nothing", {}, "", ""},
        {"a line", {"· looked: 12 elements\n"}, "", "· looked: 12 elements\n"},
        {"a line that begins with its own break", {"\nsaid\n"}, "", "\nsaid\n"},
        {"ten lines", std::vector<std::string>(10, "· acting\n"), "",
         [] {
             std::string ten;
             for (int i = 0; i < 10; ++i) ten += "· acting\n";
             return ten;
         }()},
        {"a piece of a reply", {"\nThe reply so f"}, "", "\nThe reply so f"},
        {"the task's closing line after no answer",
         {"\nstopped — 0 steps\n"},
         "\n  No answer: taken as no.\n",
         "\n  No answer: taken as no.\n\nstopped — 0 steps\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        Console console(out);
        console.write("· acting\n");
        console.ask("? Run step 2? ", "[y/N] ");
        for (const auto& text : c.during) console.write(text);
        EXPECT_EQ(out.str(), "· acting\n? Run step 2? [y/N] ") << "nothing below the open question";
        console.answered(c.closing);
        console.write("→ step 2\n");
        EXPECT_EQ(out.str(), "· acting\n? Run step 2? [y/N] " + c.after + "→ step 2\n");
    }
}

// The question's own line and the program's answer to the person show at
// once; only the question's own is followed by its cue again.
TEST(Console, TheQuestionsOwnLinesAndTheProgramsShowAtOnce) {
    std::ostringstream out;
    Console console(out);
    console.ask("? Pay? ", "[y/N] ");
    console.write("· waiting\n");
    console.reask("  Typed before the question could be read: answer again.\n");
    EXPECT_EQ(out.str(), "? Pay? [y/N] \n  Typed before the question could be read: answer again.\n[y/N] ");
    console.interject("\nStopping…\n");
    EXPECT_EQ(out.str(),
              "? Pay? [y/N] \n  Typed before the question could be read: answer again.\n[y/N] \nStopping…\n");
    console.answered("\n  No answer: taken as no.\n");
    EXPECT_TRUE(out.str().ends_with("\nStopping…\n\n  No answer: taken as no.\n· waiting\n")) << out.str();
}

// Ill-formed UTF-8 and control characters (a terminal's escapes) are shown
// as U+FFFD; line feeds, tabs and every other character as they are.
TEST(Console, TextIsShownAsUTF8WithoutControlCharacters) {
    const std::string r = "\uFFFD";
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "You: open the report\n", "You: open the report\n"},
        {"accents, symbols and a tab", "caf\u00E9 \u2713\tdone", "caf\u00E9 \u2713\tdone"},
        {"bytes of no character", "hello \xFF\xFE there", "hello " + r + r + " there"},
        {"a cut character", "caf\xC3", "caf" + r},
        {"an escape", "\x1B]0;title\x07 next", r + "]0;title" + r + " next"},
        {"a C1 control", "a\u009B2Jb", "a" + r + "2Jb"},
        {"a carriage return and a delete", "a\rb\x7F", "a" + r + "b" + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Console::shown(c.text), c.shown);
        std::ostringstream out;
        Console console(out);
        console.write(c.text);
        EXPECT_EQ(out.str(), c.shown);
    }
}

}  // namespace
}  // namespace Lanternfly
