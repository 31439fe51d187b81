/*
 * Pins the words and JSON forms in which actions name verbs, sound triggers and targets. Two
 * templates walk the cases of an enum: one collects the words in order, the other sends each case
 * to text and JSON and back. The target tests encode, parse and decode in a circle, then feed
 * malformed objects to the decoder and check which error comes out. Equality and hashing are
 * tested together because sets of targets rely on both.
 */
#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviCore/Actions/Target.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace ToviCore;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

namespace {

// Keeps the order of allCases, so one comparison with a literal list checks spelling, order and
// completeness. A newly added case makes the result longer and fails the comparison.
template <class E>
std::vector<std::string> words() {
    std::vector<std::string> out;
    for (E e : allCases<E>()) out.push_back(rawValue(e));
    return out;
}

// A round trip alone cannot catch a misspelt word, since it would read back just as well. The
// literal word lists cover that, so both checks are needed.
template <class E>
void expectRoundTrip() {
    for (E e : allCases<E>()) {
        EXPECT_EQ(fromRaw<E>(rawValue(e)), e) << rawValue(e);
        EXPECT_EQ(decodeRaw<E>(rawJson(e), "E"), e);
    }
}

}  // namespace

TEST(TargetVocabulary, WordListsInOrder) {
    EXPECT_EQ(words<AppVerb>(), (std::vector<std::string>{"activate", "quit", "force_quit", "hide", "relaunch"}));
    EXPECT_EQ(words<WindowVerb>(), (std::vector<std::string>{"minimize", "zoom", "fullscreen", "close", "center",
                                                             "left_half", "right_half", "maximize"}));
    EXPECT_EQ(
        words<SystemVerb>(),
        (std::vector<std::string>{
            "volume_up",       "volume_down",     "mute",         "unmute",         "set_volume",  "brightness_up",
            "brightness_down", "play_pause",      "next_track",   "previous_track", "lock_screen", "sleep_display",
            "screenshot",      "mission_control", "show_desktop", "dark_mode",      "light_mode",  "toggle_dark_mode",
            "dnd_on",          "dnd_off",         "empty_trash"}));
    // Index ten, counted from zero, is "lock_screen" in the list above. This ties the word to its
    // enumerator, which a comparison of words alone cannot do.
    EXPECT_EQ(allCases<SystemVerb>()[10], SystemVerb::lockScreen);
    EXPECT_EQ(words<ReplyNext>(), (std::vector<std::string>{"done", "more", "ask", "not_for_me"}));
    EXPECT_EQ(rawValue(MouseButton::middle), "middle");
    expectRoundTrip<AppVerb>();
    expectRoundTrip<WindowVerb>();
    expectRoundTrip<SystemVerb>();
    expectRoundTrip<ReplyNext>();
}

TEST(TargetVocabulary, RawValuesAreExact) {
    EXPECT_EQ(fromRaw<AppVerb>("force_quit"), AppVerb::forceQuit);
    // A hyphen, camel case, capitals and a leading space are each refused: raw values are neither
    // trimmed nor folded.
    for (const char* bad : {"force-quit", "forceQuit", "Force_Quit", " force_quit"})
        EXPECT_FALSE(fromRaw<AppVerb>(bad)) << bad;
    // The enumerator's name and its raw word differ here, and only the short word is accepted.
    EXPECT_EQ(fromRaw<SystemVerb>("dnd_on"), SystemVerb::doNotDisturbOn);
    EXPECT_EQ(fromRaw<SystemVerb>("dnd_off"), SystemVerb::doNotDisturbOff);
    EXPECT_FALSE(fromRaw<SystemVerb>("do_not_disturb_on"));
    EXPECT_EQ(fromRaw<WindowVerb>("left_half"), WindowVerb::leftHalf);
    EXPECT_FALSE(fromRaw<WindowVerb>("left half"));
    EXPECT_FALSE(fromRaw<MouseButton>("Left"));
    EXPECT_FALSE(fromRaw<MouseButton>(" left"));
    EXPECT_EQ(fromRaw<MouseButton>("right"), MouseButton::right);
    EXPECT_EQ(decodeRaw<MouseButton>(Json("left"), "MouseButton"), MouseButton::left);
    EXPECT_THROW(decodeRaw<MouseButton>(Json("Left"), "MouseButton"), JsonDecodeError);
    EXPECT_THROW(decodeRaw<AppVerb>(Json(3), "AppVerb"), JsonDecodeError);
}

TEST(StandingRuleTrigger, RawValuesAndPhrases) {
    // The count must be fatal, because the loop below indexes four entries without a check of its
    // own.
    ASSERT_EQ(allCases<SoundTrigger>().size(), 4u);
    EXPECT_EQ(allCases<SoundTrigger>().front(), SoundTrigger::snap);
    const char* spokenWant[] = {"you snap your fingers", "you clap", "you whistle", "you knock"};
    const char* rawWant[] = {"snap", "clap", "whistle", "knock"};
    for (std::size_t i = 0; i < 4; ++i) {
        SoundTrigger t = allCases<SoundTrigger>()[i];
        EXPECT_EQ(rawValue(t), rawWant[i]);
        EXPECT_EQ(spoken(t), spokenWant[i]);
        EXPECT_EQ(fromRaw<SoundTrigger>(rawWant[i]), t);
    }
    EXPECT_EQ(fromRaw<SoundTrigger>("whistle"), SoundTrigger::whistle);
    EXPECT_FALSE(fromRaw<SoundTrigger>("Snap"));
    EXPECT_FALSE(fromRaw<SoundTrigger>(" snap"));
    EXPECT_FALSE(fromRaw<SoundTrigger>("snap "));
}

TEST(TargetCoding, EncodesEachCaseAndRoundTrips) {
    EXPECT_EQ(JC::encode(Target::element(12).toJson()), R"({"element":{"_0":12}})");
    // Coordinates are written with a fraction even when whole, so 3 becomes 3.0, while an element
    // number stays an integer.
    EXPECT_EQ(JC::encode(Target::point(3, 4.5).toJson()), R"({"point":{"_0":{"x":3.0,"y":4.5}}})");
    EXPECT_EQ(JC::encode(Target::named("Save").toJson()), R"({"named":{"_0":"Save"}})");
    // Goes through real JSON text and not just the value tree, with negative numbers and a name
    // containing spaces.
    for (const Target& t : {Target::element(-3), Target::point(-1.5, 2), Target::named("the blue button")})
        EXPECT_EQ(Target::fromJson(Json::parse(JC::encode(t.toJson()))), t);
    // A key that names no case is ignored when another key does name one.
    EXPECT_EQ(Target::fromJson(Json::parse(R"({"element":{"_0":7},"extra":1})")), Target::element(7));
}

TEST(TargetCoding, MalformedFormsFail) {
    // Two case keys, none at all, and only an unknown key all give the same message, because the
    // decoder wants exactly one known key.
    for (const char* text : {R"({"element":{"_0":1},"named":{"_0":"x"}})", "{}", R"({"other":1})"}) {
        try {
            Target::fromJson(Json::parse(text));
            // Reached only when decoding did not throw.
            ADD_FAILURE() << text;
        } catch (const JsonDecodeError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    // Apart from the bare array, these have exactly one case key but a payload that is missing, of
    // the wrong type or without y. Only the error type is checked, not its text.
    for (const char* text : {R"({"element":{}})", R"({"element":{"_0":"7"}})", R"({"element":7})",
                             R"({"point":{"_0":{"x":1}}})", R"({"named":{"_0":5}})", "[]"})
        EXPECT_THROW(Target::fromJson(Json::parse(text)), JsonDecodeError) << text;
}

TEST(TargetEquality, CaseAndPayloadWithSignedZero) {
    EXPECT_EQ(Target::point(0.0, 5), Target::point(-0.0, 5));
    // Equal values must hash alike for unordered containers to work. The two zeros compare equal
    // but differ in their bits, so hashing the raw bits would break this.
    EXPECT_EQ(std::hash<Target>{}(Target::point(0.0, 5)), std::hash<Target>{}(Target::point(-0.0, 5)));
    EXPECT_NE(Target::element(1), Target::point(1, 0));
    EXPECT_NE(Target::named("a"), Target::named("b"));
    // The repeated element collapses, leaving three. The number 1, the name "1" and the point (1,
    // 1) stay apart because the case is part of equality.
    std::unordered_set<Target> set{Target::element(1), Target::element(1), Target::named("1"), Target::point(1, 1)};
    EXPECT_EQ(set.size(), 3u);
    ASSERT_NE(Target::element(9).elementID(), nullptr);
    EXPECT_EQ(*Target::element(9).elementID(), 9);
    // Asking for the payload of a different case gives null.
    EXPECT_EQ(Target::element(9).pointValue(), nullptr);
    EXPECT_EQ(*Target::named("x").namedWords(), "x");
}
