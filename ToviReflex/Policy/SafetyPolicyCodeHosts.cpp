/*
 * Sorts apps into script hosts, code editors, document apps and office apps by looking up the
 * lowercased bundle ID or name in fixed sets. The predicates build on one another: isCodeHost
 * joins the editor and script tests, and isKnownPlainApp uses the same tests in reverse, accepting
 * an app after the code-running cases are ruled out. Entries must be lowercase, because a lookup
 * lowers the app's side and compares whole strings. Each set is a local static, built on first use
 * and shared by reference. PolicyTables flattens the sets into vectors for callers that need the
 * plain lists.
 */
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Screen/AppCategories.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyTables.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;

using ToviCore::AppInfo;
using ToviCore::Observation;
using namespace PolicyText;
using WordSet = SafetyPolicy::WordSet;

namespace {

const WordSet& scriptHostBundles() {
    static const WordSet set{"com.apple.scripteditor2", "com.apple.automator", "com.apple.shortcuts",
                             "com.apple.dt.xcode"};
    return set;
}

const WordSet& scriptHostNames() {
    static const WordSet set{"script editor", "automator", "shortcuts", "xcode"};
    return set;
}

const WordSet& codeEditorBundles() {
    // Matching is on the whole ID, so each Sublime Text generation needs its own entry:
    // "com.sublimetext.2" would miss here and be caught by name alone.
    static const WordSet set{"com.sublimetext.4",
                             "com.sublimetext.3",
                             "com.macromates.textmate",
                             "com.panic.nova",
                             "com.barebones.bbedit",
                             "org.vim.macvim",
                             "org.gnu.emacs",
                             "org.spyder-ide.spyder",
                             "org.eclipse.platform.ide",
                             "com.microsoft.visual-studio"};
    return set;
}

// Some names, such as "thonny" and "jupyterlab", have no bundle entry above, so in this pair of
// sets those apps are found by name alone.
const WordSet& codeEditorNames() {
    static const WordSet set{"sublime text", "textmate", "nova",        "bbedit",           "macvim",
                             "emacs",        "spyder",   "eclipse",     "visual studio",    "thonny",
                             "jupyterlab",   "jupyter",  "playgrounds", "swift playgrounds"};
    return set;
}

const WordSet& documentBundles() {
    static const WordSet set{"com.apple.textedit",
                             "com.apple.notes",
                             "com.apple.iwork.pages",
                             "com.apple.iwork.numbers",
                             "com.apple.iwork.keynote",
                             "com.apple.preview",
                             "com.apple.finder",
                             "com.apple.reminders",
                             "com.apple.ical",
                             "com.apple.addressbook",
                             "com.apple.photos",
                             "com.apple.music",
                             "com.microsoft.word",
                             "com.microsoft.excel",
                             "com.microsoft.powerpoint",
                             "com.microsoft.onenote.mac",
                             "notion.id"};
    return set;
}

const WordSet& documentNames() {
    static const WordSet set{"textedit",
                             "notes",
                             "pages",
                             "numbers",
                             "keynote",
                             "preview",
                             "finder",
                             "reminders",
                             "calendar",
                             "contacts",
                             "photos",
                             "music",
                             "microsoft word",
                             "microsoft excel",
                             "microsoft powerpoint",
                             "microsoft onenote",
                             "notion"};
    return set;
}

// These three are in documentBundles too. The separate set matters because an office app can show
// a Visual Basic editor, which has to be told apart by window title.
const WordSet& officeBundles() {
    static const WordSet set{"com.microsoft.word", "com.microsoft.excel", "com.microsoft.powerpoint"};
    return set;
}

const WordSet& officeNames() {
    static const WordSet set{"microsoft word", "microsoft excel", "microsoft powerpoint"};
    return set;
}

// An app without a bundle ID gives an empty string, which is in none of the sets, so the name
// lookup decides.
std::string bundleOf(const AppInfo& app) { return app.bundleID ? Text::lowercased(*app.bundleID) : std::string(); }

bool codeEditorApp(const AppInfo& app) {
    return codeEditorBundles().count(bundleOf(app)) || codeEditorNames().count(Text::lowercased(app.name));
}

}  // namespace

namespace PolicyTables {

// The office names are also document names, so "microsoft word" and its two siblings come out
// twice. Callers must not count on unique entries.
std::vector<std::string> codeHostAndDocumentNames() {
    std::vector<std::string> out;
    for (const auto* set : {&scriptHostNames(), &codeEditorNames(), &documentNames(), &officeNames()})
        out.insert(out.end(), set->begin(), set->end());
    return out;
}

// Repeats the three office bundle IDs in the same way as the name list.
std::vector<std::string> codeHostAndDocumentBundles() {
    std::vector<std::string> out;
    for (const auto* set : {&scriptHostBundles(), &codeEditorBundles(), &documentBundles(), &officeBundles()})
        out.insert(out.end(), set->begin(), set->end());
    return out;
}

}  // namespace PolicyTables

bool SafetyPolicy::isScriptHost(const std::optional<AppInfo>& app) {
    return app && (scriptHostBundles().count(bundleOf(*app)) || scriptHostNames().count(Text::lowercased(app->name)));
}

// The office category also counts, so an office suite outside the fixed lists is recognised when
// its category is known.
bool SafetyPolicy::isOfficeApp(const std::optional<AppInfo>& app) {
    if (!app) return false;
    if (officeBundles().count(bundleOf(*app)) || app->hasCategory(ToviCore::AppCategory::office)) return true;
    return officeNames().count(Text::lowercased(app->name)) > 0;
}

bool SafetyPolicy::isCodeHost(const std::optional<AppInfo>& app) {
    return app && (isEditor(app) || isScriptHost(app) || codeEditorApp(*app));
}

// Expects a raw title: case and outer blanks are removed here. "Book1 - Module1 (Code)" matches
// anywhere in the text, while the project prefix must stand at the start.
bool SafetyPolicy::isVBAEditorTitle(std::string_view title) {
    const std::string t = Text::lowercased(Text::trimmed(title));
    if (contains(t, "visual basic") || contains(t, "(code)") || t.starts_with("project - vbaproject")) return true;
    // Compares the first word, so a title that merely has "immediate" further on is not taken for
    // the Immediate window.
    const auto words = labelWords(t);
    return !words.empty() && words[0] == "immediate";
}

bool SafetyPolicy::isVBAEditor(const Observation* o) {
    return o && o->app && isOfficeApp(o->app) && isVBAEditorTitle(o->windowTitle);
}

// The order matters: the exclusions must run before the accepting lists. Word is in
// documentBundles, so without the earlier title test its Visual Basic editor would pass as a plain
// document window.
bool SafetyPolicy::isKnownPlainApp(const Observation* o) {
    if (!o || !o->app) return false;
    const AppInfo& app = *o->app;
    if (ToviCore::KnownBrowsers::isBrowser(app)) return false;
    if (isEditor(app) || isScriptHost(app) || codeEditorApp(app) || isTerminalApp(app)) return false;
    if (isOfficeApp(app) && isVBAEditorTitle(o->windowTitle)) return false;
    if (documentBundles().count(bundleOf(app)) || documentNames().count(Text::lowercased(app.name))) return true;
    // This machine's document apps, as their desktop entries name them.
    for (const auto category : {ToviCore::AppCategory::textEditor, ToviCore::AppCategory::office})
        if (app.hasCategory(category)) return true;
    // Chat and mail are judged from the whole look, not from the app record alone.
    return isChat(o) || isMail(o);
}

}  // namespace ToviReflex
