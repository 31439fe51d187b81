// The application index: the installed list over the desktop's bundles,
// helpers told from apps, the running list, and names resolved to apps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "ToviAct/Apps/AppIndex.h"
#include "ToviAct/Apps/tests/AppsDesk.h"
#include "ToviAct/Apps/tests/FixedBundles.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviAct {
namespace {

namespace P = ToviPlatform;
using Testing::AppsDesk;
using Testing::fixed;
using Match = AppIndex::InstalledMatch;

// Call sites write a braced list of pairs; the range constructor then copies them into a
// PlistDict, so a case names only the keys it cares about.
P::PlistDict plist(std::map<std::string, P::PlistValue> values) { return {values.begin(), values.end()}; }
// The least an entry needs to count as an application in these fixtures: a package type of APPL.
// It holds no identifier and no flags, so any test that needs one builds its own dictionary.
const P::PlistDict app = plist({{"CFBundlePackageType", P::PlistValue("APPL")}});

// The folders treated as homes of applications. Both the scan and the helper rule get this same
// list, so changing an entry can shift expectations in several tests.
const std::vector<std::string> folders{"/Applications",           "/Applications/Utilities",
                                       "/System/Applications",    "/System/Applications/Utilities",
                                       "/Users/sam/Applications", "/System/Library/CoreServices/Applications",
                                       "/usr/share/applications"};

// Flattens entries to paths, so that one comparison checks membership, order and the helper flag
// together. The path is dereferenced unchecked, so this suits only entries that have one, as the
// scan's do.
std::vector<std::string> pathsOf(const std::vector<AppEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(*e.path + (e.isHelper ? " (helper)" : ""));
    return out;
}

// One set of bundles is scanned twice, first with both flags off and then with both on, so the
// difference between the two lists is just what the search adds. Hidden names, nested bundles, the
// Developer folder, entries without a plist and plain files appear in neither.
TEST(AppIndexScan, FolderByFolderThenSpotlight) {
    auto bundles = fixed(
        {
            {"/Library/Stuff/Agent Tool.app", app},          // outside the folders: Spotlight only
            {"/Applications/Utilities/Terminal.app", app},   // second folder
            {"/Applications/Safari.app", app},               // first folder
            {"/Applications/Adobe/Photoshop.app", app},      // one level deeper
            {"/Applications/Adobe/Deep/Too Deep.app", app},  // two levels: never
            {"/Applications/.Hidden.app", app},
            {"/Applications/Readme.txt", std::nullopt},
            {"/System/Applications/Group/Inside.app", app},  // not entered
            {"/System/Applications/Notes.app", app},
            {"/Applications/Xcode.app/Contents/Applications/Instruments.app", app},
            {"/usr/share/applications/gedit.desktop", app},
            {"/Applications/NoPlist.app", std::nullopt},
            {"/Applications/Kext.app", plist({{"CFBundlePackageType", P::PlistValue("KEXT")}})},
            {"/Library/Ext/Plugin.app", plist({{"CFBundlePackageType", P::PlistValue("BNDL")}})},
            {"/Users/sam/Library/Developer/Sim.app", app},
        },
        {"/Applications/Safari.app", "/Library/Ext/Plugin.app", "/Volumes/Disk/Found.app"});
    using V = std::vector<std::string>;
    // Order follows the folders first and the fixture's listing within a folder. Terminal lies one
    // level below /Applications, so it is met there, before Safari, and is not listed again when
    // /Applications/Utilities has its turn. Group/Inside.app is missing because that extra level
    // is not taken under /System/Applications. The KEXT bundle stays, since it sits in an
    // application folder.
    EXPECT_EQ(
        pathsOf(AppIndex::scan(bundles, false, false, folders)),
        (V{"/Applications/Utilities/Terminal.app", "/Applications/Safari.app", "/Applications/Adobe/Photoshop.app",
           "/Applications/Kext.app", "/System/Applications/Notes.app", "/usr/share/applications/gedit.desktop"}));
    // The folder part keeps its content and order, and the additions follow it. Safari is also
    // among Spotlight's results but appears once. Plugin.app is dropped for its BNDL type, a check
    // that did not remove Kext.app from its folder, and Found.app is dropped because no bundle
    // stands behind the path.
    EXPECT_EQ(
        pathsOf(AppIndex::scan(bundles, true, true, folders)),
        (V{"/Applications/Utilities/Terminal.app", "/Applications/Safari.app", "/Applications/Adobe/Photoshop.app",
           "/Applications/Kext.app", "/System/Applications/Notes.app", "/usr/share/applications/gedit.desktop",
           // Spotlight's, then the rest of what the desktop lists (its search index)
           "/Library/Stuff/Agent Tool.app (helper)", "/Applications/Adobe/Deep/Too Deep.app",
           "/System/Applications/Group/Inside.app"}));
    // The name comes from the file name without its extension, for .app and .desktop alike. The
    // fixture's plists carry no identifier, so bundleID stays empty, and an entry from a scan has
    // no process to give it a pid.
    const auto entries = AppIndex::scan(bundles, false, false, folders);
    EXPECT_EQ(entries.front().name, "Terminal");
    EXPECT_EQ(entries.back().name, "gedit");
    EXPECT_EQ(entries.front().bundleID, std::nullopt);
    EXPECT_EQ(entries.front().pid, std::nullopt);
}

// Six lines go in and two come out. The blank line, the path under Library/Developer, the bundle
// inside C.app and the .apps suffix are dropped. F.app has no newline after it and must still be
// read.
TEST(AppIndexScan, SpotlightLines) {
    EXPECT_EQ(AppIndex::spotlightLines("/Applications/A.app\n\n/Users/x/Library/Developer/B.app\n/Applications/"
                                       "C.app/Contents/D.app\n/Applications/E.apps\n/F.app"),
              (std::vector<std::string>{"/Applications/A.app", "/F.app"}));
}

// Neighbouring cases often differ in a single input, so a failure points at one part of the rule.
// The message prints name and path, because several cases share a name.
TEST(AppIndexHelpers, TheHelperRule) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
        std::optional<P::PlistDict> info;
        bool regular;
        bool helper;
    };
    // Text with a trailing space rather than a boolean, so the flag is read from a loosely written
    // value.
    const auto uiElement = plist({{"LSUIElement", P::PlistValue("YES ")}});
    // This flag weighs more than LSUIElement. Of the three Bar cases in /Applications, only the
    // one with LSBackgroundOnly is a helper; the LSUIElement one is spared there and becomes a
    // helper under /Users/sam/Stuff.
    const auto background = plist({{"LSBackgroundOnly", P::PlistValue(std::int64_t{1})}});
    // Helper words are sought after camel case is split: SoftwareUpdater is read as "Software
    // Updater" and URLHandler as "URL Handler". "Helpful" and the plural "Login Items" do not
    // match. The path can decide alone, as for a bundle inside Mail.app or one under /Library,
    // while both CoreServices paths are spared.
    const std::vector<Case> cases{
        {"Google Chrome Helper", std::nullopt, std::nullopt, true, false},  // a regular running app never is
        {"Google Chrome Helper", std::nullopt, std::nullopt, false, true},
        {"Helpful", std::nullopt, std::nullopt, false, false},  // whole words only
        {"LoginItem", std::nullopt, std::nullopt, false, true},
        {"Login Items Pro", std::nullopt, std::nullopt, false, false},
        {"SoftwareUpdater", std::nullopt, std::nullopt, false, true},
        {"URLHandler", std::nullopt, std::nullopt, false, true},
        {"Mail", "/Applications/Mail.app/Contents/Library/Mail Web.app", std::nullopt, false, true},
        {"Thing", "/Library/Thing/Thing.app", std::nullopt, false, true},
        {"Finder", "/System/Library/CoreServices/Finder.app", std::nullopt, false, false},
        {"Tool", "/System/Library/CoreServices/Applications/Tool.app", std::nullopt, false, false},
        {"Bar", "/Applications/Bar.app", uiElement, false, false},
        {"Bar", "/Users/sam/Stuff/Bar.app", uiElement, false, true},
        {"Bar", "/Applications/Bar.app", background, false, true},
        {"Bar", "/Applications/Bar.app", app, false, false},
    };
    // An absent plist is passed as a null pointer, and a present one as a pointer into the cases
    // vector, which outlives the call.
    for (const auto& c : cases)
        EXPECT_EQ(AppIndex::classifyHelper(c.name, c.path, c.info ? &*c.info : nullptr, c.regular, folders), c.helper)
            << c.name << " " << c.path.value_or("-");
}

// The small predicates beneath the helper rule, checked one at a time so that a wrong
// classification can be traced to its part.
TEST(AppIndexHelpers, Words) {
    struct Case {
        std::string in, out;
    };
    // A space goes before a capital that follows a lower-case letter or a digit, and before the
    // last capital of a run when a lower-case letter comes next: HTMLEditor breaks between L and
    // E. A run of capitals alone stays whole, and no break comes before a digit, so Word2Go gives
    // "Word2 Go".
    for (const auto& c : std::vector<Case>{{"TextEdit", "Text Edit"},
                                           {"HTMLEditor", "HTML Editor"},
                                           {"Word2Go", "Word2 Go"},
                                           {"ABC", "ABC"},
                                           {"", ""},
                                           {"iTunes", "i Tunes"}})
        EXPECT_EQ(AppIndex::splitCamelCase(c.in), c.out) << c.in;
    // Nested means that a folder above the bundle ends in .app, in either case. The bundle's own
    // .app does not count, or every application would be nested.
    EXPECT_TRUE(AppIndex::isNested("/Applications/A.app/Contents/B.app"));
    EXPECT_TRUE(AppIndex::isNested("/Applications/X.APP/B.app"));
    EXPECT_FALSE(AppIndex::isNested("/Applications/B.app"));
    // The same depth as the scan takes under /Applications: one folder in between is accepted, two
    // are not.
    EXPECT_TRUE(AppIndex::isInAppFolder("/Applications/Adobe/P.app", folders));
    EXPECT_FALSE(AppIndex::isInAppFolder("/Applications/Adobe/Deep/P.app", folders));
    // Plist flags come as text, integers, reals or booleans, and each kind is read here. A null
    // pointer stands for a missing key and reads as false.
    const P::PlistValue yes("yes"), no("no"), one(std::int64_t{1}), zero(0.0), truth(true);
    EXPECT_TRUE(AppIndex::plistFlag(&yes));
    EXPECT_FALSE(AppIndex::plistFlag(&no));
    EXPECT_TRUE(AppIndex::plistFlag(&one));
    EXPECT_FALSE(AppIndex::plistFlag(&zero));
    EXPECT_TRUE(AppIndex::plistFlag(&truth));
    EXPECT_FALSE(AppIndex::plistFlag(nullptr));
}

// An entry as a scan would give it: no bundle identifier and no pid. The helper flag is set by
// hand, so the resolving tests do not depend on the classification rule.
AppEntry installed(std::string name, std::string path, bool helper = false) {
    return {.name = std::move(name), .path = std::move(path), .isHelper = helper};
}
// The pid is what marks an entry as running in the tests below.
AppEntry runningEntry(std::string name, std::string path, std::string bundleID, std::int32_t pid) {
    return {.name = std::move(name), .path = std::move(path), .bundleID = std::move(bundleID), .pid = pid};
}
// Stands in for the helper decision by trusting the entry's own flag, which keeps the matching
// tests apart from classifyHelper.
const AppIndex::IsHelper byFlag = [](const AppEntry& e) { return e.isHelper; };

// A lower score is a better match. When a helper scores best on part of its name, the result is no
// answer rather than the next best application, so a vague request does not open something else.
TEST(AppIndexResolve, PickScoredKeepsHelpersOut) {
    const std::vector<AppEntry> entries{installed("Studio Helper", "/Library/H.app", true),
                                        installed("Visual Studio", "/Applications/VS.app")};
    // "studio" begins the helper's name (6) and is only a run in the app's (7): no answer.
    EXPECT_EQ(AppIndex::pickScored("studio", entries, byFlag), std::nullopt);
    // A whole name is answered even when it is a helper.
    EXPECT_EQ(AppIndex::pickScored("studio helper", entries, byFlag)->entry.name, "Studio Helper");
    // A helper bearing the app's own name is no obstacle.
    const std::vector<AppEntry> twins{installed("Notes Sync", "/Library/N.app", true),
                                      installed("Notes Sync", "/Applications/N.app")};
    // The helper comes first in the list and matches "notes" just as well, so the application has
    // to win by not being a helper, not by its position.
    EXPECT_EQ(AppIndex::pickScored("notes", twins, byFlag)->entry.path, "/Applications/N.app");
    // "vs code" is no run of letters within "Visual Studio Code", yet it scores 1, far ahead of
    // the 6 that a mere beginning of a name earns.
    const auto scored =
        AppIndex::pickScored("vs code", {installed("Visual Studio Code", "/Applications/C.app")}, byFlag);
    EXPECT_EQ(scored->score, 1);
    EXPECT_EQ(AppIndex::pickScored("nothing like it", entries, byFlag), std::nullopt);
}

// Checks which answer wins when a text could mean an application, a folder or neither.
TEST(AppIndexResolve, ResolveOpen) {
    // Pins the home folder so that folder answers have a known path. The override reaches beyond
    // this test, so it has to be cleared at the end; the checks use EXPECT, which lets a failing
    // case run on to that line.
    P::Files::overrideFolder(P::Files::Folder::home, "/Users/sam");
    // Order matters: the running Safari stands before the installed one, and the cases refer to
    // entries by index. Moving an entry means changing the expected answers.
    const std::vector<AppEntry> entries{
        runningEntry("Safari", "/Applications/Safari.app", "com.apple.Safari", 600),
        installed("Downloads Manager", "/Applications/DM.app"),
        installed("Safari", "/Applications/Safari.app"),
        installed("Music", "/System/Applications/Music.app"),
        installed("Claude", "/Applications/Claude.app"),
    };
    using R = OpenResolution;
    struct Case {
        std::string text;
        R answer;
    };
    // "downloads" only begins "Downloads Manager", so the folder takes it, while the full name
    // reaches the application. "music" equals an application's name and beats the folder. An
    // unmatched text brings suggestions, in which Safari appears once although two entries bear
    // that name.
    const std::vector<Case> cases{
        {"COM.APPLE.SAFARI", R::app(entries[0])},
        {"safari", R::app(entries[0])},                      // the running entry first among equals
        {"downloads", R::inFolder("/Users/sam/Downloads")},  // a weak match (6) loses to the folder
        {"music", R::app(entries[3])},                       // a good match beats the folder
        {"home folder", R::inFolder("/Users/sam")},
        {"claude code", R::app(entries[4])},  // the open aliases
        {"downloads manager", R::app(entries[1])},
        {"safari report", R::app(entries[0])},  // by its leading name
        {"zzzzz", R::notFound({"Music", "Safari", "Claude"})},
    };
    for (const auto& c : cases) EXPECT_EQ(AppIndex::resolveOpen(c.text, entries, byFlag), c.answer) << c.text;
    // With no entries there is nothing to suggest, so the answer is notFound with an empty list.
    EXPECT_EQ(AppIndex::resolveOpen("x", {}, byFlag), R::notFound({}));
    // A document name never leads with an app's name.
    EXPECT_EQ(AppIndex::resolveOpen("safari notes.txt", entries, byFlag).kind, R::Kind::notFound);
    // Clears the override so that later tests see the usual home folder.
    P::Files::overrideFolder(P::Files::Folder::home, std::nullopt);
}

// A leading name is taken only when words are left over after it and the last of them does not
// itself point to an application, a folder or a document. "safari cats" passes; "safari" alone
// leaves nothing over, so it is not a case for this rule.
TEST(AppIndexResolve, LeadingNames) {
    const std::vector<AppEntry> entries{installed("Safari", "/Applications/Safari.app"),
                                        installed("Notes", "/Applications/Notes.app"),
                                        installed("Text Helper", "/Library/T.app", true)};
    struct Case {
        std::string text;
        std::optional<std::string> name;
    };
    for (const auto& c : std::vector<Case>{{"safari cats", "Safari"},
                                           {"safari notes", std::nullopt},   // the last word is an app
                                           {"safari folder", std::nullopt},  // a folder word
                                           {"safari pdf", std::nullopt},     // a document extension
                                           {"safari chrome", std::nullopt},  // an alias key
                                           {"report.pdf safari", std::nullopt},
                                           {"text helper stuff", std::nullopt},  // helpers are not led to
                                           {"safari", std::nullopt}}) {
        // The result is reduced to a name, so that "none" and "the wrong one" are both shown by
        // the same comparison.
        auto found = AppIndex::pickLeadingName(c.text, entries, byFlag);
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, c.name) << c.text;
    }
}

// Ties an installed entry to its process, by path first and then through a twin or the bundle
// identifier. Whenever the process could belong to another installed copy or application, the
// answer is none.
TEST(AppIndexResolve, TheRunningInstanceOfAnInstalledApp) {
    const auto own = installed("Tool", "/Applications/Tool.app");
    // The same application in a second folder, its name differing only in case, so twins have to
    // be recognised without regard to case.
    const auto twin = installed("tool", "/Users/sam/Applications/Tool.app");
    const auto other = installed("Other", "/Applications/Other.app");
    const std::vector<AppEntry> all{own, twin, other};
    const auto runsOwn = runningEntry("Tool", "/Applications/Tool.app", "com.x.tool", 700);
    const auto runsTwin = runningEntry("Tool", "/Users/sam/Applications/Tool.app", "com.x.tool", 701);
    // runsTwin stands first in the running list, so this passes only if the path outweighs the
    // order.
    EXPECT_EQ(AppIndex::runningInstance(own, "com.x.tool", {runsTwin, runsOwn}, all), runsOwn);  // its own by path
    // Its own copy does not run: the one twin that does.
    EXPECT_EQ(AppIndex::runningInstance(installed("Tool", "/Applications/Gone/Tool.app"), "com.x.tool", {runsTwin},
                                        {installed("Tool", "/Applications/Gone/Tool.app"), twin}),
              runsTwin);
    // Two running twins: no single instance.
    const auto gone = installed("Tool", "/Applications/Gone/Tool.app");
    // Neither process sits at the path of the copy asked for, and both are equally good twins, so
    // choosing one would be a guess.
    EXPECT_EQ(AppIndex::runningInstance(gone, "com.x.tool", {runsTwin, runsOwn}, {gone, own, twin}), std::nullopt);
    // By bundle identifier, but not a copy at another installed app's path.
    const auto pathless = AppEntry{.name = "Tool", .bundleID = "com.x.tool", .pid = 702};
    // The names differ and the process has no path, so the identifier alone makes the match, and
    // it is compared without regard to case.
    EXPECT_EQ(AppIndex::runningInstance(other, "COM.X.TOOL", {pathless}, all), pathless);
    const auto atOther = runningEntry("Tool", "/Applications/Other.app", "com.x.tool", 703);
    // The identifier agrees, but the process runs from the path of the installed "Other", so it
    // belongs to that entry and not to "Mine".
    EXPECT_EQ(AppIndex::runningInstance(installed("Mine", "/Applications/Mine.app"), "com.x.tool", {atOther},
                                        {installed("Mine", "/Applications/Mine.app"), other}),
              std::nullopt);
}

// The lookups are passed in as functions, so the choice between running, notOpen and no match is
// tested without a desktop.
TEST(AppIndexResolve, InstalledMatch) {
    const std::vector<AppEntry> all{installed("Maps", "/System/Applications/Maps.app"),
                                    installed("Mail", "/System/Applications/Mail.app"),
                                    installed("Mail Helper", "/Library/MH.app", true)};
    const std::vector<AppEntry> running{runningEntry("Mail", "/System/Applications/Mail.app", "com.apple.mail", 510)};
    auto noID = [](const AppEntry&) { return std::optional<std::string>(); };
    auto nowhere = [](const AppEntry&, const std::optional<std::string>&) { return false; };
    auto everywhere = [](const AppEntry&, const std::optional<std::string>&) { return true; };
    // The entry returned is the one from the running list, with its pid, not the installed one of
    // the same name.
    EXPECT_EQ(AppIndex::installedMatch("mail", all, running, noID, nowhere, byFlag),
              (Match{Match::Kind::running, running[0]}));
    EXPECT_EQ(AppIndex::installedMatch("maps", all, running, noID, nowhere, byFlag),
              (Match{Match::Kind::notOpen, all[0]}));
    // The same request as before with only the last lookup changed: once it says yes, the entry is
    // no longer reported as notOpen and the result is the empty match.
    EXPECT_EQ(AppIndex::installedMatch("maps", all, running, noID, everywhere, byFlag), Match{});
    // "helper" is only part of a helper's name and finds nothing, while the whole name in the next
    // check does find it. This is the rule pickScored follows too.
    EXPECT_EQ(AppIndex::installedMatch("helper", all, running, noID, nowhere, byFlag), Match{});
    EXPECT_EQ(AppIndex::installedMatch("mail helper", all, running, noID, nowhere, byFlag),
              (Match{Match::Kind::notOpen, all[2]}));
    EXPECT_EQ(AppIndex::installedMatch("calendar", all, running, noID, nowhere, byFlag), Match{});
}

// The pid, the name or the bundle identifier is enough alone: each of the first three checks gives
// a telling value for one and a harmless or empty one for the others.
TEST(AppIndexResolve, Protection) {
    EXPECT_TRUE(AppIndex::isProtected("Anything", std::nullopt, 1));
    EXPECT_TRUE(AppIndex::isProtected("Dock", std::nullopt, 900));
    EXPECT_TRUE(AppIndex::isProtected("x", "com.apple.WindowServer", std::nullopt));
    // Unlike name resolution, which accepts COM.APPLE.MAIL, this comparison is exact.
    EXPECT_FALSE(AppIndex::isProtected("x", "com.apple.windowserver", std::nullopt));  // case matters
    EXPECT_FALSE(AppIndex::isProtected("Mail", "com.apple.mail", 510));
}

// --- over the simulated desktop

ToviSim::Scene appsScene() {
    // Adds to the standard scene one application for each rule of the running list. Each reference
    // from addApp is used only before the next call, so nothing here relies on it staying valid
    // after another application is added.
    auto scene = ToviSim::Scene::standard();
    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    mail.bundlePath = "/System/Applications/Mail.app";
    // An accessory application under /Library: it stays in the running list but is marked as a
    // helper, whereas Sync Agent below is left out altogether.
    auto& sync = scene.addApp(ToviSim::AppSpec::make("Sync Tool", "com.x.sync", "sync"));
    sync.policy = P::ActivationPolicy::accessory;
    sync.bundlePath = "/Library/Sync/Sync Tool.app";
    auto& agent = scene.addApp(ToviSim::AppSpec::make("Sync Agent", "com.x.agent", "agent"));
    agent.policy = P::ActivationPolicy::accessory;
    auto& menu = scene.addApp(ToviSim::AppSpec::make("Menu Clock", "com.x.clock", "clock"));
    menu.policy = P::ActivationPolicy::accessory;
    auto& apple = scene.addApp(ToviSim::AppSpec::make("Wi-Fi Menu", "com.apple.wifi", "wifi"));
    apple.policy = P::ActivationPolicy::accessory;
    // Two processes share a name and an identifier and differ in launch date. Their separate keys,
    // notes1 and notes2, let a test ask for the pid of either one.
    auto& old = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes1"));
    old.launchDate = P::Date{100};
    auto& newer = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes2"));
    newer.launchDate = P::Date{200};
    auto& maps = scene.addApp(ToviSim::AppSpec::make("Maps", "com.apple.Maps", "maps"));
    // Installed but not running, which makes Maps the probe for results that can come only from
    // the installed list.
    maps.running = false;
    maps.bundlePath = "/System/Applications/Maps.app";
    return scene;
}

// Compares the whole list, so an application that wrongly appears fails the test just as a missing
// one does.
TEST(AppIndexDesktop, TheRunningList) {
    AppsDesk desk(appsScene());
    AppIndex index;
    const auto list = index.running();
    std::vector<std::string> shown;
    for (const auto& e : list) shown.push_back(e.name + (e.isHelper ? " (helper)" : ""));
    // Regular apps first; the Dock, Apple's accessory apps and accessory agents left out; one Notes, the later one.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Lanternfly", "Finder", "Mail", "Notes", "Sync Tool (helper)", "Menu Clock"}));
    // Index 3 is the single Notes entry, and its pid shows which of the two processes was kept:
    // the one launched at 200, not at 100.
    EXPECT_EQ(list[3].pid, desk.pid("notes2"));
    EXPECT_EQ(index.runningNames()[1], "Finder");
}

// The identifier is tried first and the path serves only when no process has that identifier. The
// first check passes Mail's path along with the Notes identifier and still expects Notes.
TEST(AppIndexDesktop, TheLiveInstanceOfAnAppThatRunsTwice) {
    AppsDesk desk(appsScene());
    // The later of two copies; the bundle identifier decides alone while something runs under it.
    EXPECT_EQ(ProcessLiveness::liveInstance("com.apple.Notes", "/System/Applications/Mail.app")->pid,
              desk.pid("notes2"));
    // Ends the later copy, so that the next lookup has to fall back to the earlier one. ASSERT is
    // used because that lookup means nothing if the process is still there.
    ASSERT_TRUE(P::desktop().workspace().forceTerminate(desk.pid("notes2")));
    EXPECT_EQ(ProcessLiveness::liveInstance("com.apple.Notes", std::nullopt)->pid, desk.pid("notes1"));
    // No process runs under this identifier, so the path decides and leads to Mail.
    EXPECT_EQ(ProcessLiveness::liveInstance("com.x.none", "/System/Applications/Mail.app")->pid, desk.pid("mail"));
}

// The first reading fills whatever the index keeps; the second, from the same index and with no
// explicit refresh, must already lack Mail.
TEST(AppIndexDesktop, TheRunningListFollowsLaunchesAndQuits) {
    AppsDesk desk(appsScene());
    AppIndex index;
    const auto before = index.runningNames();
    EXPECT_TRUE(P::desktop().workspace().terminate(desk.pid("mail")));
    auto after = index.runningNames();
    EXPECT_EQ(std::find(after.begin(), after.end(), "Mail"), after.end());
    // Exactly one name went, so quitting Mail did not disturb the rest of the list.
    EXPECT_EQ(after.size() + 1, before.size());
}

// The first snapshot answers at once with known still false, and asking for it sets the full build
// going. Only after the wait can the complete list be expected.
TEST(AppIndexDesktop, InstalledQuickThenFull) {
    AppsDesk desk(appsScene());
    AppIndex index;
    const auto first = index.installedSnapshot();
    EXPECT_FALSE(first.known);
    ASSERT_TRUE(index.waitUntilIdle(20));
    const auto full = index.installedSnapshot();
    EXPECT_TRUE(full.known);
    auto names = index.installedNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Maps"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Finder"), names.end());  // by Spotlight
    const auto helpers = index.helperNames();
    // The set of helpers is optional, so it is checked before it is dereferenced.
    ASSERT_TRUE(helpers);
    EXPECT_TRUE(helpers->count("Sync Tool"));
    // Within the ttl of a finished build no other starts.
    (void)index.installedSnapshot();
    // A wait of zero succeeds only if nothing is under way, which shows that the snapshot just
    // taken started no build.
    EXPECT_TRUE(index.waitUntilIdle(0));
    EXPECT_EQ(index.cachedInstalledNames(), names);
}

// The same names go through the running and the installed lookups. Maps, which is not running,
// tells them apart: resolveRunning finds nothing, while resolve finds its path.
TEST(AppIndexDesktop, ResolvesNamesOverTheDesktop) {
    AppsDesk desk(appsScene());
    AppIndex index;
    EXPECT_EQ(index.resolveRunning("mail")->pid, desk.pid("mail"));
    EXPECT_EQ(index.resolveRunning("COM.APPLE.MAIL")->pid, desk.pid("mail"));
    EXPECT_EQ(index.resolveRunning("maps"), std::nullopt);
    EXPECT_EQ(index.resolve("maps")->path, "/System/Applications/Maps.app");
    EXPECT_EQ(index.installedMatch("maps"), (Match{Match::Kind::notOpen, index.resolve("maps")}));
    EXPECT_EQ(index.installedMatch("mail").kind, Match::Kind::running);
    EXPECT_EQ(index.runningName("Mail"), "Mail");
    EXPECT_EQ(index.runningName("Maps"), std::nullopt);
    // Lets any background build begun by these lookups end before the simulated desktop goes away.
    ASSERT_TRUE(index.waitUntilIdle(20));
}

// The index is declared outside the inner block so that it outlives the first desktop and carries
// its caches over to the second.
TEST(AppIndexDesktop, AnotherDesktopStartsTheCachesAfresh) {
    AppIndex index;
    {
        AppsDesk desk(appsScene());
        EXPECT_EQ(index.resolveRunning("mail")->pid, desk.pid("mail"));
        // The build for the first desktop has to end inside the block, while that desktop is still
        // installed.
        ASSERT_TRUE(index.waitUntilIdle(20));
    }
    AppsDesk other(ToviSim::Scene::standard());
    // The standard scene has neither Mail nor Maps, so either one turning up would have come from
    // lists kept for the previous desktop.
    EXPECT_EQ(index.resolveRunning("mail"), std::nullopt);
    EXPECT_EQ(index.resolve("maps"), std::nullopt);
    ASSERT_TRUE(index.waitUntilIdle(20));
}

// The desktop's search index held until the test lets it answer, so that a
// full build (the one caller of the search) waits there.
class HeldSearch : public P::SystemPrograms {
public:
    // Over the installed desktop, installed in its place for the holder's lifetime.
    HeldSearch() : inner_(P::desktop().systemProgramsFacility) {}

    // The search is claimed even when the wrapped facility is absent or does not offer it. For
    // other programs the answer is no when inner_ is null, and run relies on that when it passes
    // them on.
    bool serves(std::string_view program) override {
        return program == P::SystemProgram::mdfind || (inner_ && inner_->serves(program));
    }
    // Only the search is held; every other program goes straight to the wrapped facility. The
    // calling thread blocks until answer() is called, with no time limit, and then gets a default
    // outcome.
    std::optional<P::ProgramOutcome> run(const P::ProgramRun& run) override {
        if (run.program != P::SystemProgram::mdfind) return inner_->run(run);
        // A promise can be set only once and throws on a second try, so the exchange lets just the
        // first caller report its arrival.
        if (!asked_.exchange(true)) reached_.set_value();
        answered_.wait();
        return P::ProgramOutcome{};
    }
    // Waits (in real time, bounded) until a build is held.
    [[nodiscard]] bool reached() {
        // Waiting does not consume the future, so this may be asked again. False means that no
        // search came within the limit.
        return reachedFuture_.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
    // May be called once per object, since setting the promise again throws. Searches made
    // afterwards pass without blocking.
    void answer() { answer_.set_value(); }

private:
    std::shared_ptr<P::SystemPrograms> inner_;
    std::atomic<bool> asked_ = false;
    std::promise<void> reached_;
    // Must be declared after reached_, because members are initialised in the order of declaration
    // and this one reads the promise.
    std::future<void> reachedFuture_ = reached_.get_future();
    std::promise<void> answer_;
    // A shared future, because more than one search may wait for the same answer.
    std::shared_future<void> answered_ = answer_.get_future().share();
};

// The installed desktop with its search index held.
struct HeldDesktop {
    // Declared before scoped on purpose: the search must capture the current facility before the
    // new desktop is installed, and the lambda below reads this member.
    std::shared_ptr<HeldSearch> search = std::make_shared<HeldSearch>();
    P::ScopedDesktop scoped{[this] {
        // Copies the current desktop and swaps a single facility in the copy, so that the rest
        // behaves as before and the original object is left unchanged.
        auto desktop = std::make_shared<P::Desktop>(P::desktop());
        desktop->systemProgramsFacility = search;
        return desktop;
    }()};
};

bool lists(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The build holds what it reads: its index may go while it runs, and the
// owner that asked for it waits for it by closing its gate.
TEST(AppIndexBuilds, ABuildUnderWayOutlivesItsIndexInsideItsOwnersGate) {
    AppsDesk desk(appsScene());
    // Must come after desk, since it wraps whichever desktop is installed at that moment.
    HeldDesktop held;
    const auto owner = P::JobGate::make();
    auto index = std::make_unique<AppIndex>();
    index->prewarm(owner);
    // Makes sure the build is blocked in its search, so that the index is destroyed in the middle
    // of it rather than before or after.
    ASSERT_TRUE(held.search->reached());
    // This must return while the build is still blocked: the answer comes only on the next line,
    // so a destructor that waited for the build would hang here.
    index.reset();
    held.search->answer();
    // Closing waits for the work inside the gate, so the search has to be answered first.
    // Afterwards the count inside must be zero.
    owner->close();
    EXPECT_EQ(owner->inside(), 0u);
}

// The gate is closed before the request, so the build is refused at the door. The second half
// checks that a refusal is not remembered as a finished build, which would delay the next one.
TEST(AppIndexBuilds, NoBuildStartsInsideAClosedGate) {
    AppsDesk desk(appsScene());
    AppIndex index;
    const auto owner = P::JobGate::make();
    owner->close();
    index.prewarm(owner);
    ASSERT_TRUE(index.waitUntilIdle(20));
    // Reads the cached names rather than installedNames, so that the check looks only at what has
    // already been built.
    EXPECT_TRUE(index.cachedInstalledNames().empty());
    // Nothing was built, so nothing holds the next build back.
    index.prewarm();
    ASSERT_TRUE(index.waitUntilIdle(20));
    EXPECT_TRUE(lists(index.cachedInstalledNames(), "Maps"));
}

// A desktop installed while a build runs for the one before gets a build of
// its own at once; the late one's list is dropped.
TEST(AppIndexBuilds, ABuildForADesktopThatWentHoldsNoneBack) {
    AppIndex index;
    AppsDesk desk(appsScene());
    // Wraps the desktop of appsScene, the one with Maps, so Maps in a list marks it as the first
    // build's.
    auto held = std::make_unique<HeldDesktop>();
    index.prewarm();
    ASSERT_TRUE(held->search->reached());
    {
        AppsDesk other(ToviSim::Scene::standard());
        index.prewarm();
        // The first build is still blocked here, so the new desktop's list has to arrive without
        // waiting for it. The result is polled because the build runs in the background.
        EXPECT_TRUE(ToviTesting::eventually([&] { return lists(index.cachedInstalledNames(), "Finder"); }));
        EXPECT_FALSE(lists(index.cachedInstalledNames(), "Maps"));
        // Releases the late build while the other desktop is installed. After the wait for idle,
        // Maps is looked for again, because a late list that was stored would show up only now.
        held->search->answer();
        ASSERT_TRUE(index.waitUntilIdle(20));
        EXPECT_FALSE(lists(index.cachedInstalledNames(), "Maps"));
    }
}

}  // namespace
}  // namespace ToviAct
