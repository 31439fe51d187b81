/*
 * Compares the answers of ShellPlain with tables of sample input. Two large tables ask isPlain
 * about whole command lines under both tiers, while the later tests call lex, operandCount, pathOK
 * and tables directly, so a failure there points at one piece. The last test ties the two tiers'
 * spec tables together, and its counts must change whenever an entry is added or removed.
 */
#include <gtest/gtest.h>

#include "ReflexTestHome.h"
#include "ToviReflex/Commands/ShellPlain.h"

using namespace ToviReflex;
using ShellPlain::Tier;
using Args = std::vector<std::string>;

namespace {

// No row has namesOnly true with standard false, so in these tables the names-only tier accepts a
// subset of the standard one. Thus cat notes.txt, which prints contents, passes only as standard.
struct Case {
    std::string command;
    bool standard;
    bool namesOnly;
};

// EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which tier gave
// the wrong answer.
void expectPlain(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(ShellPlain::isPlain(c.command, Tier::standard), c.standard) << "standard: " << c.command;
        EXPECT_EQ(ShellPlain::isPlain(c.command, Tier::namesOnly), c.namesOnly) << "names only: " << c.command;
    }
}

}  // namespace

// An accepted && chain begins with a single cd: cd ~/Projects && ls -l passes as standard, while
// ls && pwd, cd a && cd b and a lone cd a are refused. Wildcards depend on the command and on
// their first character: grep x *.txt is refused and grep x a*.txt is not, since *.txt can expand
// to a name that starts with a dash and reads as an option.
TEST(ShellPlainLine, WholeLineRules) {
    // The row with \x8B is written as two literals because a hex escape takes every hex digit
    // after it and would swallow the b. The row of echo and 395 letters is exactly 400 characters
    // and must pass, so the length limit may not sit lower.
    expectPlain({
        {"ls -la ~/Documents", true, true},
        {"ls -la ~/.ssh", false, false},
        {"cat ~/.ssh/id_ed25519.pub", true, false},
        {"cat ~/.gitconfig", true, false},
        {"ls > out.txt", false, false},
        {"ls; pwd", false, false},
        {"ls && pwd", false, false},
        {"ls || pwd", false, false},
        {"ls &", false, false},
        {"ls |& cat", false, false},
        {"echo $HOME", false, false},
        {"echo `id`", false, false},
        {"ls\t-la", false, false},
        {"ls\npwd", false, false},
        {"ls\r\npwd", false, false},
        {"ls\xE2\x80\xA8pwd", false, false},
        {"cd ~/Projects && ls -l", true, false},
        {"cd a && cd b", false, false},
        {"ls | cd a", false, false},
        {"cd a", false, false},
        {"cd ~/.ssh && ls", false, false},
        {"cd ~/Projects && cat .env", false, false},
        {"echo 'a$b'", false, false},
        {"echo 'a b'", true, true},
        {"echo \"a!b\"", false, false},
        {"echo 'a\\b'", false, false},
        {"echo 'caf\xC3\xA9'", true, true},
        {"echo 'a\xE2\x80\x8B"
         "b'",
         false, false},
        {"echo 'a\xEE\x80\x80'", false, false},
        {"echo 'open", false, false},
        // A mark joined to a quote or a forbidden character does not hide it
        // from the shell, which reads bytes.
        {"echo 'a'\xCC\x81; rm x'", false, false},
        {"echo \"`\xCC\x81;rm x`\"", false, false},
        {"echo \"$\xCC\x81(rm x)\"", false, false},
        {"echo 'a\xCC\x81'", true, true},
        {"ls *.txt", true, true},
        {"ls .*", false, false},
        {"ls ../*.txt", false, false},
        {"ls */x", false, false},
        {"ls /tmp/*", false, false},
        {"grep x *.txt", false, false},
        {"grep x a*.txt", true, false},
        {"uniq *.txt", false, false},
        {"/bin/ls", false, false},
        {"FOO=1 ls", false, false},
        {"python3 x.py", false, false},
        {"git status", false, false},
        {"'ls'", false, false},
        {"ls =x", false, false},
        {"ls +x", false, false},
        {"head -5 a.txt", true, false},
        {"head -n 5 a.txt", true, false},
        {"head -n +5 a.txt", false, false},
        {"tail -n -5 a.txt", true, false},
        {"ls -- -weird", true, true},
        {"ls -l -Z", false, false},
        {"ls ~other/x", false, false},
        {"cat /dev/null", false, false},
        {"cat /proc/1/environ", false, false},
        {"cat /proc/self/cmdline", false, false},
        {"ls /sys", false, false},
        {"ls /etc", true, true},
        {"cat ~/.aws/credentials", false, false},
        {"cat notes/id_rsa", false, false},
        {"cat ~/.config/gh/hosts.yml", false, false},
        {"cat x/hosts.yml", false, false},
        {"cat ~/Library/Messages/chat.db", false, false},
        {"ls --color=~/.ssh", false, false},
        {"ps aux | grep Safari", true, false},
        {"ps -axo pid,comm | grep -i safari", true, true},
        {"ls | head -3", true, true},
        {"ls | grep a b", true, false},
        {"ls | grep -e foo", true, false},
        {"ls | grep -A 2 foo", true, true},
        {"ls | grep *x", false, false},
        {"ls | tr a-z A-Z", true, true},
        {"ls | wc -l", true, true},
        {"ls | sort -s", true, false},
        {"cat notes.txt", true, false},
        {"ls |", false, false},
        {"| ls", false, false},
        {"ls || | pwd", false, false},
        {"", false, false},
        {std::string(401, 'a'), false, false},
        {"echo " + std::string(395, 'a'), true, true},
    });
}

// Many refusals concern operands or options that write or change something. The second operand of
// uniq is its output file, so uniq a.txt passes and uniq a.txt b.txt does not; sort -o and date -s
// are refused likewise. A missing value also refuses the line, as in find . -name.
TEST(ShellPlainCommands, PerCommandRules) {
    // For ps the columns decide the tier: ps -o pid,comm passes both, while args and command show
    // whole command lines and pass only as standard. The column list must be its own word, so ps
    // -opid is refused, although top -l1 may join its value.
    expectPlain({
        {"ls --color=auto", true, true},
        {"ls --colour", false, false},
        {"pwd -P", true, true},
        {"pwd x", false, false},
        {"id -u alice", true, true},
        {"id alice bob", false, false},
        {"uniq a.txt", true, false},
        {"uniq a.txt b.txt", false, false},
        {"tr a-z A-Z", true, false},
        {"tr a b c", false, false},
        {"grep -e foo -e bar file", true, false},
        {"grep --color=always x f", true, false},
        {"sort -k2 file", true, false},
        {"sort -t , -k 2 file", true, false},
        {"sort -o out file", false, false},
        {"find . -name x -type f", true, true},
        {"find . -name", false, false},
        {"find . -exec ls", false, false},
        {"find . -delete", false, false},
        {"find a b", true, true},
        {"find . -print -empty", true, true},
        {"date", true, true},
        {"date -u", true, true},
        {"date +%Y-%m-%d", true, true},
        {"date +%Y +%m", false, false},
        {"date -s x", false, false},
        {"ps", true, false},
        {"ps aux", true, false},
        {"ps -o pid,comm", true, true},
        {"ps -o pid,args", true, false},
        {"ps -c", true, true},
        {"ps -axo pid,comm=", true, true},
        {"ps -Aco pid", true, true},
        {"ps -ef", true, false},
        {"ps -opid", false, false},
        {"ps -O pid", false, false},
        {"ps -axo pid,%cpu,command", true, false},
        {"top -l 1 -n 10", true, true},
        {"top -l1", true, true},
        {"top", false, false},
        {"pmset -g", true, true},
        {"pmset -g batt", true, true},
        {"pmset -a sleep 0", false, false},
        {"system_profiler SPHardwareDataType -json", true, false},
        {"system_profiler", false, false},
        {"defaults read NSGlobalDomain AppleInterfaceStyle", true, false},
        {"defaults write x y z", false, false},
        {"defaults read -g x y", false, false},
        {"networksetup -listallhardwareports", true, true},
        {"networksetup -getinfo Wi-Fi", true, false},
        {"networksetup -setairportpower en0 off", false, false},
        {"diskutil list", true, true},
        {"diskutil info disk0", true, false},
        {"diskutil eraseDisk x", false, false},
        {"ifconfig", true, true},
        {"ifconfig en0", true, true},
        {"ifconfig -a", true, true},
        {"ifconfig en0 down", false, false},
        {"xcode-select -p", true, true},
        {"xcode-select --install", false, false},
        {"ssh-add -l", true, false},
        {"ssh-add ~/.ssh/id_rsa", false, false},
        {"brew list --cask", true, false},
        {"brew list wget", false, false},
        {"brew install wget", false, false},
        {"command -v ls", true, false},
        {"command ls", false, false},
        {"sw_vers -productVersion", true, true},
        {"du -sh -d 1 .", true, true},
        {"stat -f %z notes.txt", true, true},
        {"lsof -i :8080", true, false},
        {"mdfind -name x -onlyin ~/Documents", true, false},
        {"echo -n hi", true, true},
        {"whoami x", false, false},
        {"rm x", false, false},
    });
}

// The two flags of a Word say whether some part was quoted and whether it has an unquoted
// wildcard. Touching quoted and bare parts form one word, so "a b"x becomes a bx, marked as
// quoted.
TEST(ShellPlainLexer, WordsQuotesAndChains) {
    using ShellPlain::Word;
    const auto lexed = ShellPlain::lex("cd 'my dir' && ls -l \"a b\"x *.txt | wc -l");
    // The lines below dereference the result, so the test must stop here if lex refuses.
    ASSERT_TRUE(lexed);
    EXPECT_TRUE(lexed->cdChain);
    const std::vector<std::vector<Word>> segs{
        {{"cd", false, false}, {"my dir", true, false}},
        {{"ls", false, false}, {"-l", false, false}, {"a bx", true, false}, {"*.txt", false, true}},
        {{"wc", false, false}, {"-l", false, false}},
    };
    EXPECT_EQ(lexed->segs, segs);

    // Empty quotes still make a word, as they do in the shell; dropping it would change the number
    // of operands.
    const auto empty = ShellPlain::lex("echo ''");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->segs, (std::vector<std::vector<Word>>{{{"echo", false, false}, {"", true, false}}}));

    // These lines break the chain's rules: cd stands first, takes one folder and is followed by
    // one &&, and a single & is refused.
    for (std::string refused : {"ls && cd x", "cd x && ls && pwd", "ls | cd x", "cd x y && ls", "a & b"})
        EXPECT_FALSE(ShellPlain::lex(refused)) << refused;
}

TEST(ShellPlainOperands, CountingAgainstASpec) {
    ShellPlain::Spec spec;
    spec.flags = {"-a", "-b", "--long"};
    spec.valueFlags = {"-n", "--max"};
    spec.digitFlags = true;
    // In -an5 x, -a is a flag and -n takes the remaining 5 as its value, which leaves one operand.
    // In -an 5 x the n ends the cluster, so the next word is the value and the count is again 1.
    // After -- even words with dashes are operands, so -- -a -z gives 2.
    struct Case {
        Args args;
        // An empty value means the words do not fit the spec; 0 means they fit and name no
        // operand.
        std::optional<std::size_t> count;
    } cases[] = {
        {{}, 0u},
        {{"x", "y"}, 2u},
        {{"-", "x"}, 2u},
        {{"--", "-a", "-z"}, 2u},
        {{"-ab", "x"}, 1u},
        {{"-an5", "x"}, 1u},
        {{"-an", "5", "x"}, 1u},
        {{"-n"}, std::nullopt},
        {{"-n", "+5"}, std::nullopt},
        {{"-n", "-5"}, 0u},
        {{"-n", "-x"}, std::nullopt},
        {{"--max=3", "x"}, 1u},
        {{"--max="}, std::nullopt},
        {{"--long"}, 0u},
        {{"--other"}, std::nullopt},
        {{"-a=1"}, std::nullopt},
        {{"-20"}, 0u},
        {{"-z"}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        EXPECT_EQ(ShellPlain::operandCount(spec, c.args), c.count) << label;
    }
}

// A relative word is judged together with its folder, so config is refused from ~/.ssh. Folder
// prefixes match whole components: /proc is refused but /process/x passes. Letter case is ignored,
// as HOSTS.YML shows.
TEST(ShellPlainPaths, PathTest) {
    struct Case {
        std::string word;
        std::string cwd;
        bool ok;
    } cases[] = {
        {"notes.txt", "~", true},
        {"~", "~", true},
        {"~/Documents", "~", true},
        {"~bob", "~", false},
        {".env", "~/app", false},
        {"config", "~/.ssh", false},
        {"~/.ssh/id_rsa.pub", "~", true},
        {"~/.ssh/*.pub", "~", false},
        {"~/.gitconfig", "~", true},
        {"~/.zshrc", "~", false},
        {"src/.hidden/x", "~", false},
        {"./x", "~", true},
        {"../x", "~/a", true},
        {"/dev", "~", false},
        {"/dev/disk0", "~", false},
        {"/proc/1/environ", "~", false},
        {"/proc", "~", false},
        {"/sys/class/net", "~", false},
        {"/process/x", "~", true},
        {"/system32", "~", true},
        {"HOSTS.YML", "~", false},
        {"server.PEM", "~", false},
        {"/Users/other/.ssh/id_rsa.pub", "~", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellPlain::pathOK(c.word, c.cwd), c.ok) << c.word << " in " << c.cwd;
}

TEST(ShellPlainTables, StatedSizes) {
    const auto& t = ShellPlain::tables();
    EXPECT_EQ(t.specs.size(), 34u);
    EXPECT_EQ(t.namesOnlySpecs.size(), 18u);
    EXPECT_EQ(t.stdinFilters.size(), 10u);
    EXPECT_EQ(t.interpreters.size(), 55u);
    EXPECT_EQ(t.globSensitive.size(), 11u);
    EXPECT_EQ(t.psColumns.size(), 27u);
    EXPECT_EQ(t.allowedChars.size(), 76u);
    EXPECT_EQ(t.forbiddenInQuotes.size(), 6u);
    // A names-only spec must accept exactly the options of the standard spec with the same name;
    // the two may differ only in their other members.
    for (const auto& [name, spec] : t.namesOnlySpecs) {
        // Checked first because at() throws for a missing name.
        ASSERT_TRUE(t.specs.count(name)) << name;
        EXPECT_EQ(spec.flags, t.specs.at(name).flags) << name;
        EXPECT_EQ(spec.valueFlags, t.specs.at(name).valueFlags) << name;
    }
    EXPECT_EQ(t.specs.at("ls").flags.size(), 24u);
    EXPECT_EQ(t.specs.at("cut").flags, (ShellPlain::WordSet{"-s"}));
    // This agrees with the row ls | sort -s in the first table, which passes as standard but not
    // as names only.
    EXPECT_EQ(t.stdinFilters.at("sort").flags.count("-s"), 0u);
}
