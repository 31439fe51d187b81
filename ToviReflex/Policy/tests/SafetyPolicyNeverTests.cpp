/*
 * Checks how command texts are matched against the never list, how a budget limits that work, and
 * how the policy's text helpers cut, split and join what is checked. A Binding makes a NeverBudget
 * current for its scope; neverCheck then charges it for a new text and remembers the answer. Once
 * the budget runs out, a new text gets an empty answer, just like a text with no finding, so the
 * flags on the budget carry the difference. The tests share one policy, while each budget is local
 * to its test.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/NeverBudget.h"
#include "ToviReflex/Policy/SafetyPolicy.h"

using namespace ToviReflex;

namespace {

const SafetyPolicy& policy() {
    static const SafetyPolicy p(Autonomy::balanced, "Lanternfly");
    return p;
}

}  // namespace

// The cost is the byte count plus 16, so 100 bytes give 116; a text priced as AppleScript costs
// eight times that, 8 * 116 = 928. The three texts have the same length, so the wording alone
// moves the price.
TEST(NeverBudgetTest, CostCountsBytesAndAppleScriptEightfold) {
    const std::string shell(100, 'x');
    EXPECT_EQ(NeverBudget::cost(shell), 116);
    std::string script = "tell app \"Finder\" to " + std::string(79, 'a');
    ASSERT_EQ(script.size(), 100u);
    EXPECT_EQ(NeverBudget::cost(script), 928);
    std::string noO = "tell app \"Finder\"" + std::string(83, 'a');  // no lower-case o anywhere
    ASSERT_EQ(noO.find('o'), std::string::npos);
    EXPECT_EQ(NeverBudget::cost(noO), 116);
}

TEST(NeverBudgetTest, ChargesOnceRemembersAndStopsWhenExhausted) {
    NeverBudget budget;
    NeverBudget::Binding bind(budget);
    const auto first = policy().neverCheck("rm -rf ~");
    ASSERT_TRUE(first);
    const auto used = budget.used;
    // The repeated text is answered from memory, so used must stay where it was.
    EXPECT_EQ(policy().neverCheck("rm -rf ~"), first);
    EXPECT_EQ(budget.used, used);
    budget.used = budget.limit;  // the next new text goes beyond the limit
    // Nullopt here means that the check was not made, not that the command passed; exhausted is
    // what tells the caller so.
    EXPECT_EQ(policy().neverCheck("sudo rm -rf /"), std::nullopt);
    EXPECT_TRUE(budget.exhausted);
    EXPECT_EQ(policy().neverCheck("rm -rf ~"), first);  // a remembered answer keeps its answer
    EXPECT_EQ(policy().neverCheck("sudo reboot"), std::nullopt);
}

// The end of a Binding puts back the budget that was current before it, or nullptr for the
// outermost one. Nested scopes give the reverse order of release that this needs.
TEST(NeverBudgetTest, BindingIsPerThreadAndNests) {
    EXPECT_EQ(NeverBudget::current(), nullptr);
    NeverBudget outer;
    {
        NeverBudget::Binding a(outer);
        EXPECT_EQ(NeverBudget::current(), &outer);
        NeverBudget inner;
        {
            NeverBudget::Binding b(inner);
            EXPECT_EQ(NeverBudget::current(), &inner);
        }
        EXPECT_EQ(NeverBudget::current(), &outer);
    }
    EXPECT_EQ(NeverBudget::current(), nullptr);
    // Unbudgeted checks still answer.
    EXPECT_TRUE(policy().neverCheck("rm -rf ~"));
}

TEST(SafetyPolicyNever, LengthsAndPrefixes) {
    EXPECT_FALSE(SafetyPolicy::longerThanChecked(std::string(16384, 'a')));
    EXPECT_TRUE(SafetyPolicy::longerThanChecked(std::string(16385, 'a')));
    // 16384 two-byte letters make 32768 bytes and still fit, so the limit counts characters, not
    // bytes.
    std::string wide;
    for (int i = 0; i < 16384; ++i) wide += "\u00E9";
    EXPECT_FALSE(SafetyPolicy::longerThanChecked(wide));
    // Eight characters end inside the word /tmp/x, so the cut word is dropped unless the last
    // argument asks to keep it. A cut at six falls exactly on a word end, so nothing more is lost.
    EXPECT_EQ(SafetyPolicy::scalarPrefix("rm -rf /tmp/x", 8, false), "rm -rf ");
    EXPECT_EQ(SafetyPolicy::scalarPrefix("rm -rf /tmp/x", 8, true), "rm -rf /");
    EXPECT_EQ(SafetyPolicy::scalarPrefix("rm -rf /tmp/x", 6, false), "rm -rf");
    EXPECT_EQ(SafetyPolicy::scalarPrefix("short", 8, false), "short");
    EXPECT_FALSE(SafetyPolicy::tooLongToCheck(std::string(63, '\n')));
    EXPECT_TRUE(SafetyPolicy::tooLongToCheck(std::string(64, '\n')));
    // Each CRLF counts as one break: 63 of them stay below the limit of 64, while counting both
    // characters would give 126.
    std::string crlf;
    for (int i = 0; i < 63; ++i) crlf += "a\r\n";
    EXPECT_FALSE(SafetyPolicy::tooLongToCheck(crlf));
}

TEST(SafetyPolicyNever, LinesAndReadings) {
    EXPECT_EQ(SafetyPolicy::commandLines("ls\r\n\r\n  \r\ncd /tmp\r\n"), (std::vector<std::string>{"ls", "cd /tmp"}));
    // The reading with the continuation joined comes first, then the lines as they were typed, so
    // a command split by a backslash is seen whole as well as in pieces.
    EXPECT_EQ(SafetyPolicy::bothReadings("ls \\\n-la"), (std::vector<std::string>{"ls -la", "ls \\", "-la"}));
    // Without a blank on either side of the seam it is open whether the two parts form one word,
    // so the head is returned both bare and with a space. A blank on either side, or an empty
    // head, leaves one reading.
    EXPECT_EQ(SafetyPolicy::joinHeads("rm", "-rf ~"), (std::vector<std::string>{"rm", "rm "}));
    EXPECT_EQ(SafetyPolicy::joinHeads("rm ", "-rf ~"), (std::vector<std::string>{"rm "}));
    EXPECT_EQ(SafetyPolicy::joinHeads("rm", " -rf ~"), (std::vector<std::string>{"rm"}));
    EXPECT_EQ(SafetyPolicy::joinHeads("", "x"), (std::vector<std::string>{""}));
    // Two backslashes are one escaped backslash and end the line; with three, the odd one left
    // over continues it.
    EXPECT_FALSE(SafetyPolicy::endsInContinuation("a\\\\"));
    EXPECT_TRUE(SafetyPolicy::endsInContinuation("a\\\\\\"));
}

TEST(SafetyPolicyNever, LongTextsAreCheckedByTheirHeads) {
    // A never-listed line far past the checked head is still found among the long lines.
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "echo line " + std::to_string(i) + "\n";
    ASSERT_TRUE(SafetyPolicy::longerThanChecked(text));
    text += "rm -rf ~\n";
    {
        NeverBudget budget;
        NeverBudget::Binding bind(budget);
        // Past the 64 long lines the heads give up; the whole check still reads it in full.
        EXPECT_TRUE(policy().fullNeverCheck(text, false));
    }
    std::string near;
    for (int i = 0; i < 1700; ++i) near += "echo ok\n";  // 13600 bytes: within the head
    // The blanks run from byte 13600 to 16600, so the 16384 limit falls inside them and the last
    // line lies wholly beyond it. The finding must therefore come from the heads of later lines.
    near += std::string(3000, ' ') + "\n";
    for (int i = 0; i < 10; ++i) near += "echo later " + std::to_string(i) + "\n";
    near += "rm -rf ~\n";
    ASSERT_TRUE(SafetyPolicy::longerThanChecked(near));
    EXPECT_TRUE(policy().headsNeverReason(near));

    std::string clean;
    for (int i = 0; i < 3000; ++i) clean += "echo fine " + std::to_string(i) + "\n";
    NeverBudget budget;
    NeverBudget::Binding bind(budget);
    EXPECT_FALSE(policy().fullNeverCheck(clean, false));
    // The empty answer above does not stand for a complete reading; incomplete records that.
    EXPECT_TRUE(budget.incomplete);
}

TEST(SafetyPolicyNever, CheapCheckJoinsContinuations) {
    EXPECT_TRUE(policy().cheapNeverReason("rm -rf \\\n~"));
    EXPECT_FALSE(policy().cheapNeverReason("ls -la"));
}

TEST(SafetyPolicyNever, TerminalControls) {
    EXPECT_EQ(SafetyPolicy::terminalControl("ls\x0Fx", true, false), U'\x0F');
    // Tab is reported only with the first flag off and the second on. Escape and other controls
    // are reported even when tab is let through, while line breaks, U+0085 among them, are not;
    // its neighbour U+0086 is.
    EXPECT_EQ(SafetyPolicy::terminalControl("a\tb", false, true), U'\t');
    EXPECT_EQ(SafetyPolicy::terminalControl("a\tb", true, true), std::nullopt);
    EXPECT_EQ(SafetyPolicy::terminalControl("a\tb", false, false), std::nullopt);
    EXPECT_EQ(SafetyPolicy::terminalControl("a\r\n\x0B\x0C\u0085b", false, true), std::nullopt);
    EXPECT_EQ(SafetyPolicy::terminalControl("\x1B[A", true, true), U'\x1B');
    EXPECT_EQ(SafetyPolicy::terminalControl("\u0086", true, true), U'\u0086');
}

TEST(SafetyPolicyValue, AutonomyAndSeverity) {
    EXPECT_EQ(rawValue(Autonomy::autonomous), "autonomous");
    EXPECT_EQ(ToviCore::fromRaw<Autonomy>("careful"), Autonomy::careful);
    EXPECT_EQ(ToviCore::fromRaw<Autonomy>("Careful"), std::nullopt);
    EXPECT_EQ(ToviCore::allCases<Autonomy>().size(), 3u);
    const auto deny = ToviCore::GateVerdict::deny("no");
    const auto ask = ToviCore::GateVerdict::confirm({"q?", "r", std::nullopt});
    const auto ask2 = ToviCore::GateVerdict::confirm({"q2?", "r", std::nullopt});
    const auto allow = ToviCore::GateVerdict::allow();
    // Deny outranks confirm and confirm outranks allow, whichever side they stand on. On a tie the
    // first argument is kept, so ask wins over ask2.
    EXPECT_EQ(SafetyPolicy::moreSevere(ask, deny), deny);
    EXPECT_EQ(SafetyPolicy::moreSevere(allow, ask), ask);
    EXPECT_EQ(SafetyPolicy::moreSevere(ask, ask2), ask);
    EXPECT_EQ(SafetyPolicy::vbaMenus().size(), 9u);
    EXPECT_TRUE(SafetyPolicy::editMenus().count({"edit"}));
}
