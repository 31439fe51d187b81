// What reaches the terminal while a question waits for its answer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/lanternfly/Console.h"

namespace Lanternfly {
namespace {

TEST(Console, WhatIsWrittenWhileAnAnswerIsAwaitedGoesBelowTheQuestionAndTheCueFollows) {
    struct Case {
        const char* name;
        std::vector<std::string> during;  // written while the cue is open
        std::string shown;                // after the question and its cue
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"a line", {"· looked: 12 elements\n"}, "\n· looked: 12 elements\n[y/N] "},
        {"a line that begins with its own break", {"\nsaid\n"}, "\nsaid\n[y/N] "},
        {"two lines", {"· a\n", "· b\n"}, "\n· a\n[y/N] \n· b\n[y/N] "},
        {"a piece of a reply", {"\nThe reply so f"}, "\nThe reply so f\n[y/N] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        Console console(out);
        console.write("· acting\n");
        console.ask("? Run step 2? ", "[y/N] ");
        for (const auto& text : c.during) console.write(text);
        console.answered();
        console.write("→ step 2\n");
        EXPECT_EQ(out.str(), "· acting\n? Run step 2? [y/N] " + c.shown + "→ step 2\n");
    }
}

}  // namespace
}  // namespace Lanternfly
