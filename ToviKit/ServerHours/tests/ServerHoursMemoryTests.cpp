#include <gtest/gtest.h>

#include "ToviKit/ServerHours/ServerHoursMemory.h"

namespace ToviKit {
namespace {

using ToviPlatform::Date;
using ToviPlatform::Json;

TEST(ServerHoursMemory, EmptyWritesOnlyTheReason) {
    EXPECT_EQ(ServerHoursMemory().toJson(), Json::parse(R"({"pausedReason":""})"));
}

TEST(ServerHoursMemory, DatesCountFromTheStartOf2001) {
    const ServerHoursMemory memory{.onceStart = Date{978307200 + 60}, .pausedReason = "No GPU"};
    EXPECT_EQ(memory.toJson(), Json::parse(R"({"onceStart":60.0,"pausedReason":"No GPU"})"));
    EXPECT_EQ(ServerHoursMemory::fromJson(memory.toJson()), memory);
}

TEST(ServerHoursMemory, NullDatesAreAbsentAndOtherKeysIgnored) {
    const auto memory =
        ServerHoursMemory::fromJson(Json::parse(R"({"onceStart":null,"onceEnd":0,"extra":1,"pausedReason":"x"})"));
    EXPECT_EQ(memory, (ServerHoursMemory{.onceEnd = Date{978307200}, .pausedReason = "x"}));
}

TEST(ServerHoursMemory, UnreadableWithoutAReasonOrWithAWrongDate) {
    for (const char* text :
         {R"({"onceStart":5})", R"({"pausedReason":3})", R"({"pausedReason":"","onceEnd":"x"})", R"([])"})
        EXPECT_THROW(ServerHoursMemory::fromJson(Json::parse(text)), ToviPlatform::JsonDecodeError) << text;
}

}  // namespace
}  // namespace ToviKit
