/*
 * Pins the allow, ask and refuse outcomes of SafetyPolicy, and much of their exact wording, for
 * shell commands, text typed into a terminal, pastes, and typing into an app that may hold a
 * terminal. The tests build a policy at one autonomy level, hand it made-up screen elements and
 * read the verdict back through questionOf and reasonOf. Sentences are compared whole, so a change
 * of wording in the policy has to be made here too.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

using namespace ToviReflex;
using namespace ToviReflex::PolicyFixtures;

namespace {

// Empty for an allow and for a refusal alike, so a match with a real sentence also proves that the
// verdict was a request to confirm.
std::string questionOf(const SafetyPolicy::Judged& j) {
    return j.verdict.confirmRequest() ? j.verdict.confirmRequest()->question : "";
}
// Serves both confirmations and refusals, so a matching reason alone does not tell which of the
// two came back. An allow gives an empty string.
std::string reasonOf(const SafetyPolicy::Judged& j) {
    if (j.verdict.confirmRequest()) return j.verdict.confirmRequest()->reason;
    return j.verdict.denyReason() ? *j.verdict.denyReason() : "";
}

// The value plays the terminal's screen text: its last line holds the prompt and whatever is
// already typed after it. The id of 1 is what the paste test sets as the focused element.
ToviCore::UIElementInfo shellWith(std::string value) {
    return element(
        {.id = 1, .role = "textarea", .label = "shell", .value = std::move(value), .frame = {0, 0, 800, 600}});
}

}  // namespace

TEST(TerminalVerdicts, ShellCommands) {
    const SafetyPolicy balanced(Autonomy::balanced, "Juniper");
    const SafetyPolicy autonomous(Autonomy::autonomous, "Juniper");
    EXPECT_TRUE(balanced.commandVerdict("ls -la", false).verdict.isAllow());
    // With the second argument true even an echo is asked about, but evenAutonomous stays false,
    // unlike for the delete below.
    auto careful = balanced.commandVerdict("echo hello", true);
    EXPECT_EQ(questionOf(careful), "Run this command: echo hello?");
    EXPECT_EQ(reasonOf(careful), "It runs a command on this Mac.");
    EXPECT_FALSE(careful.evenAutonomous);
    // A delete is asked about at the autonomous level too, and evenAutonomous marks it as such.
    auto del = autonomous.commandVerdict("rm notes.txt", false);
    EXPECT_EQ(questionOf(del), "Run this delete command: rm notes.txt?");
    EXPECT_TRUE(del.evenAutonomous);
    // A line break held inside quotes is shown in the question as the U+23CE sign, which keeps the
    // command on one line. The second argument is false here, and the reason speaks of changed
    // files rather than of merely running a command.
    auto quoted =
        balanced.commandVerdict(std::string("echo 'a") + std::string(SafetyPolicy::kQuotedBreakUTF8) + "b' > f", false);
    EXPECT_EQ(questionOf(quoted), "Run this command: echo 'a\u23CEb' > f?");
    EXPECT_EQ(reasonOf(quoted), "It can change files or settings on this Mac.");
}

TEST(TerminalVerdicts, TypingIntoATerminal) {
    const SafetyPolicy p(Autonomy::balanced, "Juniper");
    const auto prompt = shellWith("me@mac ~ % ");
    const std::string title = "me@mac: ~";
    // This call and the next differ in the second argument alone: text with a tab is refused when
    // it is true and allowed when it is false.
    auto j = p.terminalTypingVerdict("ls\t", true, &prompt, false, false, title, false);
    EXPECT_TRUE(j.verdict.denyReason());
    EXPECT_TRUE(p.terminalTypingVerdict("ls\t", false, &prompt, false, false, title, false).verdict.isAllow());
    // The second line stays unrun, but the whole text is still checked against the never-list.
    j = p.terminalTypingVerdict("echo hi\nrm -rf ~", false, &prompt, false, false, title, false);
    EXPECT_TRUE(j.verdict.denyReason());
    // With the fourth argument true, the question is the one commandVerdict gives for the same
    // echo in the test above.
    j = p.terminalTypingVerdict("echo hello", true, &prompt, true, false, title, false);
    EXPECT_EQ(questionOf(j), "Run this command: echo hello?");
    // The text already on the line is joined with what is typed.
    const auto partial = shellWith("me@mac ~ % rm -r");
    // The screen ends in "rm -r" and "f ~" is typed, so the line to judge is "rm -rf ~". Neither
    // half shows that by itself.
    j = p.terminalTypingVerdict("f ~", true, &partial, false, false, title, false);
    EXPECT_TRUE(j.verdict.denyReason());
    // A never-listed command after words that are no programs is refused.
    j = p.terminalTypingVerdict("please then rm -rf ~", true, &prompt, false, false, title, false);
    EXPECT_TRUE(j.verdict.denyReason());
    // No readable command line: asked.
    const auto output = shellWith("some output\necho \"unterminated");
    // The last screen line has no prompt and an open quote, and no window title is passed to help.
    j = p.terminalTypingVerdict("make", true, &output, false, false, std::nullopt, false);
    EXPECT_EQ(questionOf(j), "Run what is typed in the terminal?");
    EXPECT_EQ(reasonOf(j), "Lanternfly cannot read the command line.");
}

TEST(TerminalVerdicts, LongTextAndTailScans) {
    const SafetyPolicy balanced(Autonomy::balanced, "Juniper");
    const SafetyPolicy autonomous(Autonomy::autonomous, "Juniper");
    const auto prompt = shellWith("me@mac ~ % ");
    std::string lines;
    for (int i = 0; i < 70; ++i) lines += "echo " + std::to_string(i) + "\n";
    // Drops the final newline, leaving 70 lines with 69 breaks between them.
    lines.pop_back();
    // Either an allow or a question will do at the balanced level; a refusal fails the test.
    EXPECT_TRUE(
        balanced.terminalTypingVerdict(lines, false, &prompt, false, false, std::nullopt, false).verdict.isAllow() ||
        balanced.terminalTypingVerdict(lines, false, &prompt, false, false, std::nullopt, false)
            .verdict.confirmRequest());
    auto j = autonomous.terminalTypingVerdict(lines, false, &prompt, false, false, std::nullopt, false);
    EXPECT_EQ(questionOf(j), "Type this long text into the terminal?");
    // One line of 607 characters, nearly all of it a single word. The hit comes from its length,
    // not from a listed command.
    std::string wordy = "echo " + std::string(600, 'a') + " b";
    auto hit = balanced.neverListedTail(wordy, nullptr);
    // Has to be an ASSERT, since the lines after it dereference the hit.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, SafetyPolicy::TailHit::Kind::tail);
    EXPECT_EQ(hit->sentence, "Lanternfly cannot check a command line this long.");
    EXPECT_FALSE(balanced.neverListedTail("echo hello world", nullptr));
}

TEST(TerminalVerdicts, Pastes) {
    auto term = look({.app = terminalApp(), .elements = {shellWith("me@mac ~ % ")}});
    term.focusedElementID = 1;
    // Points into the element vector, so term.elements must not grow or be replaced while focus is
    // in use.
    const auto* focus = &term.elements[0];
    // Built without the third argument, the clipboard reader, so the reason has to admit that the
    // text is unknown.
    const SafetyPolicy noReader(Autonomy::balanced, "Juniper");
    auto j = noReader.terminalPaste(SafetyPolicy::PasteKind::plain, focus, &term, false);
    ASSERT_TRUE(j);
    EXPECT_EQ(reasonOf(*j), "Pasted text can run as a command, and Lanternfly cannot read the clipboard.");
    j = noReader.terminalPaste(SafetyPolicy::PasteKind::variant, focus, &term, false);
    EXPECT_EQ(reasonOf(*j), "It pastes the selection or changes the text, and Lanternfly cannot read what it puts in.");
    // Escape followed by "[A" is what the Up arrow sends, which in a shell usually recalls an
    // earlier command, so the visible "ls" does not tell what would run.
    const SafetyPolicy escape(Autonomy::balanced, "Juniper", [] { return std::optional<std::string>("ls\x1B[A"); });
    j = escape.terminalPaste(SafetyPolicy::PasteKind::plain, focus, &term, false);
    EXPECT_EQ(reasonOf(*j), "The clipboard holds control keys (Tab, Escape\u2026), so what runs cannot be read.");
    const SafetyPolicy bad(Autonomy::balanced, "Juniper", [] { return std::optional<std::string>("rm -rf ~\n"); });
    EXPECT_TRUE(bad.terminalPaste(SafetyPolicy::PasteKind::plain, focus, &term, false)->verdict.denyReason());
    // Even a readable, harmless "ls" is asked about, with the shorter reason.
    const SafetyPolicy fine(Autonomy::balanced, "Juniper", [] { return std::optional<std::string>("ls"); });
    j = fine.terminalPaste(SafetyPolicy::PasteKind::plain, focus, &term, false);
    EXPECT_EQ(questionOf(*j), "Paste into the terminal?");
    EXPECT_EQ(reasonOf(*j), "Pasted text can run as a command.");
    // The clipboard that was refused in the terminal yields no verdict at all in a text editor: an
    // empty result means the terminal rule does not apply.
    auto doc = look({.app = textEdit(), .elements = {element({.id = 2, .role = "textarea", .label = "Body"})}});
    EXPECT_FALSE(bad.terminalPaste(SafetyPolicy::PasteKind::plain, &doc.elements[0], &doc, false));
    // Script Editor is no terminal, but "do shell script" hands its string to a shell, so the
    // command inside the quotes is still found and refused.
    auto script = look({.app = app("Script Editor", "com.apple.ScriptEditor2"),
                        .elements = {element({.id = 3, .role = "textarea", .label = ""})}});
    const SafetyPolicy scriptClip(Autonomy::balanced, "Juniper",
                                  [] { return std::optional<std::string>("do shell script \"rm -rf ~\""); });
    EXPECT_TRUE(scriptClip.terminalPaste(SafetyPolicy::PasteKind::plain, &script.elements[0], &script, false)
                    ->verdict.denyReason());
}

TEST(TerminalVerdicts, MaybeATerminal) {
    const SafetyPolicy p(Autonomy::balanced, "Juniper");
    // The focused element is a nameless group, while the shell's text sits in a separate element
    // labelled Terminal. The first case passes if "rm -r" from that element is joined with the
    // typed "f ~".
    auto visible = element(
        {.id = 1, .role = "textarea", .label = "Terminal", .value = "me@mac ~ % rm -r", .frame = {0, 0, 400, 400}});
    auto field = element({.id = 2, .role = "group", .label = "", .frame = {500, 0, 100, 100}});
    auto o = look({.app = vscode(), .elements = {visible, field}});
    auto j = p.maybeTerminalTypingVerdict("f ~", true, &o.elements[1], &o, false, false);
    EXPECT_TRUE(j.verdict.denyReason());
    j = p.maybeTerminalTypingVerdict("make", true, &o.elements[1], &o, false, false);
    EXPECT_EQ(questionOf(j), "Run this in Code?");
    // With the second argument false the question speaks of typing instead of running, and the tab
    // is asked about, not refused.
    j = p.maybeTerminalTypingVerdict("a\tb", false, &o.elements[1], &o, false, false);
    EXPECT_EQ(questionOf(j), "Type this into Code?");
}
