/*
 * Pins the sizes of the terminal tables and one entry of each, so a dropped or added entry shows
 * up.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Looks/AppClasses.h"

using namespace ToviReflex;

TEST(AppClasses, TablesHoldTheKnownApps) {
    EXPECT_EQ(AppClasses::terminalNames().size(), 13u);
    EXPECT_EQ(AppClasses::terminalBundles().size(), 14u);
    EXPECT_TRUE(AppClasses::terminalNames().count("iterm2"));
    EXPECT_TRUE(AppClasses::terminalBundles().count("dev.commandline.waveterm"));
}
