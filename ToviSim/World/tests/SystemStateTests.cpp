/*
 * Pins down three behaviours of the simulated system state: which on/off switch a shortcut's name
 * stands for, how long a launched program takes, and which media keys change the state. Name and
 * time lookups are checked by their results alone. The media key test applies successive keys to
 * one SystemSpec, so each expectation builds on the state the earlier keys left.
 */
#include "ToviSim/World/SystemState.h"

#include <gtest/gtest.h>

namespace ToviSim {
namespace {

TEST(SystemState, ShortcutNamesSayWhetherTheySwitchDoNotDisturbOnOrOff) {
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"Do Not Disturb On", true},
        {"do not disturb off", false},
        {"DND on", true},
        {"Focus: Off", false},
        {"Turn Focus on", true},
        {"Do Not Disturb", std::nullopt},         // says neither
        {"DND on/off", std::nullopt},             // says both
        {"Lights On", std::nullopt},              // not Do Not Disturb
        {"Disturb not do on", std::nullopt},      // the words out of order
        {"Refocus the camera on", std::nullopt},  // "focus" only as a word
        {"Donation off", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(doNotDisturbSwitchOf(name), expected) << name;
}

TEST(SystemState, TheFirstTimeWhoseProgramAndLeadingArgumentsMatchCounts) {
    SystemSpec system;
    // Order matters here: the entry without arguments matches any call of the program, so placed
    // first it would answer 1 even for "run Slow".
    system.programTimes = {
        {.program = "/usr/bin/shortcuts", .arguments = {"run", "Slow"}, .seconds = 9},
        {.program = "/usr/bin/shortcuts", .arguments = {"run"}, .seconds = 3},
        {.program = "/usr/bin/shortcuts", .seconds = 1},
    };
    EXPECT_EQ(programSeconds(system, "/usr/bin/shortcuts", {"run", "Slow"}), 9);
    EXPECT_EQ(programSeconds(system, "/usr/bin/shortcuts", {"run", "Quick"}), 3);
    EXPECT_EQ(programSeconds(system, "/usr/bin/shortcuts", {"list"}), 1);
    EXPECT_EQ(programSeconds(system, "/usr/bin/shortcuts", {}), 1);  // fewer arguments than an entry names
    EXPECT_EQ(programSeconds(system, "/usr/bin/osascript", {"run"}), 0);
}

TEST(SystemState, MediaKeysStopAtTheirEnds) {
    SystemSpec system{.brightness = 1.0 / 32, .track = 0};
    // From 1/32 the key must land on exactly 0, not below it, and from 31/32 the next one on
    // exactly 1. Both starts are exact in binary, so comparing with == is sound.
    EXPECT_TRUE(takeSystemMediaKey(system, 3));
    EXPECT_EQ(system.brightness, 0);
    system.brightness = 1 - 1.0 / 32;
    EXPECT_TRUE(takeSystemMediaKey(system, 2));
    EXPECT_EQ(system.brightness, 1);
    EXPECT_TRUE(takeSystemMediaKey(system, 18));
    EXPECT_EQ(system.track, 0);  // nothing before the first
    // From track 0, two presses of 17 lead to 2 and one of 18 back to 1.
    EXPECT_TRUE(takeSystemMediaKey(system, 17));
    EXPECT_TRUE(takeSystemMediaKey(system, 17));
    EXPECT_TRUE(takeSystemMediaKey(system, 18));
    EXPECT_EQ(system.track, 1);
    // The whole state is compared, so a refused key may not alter another field either.
    const SystemSpec before = system;
    for (int volumeKey : {0, 1, 7}) EXPECT_FALSE(takeSystemMediaKey(system, volumeKey));
    EXPECT_EQ(system, before);
}

}  // namespace
}  // namespace ToviSim
