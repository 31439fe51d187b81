/*
 * Checks how the policy treats keys, menus and pastes that could run code. It starts with the app
 * classes, then takes run keys from their scope to the question asked, terminal menus, and code
 * panes with their last line. The final test covers Xcode, where playgrounds and previews run code
 * while it is edited. Predicates are tested on looks first, and the judged questions built for the
 * same kinds of looks follow.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

using namespace ToviReflex;
using namespace ToviReflex::PolicyFixtures;
using ToviCore::KeyCombo;

namespace {

// A text that does not parse fails the test here, and the empty combination returned instead lets
// the remaining cases run.
KeyCombo combo(const char* text) {
    auto c = KeyCombo::parse(text);
    EXPECT_TRUE(c) << text;
    return c.value_or(KeyCombo{});
}

// Gives nothing both when there is no judgement and when the verdict is not a question, so a
// comparison with a text also proves that a question was asked.
std::optional<std::string> question(const std::optional<SafetyPolicy::Judged>& j) {
    if (!j || !j->verdict.confirmRequest()) return std::nullopt;
    return j->verdict.confirmRequest()->question;
}

}  // namespace

TEST(SafetyPolicyCodeHosts, AppClasses) {
    EXPECT_TRUE(SafetyPolicy::isCodeHost(app("Script Editor")));
    EXPECT_TRUE(SafetyPolicy::isCodeHost(app("Shortcuts")));
    EXPECT_TRUE(SafetyPolicy::isCodeHost(xcode()));
    EXPECT_FALSE(SafetyPolicy::isCodeHost(textEdit()));
    // Outer spaces do not matter, and further down "PROJECT" shows that case does not either.
    EXPECT_TRUE(SafetyPolicy::isVBAEditorTitle("  Microsoft Visual Basic - Book1  "));
    EXPECT_TRUE(SafetyPolicy::isVBAEditorTitle("Module1 (Code)"));
    EXPECT_TRUE(SafetyPolicy::isVBAEditorTitle("Immediate"));
    EXPECT_TRUE(SafetyPolicy::isVBAEditorTitle("PROJECT - VBAProject"));
    EXPECT_FALSE(SafetyPolicy::isVBAEditorTitle("Budget.xlsx"));
    const auto excel = look({.app = app("Microsoft Excel", "com.microsoft.Excel"), .windowTitle = "Budget.xlsx"});
    // Same app as the look before; only the title tells the macro editor from a workbook, and it
    // turns a plain app into one that is not plain.
    const auto vba =
        look({.app = app("Microsoft Excel", "com.microsoft.Excel"), .windowTitle = "Microsoft Visual Basic"});
    const auto textEditLook = look({.app = textEdit()});
    const auto browser = look({.app = safari()});
    const auto jetbrains = look({.app = app("Studio", "com.jetbrains.pycharm")});
    EXPECT_TRUE(SafetyPolicy::isKnownPlainApp(&excel));
    EXPECT_FALSE(SafetyPolicy::isKnownPlainApp(&vba));
    EXPECT_TRUE(SafetyPolicy::isVBAEditor(&vba));
    EXPECT_FALSE(SafetyPolicy::isVBAEditor(&excel));
    EXPECT_TRUE(SafetyPolicy::isKnownPlainApp(&textEditLook));
    EXPECT_FALSE(SafetyPolicy::isKnownPlainApp(&browser));
    EXPECT_FALSE(SafetyPolicy::isKnownPlainApp(&jetbrains));
}

TEST(SafetyPolicyCodeHosts, RunKeys) {
    using S = SafetyPolicy::RunKeyScope;
    EXPECT_TRUE(SafetyPolicy::isFunctionKey("f1"));
    EXPECT_TRUE(SafetyPolicy::isFunctionKey("f20"));
    // Just outside the range f1 to f20, or no number at all.
    for (const char* no : {"f", "f0", "f21", "fx"}) EXPECT_FALSE(SafetyPolicy::isFunctionKey(no)) << no;
    struct Case {
        const char* combo;
        // Empty means the combination is no run key anywhere. Modifiers change the scope: cmd+k
        // counts in script hosts, cmd+shift+k in code hosts, and cmd+option+k nowhere.
        std::optional<SafetyPolicy::RunKey> scope;
    } cases[] = {
        {"cmd+r", SafetyPolicy::RunKey{S::notBrowser}},
        {"ctrl+r", SafetyPolicy::RunKey{S::anyApp}},
        {"cmd+ctrl+r", SafetyPolicy::RunKey{S::notBrowser}},
        {"option+r", std::nullopt},
        {"fn+f5", SafetyPolicy::RunKey{S::anyApp}},
        {"shift+return", SafetyPolicy::RunKey{S::anyApp, true}},
        {"return", std::nullopt},
        {"cmd+k", SafetyPolicy::RunKey{S::scriptHost}},
        {"cmd+shift+k", SafetyPolicy::RunKey{S::codeHost}},
        {"cmd+option+k", std::nullopt},
        {"ctrl+shift+cmd+grave", SafetyPolicy::RunKey{S::codeHost}},
    };
    for (const auto& c : cases) EXPECT_EQ(SafetyPolicy::runKeyScope(combo(c.combo)), c.scope) << c.combo;

    const auto browser = look({.app = safari()});
    const auto unknown = look({.app = app("Renderer")});
    const auto textEditLook = look({.app = textEdit()});
    const auto excel = look({.app = app("Microsoft Excel", "com.microsoft.Excel")});
    // cmd+r has the scope "not a browser", so Safari gets no question while an app the policy does
    // not know does.
    EXPECT_FALSE(SafetyPolicy::runKeyAsk(combo("cmd+r"), &browser, nullptr));
    EXPECT_EQ(question(SafetyPolicy::runKeyAsk(combo("cmd+r"), &unknown, nullptr)), "Press cmd+r in Renderer?");
    // f5 has the scope of any app, yet TextEdit is let off. Excel is asked about, although it
    // counts as a plain app too.
    EXPECT_FALSE(SafetyPolicy::runKeyAsk(combo("f5"), &textEditLook, nullptr));
    EXPECT_TRUE(SafetyPolicy::runKeyAsk(combo("f5"), &excel, nullptr));
    auto search = element({.id = 1, .role = "searchfield", .label = "Search", .frame = {0, 0, 100, 20}});
    auto code = look({.app = vscode(), .elements = {search}});
    // The focused search field lifts the question for shift+return, even in a code editor.
    EXPECT_FALSE(SafetyPolicy::runKeyAsk(combo("shift+return"), &code, &code.elements[0]));
    const auto ask = SafetyPolicy::runKeyAsk(combo("cmd+shift+k"), &code, nullptr);
    ASSERT_TRUE(ask);
    // The question must survive at the autonomous level, where others may be dropped.
    EXPECT_TRUE(ask->evenAutonomous);
    EXPECT_EQ(ask->verdict.confirmRequest()->reason, "In Code that key can run, build or debug code.");
}

TEST(SafetyPolicyCodeHosts, TerminalMenus) {
    const auto term = look({.app = terminalApp()});
    // An app named for the menu decides alone, and the look's front app is used only when none is
    // named. "TextEdit" is therefore no terminal menu even with Terminal in front.
    EXPECT_TRUE(SafetyPolicy::isTerminalMenu(std::string("com.googlecode.iterm2"), nullptr));
    EXPECT_TRUE(SafetyPolicy::isTerminalMenu(std::nullopt, &term));
    EXPECT_FALSE(SafetyPolicy::isTerminalMenu(std::string("TextEdit"), &term));
    const auto j = SafetyPolicy::terminalMenuAsk("Run Command With Many Words", &term);
    // The five-word title is cut to its first four words and an ellipsis.
    EXPECT_EQ(j.verdict.confirmRequest()->question, "Choose Run Command With Many\u2026 in Terminal?");
    // Entries are lists of lower-case words, not one string.
    EXPECT_TRUE(SafetyPolicy::harmlessTerminalMenuItems().count({"select", "all"}));
}

TEST(SafetyPolicyCodeHosts, CodePanesAndTargets) {
    // The pane covers 0 to 400 both ways. The second element, 10 to 60, lies in it; the third has
    // the same corner but no area and must not count; the fourth starts at 500, beyond the right
    // edge.
    auto pane = element({.id = 1, .role = "textarea", .label = "Editor content", .frame = {0, 0, 400, 400}});
    auto inside = element({.id = 2, .role = "group", .label = "", .frame = {10, 10, 50, 50}});
    auto zero = element({.id = 3, .role = "group", .label = "", .frame = {10, 10, 0, 0}});
    auto outside = element({.id = 4, .role = "", .label = "", .frame = {500, 10, 50, 50}});
    const auto o = look({.app = vscode(), .elements = {pane, inside, zero, outside}});
    EXPECT_TRUE(SafetyPolicy::inCodePane(o.elements[1], o));
    EXPECT_FALSE(SafetyPolicy::inCodePane(o.elements[2], o));
    // Without an element the app decides, so the answer is yes in a code editor. A group is ruled
    // out by what it is, while an element without a role stays suspect.
    EXPECT_TRUE(SafetyPolicy::codeLikeTarget(&o, nullptr));
    EXPECT_FALSE(SafetyPolicy::codeLikeTarget(&o, &o.elements[1]));
    EXPECT_TRUE(SafetyPolicy::codeLikeTarget(&o, &o.elements[3]));
    const auto noApp = look({});
    // A look that names no app is taken as code-like, but no look at all is not.
    EXPECT_TRUE(SafetyPolicy::codeLikeTarget(&noApp, nullptr));
    EXPECT_FALSE(SafetyPolicy::codeLikeTarget(nullptr, nullptr));
    auto ended = element({.id = 5, .role = "textarea", .label = "", .value = "line one\n", .frame = {}});
    // A trailing line break starts a new, empty last line; the text before it is not returned.
    EXPECT_EQ(SafetyPolicy::lastLine(&ended), "");
    ended.value = "one\r\ntwo";
    EXPECT_EQ(SafetyPolicy::lastLine(&ended), "two");
    // A never-listed command split between the console's line and the typed text.
    const SafetyPolicy p(Autonomy::balanced, "Juniper");
    // The typed "f ~" is harmless alone and only together with "rm -r" on this line reads "rm -rf
    // ~".
    auto prompt = element({.id = 6, .role = "group", .label = "", .value = ">>> rm -r", .frame = {}});
    EXPECT_TRUE(p.codeLineNeverReason("f ~", &prompt));
    EXPECT_FALSE(p.codeLineNeverReason("ls", &prompt));
}

TEST(SafetyPolicyLiveCode, PlaygroundsAndPreviews) {
    const auto edited = look({.app = xcode(), .windowTitle = "Sketch.playground \u2014 Edited"});
    EXPECT_TRUE(SafetyPolicy::isXcodePlayground(&edited));
    // One more letter after ".playground" makes it a different ending, while the dash and "Edited"
    // above do not disturb the match.
    const auto titleLetter = look({.app = xcode(), .windowTitle = "Sketch.playgrounds"});
    EXPECT_FALSE(SafetyPolicy::isXcodePlayground(&titleLetter));
    auto source = element({.id = 1,
                           .role = "textarea",
                           .label = "Source Editor",
                           .value = "import SwiftUI\nstruct V: View {}",
                           .frame = {0, 0, 500, 500}});
    auto swift = look({.app = xcode(), .windowTitle = "ContentView.swift", .elements = {source}});
    EXPECT_TRUE(SafetyPolicy::previewSource(&swift, &swift.elements[0], std::nullopt));
    // The underscore continues the ending, so the title is not a Swift file, though the source is
    // the one accepted just before.
    auto underscore = look({.app = xcode(), .windowTitle = "ContentView.swift_old", .elements = {source}});
    EXPECT_FALSE(SafetyPolicy::previewSource(&underscore, &underscore.elements[0], std::nullopt));
    auto marker = element({.id = 2,
                           .role = "textarea",
                           .label = "Source Editor",
                           .value = "#Preview { V() }",
                           .frame = {0, 0, 500, 500}});
    // No title is given, so the "#Preview" marker in the text has to be enough.
    auto anyTitle = look({.app = xcode(), .elements = {marker}});
    EXPECT_TRUE(SafetyPolicy::previewSource(&anyTitle, &anyTitle.elements[0], std::nullopt));
    auto longer = element({.id = 2,
                           .role = "textarea",
                           .label = "Source Editor",
                           .value = "MyPreviewProvider #Previews",
                           .frame = {0, 0, 500, 500}});
    auto notMarker = look({.app = xcode(), .elements = {longer}});
    EXPECT_FALSE(SafetyPolicy::previewSource(&notMarker, &notMarker.elements[0], std::nullopt));
    auto canvas =
        look({.app = xcode(),
              .elements = {element({.id = 3, .role = "statictext", .label = "Preview paused", .frame = {}}),
                           element({.id = 4, .role = "textarea", .label = "Source Editor", .frame = {0, 0, 9, 9}})}});
    EXPECT_TRUE(SafetyPolicy::showsPreviewCanvas(canvas));
    // "Resume" is too common a word to count as static text; the same label on a button does show
    // the canvas.
    auto resume =
        look({.app = xcode(), .elements = {element({.id = 3, .role = "statictext", .label = "Resume", .frame = {}})}});
    EXPECT_FALSE(SafetyPolicy::showsPreviewCanvas(resume));
    auto resumeButton =
        look({.app = xcode(), .elements = {element({.id = 3, .role = "button", .label = "Resume", .frame = {}})}});
    EXPECT_TRUE(SafetyPolicy::showsPreviewCanvas(resumeButton));
    // A menu item naming the preview says nothing about the canvas being open.
    auto menu = look(
        {.app = xcode(), .elements = {element({.id = 3, .role = "menuitem", .label = "Live Preview", .frame = {}})}});
    EXPECT_FALSE(SafetyPolicy::showsPreviewCanvas(menu));
    auto search = element({.id = 5, .role = "searchfield", .label = "Filter", .frame = {}});
    auto playground = look({.app = xcode(), .windowTitle = "Sketch.playground", .elements = {search}});
    // Typing in the filter field does not touch the playground's code. With no element known, the
    // playground title alone makes it live.
    EXPECT_FALSE(SafetyPolicy::liveCodeSource(&playground, &playground.elements[0], std::nullopt));
    EXPECT_TRUE(SafetyPolicy::liveCodeSource(&playground, nullptr, std::nullopt));

    // Selecting with shift+cmd+up passes, but shift+home does not, and shift turns cmd+s into a
    // combination that no longer passes.
    EXPECT_TRUE(SafetyPolicy::playgroundSafeKey(combo("shift+cmd+up")));
    EXPECT_FALSE(SafetyPolicy::playgroundSafeKey(combo("shift+home")));
    EXPECT_TRUE(SafetyPolicy::playgroundSafeKey(combo("cmd+s")));
    EXPECT_FALSE(SafetyPolicy::playgroundSafeKey(combo("cmd+shift+s")));
    EXPECT_FALSE(SafetyPolicy::playgroundSafeKey(combo("return")));

    const auto ask = SafetyPolicy::liveCodeAsk(&playground, nullptr, false, combo("return"), std::nullopt);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->verdict.confirmRequest()->question, "Press return in this playground in Xcode?");

    auto plainSwift = look({.app = xcode(),
                            .windowTitle = "Main.swift",
                            .elements = {element({.id = 6,
                                                  .role = "textarea",
                                                  .label = "Source Editor",
                                                  .value = "let x = 1",
                                                  .frame = {0, 0, 500, 500}})}});
    // The third argument supplies the text to be pasted. When it returns nothing, the paste cannot
    // be judged and the policy asks; the readable "let y = 2" below brings no preview into the
    // file and needs no question.
    SafetyPolicy unreadable(Autonomy::balanced, "Juniper", [] { return std::optional<std::string>(); });
    EXPECT_EQ(question(unreadable.livePasteAsk(&plainSwift, &plainSwift.elements[0])),
              "Paste into a Swift file in Xcode?");
    SafetyPolicy readable(Autonomy::balanced, "Juniper", [] { return std::optional<std::string>("let y = 2"); });
    EXPECT_FALSE(readable.livePasteAsk(&plainSwift, &plainSwift.elements[0]));
}
