// Desktop entries and the default applications lists read from the bytes
// others wrote: the key-file form and what breaks it, localized names,
// lists and escapes, the Exec line's arguments and what is refused there,
// entry ids, and the handler a type gets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/Linux/DesktopEntry.h"
#include "ToviPlatform/Linux/MimeApps.h"

namespace ToviPlatform::Linux {
namespace {

// Puts the group header in front, so a body starts straight with its keys. The id and path are
// fixed, and `why` may be left null by tests that only care about the result.
std::optional<DesktopEntry> entry(const std::string& body, const std::vector<std::string>& languages = {},
                                  std::string* why = nullptr) {
    return readDesktopEntry("[Desktop Entry]\n" + body, "an.id", "/apps/an.id.desktop", languages, why);
}

TEST(KeyFiles, ABrokenFileReadsAsNothingWithWhy) {
    struct Case {
        std::string bytes;
        std::string why;
    };
    // The case with a NUL byte gives its length, 25, because a string built from the literal alone
    // would end at the NUL and read as a good file. The last case has a value as long as the whole
    // limit, so the header and key push the file over it.
    for (const Case& c : std::vector<Case>{
             {"[Desktop Entry]\nName=A\nthis is no key\n", "neither a key"},
             {"[Desktop Entry]\nName=A\nName=B\n", "told twice"},
             {"[Desktop Entry]\nName=A\n[Desktop Entry]\n", "told twice"},
             {"Name=A\n[Desktop Entry]\n", "before any group"},
             {"[Desktop Entry\nName=A\n", "not closed"},
             {"[Desktop Entry]\nName[de=A\n", "not closed"},
             {"[Desktop Entry]\nName=caf\xe9\n", "not UTF-8"},
             {std::string("[Desktop Entry]\nName=A\0B\n", 25), "not UTF-8"},
             {"[Desktop Entry]\nName=" + std::string(keyFileLimit, 'a') + "\n", "larger"},
         }) {
        std::string why;
        // The message shows 60 bytes at most, since one case is as large as the limit.
        EXPECT_FALSE(readKeyFile(c.bytes, &why)) << c.bytes.substr(0, 60);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(KeyFiles, CommentsBlankLinesSpacesAndLocalesAreTheForm) {
    const auto file = readKeyFile(
        "# made by hand\n\n[Desktop Entry]\r\n  Name = Mousepad \nName[de_DE]=Maus\n"
        "[Desktop Action new]\nName=New\n");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->groups.size(), 2u);
    // The comment and blank line leave nothing behind, the carriage return after the header is
    // accepted, and the spaces around key and value are dropped. Name[de_DE] is split into key and
    // locale, so it is no repeat of the plain Name.
    EXPECT_EQ(file->groups[0].lines, (std::vector<KeyFile::Line>{{"Name", "", "Mousepad"}, {"Name", "de_DE", "Maus"}}));
    EXPECT_EQ(file->group("Desktop Action new")->lines.front().value, "New");
}

TEST(KeyFiles, ValuesTakeTheirEscapesAndListsSplitAtSemicolons) {
    // In a raw string each backslash is a character of the input: \s, \t and \n turn into a space,
    // a tab and a line end, a doubled backslash into one, and \q keeps both its characters.
    EXPECT_EQ(unescapedValue(R"(a\sb\tc\nd\\e\qf)"), "a b\tc\nd\\e\\qf") << "an unknown escape stays";
    // The last semicolon ends the third item and does not start an empty fourth.
    EXPECT_EQ(listValue("Utility;TextEditor;GTK;"), (std::vector<std::string>{"Utility", "TextEditor", "GTK"}));
    // An escaped semicolon belongs to the item, so splitting must heed escapes: unescaping the
    // whole value first would give three items here.
    EXPECT_EQ(listValue(R"(one\;two;three)"), (std::vector<std::string>{"one;two", "three"}));
    EXPECT_TRUE(listValue("").empty());
}

TEST(DesktopEntries, NamesComeInThePersonsLanguageMostFittingFirst) {
    const std::string body =
        "Type=Application\nExec=app\nName=Text Editor\nName[de]=Texteditor\n"
        "Name[de_AT]=Textbearbeiter\nGenericName=Editor\nKeywords=text;notes;\n"
        "Keywords[de]=Notizen;\n";
    EXPECT_EQ(entry(body)->name, "Text Editor");
    EXPECT_EQ(entry(body, localeVariants("de_AT.UTF-8"))->name, "Textbearbeiter");
    // The encoding is dropped, and there is no name for de_CH with or without its modifier, so the
    // search ends at plain "de".
    EXPECT_EQ(entry(body, localeVariants("de_CH.UTF-8@euro"))->name, "Texteditor");
    // Each key is matched by itself, and the localized list replaces the plain one; the two are
    // not joined.
    EXPECT_EQ(entry(body, localeVariants("de_CH"))->keywords, std::vector<std::string>{"Notizen"});
    EXPECT_EQ(entry(body, localeVariants("fr_FR"))->keywords, (std::vector<std::string>{"text", "notes"}));
    EXPECT_EQ(localeVariants("sr_RS.UTF-8@latin"),
              (std::vector<std::string>{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}));
}

TEST(DesktopEntries, ThePersonsLanguagesAreLanguageThenTheLocaleUnlessItIsC) {
    // The environment belongs to the whole process, so the old values are kept and put back at the
    // end. nullopt stands for a variable that was not set, which differs from one set to nothing.
    // The values are copied because a later setenv can invalidate what getenv returned.
    std::vector<std::pair<std::string, std::optional<std::string>>> was;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const char* value = std::getenv(name);
        was.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // A null value unsets the variable. LC_ALL and LC_MESSAGES are cleared this way because they
    // would take precedence over LANG.
    const auto set = [](const std::string& name, const char* value) {
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    };
    set("LC_ALL", nullptr);
    set("LC_MESSAGES", nullptr);
    set("LANG", "de_DE.UTF-8");
    set("LANGUAGE", "fr:en_GB");
    // Each language is followed by its shorter form: "fr" has none, "en_GB" gives "en", and then
    // LANG adds "de_DE" and "de".
    EXPECT_EQ(personLanguages(), (std::vector<std::string>{"fr", "en_GB", "en", "de_DE", "de"}));
    set("LANG", "C.UTF-8");
    // LANGUAGE still holds "fr:en_GB" here, so this shows that a C locale also switches that list
    // off.
    EXPECT_TRUE(personLanguages().empty()) << "the C locale has no language";
    // The checks above are EXPECTs, which go on after a failure, so this line is reached and later
    // tests get their environment back.
    for (const auto& [name, value] : was) set(name, value ? value->c_str() : nullptr);
}

TEST(DesktopEntries, AnApplicationTellsWhatTheIndexAndTheGateRead) {
    const auto e = entry(
        "Type=Application\nName=XTerm\nExec=xterm\nCategories=System;TerminalEmulator;\nStartupWMClass=XTerm\n"
        "MimeType=text/plain;\nOnlyShowIn=XFCE;\nTryExec=xterm\nTerminal=false\nNoDisplay=true\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->categories, (std::vector<std::string>{"System", "TerminalEmulator"}));
    EXPECT_EQ(e->startupWMClass, "XTerm");
    EXPECT_EQ(e->program(), "xterm");
    // Reading keeps a NoDisplay entry and only records the flag; leaving it out of a listing is up
    // to whoever uses the entry.
    EXPECT_TRUE(e->noDisplay);
    EXPECT_TRUE(e->shownOn({"XFCE"}));
    EXPECT_FALSE(e->shownOn({"GNOME"}));
    EXPECT_FALSE(e->shownOn({})) << "OnlyShowIn leaves out a desktop that names itself nothing";
    const auto notHere = entry("Type=Application\nName=K\nExec=k\nNotShowIn=GNOME;KDE;\n");
    // A desktop may go by several names, and one match among them, here GNOME, is enough to
    // exclude the entry.
    EXPECT_FALSE(notHere->shownOn({"ubuntu", "GNOME"}));
    EXPECT_TRUE(notHere->shownOn({"XFCE"}));
}

TEST(DesktopEntries, AnEntryWithoutANameOrWithoutAProgramIsBroken) {
    std::string why;
    EXPECT_FALSE(entry("Type=Application\nExec=app\n", {}, &why));
    EXPECT_NE(why.find("no Name"), std::string::npos) << why;
    EXPECT_FALSE(entry("Type=Application\nName=A\n", {}, &why));
    EXPECT_NE(why.find("no Exec"), std::string::npos) << why;
    EXPECT_TRUE(entry("Type=Application\nName=A\nDBusActivatable=true\n")) << "started over D-Bus";
    // The Desktop Entry group is there and complete, but it has to be the first group in the file.
    EXPECT_FALSE(readDesktopEntry("[Desktop Action x]\nName=A\n[Desktop Entry]\nName=A\nExec=a\n", "x", "x", {}, &why));
    EXPECT_NE(why.find("does not begin"), std::string::npos) << why;
    // Neither Type, Name nor Exec is given, so the checks for missing keys must not apply to a
    // Hidden entry. It has to read successfully, since a file that failed could not hide the same
    // id in a later folder.
    const auto hidden = entry("Hidden=true\n");
    ASSERT_TRUE(hidden) << "a Hidden entry only takes its id out";
    EXPECT_TRUE(hidden->hidden);
}

TEST(ExecLines, ArgumentsAreWordsQuotedWordsAndFieldCodes) {
    using A = ExecArgument;
    // The second member of an argument, true in some cases, marks a word that is a field code by
    // itself. In "--file=%f" the code is only part of the word, so the word stays unmarked with
    // the code still in its text.
    struct Case {
        std::string exec;
        std::vector<ExecArgument> arguments;
    };
    // Inside quotes a backslash frees a quote, a dollar sign, a backtick or another backslash.
    // Outside them "50%%" becomes "50%", and any run of spaces and tabs separates words, as in the
    // env line, where A=1 is an ordinary argument.
    for (const Case& c : std::vector<Case>{
             {"mousepad %U", {A{"mousepad"}, A{"%U", true}}},
             {"/usr/bin/chromium --new-window %u", {A{"/usr/bin/chromium"}, A{"--new-window"}, A{"%u", true}}},
             {R"("/opt/My App/run" --title "say \"hi\" for \$5 \\ \`now\`" %f)",
              {A{"/opt/My App/run"}, A{"--title"}, A{R"(say "hi" for $5 \ `now`)"}, A{"%f", true}}},
             {"app --ratio=50%% --file=%f", {A{"app"}, A{"--ratio=50%"}, A{"--file=%f"}}},
             {"env  A=1\tapp", {A{"env"}, A{"A=1"}, A{"app"}}},
         }) {
        std::string why;
        const auto got = execArguments(c.exec, &why);
        ASSERT_TRUE(got) << c.exec << ": " << why;
        EXPECT_EQ(*got, c.arguments) << c.exec;
    }
}

// An Exec line a shell would read as more than one program, or as a
// command inside a word, is refused: it is never run.
TEST(ExecLines, WhatWouldMeanSomethingToAShellIsRefusedOutsideQuotes) {
    // After the shell's own characters come faults of form: an unclosed quote, text joined to a
    // closing quote, a field code, bare dollar sign or unknown escape inside quotes, an unknown
    // code, two file codes, %F within a word, a code in the program's place, an empty line and a
    // lone percent sign.
    for (const std::string exec :
         {"app; touch /tmp/pwned", "app $(touch /tmp/pwned)", "app `touch /tmp/pwned`", "app | sh", "app && rm x",
          "app > /tmp/out", "app 'quoted'", "app ~/file", "\"unclosed", "app \"joined\"more", "app \"%f\"",
          "app \"$HOME\"", "app \"back\\xslash\"", "app %z", "app %f %F", "app --all=%F", "%f", "", "app %"}) {
        std::string why;
        EXPECT_FALSE(execArguments(exec, &why)) << exec;
        EXPECT_NE(why.find("the Exec line"), std::string::npos) << exec << ": " << why;
        // The whole entry falls with its Exec line, so such a program never becomes an entry that
        // could be started.
        EXPECT_FALSE(entry("Type=Application\nName=A\nExec=" + exec + "\n")) << exec;
    }
}

TEST(DesktopEntries, IdsJoinTheFoldersBelowTheApplicationsFolder) {
    EXPECT_EQ(desktopEntryId("org.xfce.mousepad.desktop"), "org.xfce.mousepad");
    EXPECT_EQ(desktopEntryId("kde/konsole.desktop"), "kde-konsole");
    EXPECT_FALSE(desktopEntryId("readme.txt"));
    // Without its suffix this name leaves an empty id, which is refused. The next one is refused
    // for its folder, whose name starts with a dot.
    EXPECT_FALSE(desktopEntryId(".desktop"));
    EXPECT_FALSE(desktopEntryId(".hidden/x.desktop"));
}

TEST(MimeAppsLists, TheListsGroupsAreTypesToEntryIds) {
    const auto list = readMimeAppsList(
        "[Default Applications]\ntext/plain=org.xfce.mousepad.desktop;vim.desktop\n"
        "[Added Associations]\nimage/png=viewer.desktop;notanentry;\n[Removed "
        "Associations]\ntext/html=chromium.desktop;\n");
    ASSERT_TRUE(list);
    // The order in the file is kept, as it is the order of preference, and ids lose their
    // ".desktop" suffix.
    EXPECT_EQ(list->defaults.at("text/plain"), (std::vector<std::string>{"org.xfce.mousepad", "vim"}));
    // "notanentry" has no such suffix, so it is dropped while the rest of the list stays.
    EXPECT_EQ(list->added.at("image/png"), std::vector<std::string>{"viewer"});
    EXPECT_EQ(list->removed.at("text/html"), std::vector<std::string>{"chromium"});
    EXPECT_FALSE(readMimeAppsList("text/plain=x.desktop\n")) << "a key before any group";
}

TEST(MimeAppsLists, TheHandlerIsTheFirstInstalledDefaultThenAnAssociationThenAnEntryNamingTheType) {
    // "viewer" names no types, so only a list can make it a handler, as the image/png case needs.
    const std::vector<TypeHandler> installed = {{"org.xfce.mousepad", {"text/plain"}},
                                                {"featherpad", {"text/plain", "text/x-csrc"}},
                                                {"chromium", {"text/html", "x-scheme-handler/https"}},
                                                {"viewer", {}}};
    // Gives the type itself first and then the kinds it belongs to: C source is also plain text.
    const auto ancestry = [](const std::string& type) {
        return type == "text/x-csrc" ? std::vector<std::string>{"text/x-csrc", "text/plain"}
                                     : std::vector<std::string>{type};
    };
    const MimeAppsList user{
        .defaults = {{"text/plain", {"gone", "featherpad"}}}, .added = {}, .removed = {{"text/html", {"chromium"}}}};
    const MimeAppsList system{.defaults = {{"text/plain", {"org.xfce.mousepad"}}},
                              .added = {{"image/png", {"viewer"}}, {"text/html", {"chromium"}}},
                              .removed = {}};
    // "gone" is not among the installed, so the search moves on within the user's own list to
    // "featherpad" before the system's default counts.
    EXPECT_EQ(handlerFor("text/plain", {user, system}, installed, ancestry), "featherpad")
        << "an uninstalled default is passed over";
    // The same two lists the other way round give the other answer: whichever list comes first
    // wins.
    EXPECT_EQ(handlerFor("text/plain", {system, user}, installed, ancestry), "org.xfce.mousepad");
    EXPECT_EQ(handlerFor("image/png", {user, system}, installed, ancestry), "viewer") << "an added association";
    EXPECT_EQ(handlerFor("text/html", {user, system}, installed, ancestry), std::nullopt)
        << "removed above: neither the association below nor the entry's own type";
    // Without the user's list there is no removal, so the system's association holds again.
    EXPECT_EQ(handlerFor("text/html", {system}, installed, ancestry), "chromium");
    EXPECT_EQ(handlerFor("x-scheme-handler/https", {}, installed, ancestry), "chromium") << "the entry's own type";
    // The system's default covers only text/plain. Featherpad names text/x-csrc itself, and that
    // outranks a default found by way of the parent type.
    EXPECT_EQ(handlerFor("text/x-csrc", {system}, installed, ancestry), "featherpad")
        << "the type itself before its kind";
    // With only Mousepad installed nothing handles text/x-csrc directly, so the search goes on to
    // text/plain and finds its default.
    EXPECT_EQ(handlerFor("text/x-csrc", {system}, {installed[0]}, ancestry), "org.xfce.mousepad") << "then its kind";
    EXPECT_EQ(handlerFor("application/x-unknown", {user, system}, installed, ancestry), std::nullopt);
}

}  // namespace
}  // namespace ToviPlatform::Linux
