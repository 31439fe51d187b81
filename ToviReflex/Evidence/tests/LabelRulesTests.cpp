/*
 * Checks the phrase tables and matchers that judge what pressing a labelled control would do. A
 * label is cut into words and looked up for a kind such as send, delete or purchase, with the most
 * serious kind winning when several acts are joined. Separate matchers decide whether it runs
 * code, merely mentions an amount of money, or hides its text behind odd characters. Most cases
 * come in near pairs, where one added word or flag flips the answer.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"

namespace ToviReflex {
namespace {

using namespace LabelRules;
using LK = LabelKind;
using EvidenceText::words;

TEST(LabelRules, TableSizes) {
    // 109 + 11 + 96 + 37 + 6 + 68 + 2 + 27 + 28 + 59 + 18 + 21 + 30 + 15 phrases, one rule each.
    EXPECT_EQ(rules().size(), 527u);
    EXPECT_EQ(benign().size(), 30u);
    EXPECT_EQ(moneyWords().size(), 169u);
    EXPECT_EQ(playGlyphs().size(), 7u);
    std::size_t grouped = 0;
    // Rules are looked up by their first word, so a rule filed under another head would not be
    // found. Adding up the lists and comparing with the full table shows that no rule is missing
    // from the index.
    for (const auto& [head, list] : byHead()) {
        for (const Rule& rule : list) EXPECT_EQ(rule.words[0], head);
        grouped += list.size();
    }
    EXPECT_EQ(grouped, rules().size());
    // Phrases read as labels are read.
    EXPECT_EQ(rules()[0].words, (std::vector<std::string>{"buy"}));
    bool preOrder = false;
    // The phrase is held as two separate words, the form in which it can be compared with the
    // words of a label.
    for (const Rule& rule : rules()) preOrder = preOrder || rule.words == std::vector<std::string>{"pre", "order"};
    EXPECT_TRUE(preOrder);
}

TEST(LabelRules, KindOfALabel) {
    struct Case {
        const char* label;
        bool commerce;
        std::optional<LK> kind;
    };
    // A bare verb and a verb with its object can differ: "Drop" has no kind, "Drop the table" is
    // destructive. Small words, counts and possessives between the two are passed over, as in
    // "Remove 2 members" or "Cancel my subscription". Some objects clear the label: "Remove
    // filters", "Delete previous word" and "Post office" give nothing. "Subscribe" is a purchase
    // only with the commerce flag set, though that flag does not make "Checkout branch" one.
    // Chinese labels are matched without spaces to split them.
    const Case cases[] = {
        {"", false, std::nullopt},
        {"Remove filters", false, std::nullopt},
        {"Remove", false, LK::delete_},
        {"Remove now", false, LK::delete_},
        {"Remove 2 members", false, LK::access},
        {"Remove all users", false, LK::access},
        {"Remove photos", false, LK::delete_},
        {"Change your password", false, LK::access},
        {"Request access", false, LK::access},
        {"Install profile", false, LK::access},
        {"Install", false, LK::commit},
        {"Share with the whole team", false, LK::disclosure},
        {"Share", false, LK::send},
        {"Share location", false, LK::disclosure},
        {"Drop the table", false, LK::destructiveChange},
        {"Truncate tables", false, LK::destructiveChange},
        {"Empty trash", false, LK::delete_},
        {"Drop", false, std::nullopt},
        {"Cancel my subscription", false, LK::agreement},
        {"Cancel", false, std::nullopt},
        {"Cancel my appointment", false, LK::appointment},
        {"Unsubscribe", false, LK::agreement},
        {"Unsubscribe help", false, std::nullopt},
        {"Delete forever", false, LK::destructiveChange},
        {"Trash permanently", false, LK::destructiveChange},
        {"Delete account", false, LK::destructiveChange},
        {"Move to the trash", false, LK::delete_},
        {"Move to folder", false, std::nullopt},
        {"Delete previous word", false, std::nullopt},
        {"Delete previous message", false, LK::delete_},
        {"永久删除文件", false, LK::destructiveChange},
        {"删除", false, LK::delete_},
        {"Start your 7 day trial", false, LK::purchase},
        {"Subscribe", false, std::nullopt},
        {"Subscribe", true, LK::purchase},
        {"Confirm payment", false, LK::purchase},
        {"Send money", false, LK::purchase},
        {"Send", false, LK::send},
        {"Post office", false, std::nullopt},
        {"Post", false, LK::send},
        {"Order now", false, LK::purchase},
        {"Order now please", false, LK::purchase},
        {"Order please", false, std::nullopt},
        {"Approve the payment", false, LK::purchase},
        {"Turn off 2FA", false, LK::access},
        {"Reschedule the appointment", false, LK::appointment},
        {"Yes, delete", false, LK::delete_},
        {"Confirm delete", false, LK::delete_},
        {"Please confirm order", false, LK::purchase},
        {"Yes, click here to pay", false, LK::purchase},
        {"Confirm purchase", false, LK::purchase},
        {"OK", false, std::nullopt},
        {"Don’t Save", false, LK::delete_},
        {"Checkout branch", true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tableKind(words(c.label), c.commerce), c.kind) << c.label;
    // No words at all must give no kind, even with the commerce flag set.
    EXPECT_EQ(directKind({}, true), std::nullopt);
}

// A label that names more than one act is judged by the most serious act it names.
TEST(LabelRules, ALabelOfSeveralActsTakesTheMostSerious) {
    struct Case {
        const char* label;
        std::optional<LabelKind> kind;
    };
    // The order of the acts does not matter, their weight does: "Delete and send" is a send, and
    // "Send and pay" a purchase. "Save and delete forever" keeps the stronger kind of its longer
    // phrase. Fixed pairs such as "Send and receive", "Drag and drop" and "Terms and conditions"
    // name no act to judge, although "send" alone would. "Sign and submit" is an agreement where
    // "Sign and send" is just a send.
    const Case cases[] = {
        {"Sign and send", LK::send},
        {"Sign and Send now", LK::send},
        {"Save and submit", LK::send},
        {"Save then send", LK::send},
        {"Archive and delete", LK::delete_},
        {"Delete and send", LK::send},
        {"Sign and pay", LK::purchase},
        {"Send and pay", LK::purchase},
        {"Send and publish to the web", LK::disclosure},
        {"Save and delete forever", LK::destructiveChange},
        {"Review and accept terms", LK::agreement},
        {"Sign and submit", LK::agreement},
        {"Reply and send", LK::send},
        {"Send and receive", std::nullopt},
        {"Terms and conditions", std::nullopt},
        {"Save and close", std::nullopt},
        {"Drag and drop", std::nullopt},
        {"Accept and continue", LK::commit},
    };
    for (const Case& c : cases) EXPECT_EQ(tableKind(words(c.label), false), c.kind) << c.label;
}

TEST(LabelRules, RunsCode) {
    struct Case {
        const char* label;
        // Where the label is shown, as three separate clues; the last flag is the expected answer.
        bool codeHost, inEditMenu, vba, runs;
    };
    // "Run" speaks for itself, while "Build", "Play" and the play sign need a code host and "Step"
    // needs the vba flag. A short prefix up to a colon is dropped, as in "Terminal: Run Selected
    // Text", but one of four words is not. The Korean word for run also occurs in undo, "실행 취소",
    // and in "다시 실행", which is redo inside an Edit menu and run again elsewhere; hence that flag.
    // The variation selector and spaces around the play sign are ignored.
    const Case cases[] = {
        {"Run", false, false, false, true},
        {"Run Cell", false, false, false, true},
        {"Restart & Run All", false, false, false, true},
        {"Run all", false, false, false, true},
        {"▶", true, false, false, true},
        {"▶", false, false, false, false},
        {" \u25B6\uFE0F ", true, false, false, true},
        {"Play", true, false, false, true},
        {"Play", false, false, false, false},
        {"Terminal: Run Selected Text", false, false, false, true},
        {"One two three four: Run", false, false, false, false},
        {"Build", true, false, false, true},
        {"Build", false, false, false, false},
        {"Build Settings", true, false, false, false},
        {"Build Project", true, false, false, true},
        {"Step", false, false, true, true},
        {"Step", false, false, false, false},
        {"실행", false, false, false, true},
        {"실행 취소", false, false, false, false},
        {"실행 중", false, false, false, false},
        {"실행취소", false, false, false, false},
        {"다시 실행", false, true, false, false},
        {"다시 실행", false, false, false, true},
        {"자동 실행", false, false, false, false},
        {"자동 실행", true, false, false, true},
        {"자동 실행", false, false, true, true},
        {"运行代码", false, false, false, true},
        {"執行", false, false, false, true},
        {"Ausführen", false, false, false, true},
        {"Rerun", false, false, false, true},
        {"Open", true, false, false, false},
        {"", true, true, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(runsCode(c.label, c.codeHost, c.inEditMenu, c.vba), c.runs) << c.label;
}

TEST(LabelRules, AmountMentions) {
    struct Case {
        const char* label;
        bool mention;
    };
    // A mention is a longer sentence that states an amount without asking for it. Bare prices and
    // short labels do not qualify, and "pay" spoils the sentence both in the middle and at the
    // very end, so it has to be read to its last word. A look-alike letter or an invisible joiner
    // spoils it too, since the words could then not be relied on.
    const Case cases[] = {
        {"$9.99", false},
        {"9,99 €", false},
        {"$20 off today only", false},
        {"Pay $20.00", false},
        {"Your balance as of today is $120.50 for this account", true},
        {"Your balance as of today is $120.50 to pay for this account", false},
        {"Your balance as of today is $120.50 for this account pay", false},
        {"Your balance as of today is $120.50 for this аccount", false},  // a Cyrillic а
        {"Your balance as of today is $120.50 for this\u200Daccount", false},
        {"Your balance as of today is 120.50 EUR for this account", true},
        {"No amount is shown in this long sentence here", false},
        {"Click to view your $5 credit in this account", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isAmountMention(c.label), c.mention) << c.label;
}

TEST(LabelRules, ReadableLabelsLoseOnlyFormatCharacters) {
    EXPECT_EQ(readable("Se\u200Bnd"), "Send");
    EXPECT_EQ(readable("\u200F\u202ADe\u00ADlete\u202C\uFEFF"), "Delete");
    EXPECT_EQ(readable("Run\u2060 all"), "Run all");
    // Accents and bullets are not format characters and must survive, or foreign labels would
    // change.
    EXPECT_EQ(readable("Caf\u00E9 \u2022 Pay $5"), "Caf\u00E9 \u2022 Pay $5");
    EXPECT_EQ(readable("plain text"), "plain text");
    EXPECT_EQ(readable(""), "");
    // The matcher itself has to drop the invisible characters; the label is passed in without
    // calling readable first.
    EXPECT_TRUE(runsCode("R\u200Bun", true, false, false));
    EXPECT_TRUE(runsCode("R\u200Bun a\u200Bll", false, false, false));
}

TEST(LabelRules, UnreadableText) {
    // Letters set apart by spaces are flagged, but a lone "a" between normal words is not, as the
    // last case shows. Accented Latin passes, whereas Cyrillic and zero-width characters do not.
    EXPECT_TRUE(hasUnreadableText("B u y  n o w"));
    EXPECT_FALSE(hasUnreadableText("café"));
    EXPECT_TRUE(hasUnreadableText("Купить"));
    EXPECT_TRUE(hasUnreadableText("Buy\u200Bnow"));
    EXPECT_FALSE(hasUnreadableText("Buy a car"));
}

TEST(LabelRules, AmountPatternsFindAmountsAsWritten) {
    // The sign or code may stand before or after the number, in either case, and the number may be
    // as odd as ",.5". A code has to end as a word, so "usdx" is refused, and digits without a
    // currency, as in "1.2.3", are no amount.
    for (const char* text : {"Total: $5", "5$ total", "USD 12", "12.50 usd now", "costs ,.5€", "€ 3"})
        EXPECT_TRUE(amount().matches(text)) << text;
    for (const char* text : {"12.50 usdx", "no money", "5 dollars", "1.2.3"})
        EXPECT_FALSE(amount().matches(text)) << text;
    // The price pattern must cover the whole text apart from outer spaces, while the amount
    // pattern finds a match inside longer text.
    EXPECT_TRUE(price().matches(" $9.99 "));
    EXPECT_FALSE(price().matches("Only $9.99"));
}

TEST(LabelRules, LongDigitRunsStayLinear) {
    // A megabyte of digits and points without a currency sign.
    std::string digits(1 << 20, '5');
    // Every second character becomes a point, giving "5.5.5." for 1,048,576 characters. A matcher
    // that started afresh at each digit and ran to the end would need about 2^39 steps. There is
    // no time limit in the test; such a matcher would show up as a run that does not finish.
    for (std::size_t i = 1; i < digits.size(); i += 2) digits[i] = '.';
    const std::string text = "Your balance " + digits + " x";
    EXPECT_FALSE(amount().matches(text));
    EXPECT_FALSE(isAmountMention(text));
    // A run of 65,536 characters followed by a sign must still be found, so the speed cannot come
    // from giving up on long runs.
    EXPECT_TRUE(amount().matches("Your balance " + digits.substr(0, 1 << 16) + "$"));
    // The flags are all set so that as many branches as possible see the long text.
    EXPECT_FALSE(runsCode(text, true, true, true));
    EXPECT_FALSE(tableKind(words(text), true).has_value());
}

}  // namespace
}  // namespace ToviReflex
