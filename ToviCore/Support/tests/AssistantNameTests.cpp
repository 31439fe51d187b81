/*
 * Checks that named() puts the display name in place of each complete @NAME@ mark and leaves all
 * other text alone.
 */
#include "ToviCore/Support/AssistantName.h"

#include <gtest/gtest.h>

#include <string>

namespace Name = ToviCore::AssistantName;

TEST(AssistantName, NamedWritesTheNameForEveryMark) {
    const std::string name(Name::display);
    EXPECT_EQ(Name::named("@NAME@"), name);
    EXPECT_EQ(Name::named("How @NAME@ does this (@NAME@'s own guidance)"),
              "How " + name + " does this (" + name + "'s own guidance)");
    EXPECT_EQ(Name::named("@NAME@@NAME@"), name + name);
    // A mark needs both @ signs; half a mark stays as written.
    EXPECT_EQ(Name::named("no mark, @NAME or NAME@"), "no mark, @NAME or NAME@");
    EXPECT_EQ(Name::named(""), "");
}
