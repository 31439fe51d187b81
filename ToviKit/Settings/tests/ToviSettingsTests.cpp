/*
 * Pins how ToviSettings becomes JSON or a stored dictionary and how it is read back, above all
 * from input that does not fit. Decoding goes key by key: a missing or wrong value gives that
 * key's default, the two task limits are clamped, and other numbers and text are kept raw for
 * later code to hold. The remaining tests cover the comparison of stored values, the agreement
 * that ties live streaming to one host, and the views through which settings are edited.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ToviKit/Settings/LiveDestination.h"
#include "ToviKit/Settings/ToviSettings.h"

namespace ToviKit {
namespace {

using ToviPlatform::Json;
using ToviPlatform::PlistArray;
using ToviPlatform::PlistDict;
using ToviPlatform::PlistValue;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
// defaults stand in, so the caller's checks still run and the message shows the text.
ToviSettings decoded(const std::string& text) {
    auto settings = ToviSettings::decode(Json::parse(text));
    EXPECT_TRUE(settings) << text;
    return settings.value_or(ToviSettings());
}

// The set has as many members as the list, so no key occurs twice; equal size and containment then
// make the JSON hold exactly these keys. A new field means a new count here, and the fixed
// positions notice a changed order.
TEST(ToviSettings, TheKeyListNamesEveryFieldOnce) {
    const auto& keys = ToviSettings::keys();
    EXPECT_EQ(keys.size(), 45u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 45u);
    EXPECT_EQ(keys[8], "takeover");
    EXPECT_EQ(keys[23], "serverHours");
    EXPECT_EQ(keys.back(), "onboardingDone");
    const auto json = ToviSettings().encoded();
    ASSERT_TRUE(json);
    EXPECT_EQ(json->size(), 45u);
    for (const auto& key : keys) EXPECT_TRUE(json->contains(key)) << key;
}

// A key that was never stored loads as these values, so changing one changes the behaviour of
// existing installations too.
TEST(ToviSettings, DefaultsAsTheyAreStored) {
    const auto json = ToviSettings().encoded().value();
    EXPECT_EQ(json["listenMode"], "off");
    EXPECT_EQ(json["wakeWord"], "Lanternfly");
    EXPECT_EQ(json["endSilenceMS"], 550.0);
    EXPECT_EQ(json["talkShortcut"], "⌃Space");
    EXPECT_EQ(json["stopShortcut"], "⌃⌥.");
    EXPECT_EQ(json["summonShortcut"], "⌥Space");
    EXPECT_EQ(json["autonomy"], "balanced");
    EXPECT_EQ(json["taskMinutes"], 240);
    EXPECT_EQ(json["taskRounds"], 20000);
    // Times are minutes after midnight: 540 is 9:00 and 1020 is 17:00.
    EXPECT_EQ(json["serverHours"], Json::parse(R"({"enabled":false,"startMinutes":540,"endMinutes":1020,
                                                    "repeats":"weekdays"})"));
    // Dates that are not set are left out rather than written as null.
    EXPECT_EQ(json["serverHoursMemory"], Json::parse(R"({"pausedReason":""})"));
    EXPECT_EQ(json["provider"], "selfHosted");
    EXPECT_EQ(json["baseURL"], "http://127.0.0.1:18000/v1");
    EXPECT_EQ(json["model"], "qwen4-35b-a3b");
    EXPECT_EQ(json["decisionURL"], "http://127.0.0.1:18001");
    EXPECT_EQ(json["reasoningEffort"], "none");
    EXPECT_EQ(json["thinkingEffort"], "low");
    EXPECT_EQ(json["liveActions"], "auto");
}

TEST(ToviSettings, AnEmptyObjectIsTheDefaultsAndOnlyANonObjectFails) {
    EXPECT_EQ(decoded("{}"), ToviSettings());
    EXPECT_FALSE(ToviSettings::decode(Json::array()));
    EXPECT_FALSE(ToviSettings::decode(Json("settings")));
}

// The values are picked to show that nothing is tidied on the way: a fraction, blank and padded
// text, and hours that run past midnight from 22:00 (1320) to 2:00 (120). The agreement keeps its
// odd host because the key is present, so nothing is derived.
TEST(ToviSettings, EveryFieldReadsBackAsWritten) {
    ToviSettings s;
    s.listenMode = ToviUI::UIListenMode::wakeWord;
    s.endSilenceMS = 612.5;
    s.autonomy = ToviUI::UIAutonomy::guide;
    s.hiddenApps = {" com.example.a ", ""};
    s.serverHours = {.enabled = true, .startMinutes = 1320, .endMinutes = 120, .repeats = ToviUI::UIServerRepeat::once};
    s.serverHoursMemory = {.pausedUntil = ToviPlatform::Date{1800000000}, .pausedReason = "No GPU"};
    s.serverHost = ToviUI::UIServerHost::runpod;
    s.provider = ToviUI::UIProvider::openRouter;
    s.tier = " flex ";
    s.liveModel = "gemini";
    s.liveHostedOK = true;
    s.liveHostedFor = "anything";
    s.onboardingDone = true;
    EXPECT_EQ(ToviSettings::decode(s.encoded().value()), s);
    EXPECT_EQ(ToviSettings::fromDictionary(s.dictionary()), s);
}

// A value of the wrong kind under one key keeps that key's default and
// touches no other key.
struct WrongCase {
    const char* key;
    const char* value;
};

class WrongValue : public ::testing::TestWithParam<WrongCase> {};

// Two good keys come first in the object to prove that the bad one leaves its neighbours alone.
TEST_P(WrongValue, KeepsTheDefault) {
    const auto& c = GetParam();
    const auto settings =
        decoded(std::string(R"({"wakeWord":"Tovi","onboardingDone":true,")") + c.key + "\":" + c.value + "}");
    ToviSettings expected;
    expected.wakeWord = "Tovi";
    expected.onboardingDone = true;
    // The object then holds the key twice and the later, wrong value counts, so the default is
    // expected and not Tovi.
    if (std::string(c.key) == "wakeWord") expected.wakeWord = "Lanternfly";
    if (std::string(c.key) == "onboardingDone") expected.onboardingDone = false;
    EXPECT_EQ(settings, expected);
}

// Kinds are strict: 0 is not false, true is not a number, Balanced is not balanced, and 12.5 is no
// whole number of minutes. A single bad entry drops the whole hiddenApps list, and a single bad
// member the whole serverHoursMemory.
INSTANTIATE_TEST_SUITE_P(
    Keys, WrongValue,
    ::testing::Values(WrongCase{"listenMode", R"("always")"}, WrongCase{"listenMode", "1"}, WrongCase{"wakeWord", "7"},
                      WrongCase{"endSilenceMS", R"("550")"}, WrongCase{"endSilenceMS", "true"},
                      WrongCase{"sounds", R"("false")"}, WrongCase{"sounds", "0"},
                      WrongCase{"autonomy", R"("reckless")"}, WrongCase{"autonomy", R"("Balanced")"},
                      WrongCase{"taskMinutes", "12.5"}, WrongCase{"taskMinutes", R"("10")"},
                      WrongCase{"taskMinutes", "99999999999999999999"}, WrongCase{"taskRounds", "null"},
                      WrongCase{"takeover", "false"}, WrongCase{"hiddenApps", R"("com.example")"},
                      WrongCase{"hiddenApps", R"(["a", 1])"}, WrongCase{"inputStyle", R"("fast")"},
                      WrongCase{"screenshotEdge", "[]"}, WrongCase{"maxElements", "{}"}, WrongCase{"serverHours", "3"},
                      WrongCase{"serverHoursMemory", R"({"onceStart":1})"}, WrongCase{"serverHost", R"("gcp")"},
                      WrongCase{"provider", "2"}, WrongCase{"provider", R"("ollama")"}, WrongCase{"baseURL", "null"},
                      WrongCase{"thinkingEffort", "false"}, WrongCase{"liveHostedOK", R"("yes")"},
                      WrongCase{"onboardingDone", "1"}));

struct LimitCase {
    const char* json;
    std::int64_t minutes;
    std::int64_t rounds;
};

class TaskLimits : public ::testing::TestWithParam<LimitCase> {};

// 0 and -3 rise to 1, and 500 falls to 240. 30.0 is accepted as 30 because it is whole. An empty
// object gives the defaults, which are also the upper limits.
TEST_P(TaskLimits, AreHeldWhetherReadOrDefaulted) {
    const auto settings = decoded(GetParam().json);
    EXPECT_EQ(settings.taskMinutes, GetParam().minutes);
    EXPECT_EQ(settings.taskRounds, GetParam().rounds);
}

INSTANTIATE_TEST_SUITE_P(Bounds, TaskLimits,
                         ::testing::Values(LimitCase{R"({"taskMinutes":0,"taskRounds":-3})", 1, 1},
                                           LimitCase{R"({"taskMinutes":500,"taskRounds":99999})", 240, 20000},
                                           LimitCase{R"({"taskMinutes":30.0,"taskRounds":7})", 30, 7},
                                           LimitCase{R"({})", 240, 20000}));

// An edge of 5000 is kept as stored; SettingsMapping holds it to 2560 when the engine settings are
// made. Code that reads these fields directly has to expect values out of range.
TEST(ToviSettings, OtherNumbersAreReadUnclampedAndUntrimmed) {
    const auto s = decoded(R"({"screenshotEdge":5000,"maxElements":1,"endSilenceMS":99,"wakeWord":"  hey  "})");
    EXPECT_EQ(s.screenshotEdge, 5000);
    EXPECT_EQ(s.maxElements, 1);
    EXPECT_EQ(s.endSilenceMS, 99);
    EXPECT_EQ(s.wakeWord, "  hey  ");
}

struct HoursCase {
    const char* json;
    ToviUI::UIServerHours hours;
};

class ServerHoursForm : public ::testing::TestWithParam<HoursCase> {};

// Unlike hiddenApps, the hours survive a bad member: the others are still read.
TEST_P(ServerHoursForm, TakesEachMemberOnItsOwn) {
    EXPECT_EQ(decoded(std::string(R"({"serverHours":)") + GetParam().json + "}").serverHours, GetParam().hours);
}

using ToviUI::UIServerRepeat;
// Times are held to the minutes of one day, so 2000 becomes 1439 (23:59) and -5 becomes 0. A wrong
// kind such as "x" gives the default 1020 instead, and a value that is no object gives every
// default.
INSTANTIATE_TEST_SUITE_P(Members, ServerHoursForm,
                         ::testing::Values(HoursCase{R"({"enabled":true,"startMinutes":2000})",
                                                     {true, 1439, 1020, UIServerRepeat::weekdays}},
                                           HoursCase{R"({"startMinutes":-5,"endMinutes":"x","repeats":"everyDay"})",
                                                     {false, 0, 1020, UIServerRepeat::everyDay}},
                                           HoursCase{R"({"enabled":"yes","endMinutes":60,"repeats":"monthly"})",
                                                     {false, 540, 60, UIServerRepeat::weekdays}},
                                           HoursCase{R"({})", {false, 540, 1020, UIServerRepeat::weekdays}},
                                           HoursCase{R"(12)", {false, 540, 1020, UIServerRepeat::weekdays}}));

// A date, raw data, and a date hidden inside an array each make the whole dictionary unusable, so
// the good wakeWord is lost with them.
TEST(ToviSettings, AValueJSONCannotCarryGivesEveryDefault) {
    for (PlistValue odd : {PlistValue(ToviPlatform::Date{0}), PlistValue(ToviPlatform::PlistData{"x"}),
                           PlistValue(PlistArray{PlistValue(ToviPlatform::Date{0})})}) {
        const PlistDict stored{{"wakeWord", PlistValue("Tovi")}, {"hiddenApps", odd}};
        EXPECT_EQ(ToviSettings::fromDictionary(stored), ToviSettings());
    }
}

TEST(ToviSettings, KeysThatAreNoSettingsAreDropped) {
    // The same kind of date does no harm here: keys outside the list are dropped before the
    // conversion to JSON that it would spoil.
    const PlistDict stored{{"wakeWord", PlistValue("Tovi")}, {"stray", PlistValue(ToviPlatform::Date{0})}};
    EXPECT_EQ(ToviSettings::fromDictionary(stored).wakeWord, "Tovi");
}

// JSON has no form for NaN, and one such field leaves nothing encoded. The empty dictionary
// therefore means failure, not settings that are all at their defaults.
TEST(ToviSettings, ANumberThatIsNotFiniteCannotBeEncoded) {
    ToviSettings s;
    s.screenshotEdge = std::nan("");
    EXPECT_FALSE(s.encoded());
    EXPECT_TRUE(s.dictionary().empty());
}

struct SameCase {
    PlistValue a;
    PlistValue b;
    bool same;
};

class SameValue : public ::testing::TestWithParam<SameCase> {};

// Asked in both directions, since the answer must not depend on which side is the stored one.
TEST_P(SameValue, ComparesAsStoredValues) {
    EXPECT_EQ(ToviSettings::same(GetParam().a, GetParam().b), GetParam().same);
    EXPECT_EQ(ToviSettings::same(GetParam().b, GetParam().a), GetParam().same);
}

// Whole and fractional numbers compare by value, but a boolean never equals a number. Order counts
// in arrays and not in dictionaries. Two equal dates are still reported as different.
INSTANTIATE_TEST_SUITE_P(
    Values, SameValue,
    ::testing::Values(SameCase{PlistValue(550), PlistValue(550.0), true},
                      SameCase{PlistValue(true), PlistValue(1), false},
                      SameCase{PlistValue(false), PlistValue(0.0), false},
                      SameCase{PlistValue(PlistArray{"a", "b"}), PlistValue(PlistArray{"b", "a"}), false},
                      SameCase{PlistValue(PlistDict{{"enabled", true}, {"startMinutes", 540}}),
                               PlistValue(PlistDict{{"startMinutes", 540}, {"enabled", true}}), true},
                      SameCase{PlistValue("550"), PlistValue(550), false},
                      SameCase{PlistValue(ToviPlatform::Date{1}), PlistValue(ToviPlatform::Date{1}), false}));

TEST(ToviSettings, AnOldAgreementIsTiedToTheHostItStreamsTo) {
    // With liveHostedFor missing, the host is worked out from the live model and the old yes is
    // kept for that host.
    const auto gemini = decoded(R"({"liveHostedOK":true,"liveModel":"gemini"})");
    EXPECT_TRUE(gemini.liveHostedOK);
    EXPECT_EQ(gemini.liveHostedFor, "generativelanguage.googleapis.com");
    EXPECT_TRUE(gemini.liveHostedAllowed());

    // The default live model gives no host to tie the yes to, so it is withdrawn.
    const auto none = decoded(R"({"liveHostedOK":true})");
    EXPECT_FALSE(none.liveHostedOK);
    EXPECT_EQ(none.liveHostedFor, "");

    // An empty host that is present is left alone: the yes stays stored but allows nothing, as it
    // matches no destination.
    const auto present = decoded(R"({"liveHostedOK":true,"liveModel":"gemini","liveHostedFor":""})");
    EXPECT_TRUE(present.liveHostedOK);
    EXPECT_FALSE(present.liveHostedAllowed());

    // A value of the wrong kind counts as present too, so no host is derived from it.
    const auto unreadable = decoded(R"({"liveHostedOK":true,"liveModel":"gemini","liveHostedFor":5})");
    EXPECT_TRUE(unreadable.liveHostedOK);
    EXPECT_EQ(unreadable.liveHostedFor, "");
}

TEST(ToviSettings, MovingTheLiveModelElsewhereWithdrawsTheAgreement) {
    ToviSettings s;
    s.liveModel = "omni";
    // The destination is the bare host: spaces and the line break, scheme, port and path are
    // removed and the letters lowered.
    s.liveURL = " wss://Duplex.Example.com:8091/v1/duplex\n";
    EXPECT_EQ(LiveBackends::destination(s), "duplex.example.com");
    s.setLiveHosted(true);
    EXPECT_EQ(s.liveHostedFor, "duplex.example.com");
    EXPECT_TRUE(s.liveHostedAllowed());
    // The stored host is compared without regard to outer spaces or letter case.
    s.liveHostedFor = " DUPLEX.example.com ";
    EXPECT_TRUE(s.liveHostedAllowed());
    // The flag itself is not touched; permission is worked out anew from the current address each
    // time.
    s.liveURL = "wss://other.example.com/v1/duplex";
    EXPECT_FALSE(s.liveHostedAllowed());
    // An https address is no destination for this model, so the yes below is recorded with an
    // empty host, the pair that is refused for gemini above.
    s.liveURL = "https://duplex.example.com";
    EXPECT_EQ(LiveBackends::destination(s), std::nullopt);
    s.setLiveHosted(true);
    EXPECT_TRUE(s.liveHostedOK);
    EXPECT_EQ(s.liveHostedFor, "");
    s.setLiveHosted(false);
    EXPECT_FALSE(s.liveHostedOK);
}

TEST(ToviSettings, TheModelViewIsStoredTrimmedAndTheGeneralViewAsItIs) {
    ToviSettings s;
    auto model = s.modelUI(true);
    // The key is not part of the settings; the caller says whether there is one and the view
    // passes it on.
    EXPECT_TRUE(model.hasKey);
    EXPECT_EQ(model.effort, "none");
    model.model = " llama-4\n";
    model.effort = "\thigh ";
    model.provider = ToviUI::UIProvider::openAI;
    // Outer line breaks go as well here, while SettingsMapping trims just spaces and tabs. The
    // view's effort lands in reasoningEffort, not in thinkingEffort.
    s.apply(model);
    EXPECT_EQ(s.model, "llama-4");
    EXPECT_EQ(s.reasoningEffort, "high");
    EXPECT_EQ(s.provider, ToviUI::UIProvider::openAI);

    auto general = s.ui();
    general.wakeWord = "  Tovi ";
    // 999 passes through apply without a clamp. Decoding and the engine mapping both hold it to
    // 240, so the limit has to stay in those two places.
    general.taskMinutes = 999;
    s.apply(general);
    EXPECT_EQ(s.wakeWord, "  Tovi ");
    EXPECT_EQ(s.taskMinutes, 999);
    EXPECT_EQ(s.ui(), general);
}

// sameModel covers the live fields as well, so a live change breaks both comparisons, while a
// change to the model alone leaves sameLive true.
TEST(ToviSettings, SameModelLooksAtTheModelAndLiveFieldsOnly) {
    ToviSettings a;
    ToviSettings b;
    b.wakeWord = "Tovi";
    EXPECT_TRUE(a.sameModel(b));
    b.liveActions = "tools";
    EXPECT_FALSE(a.sameModel(b));
    EXPECT_FALSE(a.sameLive(b));
    // Starts again from equal settings so that the next change is judged by itself.
    b = a;
    b.thinkingEffort = "off";
    EXPECT_FALSE(a.sameModel(b));
    EXPECT_TRUE(a.sameLive(b));
}

}  // namespace
}  // namespace ToviKit
