/*
 * Checks the steps by which ShellRisk reads a shell command. Text is normalized to lower case with
 * quotes removed and home written as ~, split into segments, and reduced to the program behind any
 * wrappers; path words are then resolved and classified. Most tests are tables for one such step,
 * and the path tables therefore use lower-case paths, with ~ for home. Two further tests build
 * random text and compare a reader with a second statement of its rule, once as regular
 * expressions and once as a hand-written scan.
 */
#include <gtest/gtest.h>

#include <random>

#include "ReflexTestHome.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Text/LineBreaks.h"

using namespace ToviReflex;
using ShellRisk::Seg;
using Words = std::vector<std::string>;

namespace {

// Counts as a line break in the input: bare it becomes a newline, after a backslash it disappears,
// and in quotes it becomes a space or, with keepBreaks, a newline.
const std::string kMark(LineBreaks::kQuotedBreakUTF8);
// The UTF-8 form of U+00A0. It replaces a quoted blank so that the word stays whole, and resolve
// turns it back into an ordinary space.
const std::string kNBSP = "\xC2\xA0";

}  // namespace

// The home is held in lower case, the same form that normalized text has.
TEST(ShellReadingHome, TestsRunWithAFixedHome) {
    EXPECT_EQ(ShellRisk::homeDir(), "/users/tester");
    EXPECT_TRUE(ShellRisk::homeIsPlain());
}

// A substitution whose output is plain from its text is replaced by that output, so $(echo ~)
// becomes ~, while $(printf %d 5) stays as written. $(pwd) becomes $pwd, which resolve later reads
// as the current folder. A variable name must end where HOME ends: $HOMEWORK is only lowered, not
// turned into ~WORK. Braces go when they hold just a name, but ${x:-y} keeps them because of its
// default.
TEST(ShellReadingNormalize, QuotesEscapesAndCase) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"rm -rf \"$HOME\"", "rm -rf ~"},
        {"rm -rf ${HOME}/x", "rm -rf ~/x"},
        {"rm -rf ${HOME:-/tmp}", "rm -rf ~"},
        {"echo $HOMEWORK", "echo $homework"},
        {"kill ${PPID} ${$} ${1}", "kill $ppid $$ $1"},
        {"echo ${x:-y} ${x}y", "echo ${x:-y} $xy"},
        {"rm -rf $(echo ~)", "rm -rf ~"},
        {"rm -rf `echo  ~ `", "rm -rf ~"},
        {"rm -rf $(printf %s ~/Documents)", "rm -rf ~/documents"},
        {"rm -rf $(printf ~)", "rm -rf ~"},
        {"rm -rf $(printf %d 5)", "rm -rf $(printf %d 5)"},
        {"bash -c \"$(printf 'rm -rf ~')\"", "bash -c rm -rf ~"},
        {"rm $(echo (x))", "rm $(echo (x))"},
        {"rm -rf $(pwd)", "rm -rf $pwd"},
        {"rm -rf \"$( pwd )\"/x", "rm -rf $pwd/x"},
        {"rm -rf `pwd`", "rm -rf $pwd"},
        {"rm -rf $(pwd -P)", "rm -rf $(pwd -p)"},
        {"echo a\\\nb", "echo ab"},
        {"echo a\\" + kMark + "b", "echo ab"},
        {"ECHO 'A\\B'", "echo ab"},
        {"echo $'\\x41'", "echo $x41"},
        {"echo \"$'a\"", "echo a"},
        {"r\"m\" -rf ~", "rm -rf ~"},
        {"r\\m -rf ~", "rm -rf ~"},
        {"echo \xE2\x80\x9Chi\xE2\x80\x9D", "echo hi"},
        {"ls\t\t-la    ~", "ls -la ~"},
        {"echo \"a\tb\"", "echo a b"},
        {"a\r\nb", "a\nb"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::normalizeNoting(c.in, false, false).text, c.out) << c.in;
}

// The same input can be read in more than one way. With spaces set, a quoted two-word name stays
// one word, joined by the no-break space; without it the name falls apart into two. A quote that
// is never closed still counts as quoting, as the row echo 'a b shows.
TEST(ShellReadingNormalize, QuotedBreaksAndSpacesGiveTheOtherReadings) {
    struct Case {
        std::string in;
        bool keepBreaks;
        bool spaces;
        std::string out;
        // Both notes describe the input and not the chosen reading: they are the same whether or
        // not keepBreaks or spaces is set, so a caller can learn from one pass that another
        // reading exists.
        bool quotedBreak;
        bool quotedSpace;
    } cases[] = {
        {"echo 'a\nb'", false, false, "echo a b", true, false},
        {"echo 'a\nb'", true, false, "echo a\nb", true, false},
        {"echo 'a" + kMark + "b'", true, false, "echo a\nb", true, false},
        {"echo 'a" + kMark + "b'", false, false, "echo a b", true, false},
        {"killall \"Lanternfly Helper\"", false, true, "killall lanternfly" + kNBSP + "helper", false, true},
        {"killall \"Lanternfly Helper\"", false, false, "killall lanternfly helper", false, true},
        {"echo a\nb", false, false, "echo a\nb", false, false},
        {"echo a" + kMark + "b", false, false, "echo a\nb", false, false},
        {"echo 'a b", false, false, "echo a b", false, true},
        // A backslash before a blank quotes it as well.
        {"rm -rf ~/iCloud\\ Drive", false, true, "rm -rf ~/icloud" + kNBSP + "drive", false, true},
        {"rm -rf ~/iCloud\\ Drive", false, false, "rm -rf ~/icloud drive", false, true},
        {"echo a\\\tb", false, true, "echo a" + kNBSP + "b", false, true},
    };
    for (const auto& c : cases) {
        const auto r = ShellRisk::normalizeNoting(c.in, c.keepBreaks, c.spaces);
        EXPECT_EQ(r.text, c.out) << c.in;
        EXPECT_EQ(r.quotedBreak, c.quotedBreak) << c.in;
        EXPECT_EQ(r.quotedSpace, c.quotedSpace) << c.in;
    }
}

// Each segment carries the separator nearest before its words, empty for the first. In 2>&1 the 2
// stays with the command and the 1 becomes a segment after >. A newline is reported as ;, |& as |
// and both &> and >> as >. Separators with no words between them leave no segment, so (cd a) { b;
// } gives b the separator { and not ).
TEST(ShellReadingSegments, SeparatorsAndRedirections) {
    struct Case {
        std::string in;
        std::vector<Seg> out;
    } cases[] = {
        {"ls -la", {{{"ls", "-la"}, ""}}},
        {"a; b\nc", {{{"a"}, ""}, {{"b"}, ";"}, {{"c"}, ";"}}},
        {"a || b | c |& d && e & f",
         {{{"a"}, ""}, {{"b"}, "||"}, {{"c"}, "|"}, {{"d"}, "|"}, {{"e"}, "&&"}, {{"f"}, "&"}}},
        {"ls &> out", {{{"ls"}, ""}, {{"out"}, ">"}}},
        {"echo x >> /etc/hosts", {{{"echo", "x"}, ""}, {{"/etc/hosts"}, ">"}}},
        {"cmd 2>&1 | tee log", {{{"cmd", "2"}, ""}, {{"1"}, ">"}, {{"tee", "log"}, "|"}}},
        {"sort < in", {{{"sort"}, ""}, {{"in"}, "<"}}},
        {"(cd a) { b; }", {{{"cd", "a"}, "("}, {{"b"}, "{"}}},
        {"echo `whoami` $(id) $x", {{{"echo"}, ""}, {{"whoami"}, "`"}, {{"id"}, "$("}, {{"$x"}, ")"}}},
        {";;  ;", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::segments(c.in), c.out) << c.in;
}

// Keywords, assignments and wrappers are skipped together with the wrappers' own options and
// values: in env foo=1 nice -n 5 rm x, the 5 belongs to nice and rm is the program. sudo is not
// skipped here; flatten looks behind it. The last member of Program keeps the word as written,
// such as /bin/rm, beside the bare name rm. A for loop gives no program, since the word after for
// is a variable.
TEST(ShellReadingProgram, KeywordsAssignmentsAndWrappers) {
    struct Case {
        Words words;
        std::optional<ShellRisk::Program> out;
    } cases[] = {
        {{"ls", "-la"}, ShellRisk::Program{"ls", {"-la"}, "ls"}},
        {{"/bin/rm", "x"}, ShellRisk::Program{"rm", {"x"}, "/bin/rm"}},
        {{"sudo", "-u", "root", "env", "foo=1", "nice", "-n", "5", "rm", "x"},
         ShellRisk::Program{"sudo", {"-u", "root", "env", "foo=1", "nice", "-n", "5", "rm", "x"}, "sudo"}},
        {{"env", "foo=1", "nice", "-n", "5", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"nohup", "rm", "-rf", "~"}, ShellRisk::Program{"rm", {"-rf", "~"}, "rm"}},
        {{"time", "-p", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"env", "-i", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"env", "-u", "path", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"command", "-v", "rm"}, ShellRisk::Program{"rm", {}, "rm"}},
        {{"env", "python3", "-c", "x"}, ShellRisk::Program{"python3", {"-c", "x"}, "python3"}},
        {{"nohup", "time", "/usr/bin/perl", "x"}, ShellRisk::Program{"perl", {"x"}, "/usr/bin/perl"}},
        {{"xcrun", "-sdk", "macosx", "swift", "x"}, ShellRisk::Program{"swift", {"x"}, "swift"}},
        {{"timeout", "-s", "kill", "5s", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"timeout", "10", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"exec", "-a", "name", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        // This host's wrappers.
        {{"setsid", "-f", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"ionice", "-c", "3", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"watch", "-n", "1", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"strace", "-f", "-o", "log", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"ltrace", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"unshare", "-r", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"busybox", "rm", "x"}, ShellRisk::Program{"rm", {"x"}, "rm"}},
        {{"if", "!", "foo=bar", "test", "x"}, ShellRisk::Program{"test", {"x"}, "test"}},
        {{"-x=1"}, ShellRisk::Program{"-x=1", {}, "-x=1"}},
        {{"do", "echo", "$rm"}, ShellRisk::Program{"echo", {"$rm"}, "echo"}},
        {{"for", "rm", "in", "a", "b"}, std::nullopt},
        {{"a=1", "b=2"}, std::nullopt},
        {{"env"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& w : c.words) label += w + " ";
        EXPECT_EQ(ShellRisk::program(c.words), c.out) << label;
    }
}

// The result begins with the words as given, followed by the commands found inside, outermost
// first: doas sh -c x yields three lists. The text after -c stays a single word, so a caller still
// has to split it. bash -x has no -c and yields only itself.
TEST(ShellReadingFlatten, CommandsBehindSudoXargsAndShells) {
    struct Case {
        Words words;
        std::vector<Words> out;
    } cases[] = {
        {{"bash", "-c", "rm -rf ~"}, {{"bash", "-c", "rm -rf ~"}, {"rm -rf ~"}}},
        {{"sudo", "-e", "rm", "x"}, {{"sudo", "-e", "rm", "x"}, {"rm", "x"}}},
        {{"xargs", "-n", "1", "rm"}, {{"xargs", "-n", "1", "rm"}, {"rm"}}},
        {{"doas", "sh", "-c", "x"}, {{"doas", "sh", "-c", "x"}, {"sh", "-c", "x"}, {"x"}}},
        {{"bash", "-x"}, {{"bash", "-x"}}},
        {{"ls", "x"}, {{"ls", "x"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::flatten(c.words), c.out) << c.words.front();

    // Beyond depth 5 the words come back alone.
    Words deep;
    // Ten levels exceed the limit. Depths 0 to 5 each add their words and go one level deeper, and
    // depth 6 adds only its own, which makes 7 lists; without a limit there would be 11.
    for (int i = 0; i < 10; ++i) deep.push_back("sudo");
    deep.push_back("rm");
    EXPECT_EQ(ShellRisk::flatten(deep).size(), 7u);
}

// A home of another user is also written as ~, so /users/someone/desktop becomes ~/desktop, but
// the shared folder and a wildcard in the user's place are left alone. Prefixes are removed first:
// /system/volumes/data/users/x is read as /users/x and so becomes ~. Going above the root stays at
// the root, which is why /a/../../b//./c ends as /b/c.
TEST(ShellReadingResolve, PathsAreWrittenFromHome) {
    struct Case {
        std::string word;
        std::optional<std::string> cwd;
        std::string out;
    } cases[] = {
        {"../x", "~/a", "~/x"},
        {"/users/someone/desktop", std::nullopt, "~/desktop"},
        {"/users/shared/x", std::nullopt, "/users/shared/x"},
        {"/users/*/x", std::nullopt, "/users/*/x"},
        {"/system/volumes/data/users/x", std::nullopt, "~"},
        {"/private/tmp/f", std::nullopt, "/tmp/f"},
        {"/private/var/folders/ab/c", std::nullopt, "/var/folders/ab/c"},
        {"/volumes/disk/users/bob/notes", std::nullopt, "~/notes"},
        {"/volumes/disk/x", std::nullopt, "/volumes/disk/x"},
        {"/users/tester/projects", std::nullopt, "~/projects"},
        {"/users/tester", std::nullopt, "~"},
        {"~", std::nullopt, "~"},
        {"~/", std::nullopt, "~"},
        {".", "~/a", "~/a"},
        {"./b", "~/a", "~/a/b"},
        {"b", "/tmp", "/tmp/b"},
        {"$pwd/x", "/tmp", "/tmp/x"},
        {"~+/x", "/opt", "/opt/x"},
        {"~-", "/opt", "~"},
        {"~bob/x", std::nullopt, "~/x"},
        {"/a/../../b//./c", std::nullopt, "/b/c"},
        {"/", std::nullopt, "/"},
        {"*", std::nullopt, "~/*"},
        {"my" + kNBSP + "docs", std::nullopt, "~/my docs"},
        // This host's homes.
        {"/home/alice/x", std::nullopt, "~/x"},
        {"/home", std::nullopt, "/home"},
        {"/root/.ssh/id_rsa", std::nullopt, "~/.ssh/id_rsa"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::resolve(c.word, c.cwd), c.out) << c.word;
}

// The words .. and ~ are included because they do not name a child: the answer must still be a
// full path, here ~ for both.
TEST(ShellReadingResolve, ChildOfAPlainFolder) {
    struct Case {
        std::string word;
        std::string cwd;
        std::string out;
    } cases[] = {
        {"b", "~/a", "~/a/b"},   {"..", "~/a", "~"}, {"b/c", "~/a", "~/a/b/c"},
        {"b", "/tmp", "/tmp/b"}, {"~", "~/a", "~"},  {"x" + kNBSP + "y", "~", "~/x y"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::resolveChild(c.word, c.cwd), c.out) << c.word;
}

TEST(ShellReadingPaths, LeafAndKeyFileNames) {
    EXPECT_EQ(ShellRisk::leaf("~/a/b/"), "b");
    EXPECT_EQ(ShellRisk::leaf("/"), "/");
    EXPECT_EQ(ShellRisk::leaf("x"), "x");
    // The .pub half of a key pair is not a key file, and letter case does not matter. The bare
    // word keychain is no match; it has to be an extension, as in work.keychain.
    struct Case {
        std::string name;
        bool key;
    } cases[] = {
        {"id_rsa", true},        {"ID_ED25519", true},  {"id_ecdsa_sk", true}, {"login.keychain-db", true},
        {"work.keychain", true}, {"id_rsa.pub", false}, {"idrsa", false},      {"keychain", false},
        {"notes.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::isKeyFileName(c.name), c.key) << c.name;
}

TEST(ShellReadingPaths, DangerousSecretAndPrivate) {
    struct Case {
        std::string path;
        // True for the root, home, system folders and mounted volumes themselves, not for ordinary
        // folders below them: /srv is, /srv/www is not.
        bool dangerous;
        bool secret;
        bool privateStore;
    } cases[] = {
        {"~", true, false, false},
        {"/", true, false, false},
        {"~/documents", true, false, false},
        {"~/library/mobile documents", true, false, false},
        {"~/*", true, false, false},
        {"/usr/.*", true, true, true},  // ".*" may name ".ssh"
        {"~/[a-z]*", true, false, false},
        {"~/*.txt", false, false, false},
        {"~/projects", false, false, false},
        {"/volumes/backup", true, false, false},
        {"/volumes/backup/x", false, false, false},
        {"--no-preserve-root", true, false, false},
        // This host's system folders.
        {"/home", true, false, false},
        {"/root", true, false, false},
        {"/boot", true, false, false},
        {"/srv", true, false, false},
        {"/lib64", true, false, false},
        {"/proc", true, false, false},
        {"/sys", true, false, false},
        {"/dev", true, false, false},
        {"/home/*", true, false, false},
        {"/srv/www", false, false, false},
        // Secrets.
        {"~/.ssh", false, true, true},
        {"~/.ssh/id_rsa", false, true, true},
        {"~/.ssh/id_rsa.pub", false, false, false},
        {"~/.ssh/*", false, true, true},
        {"~/.aws/cred*", false, true, true},
        {"~/.a?s/credentials", false, true, true},
        {"~/library/keychains", false, true, true},
        {"~/library/keychains/login.keychain-db", false, true, true},
        {"~/.netrc", false, true, true},
        {"~/.docker/config.json", false, true, true},
        {"/tmp/backup/.ssh/id_rsa", false, true, true},
        {"~/library/application support/google/chrome/default/login data", false, true, true},
        {"cookies", false, false, false},
        // Private but not secret.
        {"~/.zsh_history", false, false, true},
        {"~/.gitconfig", false, false, false},
        {"~/project/.env.production", false, false, true},
        {"~/project/.en?", false, false, true},
        {"~/notes/passwords.txt", false, false, true},
        {"~/library/messages/chat.db", false, false, true},
        {"/tmp/history.db", false, false, true},
        {"~/certs/server.pem", false, false, true},
        {"~/projects/readme.md", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShellRisk::isDangerousPath(c.path), c.dangerous) << c.path;
        EXPECT_EQ(ShellRisk::isSecretPath(c.path), c.secret) << c.path;
        EXPECT_EQ(ShellRisk::isPrivateStore(c.path), c.privateStore) << c.path;
    }
}

// Here a store is recognised below any folder, not just under home. A component may hold a
// wildcard, so .aw* matches .aws, but a bare * does not, just as the shell leaves dot names out of
// *. A public key inside a store is still exempt.
TEST(ShellReadingPaths, StoreComponentsAnywhereInAPath) {
    struct Case {
        std::string path;
        bool store;
    } cases[] = {
        {"/backup/.ssh/known_hosts", true},
        {"/backup/.ssh/id_rsa.pub", false},
        {"x/.config/gh/hosts.yml", true},
        {"x/.config/gcloud", true},
        {"/backup/library/keychains", true},
        {"/backup/keychains", false},
        {"/backup/keychains/login", true},
        {"/x/.aw*/credentials", true},
        {"/x/*/credentials", false},
        {"/x/.gem/credentials", true},
        {"plainword", false},
        {"/x/.gnupg", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::hasStoreComponent(c.path), c.store) << c.path;
}

TEST(ShellReadingTables, StatedSizes) {
    const auto& t = ShellRisk::tables();
    EXPECT_EQ(t.keywords.size(), 18u);
    EXPECT_EQ(t.wrappers.size(), 16u);
    EXPECT_EQ(t.shells.size(), 10u);
    EXPECT_EQ(t.xargsValueOptions.size(), 7u);
    EXPECT_EQ(t.topLevel.size(), 27u);
    EXPECT_EQ(t.dangerousWords.size(), 6u);
    EXPECT_EQ(t.secretDirs.size(), 10u);
    EXPECT_EQ(t.secretFiles.size(), 8u);
    EXPECT_EQ(t.storeComponents.size(), 18u);
    EXPECT_EQ(t.browserStoreFiles.size(), 7u);
    EXPECT_EQ(t.secretPatterns.size(), 13u);
    EXPECT_EQ(t.keyFileNames.size(), 6u);
    EXPECT_EQ(t.harmlessDotfiles.size(), 4u);
    EXPECT_EQ(t.interpreters.size(), 25u);
    EXPECT_EQ(t.fetchers.size(), 9u);
    EXPECT_EQ(t.encoders.size(), 9u);
    EXPECT_EQ(t.keyUsers.size(), 21u);
    EXPECT_EQ(t.systemPrefixes.size(), 11u);
    // Sizes cannot reveal a changed order, so two neighbouring entries are also checked by
    // position.
    EXPECT_EQ(t.storeComponents[5], (Words{"keychains"}));
    EXPECT_EQ(t.storeComponents[4], (Words{".config", "gh"}));
}

// The two sides of the pipe need only share text that ends the function's name: in ab(){ xab|abq&
// } that text is ab. The shared text may not start with a digit, so f1(){ 1|1& } is no match, and
// a closing brace ends the definition, so a later f | f does not count.
TEST(ShellReadingForkBomb, DefinitionsPipedIntoThemselves) {
    struct Case {
        std::string text;
        bool bomb;
    } cases[] = {
        {":(){ :|:& };:", true},        {"bomb(){ bomb|bomb& }; bomb", true},
        {"f () { f | f & }; f", true},  {"ab(){ xab|abq& }", true},
        {"f(){ g|g& }; f", false},      {"f(){ echo; }; f | f", false},
        {"f(){ ls | grep x; }", false}, {"ls | grep x", false},
        {"f(){ f& }", false},           {"_x(){ _x|_x& }", true},
        {"f1(){ 1|1& }", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::hasForkBomb(c.text), c.bomb) << c.text;
}

// The word has to be the program or a known form of it: echo rm only prints, find needs -delete
// and git reset needs --hard. Wrappers and chains are looked through, as in nohup shred f and cd
// /tmp && rmdir a.
TEST(ShellReadingDeletes, DeletingCommands) {
    struct Case {
        std::string command;
        bool deletes;
    } cases[] = {
        {"rm x", true},
        {"time rm -rf /tmp/x", true},
        {"cd /tmp && rmdir a", true},
        {"find . -name '*.o' -delete", true},
        {"find . -name x", false},
        {"git clean -fdx", true},
        {"git reset --hard HEAD~1", true},
        {"git reset HEAD~1", false},
        {"psql -c 'DROP TABLE users'", true},
        {"sqlite3 db 'delete from t'", true},
        {"dropdb app", true},
        {"trash ~/x", true},
        {"nohup shred f", true},
        {"ls -la", false},
        {"echo rm", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellRisk::deletes(c.command), c.deletes) << c.command;
}

// A leading dot must be written out, so * does not match .abc but .* does. With pathName set, a
// star stops at a slash: * fails on a/b, while without it a* matches. An unclosed [ stands for
// itself.
TEST(ShellReadingWildcards, ShellPatternRules) {
    struct Case {
        std::string pattern, text;
        bool pathName, match;
    } cases[] = {
        {"*", "abc", false, true},    {"*", ".abc", false, false},     {".*", ".abc", false, true},
        {"a?c", "abc", false, true},  {"[a-c]x", "bx", false, true},   {"[!a-c]x", "bx", false, false},
        {"a*/b", "a1/b", true, true}, {"*", "a/b", true, false},       {"a*", "a/b", false, true},
        {"[", "[", false, true},      {"x*y*z", "xaybz", false, true}, {"x*y*z", "xaybq", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellRisk::wildcardMatch(c.pattern, c.text, c.pathName), c.match) << c.pattern << " " << c.text;
}

TEST(ShellReadingPatterns, LineReadersAgreeWithTheirPatterns) {
    // The patterns as written; the readers must answer as they do.
    const ToviPlatform::Regex scriptFetch(
        R"(\b(python3?|perl|ruby|node)\b.*\b(urlopen|urllib|requests\.get|http\.get|net::http|lwp|fetch\())");
    // The class [^;|&] cannot cross into another command, so the folder and the store file must
    // lie in the same one.
    const ToviPlatform::Regex browserStores(
        R"(/library/(application support/[^;|&]*/(login data|cookies|key4\.db|logins\.json|web data)|cookies/cookies\.binarycookies))");
    // Near misses are mixed in on purpose: fetch lacks its bracket, and an underscore or a 3 after
    // python can remove the word boundary. Line breaks test how far the .* of a pattern may reach.
    const std::vector<std::string> pieces{
        "python",
        "python3",
        "perl",
        "node",
        "ruby",
        "x",
        " ",
        "  ",
        "\n",
        "\r",
        "\xE2\x80\xA8",
        ";",
        "|",
        "&",
        "/",
        "urlopen",
        "urllib",
        "requests.get",
        "http.get",
        "net::http",
        "lwp",
        "fetch(",
        "fetch",
        "_",
        "3",
        ".",
        "/library/application support/",
        "/library/application support",
        "login data",
        "/login data",
        "/cookies",
        "/key4.db",
        "logins.json",
        "/web data",
        "/library/cookies/cookies.binarycookies",
        "chrome",
        "a/b",
    };
    // The fixed seed makes runs repeatable with one standard library; another may pick different
    // pieces, because the standard does not fix the algorithm of uniform_int_distribution.
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 9);
    std::size_t fetches = 0, stores = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
        const bool fetch = scriptFetch.matches(text);
        const bool store = browserStores.matches(text);
        // ASSERT ends the test at the first disagreement instead of reporting thousands, and
        // prints the text that caused it.
        ASSERT_EQ(ShellRisk::scriptFetches(text), fetch) << text;
        ASSERT_EQ(ShellRisk::namesBrowserStore(text), store) << text;
        fetches += fetch;
        stores += store;
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(fetches, 200u);
    EXPECT_GT(stores, 200u);
}

namespace {

// The fork-bomb rule read plainly: remembered names, and at each pipe every
// length tried in turn.
bool forkBombByHand(const std::string& t) {
    // Without a ( there is no definition, and without a | nothing is piped, so such text can be
    // answered at once.
    if (t.find('(') == std::string::npos || t.find('|') == std::string::npos) return false;
    // Capitals are left out because the rule is stated for lower-case text; the colon is in
    // because :(){ :|:& };: uses it as a name.
    auto nameChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':'; };
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    // Steps back over blanks and then over name characters, so f () gives f at the bracket. The
    // result is empty when no name stands there.
    auto runBefore = [&](std::size_t i) {
        std::size_t end = i;
        while (end > 0 && space(t[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && nameChar(t[start - 1])) --start;
        return t.substr(start, end - start);
    };
    auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '}') {
            // Any closing brace forgets all names, nested or not, so a pipe counts only between a
            // definition's opening and the next }.
            names.clear();
        } else if (t.compare(i, 2, "()") == 0) {
            std::size_t j = i + 2;
            while (j < t.size() && space(t[j])) ++j;
            const std::string name = runBefore(i);
            if (j < t.size() && t[j] == '{' && !name.empty()) names.push_back(name);
        } else if (t[i] == '|' && !names.empty()) {
            const std::string left = runBefore(i);
            std::size_t r = i + 1;
            while (r < t.size() && space(t[r])) ++r;
            std::size_t rEnd = r;
            while (rEnd < t.size() && nameChar(t[rEnd])) ++rEnd;
            const std::string right = t.substr(r, rEnd - r);
            // The length of the longest tail of the left side that also ends a remembered name.
            // Shorter tails of it end that name too, so each length up to this one is a candidate.
            // It never exceeds either side, which keeps the comparison below in range.
            std::size_t longest = 0;
            for (std::size_t l = 1; l <= std::min(left.size(), right.size()); ++l)
                for (const auto& name : names)
                    if (endsWith(name, left.substr(left.size() - l))) longest = l;
            // Looks for a candidate that also starts the right side. For ab(){ xab|abq& } longest
            // is 2: length 1 compares a with b and fails, and length 2 compares ab with ab and
            // matches.
            for (std::size_t m = 1; m <= longest; ++m) {
                // The right side has at least one character here, since longest is 0 when it is
                // empty and the loop does not run.
                const char head = right[0];
                if (right.compare(0, m, left, left.size() - m, m) == 0 &&
                    ((head >= 'a' && head <= 'z') || head == '_' || head == ':'))
                    return true;
            }
        }
    }
    return false;
}

}  // namespace

TEST(ShellReadingForkBomb, AgreesWithTheRuleReadPlainly) {
    // Whole fragments such as f(){ and ab| make matches likely, while ab, ba and b|a give names
    // that overlap only in part.
    const std::vector<std::string> pieces{"f",    "ab", "ba", ":",   "_",   "1",   "(",  ")", "()",   "() ",
                                          " ",    "{",  "}",  "|",   " | ", "&",   ";",  "x", "ab()", "f(){",
                                          ":(){", "f|", "|f", "ab|", "|ab", "b|a", "|b", "a|"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(2, 14);
    std::size_t bombs = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string text;
        for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
        const bool bomb = forkBombByHand(text);
        ASSERT_EQ(ShellRisk::hasForkBomb(text), bomb) << text;
        bombs += bomb;
    }
    // If no bomb turned up, a reader that always answered false would agree too.
    EXPECT_GT(bombs, 100u);
}
