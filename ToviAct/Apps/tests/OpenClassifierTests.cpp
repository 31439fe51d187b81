// What a text to open is: links, paths, file names looked up in the home
// folders, host names and app names, and the refusals before opening.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ToviAct/Apps/HomeFolders.h"
#include "ToviAct/Apps/OpenClassifier.h"
#include "ToviPlatform/System/Files.h"

namespace ToviAct {
namespace {

using Kind = OpenKind::Kind;
namespace Files = ToviPlatform::Files;

// Need not exist on disk: the classifier tests answer existence from their own lambdas. Expected
// paths are built by appending "/Documents/..." and the like, so it must not end in a slash.
const std::string home = "/Users/sam";

// Each text is classified against a fixed set of files. A matching pair of quotes is dropped
// before the text is judged, while a lone or mismatched quote stays and makes the text an app
// name. A tilde stands for home only alone or before a slash, so "~sam/x" is not a path.
TEST(OpenClassifier, WhatATextIs) {
    // One file each in Documents, Desktop and home itself, so a bare name has to be found in three
    // places. Absolute paths such as /Applications are missing here on purpose: they count as
    // files without existing.
    const std::set<std::string> files{home + "/Documents/notes.txt", home + "/Desktop/report.pdf", home + "/plan.md"};
    auto exists = [&](const std::string& path) { return files.count(path) > 0; };
    struct Case {
        std::string text;
        OpenKind kind;
    };
    // Several texts fit two rules, and the table fixes which wins. "report.pdf" is found on the
    // Desktop and is a file, but "report.pdf/x" has a path after the name and becomes an https
    // link. Localhost and numeric addresses get http, named hosts https. The port 99999999 is
    // above 65535, so that text falls back to an app name. The case of the text is kept, apart
    // from a trimmed ".app" ending in any case.
    const std::vector<Case> cases{
        {"/Applications", OpenKind::file("/Applications")},
        {"  /tmp/a b.txt \n", OpenKind::file("/tmp/a b.txt")},
        {"~/Documents/a.txt", OpenKind::file(home + "/Documents/a.txt")},
        {"~", OpenKind::file(home)},
        {"~sam/x", OpenKind::app("~sam/x")},
        {"\"/Volumes/My Disk\"", OpenKind::file("/Volumes/My Disk")},
        {"'~/Downloads'", OpenKind::file(home + "/Downloads")},
        {"\"", OpenKind::app("\"")},
        {"\"/odd'", OpenKind::app("\"/odd'")},
        {"mailto:someone", OpenKind::url("mailto:someone")},
        {"tel:123", OpenKind::url("tel:123")},
        {"javascript:alert(1)", OpenKind::url("javascript:alert(1)")},
        {"DATA:text/html,x", OpenKind::url("DATA:text/html,x")},
        {"myapp://open/thing", OpenKind::url("myapp://open/thing")},
        {"localhost:8080", OpenKind::url("http://localhost:8080")},
        {"LocalHost:3000/api", OpenKind::url("http://LocalHost:3000/api")},
        {"192.168.1.10/admin", OpenKind::url("http://192.168.1.10/admin")},
        {"example.com", OpenKind::url("https://example.com")},
        {"Docs.Example.COM/Path?q=1#top", OpenKind::url("https://Docs.Example.COM/Path?q=1#top")},
        {"example.com:99999999", OpenKind::app("example.com:99999999")},
        {"-bad-.com", OpenKind::app("-bad-.com")},
        {"Safari.app", OpenKind::app("Safari")},
        {"safari.APP", OpenKind::app("safari")},
        {"Google Chrome", OpenKind::app("Google Chrome")},
        {"Safari", OpenKind::app("Safari")},
        {"notes.txt", OpenKind::file(home + "/Documents/notes.txt")},
        {"report.pdf", OpenKind::file(home + "/Desktop/report.pdf")},
        {"plan.md", OpenKind::file(home + "/plan.md")},
        {"missing.txt", OpenKind::app("missing.txt")},
        {"report.pdf/x", OpenKind::url("https://report.pdf/x")},
        {"zoom.us", OpenKind::url("https://zoom.us")},
    };
    // Bare names are also looked up through the Files folders, which would otherwise point at the
    // real home of whoever runs the test.
    Files::overrideFolder(Files::Folder::home, home);
    for (const auto& c : cases) EXPECT_EQ(OpenClassifier::classify(c.text, home, exists), c.kind) << c.text;
    // The override is shared by the whole process, so it must be cleared or later tests would see
    // this home. The loop uses EXPECT, so a failed case still gets here.
    Files::overrideFolder(Files::Folder::home, std::nullopt);
}

TEST(OpenClassifier, FileNamesAreLookedUpInTheXDGFoldersToo) {
    Files::overrideFolder(Files::Folder::home, home);
    Files::overrideFolder(Files::Folder::documents, home + "/Dokumente");
    const std::string inXDG = home + "/Dokumente/notes.txt";
    // Only the path under Dokumente exists here, so a lookup that tried just home's own
    // "Documents" would find nothing and the result would not be a file.
    EXPECT_EQ(OpenClassifier::classify("notes.txt", home, [&](const std::string& p) { return p == inXDG; }),
              OpenKind::file(inXDG));
    Files::overrideFolder(Files::Folder::documents, std::nullopt);
    Files::overrideFolder(Files::Folder::home, std::nullopt);
}

TEST(OpenClassifier, Refusals) {
    struct Case {
        std::string url;
        std::optional<OpenClassifier::Inspection> inspection;
        std::optional<std::string> refusal;
    };
    using I = OpenClassifier::Inspection;
    // Runnable endings are refused in any case and even without an inspection, as Install.PKG
    // shows, but only for file links: the https run.sh passes. The message names the decoded file,
    // so "a%20b.sh" reads "a b.sh". Without such an ending the flags decide: Odd.app with {false,
    // true} is refused, Safari.app with {true, true} passes. script.py passes with the same flags
    // as the refused tool, so its ending counts too.
    const std::vector<Case> cases{
        {"javascript:alert(1)", std::nullopt, "javascript: links are never opened"},
        {"VBScript:x", std::nullopt, "vbscript: links are never opened"},
        {"https://example.com/run.sh", std::nullopt, std::nullopt},
        {"file:///Users/sam/run.command", I{false, false},
         "run.command would run a program; Lanternfly does not open it"},
        {"file:///Users/sam/Install.PKG", std::nullopt, "Install.PKG would run a program; Lanternfly does not open it"},
        {"file:///Users/sam/a%20b.sh", I{false, false}, "a b.sh would run a program; Lanternfly does not open it"},
        {"file:///usr/local/bin/tool", I{false, true}, "tool is a program; Lanternfly does not run it by opening it"},
        {"file:///Applications/Odd.app", I{false, true},
         "Odd.app is a program; Lanternfly does not run it by opening it"},
        {"file:///Applications/Safari.app", I{true, true}, std::nullopt},
        {"file:///Users/sam/Documents", I{true, true}, std::nullopt},
        {"file:///Users/sam/notes", I{false, false}, std::nullopt},
        {"file:///Users/sam/script.py", I{false, true}, std::nullopt},
        {"file:///Users/sam/gone", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Ignores the path and hands back the case's own answer, so the disk is not read. An empty
        // answer, as for "gone", leads to no refusal by itself.
        auto inspect = [&](const std::string&) { return c.inspection; };
        EXPECT_EQ(OpenClassifier::refusal(c.url, inspect), c.refusal) << c.url;
    }
}

// Adding or removing an entry in one of these tables means changing its count here. A swapped
// entry keeps the count and goes unnoticed.
TEST(OpenClassifier, TablesAsWritten) {
    EXPECT_EQ(OpenClassifier::knownSchemes().size(), 37u);
    EXPECT_EQ(OpenClassifier::refusedSchemes().size(), 4u);
    EXPECT_EQ(OpenClassifier::documentExtensions().size(), 39u);
    EXPECT_EQ(OpenClassifier::runnableExtensions().size(), 12u);
    EXPECT_EQ(OpenClassifier::browserBundleIDs().size(), 17u);
    EXPECT_EQ(OpenClassifier::homeFolders().size(), 27u);
    EXPECT_EQ(OpenClassifier::homeFolders().at("desktop directory"), "desktop");
}

// Works on real directories, because which form is returned depends on what exists.
TEST(HomeFolders, TheMacFormWhereItExistsElseTheXDGOne) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const auto root = std::filesystem::temp_directory_path() / ("tovi-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Videos");
    std::filesystem::create_directories(root / "Downloads");
    Files::overrideFolder(Files::Folder::home, root);
    Files::overrideFolder(Files::Folder::movies, root / "Videos");
    Files::overrideFolder(Files::Folder::downloads, root / "Downloads");
    // Schreibtisch is set but never created, and neither is Desktop, which gives the case where no
    // form exists.
    Files::overrideFolder(Files::Folder::desktop, root / "Schreibtisch");
    EXPECT_EQ(HomeFolders::folder("movies"), (root / "Videos").string());        // no ~/Movies here
    EXPECT_EQ(HomeFolders::folder("downloads"), (root / "Downloads").string());  // one folder, both forms
    EXPECT_EQ(HomeFolders::folder("desktop"), (root / "Desktop").string());      // neither: the macOS form
    EXPECT_EQ(HomeFolders::folder("home"), root.string());
    EXPECT_EQ(HomeFolders::folder("garage"), std::nullopt);
    // Now both Movies and Videos exist. The answer changes from the earlier call, so existence
    // must be checked on each call and not remembered.
    std::filesystem::create_directories(root / "Movies");
    EXPECT_EQ(HomeFolders::folder("movies"), (root / "Movies").string());
    // Both forms are listed, the macOS one first, though neither folder exists.
    EXPECT_EQ(HomeFolders::forms("desktop"),
              (std::vector<std::string>{(root / "Desktop").string(), (root / "Schreibtisch").string()}));
    for (auto f : {Files::Folder::home, Files::Folder::movies, Files::Folder::downloads, Files::Folder::desktop})
        Files::overrideFolder(f, std::nullopt);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ToviAct
