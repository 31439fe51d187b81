/*
 * Pins the behaviour of the small window values: the words of the choices, defaults and equality,
 * how messages are timed and shortened, text comparison, the bar's stepping aside and the glimpse
 * thumbnails. Most tests run a table of rows through one pure function, with the edge cases next
 * to the ordinary ones. No state is shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviUI/Values/BarAside.h"
#include "ToviUI/Values/SameText.h"
#include "ToviUI/Values/UIChoices.h"
#include "ToviUI/Values/UIGlimpse.h"
#include "ToviUI/Values/UIMessage.h"
#include "ToviUI/Values/UISettings.h"
#include "ToviUI/Values/UITask.h"

namespace ToviUI {
namespace {

// Walks allCases, so a case added there is covered at once, while a case left out of allCases goes
// unnoticed here.
template <class E>
void expectWordsReadBack() {
    for (E value : allCases<E>()) EXPECT_EQ(fromRaw<E>(rawValue(value)), value) << rawValue(value);
}

TEST(UIChoices, EveryCaseReadsBackFromItsWord) {
    expectWordsReadBack<UIPhase>();
    expectWordsReadBack<UIListenMode>();
    expectWordsReadBack<UITaskState>();
    expectWordsReadBack<UIMessageKind>();
    expectWordsReadBack<UIPermissionKind>();
    expectWordsReadBack<UIPermissionState>();
    expectWordsReadBack<UIAutonomy>();
    expectWordsReadBack<UITakeover>();
    expectWordsReadBack<UIInputStyle>();
    expectWordsReadBack<UIProvider>();
    expectWordsReadBack<UIServerHost>();
    expectWordsReadBack<UIServerRepeat>();
    expectWordsReadBack<SettingsPane>();
}

TEST(UIChoices, WordsAreExact) {
    EXPECT_EQ(fromRaw<UIPhase>("held"), std::nullopt);
    EXPECT_EQ(fromRaw<UIPhase>("waitingForUser"), UIPhase::waitingForUser);
    // Pins the order of the cases as well as their words: this one has to stay last.
    EXPECT_EQ(allCases<UIPhase>().back(), UIPhase::waitingForUser);
    EXPECT_EQ(fromRaw<UIServerRepeat>("everyDay"), UIServerRepeat::everyDay);
    EXPECT_EQ(fromRaw<UIServerRepeat>("EveryDay"), std::nullopt);
    EXPECT_EQ(fromRaw<UIServerRepeat>("every_day"), std::nullopt);
    EXPECT_EQ(fromRaw<UIPermissionState>(" granted"), std::nullopt);
    EXPECT_EQ(rawValue(UIPermissionKind::screenRecording), "screenRecording");
    EXPECT_EQ(rawValue(SettingsPane::permissions), "permissions");
    const auto kinds = allCases<UIPermissionKind>();
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(kinds.size(), 3U);
    EXPECT_EQ(kinds[0], UIPermissionKind::accessibility);
    EXPECT_EQ(kinds[2], UIPermissionKind::microphone);
}

TEST(UIChoices, ProvidersThatNeedAKeyOrOfferATier) {
    struct Row {
        UIProvider provider;
        bool key, tier;
    };
    for (const Row& row : {Row{UIProvider::selfHosted, false, false}, Row{UIProvider::chatGPTPlan, false, true},
                           Row{UIProvider::openAI, true, true}, Row{UIProvider::anthropic, true, false},
                           Row{UIProvider::gemini, true, false}, Row{UIProvider::openRouter, true, false},
                           Row{UIProvider::demo, false, false}}) {
        EXPECT_EQ(needsKey(row.provider), row.key) << rawValue(row.provider);
        EXPECT_EQ(hasTier(row.provider), row.tier) << rawValue(row.provider);
    }
    // This host has a single price, so both ends of its range are equal; the other host's range
    // comes from the two constants in UIModelSettings.
    EXPECT_EQ(hourlyCost(UIServerHost::runpod).first, hourlyCost(UIServerHost::runpod).second);
    EXPECT_EQ(hourlyCost(UIServerHost::aws),
              std::pair(UIModelSettings::toviServerHourlyCostLow, UIModelSettings::toviServerHourlyCostHigh));
}

TEST(UISettings, DefaultsAndMemberwiseEquality) {
    const UISettings defaults;
    EXPECT_EQ(defaults.wakeWord, "Lanternfly");
    UISettings built = defaults;
    EXPECT_EQ(built, UISettings());
    built.hiddenApps = {"com.a", "com.b"};
    UISettings swapped = built;
    // The same apps in another order make the settings unequal, since vectors compare position by
    // position.
    swapped.hiddenApps = {"com.b", "com.a"};
    EXPECT_NE(built, swapped);
    // The values are given by position, so this also pins the order of the fields. 540 and 1020
    // minutes after midnight are 9:00 and 17:00.
    EXPECT_EQ(UIServerHours(), (UIServerHours{false, 540, 1020, UIServerRepeat::weekdays}));
}

TEST(UITask, StepsDifferingOnlyInTheirStartAreUnequal) {
    UIStep running{.id = "A",
                   .symbol = "cursorarrow",
                   .title = "Click",
                   .detail = "",
                   .ok = {},
                   .ms = 0,
                   .started = ToviPlatform::Date{100}};
    UIStep later = running;
    // The start is the only field changed, so the inequality can come from nothing else; setting
    // it back makes the steps equal again.
    later.started = ToviPlatform::Date{101};
    EXPECT_NE(running, later);
    later.started = ToviPlatform::Date{100};
    EXPECT_EQ(running, later);
}

// Counts pieces, not bytes: an "e" with a combining accent is three bytes, so 100 of them make 300
// bytes but 100 visible characters.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(UIMessage, ReadingSecondsByCharacters) {
    struct Row {
        std::string text;
        double seconds;
    };
    // The rows fit 2.5 seconds plus 0.055 per character, held between 4 and 12. 27 characters
    // would give 3.985 and are raised to 4, 28 give 4.04, 172 give 11.96, and 173 would give
    // 12.015 and are cut to 12. The last row has 100 accented letters of two code points each and
    // still gets 8 seconds, so visible characters are what counts.
    for (const Row& row : {Row{"", 4}, Row{repeated("a", 27), 4}, Row{repeated("a", 28), 4.04},
                           Row{repeated("a", 100), 8}, Row{repeated("a", 172), 11.96}, Row{repeated("a", 173), 12},
                           Row{repeated("a", 300), 12}, Row{repeated("e\xCC\x81", 100), 8}})
        EXPECT_NEAR(UIMessage::readingSeconds(row.text), row.seconds, 1e-9) << row.text.size();
}

TEST(UIMessage, BarTextIsOneLineWithoutMarks) {
    struct Row {
        const char* text;
        const char* bar;
    };
    // Heading marks go up to six, so a seventh "#" stays as text. A bullet counts only with a
    // space after it, which keeps "-not a bullet" whole, and single stars and underscores inside
    // words survive. Text made of nothing but blanks or marks becomes empty.
    for (const Row& row : {
             Row{"## Done\n- the **report** is saved\n\n* sent", "Done the report is saved sent"},
             Row{"   \n\t ", ""},
             Row{"###", ""},
             Row{"a *single* star and snake_case", "a *single* star and snake_case"},
             Row{"`code` and __under__", "code and under"},
             Row{"-not a bullet", "-not a bullet"},
             Row{"• first\n  • second", "first second"},
             Row{"####### seven", "# seven"},
         })
        EXPECT_EQ(UIMessage::barText(row.text), row.bar) << row.text;
}

TEST(UIMessage, WhereTheWindowShowsABanner) {
    const UIMessage reply{.id = "1", .text = "Done.", .kind = UIMessageKind::reply, .repeated = false};
    UIMessage again = reply;
    again.repeated = true;
    const UIMessage notice{.id = "2", .text = "Microphone off", .kind = UIMessageKind::notice, .repeated = false};
    struct Row {
        std::optional<UIMessage> message;
        bool onConversation;
        std::optional<std::string> strip;
        bool shows;
    };
    // With the conversation in view a first reply is not shown again as a banner, but a repeated
    // one is. A notice is hidden only when the strip carries the same text and the conversation is
    // in view; either condition alone leaves it showing.
    int line = 0;
    for (const Row& row : {Row{std::nullopt, false, std::nullopt, false}, Row{reply, true, std::nullopt, false},
                           Row{reply, false, std::nullopt, true}, Row{again, true, std::nullopt, true},
                           Row{notice, true, std::nullopt, true}, Row{notice, true, "Microphone off", false},
                           Row{notice, false, "Microphone off", true}, Row{notice, true, "Other", true}})
        EXPECT_EQ(UIMessage::windowShows(row.message, row.onConversation, row.strip), row.shows) << "row " << line++;
}

TEST(UIMessage, WhichRepliesBecomeCards) {
    struct Row {
        std::string text;
        bool card;
    };
    // A card needs more than 140 characters or a line break inside the text. Both are judged after
    // trimming, so blank lines around a single line do not count. 140 accented letters take more
    // than 140 bytes and still make no card, so the limit is in characters.
    for (const Row& row :
         {Row{repeated("a", 140), false}, Row{repeated("a", 141), true}, Row{"  " + repeated("a", 140) + "\n\n", false},
          Row{"one\ntwo", true}, Row{"one\r\ntwo", true}, Row{"one\rtwo", true}, Row{"\n\none\n \t\n", false},
          Row{"one\n\n   \n", false}, Row{repeated("é", 140), false}})
        EXPECT_EQ(UIMessage::isCard(row.text), row.card) << row.text;
    EXPECT_TRUE(UIMessage::becomesCard("one\ntwo", UIMessageKind::reply));
    // The text is the one that became a card as a reply, so here the kind alone decides.
    for (auto kind : {UIMessageKind::failure, UIMessageKind::progress, UIMessageKind::notice})
        EXPECT_FALSE(UIMessage::becomesCard("one\ntwo", kind));
}

TEST(SameText, CanonicalEquivalence) {
    // The first spelling holds the accented letter as one code point, the second as a plain letter
    // and a combining accent. The bytes differ, so a plain string comparison would call them
    // unequal.
    EXPECT_TRUE(sameText("caf\xC3\xA9", "cafe\xCC\x81"));
    EXPECT_FALSE(sameText("cafe", "caf\xC3\xA9"));
    EXPECT_FALSE(sameText("a", "A"));
    EXPECT_TRUE(sameOptionalText(std::nullopt, std::nullopt));
    // An empty text is still a text and differs from an absent one.
    EXPECT_FALSE(sameOptionalText(std::string(), std::nullopt));
    EXPECT_TRUE(sameState(UIModelServer::failed("caf\xC3\xA9"), UIModelServer::failed("cafe\xCC\x81")));
    // The payload is equal; the case alone makes the states differ.
    EXPECT_FALSE(sameState(UIModelServer::failed("x"), UIModelServer::starting("x")));
    EXPECT_FALSE(sameState(UIModelServer::down(true), UIModelServer::down(false)));
    EXPECT_TRUE(sameState(UIListenerState::unavailable("n\xC3\xA9"), UIListenerState::unavailable("ne\xCC\x81")));
    const ToviPlatform::Date until{5};
    EXPECT_TRUE(
        sameState(UIServerHoursState::paused("\xC3\xA9", until), UIServerHoursState::paused("e\xCC\x81", until)));
    // Only texts are compared loosely: the dates 5 and 5.5 must match exactly.
    EXPECT_FALSE(sameState(UIServerHoursState::paused("x", until), UIServerHoursState::paused("x", {5.5})));
    EXPECT_TRUE(sameTexts({{"talk", "\xC3\xA9"}}, {{"talk", "e\xCC\x81"}}));
    EXPECT_FALSE(sameTexts({{"talk", "x"}}, {{"stop", "x"}}));
}

TEST(BarAside, StepsAsideAndComesBack) {
    BarAside aside;
    // Stepping aside at 100 lasts until 110. The call at 95 would end at 105 and must not shorten
    // that.
    aside.stepAside(100);
    EXPECT_EQ(aside, (BarAside{110.0, true}));
    aside.stepAside(95);
    EXPECT_EQ(aside.until, 110);
    EXPECT_TRUE(aside.isAside(109.9));
    // The end itself is no longer aside.
    EXPECT_FALSE(aside.isAside(110));
    // The end of the action brings the return forward to 0.6 after it, here 103.6. That also
    // clears `acting`, so the second end at 200 changes nothing.
    aside.actionEnded(103);
    EXPECT_NEAR(*aside.until, 103.6, 1e-9);
    EXPECT_FALSE(aside.acting);
    aside.actionEnded(200);
    EXPECT_NEAR(*aside.until, 103.6, 1e-9);
    aside.comeBack();
    EXPECT_EQ(aside, BarAside());
    EXPECT_FALSE(aside.isAside(0));
    // NaN is unequal even to itself, and the comparison of the whole value keeps that.
    EXPECT_NE((BarAside{std::nan(""), false}), (BarAside{std::nan(""), false}));
}

TEST(UIGlimpse, NeededSideForADisplayOfScaleTwo) {
    struct Row {
        std::int64_t width, height, side;
    };
    // The rows fit a box of 264 by 198 pixels that the picture must cover. 2000 by 1000 needs a
    // factor of 0.198 for its height, which makes the long side 396. A small picture is never
    // enlarged, so 100 by 50 stays at 100, and a side of zero or less gives 0.
    for (const Row& row : {Row{1320, 990, 264}, Row{2000, 1000, 396}, Row{100, 50, 100}, Row{0, 50, 0}, Row{50, -1, 0},
                           Row{264, 198, 264}})
        EXPECT_EQ(UIGlimpse::neededLongestSide(row.width, row.height, UIGlimpse::viewSize), row.side)
            << row.width << "x" << row.height;
}

TEST(UIGlimpse, ThumbnailOfAJpeg) {
    const ToviPlatform::Picture picture(1320, 990, ToviPlatform::Colour::rgb(200, 40, 40));
    const auto jpeg = ToviPlatform::Jpeg::encode(picture, 0.8);
    ASSERT_TRUE(jpeg);
    const auto thumbnail = UIGlimpse::makeThumbnail(*jpeg, UIGlimpse::viewSize);
    ASSERT_TRUE(thumbnail);
    // 1320 by 990 shrinks by a factor of 0.2 on both sides.
    EXPECT_EQ(thumbnail->width(), 264);
    EXPECT_EQ(thumbnail->height(), 198);
    EXPECT_EQ(UIGlimpse::makeThumbnail("not a picture", UIGlimpse::viewSize), nullptr);
    EXPECT_EQ(UIGlimpse::makeThumbnail("", UIGlimpse::viewSize), nullptr);
    // The first 40 bytes of a real JPEG must fail like any other undecodable data, with a null
    // result.
    EXPECT_EQ(UIGlimpse::makeThumbnail(jpeg->substr(0, 40), UIGlimpse::viewSize), nullptr);
}

TEST(UIGlimpse, EqualOnlyWithTheVeryPictureObject) {
    auto one = std::make_shared<const ToviPlatform::Picture>(2, 2);
    // Same size as `one` but a separate object: equality looks at the pointer, not at the pixels.
    auto same = std::make_shared<const ToviPlatform::Picture>(2, 2);
    const UIGlimpse glimpse{.id = "G", .thumbnail = one, .caption = "Camera"};
    EXPECT_EQ(glimpse, (UIGlimpse{.id = "G", .thumbnail = one, .caption = "Camera"}));
    EXPECT_NE(glimpse, (UIGlimpse{.id = "G", .thumbnail = same, .caption = "Camera"}));
    EXPECT_NE(glimpse, (UIGlimpse{.id = "H", .thumbnail = one, .caption = "Camera"}));
}

}  // namespace
}  // namespace ToviUI
