/*
 * Checks how a label of parts joined by " | " is cut down to a key by dropping the parts that are
 * readings, and which single parts count as readings. It also checks that two identities are the
 * same thing when role and key agree.
 */
#include <gtest/gtest.h>

#include "ToviAX/Registry/Identity.h"

using ToviAX::RegistryIdentity;

TEST(RegistryIdentity, StableKeyDropsReadings) {
    struct Case {
        const char* label;
        const char* key;
    } cases[] = {
        {"Volume | 50 %", "Volume"},
        {"Download | 3.2 MB | 12 s", "Download"},
        {"Temperature | 21 \u00b0C", "Temperature"},
        {"Status | n/a", "Status"},
        {"Status | N/A | \u2014 | -- | ", "Status"},
        {"12 | 34", "12 | 34"},
        {"Time | 10:30 AM", "Time | 10:30 AM"},
        {"Price | 5 apples", "Price | 5 apples"},
        {"Size | 1,024 KB", "Size"},
        {"Offset | \u22123", "Offset"},
        {"Offset | +3 px", "Offset"},
        {"Sum | +", "Sum | +"},
        {"Speed | 1\u202f000 kbps", "Speed"},
        {"Ratio | \u00bd", "Ratio"},
        {"Rate | 3 Mb/s | Link", "Rate | Link"},
        {"Plain label", "Plain label"},
        {"a|b", "a|b"},
        {"Name | Alice | 3", "Name | Alice"},
        {"Count |  7\t", "Count"},
        {"Count | 7\n", "Count | 7\n"},  // a line break is not trimmed
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ((RegistryIdentity{"button", c.label}.stableKey()), c.key);
    }
}

// Equality looks at the whole label: 50 % and 70 % make a and b unequal, though their shared key
// makes them the same thing.
TEST(RegistryIdentity, SameThingNeedsTheSameRole) {
    RegistryIdentity a{"button", "Volume | 50 %"};
    RegistryIdentity b{"button", "Volume | 70 %"};
    RegistryIdentity c{"checkbox", "Volume | 50 %"};
    EXPECT_TRUE(a.isSameThing(b));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.isSameThing(c));
}

TEST(RegistryIdentity, ReadingsOfOnePart) {
    for (const char* yes : {"", "  ", "-", "3", "-3", "\u22123", "3.5 GHz", "100%", "12:30", "\u0663", "n/a"})
        EXPECT_TRUE(RegistryIdentity::isReading(yes)) << yes;
    for (const char* no : {"+", "\u2212", "abc", "3 apples", ".", ", 3", "10:30 am", "x3"})
        EXPECT_FALSE(RegistryIdentity::isReading(no)) << no;
}
