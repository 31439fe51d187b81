// This machine's apps in the index: named by their desktop entries (Name,
// GenericName, Keywords, Categories), the names a person says for a kind
// of app ("the text editor", "Terminal", "the browser"), the question when
// two fit, and the installed list following what the workspace tells.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ToviAct/Apps/AppIndex.h"
#include "ToviAct/Apps/tests/AppsDesk.h"
#include "ToviAct/Apps/tests/FixedBundles.h"
#include "ToviPlatform/Desktop/tests/ForwardingWorkspace.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Files.h"

namespace ToviAct {
namespace {

namespace P = ToviPlatform;
using Testing::AppsDesk;
using Testing::fixed;

// Takes the list by value and loops by non-const reference, so each string is moved into the array
// and not copied. An empty list gives an empty array, not a missing value.
P::PlistValue words(std::vector<std::string> list) {
    P::PlistArray out;
    for (auto& w : list) out.emplace_back(std::move(w));
    return P::PlistValue(std::move(out));
}

// A desktop entry as the workspace lists it.
P::InstalledApplication entry(const std::string& id, const std::string& name, const std::string& generic,
                              std::vector<std::string> keywords, std::vector<std::string> categories) {
    // The name and identifier go under the bundle keys, while Keywords and Categories keep the
    // names a desktop entry uses. Both lists are present even when empty.
    P::PlistDict info{{"CFBundleName", P::PlistValue(name)},
                      {"CFBundleIdentifier", P::PlistValue(id)},
                      {"CFBundlePackageType", P::PlistValue("APPL")},
                      {"Keywords", words(std::move(keywords))},
                      {"Categories", words(std::move(categories))}};
    // GenericName is left out when empty, so an entry without one has no such key. XTerm is built
    // this way, and its other names are then expected to be its keywords and nothing more.
    if (!generic.empty()) info.emplace("GenericName", P::PlistValue(generic));
    // The path is made from the identifier: "chromium" gives
    // /usr/share/applications/chromium.desktop. The tests below spell out these paths, so the two
    // must change together.
    return {"/usr/share/applications/" + id + ".desktop", info};
}

// The order is relied on: the tests read Mousepad as entry 0 or front() and XTerm as entry 1, and
// entries appended to a copy start at index 4. Put new apps at the end, and then correct the count
// and those indexes.
const std::vector<P::InstalledApplication> thisMachine = {
    entry("org.xfce.mousepad", "Mousepad", "Text Editor", {}, {"Utility", "TextEditor", "GTK"}),
    entry("debian-xterm", "XTerm", "", {"shell", "prompt", "command", "commandline"}, {"System", "TerminalEmulator"}),
    entry("chromium", "Chromium Web Browser", "Web Browser", {"browser"}, {"Network", "WebBrowser"}),
    entry("thunderbird", "Thunderbird Mail", "Mail Client", {}, {"Network", "Email"}),
};

// The same folder that entry() puts in front of its paths; the two have to agree for the scan to
// be given the place its entries lie in.
const std::vector<std::string> folders{"/usr/share/applications"};

// Scans a fixed listing with both flags off. The first test also scans with both on and expects
// equal entries, so the short form can stand for both in the other tests.
std::vector<AppEntry> scanned(std::vector<P::InstalledApplication> listing) {
    return AppIndex::scan(fixed(std::move(listing)), false, false, folders);
}

// Gives nullopt for an ambiguous or missing app as well as for an entry without a path, so
// comparing the result with a path also checks that one single app was chosen.
std::optional<std::string> pathOf(const OpenResolution& r) {
    return r.kind == OpenResolution::Kind::app && r.entry ? r.entry->path : std::nullopt;
}

TEST(AppKinds, DesktopEntriesAreNamedByTheirNameNotTheirFile) {
    const auto entries = scanned(thisMachine);
    // An assertion and not an expectation, because the lines below index into the entries.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "Mousepad");
    EXPECT_EQ(entries[0].bundleID, "org.xfce.mousepad");
    // The GenericName turns up as another name of the app, beside its own.
    EXPECT_EQ(entries[0].otherNames, std::vector<std::string>{"Text Editor"});
    EXPECT_EQ(entries[0].categories, (std::vector<std::string>{"Utility", "TextEditor", "GTK"}));
    EXPECT_EQ(entries[1].name, "XTerm");
    // Keywords become other names too, in the order the entry lists them.
    EXPECT_EQ(entries[1].otherNames, (std::vector<std::string>{"shell", "prompt", "command", "commandline"}));
    EXPECT_EQ(AppIndex::scan(fixed(thisMachine), true, true, folders), entries) << "the full build names them alike";
}

// "Mousepad", "the text editor", "Terminal" and "the browser" each find
// this machine's app: by its name, its GenericName, its category.
TEST(AppKinds, NamesAndKindsFindThisMachinesApps) {
    const auto entries = scanned(thisMachine);
    // The last argument is the default for a kind. It is empty here, so a kind has to find its app
    // without help, which works because this machine has one app for each kind asked about.
    const auto open = [&](const std::string& text) { return pathOf(AppIndex::resolveOpen(text, entries, {}, {})); };
    const std::string apps = "/usr/share/applications/";
    EXPECT_EQ(open("Mousepad"), apps + "org.xfce.mousepad.desktop");
    EXPECT_EQ(open("the text editor"), apps + "org.xfce.mousepad.desktop");
    EXPECT_EQ(open("text editor"), apps + "org.xfce.mousepad.desktop");
    // "Terminal" is neither XTerm's name nor one of its keywords; what fits is its category,
    // TerminalEmulator. The next line asks the same with the filler words "the" and "app" around
    // it.
    EXPECT_EQ(open("Terminal"), apps + "debian-xterm.desktop");
    EXPECT_EQ(open("the terminal app"), apps + "debian-xterm.desktop");
    EXPECT_EQ(open("the browser"), apps + "chromium.desktop");
    EXPECT_EQ(open("web browser"), apps + "chromium.desktop");
    // Thunderbird's names speak of mail, not email; the word "email" is met by its Email category.
    EXPECT_EQ(open("email"), apps + "thunderbird.desktop");
    EXPECT_EQ(open("xterm"), apps + "debian-xterm.desktop");
    EXPECT_EQ(open("chromium"), apps + "chromium.desktop");
    EXPECT_EQ(AppIndex::resolveOpen("calculator", entries, {}, {}).kind, OpenResolution::Kind::notFound)
        << "no calculator here";
}

TEST(AppKinds, TwoAppsThatFitAreAskedAbout) {
    // A copy, so the two apps added here stay out of the shared list. FeatherPad lands at index 4
    // and Firefox at index 5.
    auto listing = thisMachine;
    listing.push_back(entry("featherpad", "FeatherPad", "Text Editor", {}, {"Qt", "Utility", "TextEditor"}));
    listing.push_back(entry("firefox-esr", "Firefox ESR", "Web Browser", {}, {"Network", "WebBrowser"}));
    // Not const, because a running entry is put in front further down.
    auto entries = scanned(listing);
    const auto editor = AppIndex::resolveOpen("the text editor", entries, {}, {});
    EXPECT_EQ(editor.kind, OpenResolution::Kind::ambiguous);
    // The candidates come in listing order, not by alphabet, which would put FeatherPad first.
    // whichOne() keeps that order in its question.
    EXPECT_EQ(editor.closest, (std::vector<std::string>{"Mousepad", "FeatherPad"}));
    EXPECT_EQ(AppIndex::whichOne("the text editor", editor.closest),
              "\u201cthe text editor\u201d could be Mousepad or FeatherPad; ask the person which one they mean");
    // Commas part the names and "or" stands before the last one, so two names need no comma and
    // three need one.
    EXPECT_EQ(AppIndex::whichOne("x", {"A", "B", "C"}),
              "\u201cx\u201d could be A, B or C; ask the person which one they mean");
    // A name that is one of them is that one.
    EXPECT_EQ(pathOf(AppIndex::resolveOpen("featherpad", entries, {}, {})),
              "/usr/share/applications/featherpad.desktop");
    // The desktop's default for the kind decides between browsers.
    const AppIndex::KindDefault firefox = [](std::string_view category) -> std::optional<std::string> {
        // The function is asked with the category, not with the person's words: "the browser"
        // reaches it as "WebBrowser". It answers with the path of the default app, or nullopt
        // where there is none.
        if (category == "WebBrowser") return std::string("/usr/share/applications/firefox-esr.desktop");
        return std::nullopt;
    };
    // Chromium lists "browser" among its keywords and Firefox does not, yet that alone does not
    // settle it: both are of the kind, so without a default the question stands.
    EXPECT_EQ(AppIndex::resolveOpen("the browser", entries, {}, {}).kind, OpenResolution::Kind::ambiguous);
    EXPECT_EQ(pathOf(AppIndex::resolveOpen("the browser", entries, {}, firefox)),
              "/usr/share/applications/firefox-esr.desktop");
    // One of them running alone is the one meant.
    AppEntry runningPad = entries[4];
    // The copy of FeatherPad gets a process identifier, which makes it a running entry. The
    // installed one stays in the list, so the same app is now there twice, as running and as
    // installed.
    runningPad.pid = 4242;
    entries.insert(entries.begin(), runningPad);
    // Both FeatherPad entries have the same path, so the process identifier is what shows that the
    // running one was chosen.
    EXPECT_EQ(AppIndex::resolveOpen("the text editor", entries, {}, {}).entry->pid, 4242);
}

TEST(AppKinds, AMacsAppsKeepTheirOwnNames) {
    // The simulated Mac's bundles tell no categories: nothing changes there.
    const P::PlistDict app{{"CFBundlePackageType", P::PlistValue("APPL")}};
    // These bundles carry no name of their own, so "Terminal" can only come from the file name
    // Terminal.app. That app lies in a subfolder, which is listed as a folder in its own right.
    const auto mac = AppIndex::scan(fixed({{"/Applications/Utilities/Terminal.app", app},
                                           {"/Applications/Safari.app", app},
                                           {"/Applications/TextEdit.app", app}}),
                                    false, false, {"/Applications", "/Applications/Utilities"});
    EXPECT_EQ(pathOf(AppIndex::resolveOpen("Terminal", mac, {}, {})), "/Applications/Utilities/Terminal.app");
    // Safari is a browser, but with no category in its bundle nothing says so; the answer is the
    // empty one, not a guess from the name.
    EXPECT_EQ(AppIndex::byKind("the browser", mac, {}), AppIndex::KindAnswer{});
    // An app named for the kind itself wins over the kind.
    auto mixed = scanned(thisMachine);
    // The Mac's apps go behind this machine's, so XTerm, which fits the kind, comes before
    // Terminal.app. That Terminal.app still wins shows that the name decides and not the place in
    // the list.
    mixed.insert(mixed.end(), mac.begin(), mac.end());
    EXPECT_EQ(pathOf(AppIndex::resolveOpen("terminal", mixed, {}, {})), "/Applications/Utilities/Terminal.app");
    // kindOf() expects text already in its normal form and drops no filler words itself. A caller
    // with the person's raw words has to normalise them first, or "the browser" finds no kind.
    EXPECT_EQ(AppIndex::kindOf("browser"), "WebBrowser");
    EXPECT_EQ(AppIndex::kindOf("the browser"), std::nullopt) << "a normal form, its filler words gone";
}

// A workspace of the test's own over the simulated one: its installed list
// takes what the test adds, and it tells of the change as this machine's does.
class InstallingWorkspace : public ToviPlatform::Testing::ForwardingWorkspace {
public:
    using ForwardingWorkspace::ForwardingWorkspace;
    // Adds the app and then tells the observers on the caller's own thread. All of them have been
    // called by the time this returns, so a test can check the outcome on the next line.
    void install(P::InstalledApplication app) {
        // The callbacks are copied out under the lock and called after it is released. One that
        // reads installedApplications() again takes the same lock, which is not recursive, and
        // would hang if it were still held.
        std::vector<std::function<void(const P::RunningApplication&)>> told;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Added before anyone is told, so an observer that reads the list at once already
            // finds the app in it.
            added_.push_back(std::move(app));
            for (const auto& [token, o] : observers_)
                if (o.first == P::WorkspaceNotification::didChangeInstalledApplications) told.push_back(o.second);
        }
        // The observers get an empty running application, since the news is about the installed
        // list and not about a process.
        for (const auto& callback : told) callback({});
    }

    // The wrapped workspace is asked before the lock is taken, so no call goes out while it is
    // held. The test's own apps follow the simulated ones, in the order they were installed.
    std::vector<P::InstalledApplication> installedApplications() override {
        auto all = inner_->installedApplications();
        std::lock_guard<std::mutex> guard(lock_);
        all.insert(all.end(), added_.begin(), added_.end());
        return all;
    }
    // Apps added by the test are looked up first, so they also win over a bundle at the same path
    // below. The inner block ends the lock before the question is passed on.
    std::optional<P::PlistDict> bundleInfo(std::string_view path) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (const auto& a : added_)
                if (a.path == path) return a.info;
        }
        return inner_->bundleInfo(path);
    }
    // Observers of the installed list are kept here and not passed down, so they hear of install()
    // and of nothing the wrapped workspace does. Observers of other events go straight through,
    // with the token the wrapped one gives.
    ObserverToken addObserver(std::string_view name, std::function<void(const P::RunningApplication&)> f) override {
        if (name != P::WorkspaceNotification::didChangeInstalledApplications)
            return inner_->addObserver(name, std::move(f));
        std::lock_guard<std::mutex> guard(lock_);
        const ObserverToken token = (1ull << 40) + observers_.size();
        observers_.emplace(token, std::make_pair(std::string(name), std::move(f)));
        return token;
    }
    void removeObserver(ObserverToken token) override {
        std::lock_guard<std::mutex> guard(lock_);
        // erase() returns how many it removed. Zero means the token was not handed out here, so it
        // belongs to the wrapped workspace.
        if (!observers_.erase(token)) inner_->removeObserver(token);
    }

private:
    // Guards both containers below; each method that touches them takes it.
    std::mutex lock_;
    std::vector<P::InstalledApplication> added_;
    std::map<ObserverToken, std::pair<std::string, std::function<void(const P::RunningApplication&)>>> observers_;
};

// An app put on the machine is in the installed names (the recogniser's
// words) once the workspace tells of it, and the watchers hear so.
TEST(AppKinds, TheInstalledListFollowsTheWorkspace) {
    // The desk comes first because the next lines wrap whatever P::desktop() gives at that moment,
    // which has to be the simulated one.
    AppsDesk desk(ToviSim::Scene::standard());
    auto installing = std::make_shared<InstallingWorkspace>(P::desktop().workspaceFacility);
    // A copy of the current desktop in which the workspace alone is replaced, so the rest of the
    // simulation works as before.
    auto desktop = std::make_shared<P::Desktop>(P::desktop());
    desktop->workspaceFacility = installing;
    const P::ScopedDesktop scoped(desktop);
    // Declared after the scoped desktop, so it is destroyed before that is put back and never
    // outlives the workspace it listens to.
    AppIndex index;
    (void)index.installedNames();
    // Atomic, so the count is sound whichever thread the watcher is called on.
    std::atomic<int> told{0};
    const auto token = index.watchInstalled([&] { ++told; });
    // Reads the cached names and does not ask for a fresh list, so when Mousepad shows up it is
    // the workspace's news that brought it and not this question.
    const auto lists = [&](const std::string& name) {
        const auto names = index.cachedInstalledNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    ASSERT_FALSE(lists("Mousepad"));
    auto mousepad = thisMachine.front();
    // The copy is moved from the system's folder to the applications folder under the person's own
    // application support.
    mousepad.path = P::Files::folder(P::Files::Folder::applicationSupport).string() + "/applications/" +
                    "org.xfce.mousepad.desktop";
    installing->install(mousepad);
    EXPECT_TRUE(lists("Mousepad")) << "read again as the workspace told it";
    // At least one telling is asked for, not exactly one, so the index is free to announce a
    // change more than once.
    EXPECT_GE(told.load(), 1);
    // The watcher holds a reference to the counter, and the counter is destroyed before the index,
    // being declared later. Without this line a late telling could write to a dead variable.
    index.unwatchInstalled(token);
    // Lets any work still under way end before the scoped desktop and the desk are taken down.
    ASSERT_TRUE(index.waitUntilIdle(30));
}

// The verbs ask which app was meant when two fit, and act on one that alone fits.
TEST(AppKinds, TheVerbsAskWhichOfTwoAppsThatFit) {
    AppsDesk desk(ToviSim::Scene::standard());
    auto installing = std::make_shared<InstallingWorkspace>(P::desktop().workspaceFacility);
    auto desktop = std::make_shared<P::Desktop>(P::desktop());
    desktop->workspaceFacility = installing;
    const P::ScopedDesktop scoped(desktop);
    const std::string folder = P::Files::folder(P::Files::Folder::applicationSupport).string() + "/applications/";
    // The loop variable is a copy because its path is rewritten below. The order matters: the
    // question expected further down names Mousepad first.
    for (auto app : {entry("org.xfce.mousepad", "Mousepad", "Text Editor", {}, {"Utility", "TextEditor"}),
                     entry("featherpad", "FeatherPad", "Text Editor", {}, {"Utility", "TextEditor"})}) {
        // Keeps what follows the last slash, so /usr/share/applications/featherpad.desktop becomes
        // featherpad.desktop in the person's folder.
        app.path = folder + app.path.substr(app.path.rfind('/') + 1);
        installing->install(app);
    }
    const auto act = [&](const ToviCore::Action& action) {
        return desk.onVirtualTime(
            [&] { return desk.actuator->perform(action, nullptr, ToviCore::CancelToken::make()); }, 0.02);
    };
    // The wording comes from whichOne() itself, whose text is spelled out in an earlier test, so a
    // change of wording needs correcting there alone.
    const std::string ask = AppIndex::whichOne("the text editor", {"Mousepad", "FeatherPad"});
    // Opening and activating are separate actions, and both have to come to the same refusal when
    // two apps fit.
    for (const auto& action :
         {ToviCore::Action(ToviCore::Action::Open{"the text editor"}),
          ToviCore::Action(ToviCore::Action::App{ToviCore::AppVerb::activate, "the text editor"})}) {
        const auto result = act(action);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, ask);
    }
    // The verbs work through the shared index, which lives on after this test; it has to be at
    // rest before the desktop it reads from goes away.
    ASSERT_TRUE(AppIndex::shared().waitUntilIdle(30));
}

}  // namespace
}  // namespace ToviAct
