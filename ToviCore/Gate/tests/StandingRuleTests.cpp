/*
 * Checks the JSON form of a standing rule: the exact text it encodes to, that decoding gives back
 * an equal rule, and that a missing or malformed member throws. The tests start from one fixed
 * rule and change a single thing at a time, so a failure points to its cause.
 */
#include "ToviCore/Gate/StandingRule.h"

#include <gtest/gtest.h>

using namespace ToviCore;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

namespace {

// The id contains letters, which the lower-case check below needs to have something to fold.
StandingRule rule() {
    return StandingRule{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", SoundTrigger::whistle, "press send",
                        ToviPlatform::Date{1767225600}};
}

}  // namespace

TEST(StandingRuleCoding, RoundTripAndEquality) {
    StandingRule r = rule();
    // The date counts from 1970 and the JSON from 2001, 978307200 seconds later: 1767225600 -
    // 978307200 = 788918400. Keys come out in alphabetical order, not in the order toJson lists
    // them.
    EXPECT_EQ(
        JC::encode(r.toJson()),
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","made":788918400.0,"request":"press send","trigger":"whistle"})");
    EXPECT_EQ(StandingRule::fromJson(Json::parse(JC::encode(r.toJson()))), r);
    // Dates as the clock gives them, fractions of a second included, read back unchanged.
    for (double made : {1767225600.123456, 1767225600.000001, 978307200.5, 1e9 + 1.0 / 3, 0.25}) {
        // The values fall on both sides of 2001: 978307200.5 is written as 0.5, and 0.25 as the
        // negative -978307199.75.
        StandingRule timed = r;
        timed.made = ToviPlatform::Date{made};
        EXPECT_EQ(StandingRule::fromJson(Json::parse(JC::encode(timed.toJson()))), timed) << made;
    }
    Json extra = r.toJson();
    extra["note"] = "ignored";
    EXPECT_EQ(StandingRule::fromJson(extra), r);
    Json lower = r.toJson();
    // fromJson folds the id to upper case, so this equals the original.
    lower["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    EXPECT_EQ(StandingRule::fromJson(lower), r);

    StandingRule other = r;
    other.id = "0B4E4C1B-3E0A-4C53-9C7E-6E1A2B3C4D5E";
    EXPECT_NE(other, r);
}

TEST(StandingRuleCoding, MalformedRulesFail) {
    const char* keys[] = {"id", "trigger", "request", "made"};
    for (const char* key : keys) {
        Json missing = rule().toJson();
        missing.erase(key);
        EXPECT_THROW(StandingRule::fromJson(missing), JsonDecodeError) << key;
    }
    struct Bad {
        const char* key;
        Json value;
    };
    // "Snap" shows that trigger words are matched by exact letter case, and the ISO text that a
    // date is taken only as a number.
    const Bad bad[] = {{"trigger", "hum"},        {"trigger", "Snap"},   {"trigger", 1},
                       {"id", "not-a-uuid"},      {"made", "yesterday"}, {"made", "2026-01-01T00:00:00Z"},
                       {"request", Json::array()}};
    for (const Bad& b : bad) {
        Json wrong = rule().toJson();
        wrong[b.key] = b.value;
        EXPECT_THROW(StandingRule::fromJson(wrong), JsonDecodeError) << b.key << " " << b.value.dump();
    }
}
