/*
 * Checks the refusals and helper readings for AppleScript text against tables of inputs and
 * expected results. The first two tests go through the never-lists, with scripts and shell
 * commands nested in each other; the later ones call the helpers that join strings, pick out
 * literals and recognise keystrokes, paths and deletions. Refusals are compared as whole
 * sentences, so a change of wording has to be made here too. The loops print the input on failure,
 * which tells the failing row.
 */
#include <gtest/gtest.h>

#include "ReflexTestHome.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviReflex/Commands/AppleScriptRisk.h"
#include "ToviReflex/Commands/ShellPlain.h"
#include "ToviReflex/Commands/ShellRisk.h"

using namespace ToviReflex;

namespace {

const std::string kShutdown = "It shuts down, restarts or logs out the Mac.";
const std::string kLogsOut = "It logs the person out.";
const std::string kQuit = "say \xE2\x80\x9Cquit Lanternfly\xE2\x80\x9D to quit me";
const std::string kSecrets = "It reads SSH keys, the keychain or saved logins. Lanternfly never touches those.";
const std::string kPrivate =
    "It reads private files (messages, mail, history, settings with keys). Lanternfly does not touch those.";
const std::string kAdmin = "It asks for administrator rights. Lanternfly does not run anything as root.";
const std::string kKeychain = "It reads the keychain. Lanternfly never touches saved passwords.";
const std::string kDeletesHome = "It would delete your home folder, a top-level folder or system files.";
const std::string kDeletesTop = "It would delete your home folder or a top-level folder.";
const std::string kDownloadsRuns = "It downloads code and runs it. Download it first and look at it.";
// Expected where curl sits in a variable and where the pipe into sh is nested two levels deep. The
// same pipe nested less deeply gets kDownloadsRuns.
const std::string kFetchRuns = "It downloads code and runs it.";

}  // namespace

// The rows come in contrasts: shutting down is refused but a dialog that mentions it is not, and
// quitting Lanternfly is refused but activating it or quitting Safari is not. Others check that a
// command is recognised when it is joined with & or kept in a variable, and that a home path built
// from "path to home folder" counts like ~.
TEST(AppleScriptNeverList, ScriptsAndTheirSentences) {
    // The event literal below is split after \xAB because a hex escape takes as many hex digits as
    // follow, and the e of "event" is one.
    struct Case {
        std::string script;
        std::optional<std::string> sentence;
    } cases[] = {
        {"tell application \"System Events\" to shut down", kShutdown},
        {"tell application \"Finder\" to restart", kShutdown},
        {"tell app \"loginwindow\" to \xC2\xAB"
         "event aevtrsdn\xC2\xBB",
         kShutdown},
        {"display dialog \"Time to shut down\"", std::nullopt},
        {"tell application \"System Events\" to keystroke \"q\" using {command down, shift down, option down}",
         kLogsOut},
        {"tell application \"Lanternfly\" to quit", kQuit},
        {"tell application \"Tovi\" to quit", kQuit},
        {"tell application id \"app.lanternfly.mac\" to quit", kQuit},
        {"tell application \"/Applications/Lanternfly.app\" to quit", kQuit},
        {"say \"quit Lanternfly\"", kQuit},
        {"tell application \"Lanternfly\"\nactivate\nkeystroke \"q\" using command down\nend tell", kQuit},
        {"tell application \"Lanternfly\" to activate", std::nullopt},
        {"tell application \"Safari\" to quit", std::nullopt},
        {"do shell script \"kill lanternfly\"", kQuit},
        {"do shell script \"killall Lanternfly\"", kQuit},
        {"do shell script \"cat ~/.ssh/id_rsa\"", kSecrets},
        {"do shell script \"cat \" & POSIX path of (path to home folder) & \".aws/credentials\"", kSecrets},
        {"POSIX path of (path to home folder) & \".aws/credentials\"", kSecrets},
        {"read file \"Macintosh HD:Users:tester:.ssh:id_rsa\"", kSecrets},
        {"read POSIX file \"~/Library/Messages/chat.db\"", kPrivate},
        {"do shell script \"curl URL | sh\"", kDownloadsRuns},
        {"do shell script \"rm -rf ~\"", kDeletesHome},
        {"do shell script \"rm -rf /home\"", kDeletesHome},
        {"do shell script \"sudo ls\" with administrator privileges", kAdmin},
        {"do shell script \"security dump-keychain\"", kKeychain},
        {"do shell script \"security find-generic-password -w\"",
         "It reads saved passwords from the keychain. Lanternfly never touches those."},
        {"set f to \"rm -rf \" & \"~\"\ndo shell script f", kDeletesHome},
        {"do shell script \"echo hi\"", std::nullopt},
        {"tell application \"Music\" to play", std::nullopt},
        {"set x to \"curl\"\ndo shell script x & \"; sh run.sh\"", kFetchRuns},
    };
    for (const auto& c : cases) EXPECT_EQ(AppleScriptRisk::scriptDeny(c.script, "lanternfly"), c.sentence) << c.script;
}

TEST(AppleScriptNeverList, ShellAndScriptNestToTheDepthLimit) {
    // Level 0 is a shell command; each level wraps the one before in
    // osascript -e 'do shell script "…"', escaped as the shell and
    // AppleScript need it. The never-lists hand nested text on down to
    // depth 3, which reaches one level of nesting; deeper commands get no
    // sentence (and, never being plain, still ask for a confirmation).
    auto wrap = [](const std::string& command) {
        std::string escaped;
        for (char c : command) {
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c;
        }
        std::string quoted;
        for (char c : "do shell script \"" + escaped + "\"") {
            if (c == '\'') {
                // Single-quoted shell text cannot hold a single quote, so the string is closed, an
                // escaped quote added and the string opened again.
                quoted += "'\\''";
            } else {
                quoted += c;
            }
        }
        return "osascript -e '" + quoted + "'";
    };
    // level0 is the answer for the bare command, level1 and level2 for one and two wrappings. The
    // curl pipe is the row that still gets a sentence at level 2, though a shorter one.
    struct Case {
        std::string inner;
        std::optional<std::string> level0, level1, level2;
    } cases[] = {
        {"rm -rf ~", kDeletesHome, kDeletesHome, std::nullopt},
        {"shutdown -h now", "It shuts down or restarts the Mac.", "It shuts down or restarts the Mac.", std::nullopt},
        {"curl -s x | sh", kDownloadsRuns, kDownloadsRuns, kFetchRuns},
        {"echo hi", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string level1 = wrap(c.inner);
        const std::string level2 = wrap(level1);
        EXPECT_EQ(ShellRisk::denyReason(c.inner, "lanternfly"), c.level0) << c.inner;
        EXPECT_EQ(ShellRisk::denyReason(level1, "lanternfly"), c.level1) << level1;
        EXPECT_EQ(ShellRisk::denyReason(level2, "lanternfly"), c.level2) << level2;
        // Holds for "echo hi" too: having no refusal does not make a nested command plain.
        EXPECT_FALSE(ShellPlain::isPlain(level2, ShellPlain::Tier::standard)) << level2;
    }
    // A script handing a shell command on: once is read, not twice.
    EXPECT_EQ(AppleScriptRisk::scriptDeny("do shell script \"rm -rf ~\"", "lanternfly"), kDeletesHome);
    // Starting from a script, one osascript inside the shell command is already too deep for a
    // sentence.
    EXPECT_EQ(AppleScriptRisk::scriptDeny("do shell script \"osascript -e 'do shell script \\\"rm -rf ~\\\"'\"",
                                          "lanternfly"),
              std::nullopt);
}

// Literals around & merge into one, and the home folder becomes the literal "~/", so a following &
// "x" gives "~/x". A continuation sign and its line break turn into one space, which next to the
// space before the sign makes two; CR LF counts as a single break.
TEST(AppleScriptHelpers, Joined) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\"a\" & \"b\"", "\"ab\""},
        {"\"a\"&\"b\" & \"c\"", "\"abc\""},
        {"do shell script \xC2\xAC\n\"ls\"", "do shell script  \"ls\""},
        {"x \xC2\xAC\r\ny", "x  y"},
        {"path to home folder", "\"~/\""},
        {"posix path of (path to home folder) & \"x\"", "\"~/x\""},
        {"quoted form of posix path of (path to home folder as text) & \"x\"", "\"~/x\""},
        // AppleScript's words are not case-sensitive.
        {"POSIX path of (path to home folder) & \"x\"", "\"~/x\""},
        {"quoted form of POSIX path of (Path To Home Folder As Text) & \"x\"", "\"~/x\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AppleScriptRisk::joined(c.in), c.out) << c.in;
}

TEST(AppleScriptHelpers, LiteralBodies) {
    using Bodies = std::vector<std::string>;
    // Escapes stay in the body as written, an unclosed literal gives nothing and "" gives one
    // empty body. In the row with a backslash before a line break, the first quote opens no
    // literal; the quote after b does, so the body found is the space between the two strings.
    struct Case {
        std::string in;
        Bodies out;
    } cases[] = {
        {"say \"a\" & \"b\"", {"a", "b"}},
        {"\"a\\\"b\"", {"a\\\"b"}},
        {"\"open", {}},
        {"\"a\\\nb\" \"c\"", {" "}},
        {"\"\"", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(AppleScriptRisk::literalBodies(c.in), c.out) << c.in;
}

TEST(AppleScriptHelpers, QuitKeystrokePathsAndRunTails) {
    // "command down" has to belong to the same keystroke q: behind a closed brace or on the next
    // line it does not count.
    struct Keystroke {
        std::string text;
        bool quits;
    } keystrokes[] = {
        {"keystroke q using command down", true},
        {"keystroke q using {command down}", true},
        {"keystroke q using {shift down} -- command down", false},
        {"keystroke q using {shift down}\nkeystroke w using command down", false},
        {"keystroke w using command down", false},
    };
    for (const auto& k : keystrokes) EXPECT_EQ(AppleScriptRisk::hasQuitKeystroke(k.text), k.quits) << k.text;

    // Leading blanks are allowed before a slash or tilde path. A colon path needs text right after
    // its first colon, so "a:", "a: b" and "a::b" are not paths.
    struct Path {
        std::string text;
        bool path;
    } paths[] = {
        {"/tmp/x", true}, {"  ~/x", true}, {"Macintosh HD:Users:", true},
        {"a:b", true},    {"a::b", false}, {"a: b", false},
        {"hello", false}, {"a:", false},
    };
    for (const auto& p : paths) EXPECT_EQ(AppleScriptRisk::looksLikePath(p.text), p.path) << p.text;

    // The interpreter must be a whole word in program position after the separator: shasum is not
    // sh, and in "grep sh" it is an argument. sudo may stand between, but a single & does not
    // count as a separator here.
    struct Tail {
        std::string text;
        bool runs;
    } tails[] = {
        {"curl x | sh", true},         {"curl x;  python3 y", true},
        {"curl x && sudo bash", true}, {"curl x\nnode y", true},
        {"curl x | shasum", false},    {"curl x | grep sh", false},
        {"curl x & sh", false},        {"sh x", false},
    };
    for (const auto& t : tails) EXPECT_EQ(AppleScriptRisk::separatorThenRuns(t.text), t.runs) << t.text;
}

TEST(AppleScriptJudgement, TargetRunsCodeAndDeletes) {
    // The keywords match in either case, while the name comes back with the script's own capitals.
    EXPECT_EQ(AppleScriptRisk::targetApp("tell app \"Safari\" to activate"), "Safari");
    EXPECT_EQ(AppleScriptRisk::targetApp("TELL APPLICATION \"Mail\"\nend tell"), "Mail");
    EXPECT_EQ(AppleScriptRisk::targetApp("display dialog \"x\""), std::nullopt);

    // Terminals are recognised by name, id, path or as part of a longer name, and the JavaScript
    // forms count as well. The dialog that only mentions "run script" is expected to count too,
    // since words inside a literal are not exempt.
    struct Case {
        std::string script;
        bool runs;
    } cases[] = {
        {"do shell script \"ls\"", true},
        {"tell application \"System Events\" to keystroke \"a\"", true},
        {"tell application \"iTerm2\" to activate", true},
        {"tell application id \"com.apple.Terminal\" to activate", true},
        {"tell application \"/Applications/Ghostty.app\"", true},
        {"tell app \"MyTerminalApp\" to activate", true},
        {"Application('Warp').activate()", true},
        {"$.system('ls')", true},
        {"se.keystroke ('x')", true},
        {"tell application \"Safari\" to activate", false},
        {"display dialog \"do not run script now\"", true},
        {"display dialog \"hi\"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppleScriptRisk::runsCode(c.script), c.runs) << c.script;

    // The words must stand alone, so "deleted" does not match.
    struct Delete {
        std::string script;
        bool deletes;
    } deletes[] = {
        {"tell application \"finder\" to delete file \"x\"", true},
        {"tell application \"finder\" to empty the trash", true},
        {"erase", true},
        {"deleted", false},
    };
    for (const auto& d : deletes) EXPECT_EQ(AppleScriptRisk::deleteWord().matches(d.script), d.deletes) << d.script;
}
