// The remembered one-time window and pause, as the settings keep them.
#include <gtest/gtest.h>

#include <string>

#include "ToviKit/ServerHours/ServerHoursMemory.h"

namespace ToviKit {
namespace {

using ToviPlatform::Date;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

// The distance between the two epochs: 11323 days of 86400 seconds. Date counts from 1970 and the
// stored form from 2001, so a stored value n is Date{since1970 + n}.
constexpr double since1970 = 978307200;  // 2001-01-01T00:00:00Z

// An unset date leaves no key behind, while the empty reason is written because reading requires
// it.
TEST(ServerHoursMemory, EmptyMemoryWritesOnlyTheReason) {
    EXPECT_EQ(JC::encode(ServerHoursMemory{}.toJson()), R"({"pausedReason":""})");
    EXPECT_EQ(ServerHoursMemory::fromJson(*JC::parse(R"({"pausedReason":""})")), ServerHoursMemory{});
}

TEST(ServerHoursMemory, DatesAreSecondsSince2001AndReadBackExactly) {
    // The fractions .25 and .5 have exact binary forms, so equality after the round trip is a fair
    // demand. The pause lies half a second before 2001 and must be stored as a negative number.
    const ServerHoursMemory memory{.onceStart = Date{since1970 + 820540800.25},
                                   .onceEnd = Date{since1970 + 820569600},
                                   .pausedUntil = Date{since1970 - 0.5},
                                   .pausedReason = "Runpod has no GPU free right now."};
    const Json json = memory.toJson();
    EXPECT_EQ(JC::encode(json),
              R"({"onceEnd":820569600.0,"onceStart":820540800.25,"pausedReason":"Runpod has no GPU free right now.",)"
              R"("pausedUntil":-0.5})");
    EXPECT_EQ(ServerHoursMemory::fromJson(*JC::parse(JC::encode(json))), memory);
}

TEST(ServerHoursMemory, ReadingForms) {
    const auto read = [](const std::string& text) { return ServerHoursMemory::fromJson(*JC::parse(text)); };
    // A null date and a missing one both read as unset, and an unknown key is ignored.
    EXPECT_EQ(read(R"({"onceStart":null,"onceEnd":10,"pausedReason":"x","other":1})"),
              (ServerHoursMemory{.onceEnd = Date{since1970 + 10}, .pausedReason = "x"}));
    // The list covers a missing or wrongly typed reason, dates given as text or a boolean, and a
    // value that is no object.
    const char* unreadable[] = {
        R"({})",
        R"({"onceStart":10})",
        R"({"pausedReason":null})",
        R"({"pausedReason":3})",
        R"({"pausedReason":"","pausedUntil":"2026-03-02T09:00:00Z"})",
        R"({"pausedReason":"","onceEnd":true})",
        R"(["pausedReason"])",
    };
    for (const char* text : unreadable) EXPECT_THROW(read(text), JsonDecodeError) << text;
}

}  // namespace
}  // namespace ToviKit
