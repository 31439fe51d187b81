/*
 * Checks a SoundRuleBook through the sentences it returns and the calls it makes. The Book fixture
 * hands the rule book a fake listener, a fixed microphone answer and a counting clock, then
 * records what comes back: sets of sounds sent to the ears, rule lists sent to the change
 * callback, and requests for microphone access. One table drives a single set() on an empty book;
 * the later tests need several calls in a row, because they look at replacing, removing, ordering
 * and refusing rules. Messages are compared word for word, so a change of wording must be made
 * here too.
 */
#include <gtest/gtest.h>

#include "ToviKit/StandingRules/SoundRuleBook.h"
#include "ToviKit/StandingRules/tests/FakeEars.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {
namespace {

using RuleTesting::FakeEars;
using ToviUI::UIPermissionState;

// Ends the expected "Rule set" and "Rule changed" sentences alike, so both break together if the
// closing words change.
const std::string lasts = "It lasts until removed, the screen locks, or Lanternfly quits.";

// The callbacks capture `this`, so a Book must stay where it was built; a copy's rule book would
// still read and count in the first one. `book` is declared last and so is released first, while
// the members its callbacks use still exist.
struct Book {
    explicit Book(UIPermissionState mic = UIPermissionState::granted) : microphone(mic) {
        // Only the snap is supported, which is what makes a clap a refusal in the table. The clock
        // adds one before it answers: the first reading is 1001, the next 1002, so no two readings
        // are equal.
        book = std::make_shared<SoundRuleBook>(SoundRuleBook::Parts{
            .ears = ears,
            .supported = {SoundTrigger::snap},
            .microphone = [this] { return microphone; },
            .askForMicrophone = [this] { ++asked; },
            .now = [this] { return ToviPlatform::Date{made += 1}; },
        });
        // Stores a copy of the list at each change, so a test can check both how often the book
        // reported and what it said.
        book->setOnChange([this](const std::vector<StandingRule>& rules) { reports.push_back(rules); });
    }
    std::shared_ptr<FakeEars> ears = std::make_shared<FakeEars>();
    UIPermissionState microphone;
    int asked = 0;
    double made = 1000;
    std::vector<std::vector<StandingRule>> reports;
    std::shared_ptr<SoundRuleBook> book;
};

// Joins `times` copies of the piece; zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// One call of set() on a fresh book, with the outcome expected from it. `kept` also tells the loop
// whether to expect a change: as the book starts empty, a rule held afterwards can only come from
// this call.
struct SetCase {
    const char* name;
    SoundTrigger trigger;
    std::string request;
    UIPermissionState microphone;
    bool ok;
    std::string message;
    std::optional<std::string> kept;  // the snap rule's request afterwards
};

TEST(SoundRuleBook, SettingARuleByTheTable) {
    // Shared by the first three cases: their requests differ in blanks and invisible characters,
    // yet must all come out as the same cleaned text.
    const std::string returnSet =
        "Rule set: each time you snap your fingers, Lanternfly will do: \u201Cpress return\u201D. " + lasts;
    // Starts at the closing quotation mark, since each case puts the answer before it. The answer
    // is quoted with its blanks collapsed but its case and punctuation kept: "OK  go ahead" comes
    // back with one space, "Yes!" with its mark.
    const std::string bare =
        "\u201D: on its own it could only answer a question nobody is reading. Say what "
        "Lanternfly should do, like \u201Chit send\u201D. No rule was set.";
    const std::string tooLong =
        "That request is too long for a rule (more than 120 characters); say it shorter. No rule was set.";
    // It takes 18 bytes in UTF-8: three emoji of four bytes and two joiners of three. 120 of them
    // are 2160 bytes and 600 scalars and must still pass, so the limit can count neither bytes nor
    // scalars.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character of five scalars
    // Some cases fix an order of steps. The clap is refused for its sound although the microphone
    // is denied, so the sound is judged first. The request of 60 letters, nine blanks and 59
    // letters is 128 characters as typed but 60 + 1 + 59 = 120 once collapsed, so cleaning comes
    // before counting.
    const std::vector<SetCase> cases = {
        {"a plain request", SoundTrigger::snap, "press return", UIPermissionState::granted, true, returnSet,
         "press return"},
        {"spaces and line breaks collapse", SoundTrigger::snap, "  press \n\t return\u2028", UIPermissionState::granted,
         true, returnSet, "press return"},
        {"format characters go", SoundTrigger::snap, "\u200Bpress\u2060 ret\u00ADurn\uFEFF\u202E",
         UIPermissionState::granted, true, returnSet, "press return"},
        {"the joiners stay", SoundTrigger::snap, "send " + family, UIPermissionState::granted, true,
         "Rule set: each time you snap your fingers, Lanternfly will do: \u201Csend " + family + "\u201D. " + lasts,
         "send " + family},
        {"ill-formed bytes read as replacement characters", SoundTrigger::snap, "press \xC3 return",
         UIPermissionState::granted, true,
         "Rule set: each time you snap your fingers, Lanternfly will do: \u201Cpress \uFFFD return\u201D. " + lasts,
         "press \uFFFD return"},
        {"only blanks removes (none there)", SoundTrigger::snap, " \n\u200B\u2060 ", UIPermissionState::granted, true,
         "There was no snap rule; nothing to remove.", std::nullopt},
        {"yes is a bare answer", SoundTrigger::snap, "Yes!", UIPermissionState::granted, false,
         "A rule cannot be just \u201CYes!" + bare, std::nullopt},
        {"ok go ahead with extra spaces", SoundTrigger::snap, "OK  go ahead", UIPermissionState::granted, false,
         "A rule cannot be just \u201COK go ahead" + bare, std::nullopt},
        {"da in Cyrillic", SoundTrigger::snap, "\u0434\u0430", UIPermissionState::granted, false,
         "A rule cannot be just \u201C\u0434\u0430" + bare, std::nullopt},
        {"yes, send it is a request", SoundTrigger::snap, "yes, send it", UIPermissionState::granted, true,
         "Rule set: each time you snap your fingers, Lanternfly will do: \u201Cyes, send it\u201D. " + lasts,
         "yes, send it"},
        {"a clap cannot be heard, whatever the microphone", SoundTrigger::clap, "press return",
         UIPermissionState::denied, false,
         "Lanternfly can listen for a finger snap; it cannot reliably hear when you clap yet. No rule was set.",
         std::nullopt},
        {"120 characters are allowed", SoundTrigger::snap, repeated("a", 120), UIPermissionState::granted, true,
         "Rule set: each time you snap your fingers, Lanternfly will do: \u201C" + repeated("a", 120) + "\u201D. " +
             lasts,
         repeated("a", 120)},
        {"121 are not", SoundTrigger::snap, repeated("a", 121), UIPermissionState::granted, false, tooLong,
         std::nullopt},
        {"collapsed spaces do not count", SoundTrigger::snap, repeated("a", 60) + "     \n   " + repeated("b", 59),
         UIPermissionState::granted, true,
         "Rule set: each time you snap your fingers, Lanternfly will do: \u201C" + repeated("a", 60) + " " +
             repeated("b", 59) + "\u201D. " + lasts,
         repeated("a", 60) + " " + repeated("b", 59)},
        {"120 characters of many bytes each", SoundTrigger::snap, repeated(family, 120), UIPermissionState::granted,
         true,
         "Rule set: each time you snap your fingers, Lanternfly will do: \u201C" + repeated(family, 120) + "\u201D. " +
             lasts,
         repeated(family, 120)},
        {"121 of them", SoundTrigger::snap, repeated(family, 121), UIPermissionState::granted, false, tooLong,
         std::nullopt},
        {"the microphone off", SoundTrigger::snap, "press return", UIPermissionState::denied, false,
         "Lanternfly cannot hear when you snap your fingers: Microphone access is off. Turn it on in System Settings "
         "\u203A Privacy & Security \u203A Microphone, then ask again. No rule was set.",
         std::nullopt},
        {"the microphone not asked yet", SoundTrigger::snap, "press return", UIPermissionState::notDetermined, false,
         "Lanternfly needs Microphone access to hear when you snap your fingers. macOS is asking now; once it is "
         "allowed, ask again. No rule was set.",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new book for each case, so no rule, report or microphone request carries over to the
        // next.
        Book b(c.microphone);
        const auto outcome = b.book->set(c.trigger, c.request);
        EXPECT_EQ(outcome, (RuleOutcome{.ok = c.ok, .message = c.message}));
        // Looks for the snap rule even when the case asked for a clap, which shows that the
        // refused clap did not land there either.
        const auto rule = b.book->rule(SoundTrigger::snap);
        EXPECT_EQ(rule ? std::optional(rule->request) : std::nullopt, c.kept);
        // The system may be asked just once, and only while the permission is undecided. A denied
        // permission must give zero here: that person is sent to System Settings instead.
        EXPECT_EQ(b.asked, c.microphone == UIPermissionState::notDetermined && c.message.starts_with("Lanternfly needs")
                               ? 1
                               : 0);
        // Only a change tells the listener and the window.
        const bool changed = c.kept.has_value();
        // Refusals, and blanks sent to an empty book, must leave both counts at zero; a rule that
        // was set gives exactly one of each.
        EXPECT_EQ(b.ears->listens().size(), changed ? 1u : 0u);
        EXPECT_EQ(b.reports.size(), changed ? 1u : 0u);
        if (rule) {
            // Matters most for the request with the lone \xC3 byte: the stored text must hold the
            // replacement character and not the byte itself.
            EXPECT_TRUE(ToviPlatform::Text::isValidUTF8(rule->request));
        }
    }
}

// Follows one sound through three calls of set() and a removal. A different text is a change and
// names the old one; the same text is reported as set, but still makes a new rule.
TEST(SoundRuleBook, ChangingARuleSaysWhatItWasAndSettingItAgainRenewsIt) {
    Book b;
    ASSERT_TRUE(b.book->set(SoundTrigger::snap, "press return").ok);
    // Copied now, because the next set() replaces the rule and the ids are compared further down.
    const auto first = *b.book->rule(SoundTrigger::snap);
    EXPECT_EQ(b.book->set(SoundTrigger::snap, "hit send").message,
              "Rule changed: each time you snap your fingers, Lanternfly will now do: \u201Chit send\u201D (instead of "
              "\u201Cpress return\u201D). " +
                  lasts);
    const auto second = *b.book->rule(SoundTrigger::snap);
    // The extra blanks are cleaned away before the comparison with the old request, so this counts
    // as the same text and not as a change.
    EXPECT_EQ(b.book->set(SoundTrigger::snap, " hit  send ").message,
              "Rule set: each time you snap your fingers, Lanternfly will do: \u201Chit send\u201D. " + lasts);
    const auto third = *b.book->rule(SoundTrigger::snap);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(second.id, third.id);
    // Strict, because the clock moves on with each reading; a renewal that kept the old time would
    // fail here.
    EXPECT_LT(second.made, third.made);
    EXPECT_TRUE(ToviPlatform::Crypto::isUUID(third.id));
    // There is one rule for a sound: the third took the place of the others and was not added
    // beside them.
    EXPECT_EQ(b.book->rules(), std::vector<StandingRule>{third});
    // A request of blanks removes the rule and says so.
    EXPECT_EQ(b.book->set(SoundTrigger::snap, "\n\u200B"),
              (RuleOutcome{.ok = true, .message = "Removed the snap rule."}));
    // After the last removal the listener is told an empty set, so it does not go on listening for
    // the snap.
    EXPECT_EQ(b.ears->listens().back(), std::set<SoundTrigger>{});
}

TEST(SoundRuleBook, WhileARulesTaskRunsOnlyTheRemoveButtonAndClearingAllWork) {
    Book b;
    ASSERT_TRUE(b.book->set(SoundTrigger::snap, "press return").ok);
    const auto id = b.book->rule(SoundTrigger::snap)->id;
    b.book->setRuleTaskActive(true);
    // set() and clear() must give this same refusal while the flag is on.
    const RuleOutcome refusal{.ok = false, .message = std::string(SoundRuleBook::ruleCannotChangeRules)};
    EXPECT_EQ(b.book->set(SoundTrigger::snap, "hit send"), refusal);
    EXPECT_EQ(b.book->clear(), refusal);
    // Both refused calls left the rule as it was.
    EXPECT_EQ(b.book->rule(SoundTrigger::snap)->request, "press return");
    EXPECT_EQ(b.book->remove(id), (RuleOutcome{.ok = true, .message = "Removed the snap rule."}));
    // Removing by id can be repeated: the second call finds nothing and still reports success, in
    // other words.
    EXPECT_EQ(b.book->remove(id), (RuleOutcome{.ok = true, .message = "That rule was already gone."}));
    b.book->setRuleTaskActive(false);
    // With the flag off clear() is accepted again; it finds nothing because the removal by id
    // already emptied the book.
    EXPECT_EQ(b.book->clear(), (RuleOutcome{.ok = true, .message = "There were no rules to remove."}));
}

TEST(SoundRuleBook, ClearingCountsTheRulesAndAlwaysTellsTheListener) {
    Book b;
    EXPECT_EQ(b.book->clearAll().message, "There were no rules to remove.");
    // One call with an empty set, not zero calls. Clearing an empty book still reaches the
    // listener and the callback, unlike a blank request for a rule that is not there.
    EXPECT_EQ(b.ears->listens(), std::vector<std::set<SoundTrigger>>{{}});
    EXPECT_EQ(b.reports, std::vector<std::vector<StandingRule>>{{}});
    ASSERT_TRUE(b.book->set(SoundTrigger::snap, "press return").ok);
    // A single rule has its own wording; the count appears in the test with three.
    EXPECT_EQ(b.book->clearAll().message, "Removed the rule. None is in force now.");
    EXPECT_EQ(b.book->remove(SoundTrigger::snap).message, "There was no snap rule; nothing to remove.");
}

// Two sounds need a book that hears both.
TEST(SoundRuleBook, RulesAreListedOldestFirstAndTheListenerHearsAllTheirSounds) {
    auto ears = std::make_shared<FakeEars>();
    double made = 2000;
    // No askForMicrophone is given, which suits a permission that is always granted. The clock
    // runs backwards: snap is made at 1990, knock at 1980 and clap at 1970, so sorting by time
    // gives the reverse of the order of the calls.
    SoundRuleBook book({.ears = ears,
                        .supported = {SoundTrigger::snap, SoundTrigger::clap, SoundTrigger::knock},
                        .microphone = [] { return UIPermissionState::granted; },
                        .now = [&] { return ToviPlatform::Date{made -= 10}; }});
    ASSERT_TRUE(book.set(SoundTrigger::snap, "one").ok);
    ASSERT_TRUE(book.set(SoundTrigger::knock, "two").ok);
    ASSERT_TRUE(book.set(SoundTrigger::clap, "three").ok);
    std::vector<std::string> order;
    for (const auto& rule : book.rules()) order.push_back(rule.request);
    // Each was made earlier than the one before.
    EXPECT_EQ(order, (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(ears->triggers(), (std::set<SoundTrigger>{SoundTrigger::snap, SoundTrigger::clap, SoundTrigger::knock}));
    EXPECT_EQ(book.clearAll().message, "Removed all 3 rules. None is in force now.");
}

// The callback reads the rules while set() is still running. Seeing one rule shows that the new
// rule is stored before the report goes out and that the book can be entered again from there.
TEST(SoundRuleBook, ACallbackMayCallBackIntoTheBook) {
    Book b;
    std::vector<std::size_t> seen;
    b.book->setOnChange([&](const std::vector<StandingRule>&) { seen.push_back(b.book->rules().size()); });
    ASSERT_TRUE(b.book->set(SoundTrigger::snap, "press return").ok);
    EXPECT_EQ(seen, std::vector<std::size_t>{1});
}

// The sounds asked for are remembered although nothing listens for them, so the state must stay
// off even with a snap in the set.
TEST(NoEars, KeepsWhatItIsToldAndIsAlwaysOff) {
    NoEars ears;
    ears.listen({SoundTrigger::snap});
    EXPECT_EQ(ears.triggers(), std::set<SoundTrigger>{SoundTrigger::snap});
    EXPECT_EQ(ears.state(), ToviVoice::EarsState::off());
}

}  // namespace
}  // namespace ToviKit
