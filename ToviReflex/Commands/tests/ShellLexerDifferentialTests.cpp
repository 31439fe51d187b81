// The plain-command lexer and the continuation joiner against the shells
// that really run the commands: Debian's bash and zsh.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ToviReflex/Commands/ShellPlain.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Text/LineBreaks.h"

extern char** environ;

using namespace ToviReflex;

namespace {

struct ShellRun {
    int status = -1;
    std::string out;
};

// Runs a program with its arguments in an empty folder, stdin closed.
ShellRun run(const std::vector<std::string>& argv, const std::string& folder) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    ShellRun result;
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct Shell {
    const char* name;
    std::vector<std::string> argv;  // the text to run follows
};

const std::vector<Shell>& shells() {
    static const std::vector<Shell> list{
        {"bash", {"/usr/bin/bash", "--norc", "--noprofile", "-c"}},
        {"zsh", {"/usr/bin/zsh", "-f", "-c"}},
    };
    return list;
}

class ShellDifferential : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& shell : shells())
            if (::access(shell.argv[0].c_str(), X_OK) != 0) GTEST_SKIP() << shell.argv[0] << " is not installed";
        char pattern[] = "/tmp/tovi-lexer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }

    ShellRun inShell(const Shell& shell, const std::string& text, bool syntaxOnly = false) const {
        auto argv = shell.argv;
        if (syntaxOnly) argv.insert(argv.end() - 1, "-n");
        argv.push_back(text);
        return run(argv, folder_);
    }

    // The words the lexer accepts, one a line as printf writes them.
    static std::optional<std::string> lexedWords(const std::string& line) {
        const auto lexed = ShellPlain::lex(line);
        if (!lexed) return std::nullopt;
        std::string out;
        for (const auto& seg : lexed->segs)
            for (const auto& word : seg) out += word.text + "\n";
        return out;
    }

    std::string folder_;
};

// Lines the lexer reads: quotes, joined quoted parts, empty quotes, marks.
const std::vector<std::string> kCorpus{
    "ls -la",
    "echo 'a b'",
    "echo \"a b\"c'd e'",
    "echo ''",
    "echo \"\" x",
    "echo a\"\"b",
    "echo 'it\"s' \"it's\"",
    "grep -e foo -e bar file.txt",
    "ls   -l    x",
    "echo ' lead' 'trail '",
    "echo 'caf\xC3\xA9' na\xC3\xAFve",
    "echo '\xE2\x9C\x93 done'",
    "echo \"x,y:z@w%v+u\"",
    "head -n 5 a.txt",
    "ls -- -weird",
    "date +%Y-%m-%d",
    "echo a-b_c.d/e",
    "echo 'a  b'\"  c\"",
    "echo 'a|b' \"c&d\" 'e;f' \"g>h\"",
    "echo '#x' 'a#b'",
    "echo '(x)' \"{y}\" '<z>'",
};

// Random lines over the lexer's own alphabet (no glob marks, no tilde, no
// leading equals sign: those the shells expand).
std::vector<std::string> randomLines() {
    static const std::vector<std::string> pieces{
        "a",     "b",       "x",  "Z",    "0",  "7", " ",  " ", "  ", "'",        "\"",
        "-",     "_",       ".",  "/",    ",",  ":", "@",  "%", "+",  "\xC3\xA9", "\xE2\x80\x94",
        "'a b'", "\"c d\"", "''", "\"\"", "ls", "|", "&&",
    };
    std::mt19937 rng(20261231);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 12);
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i) {
        std::string line = "echo ";
        for (int k = length(rng); k > 0; --k) line += pieces[pick(rng)];
        lines.push_back(line);
    }
    return lines;
}

bool hasOperator(const std::string& line) { return TextChars::contains(line, "|") || TextChars::contains(line, "&"); }

}  // namespace

TEST_F(ShellDifferential, AcceptedWordsAreTheShellsWords) {
    std::vector<std::string> lines = kCorpus;
    for (auto& line : randomLines()) lines.push_back(std::move(line));
    std::size_t compared = 0;
    for (const auto& line : lines) {
        const auto words = lexedWords(line);
        if (!words || hasOperator(line)) continue;
        // printf writes each word the shell made on a line of its own.
        const std::string command = "printf '%s\\n' " + line;
        for (const auto& shell : shells()) {
            const ShellRun r = inShell(shell, command);
            EXPECT_EQ(r.status, 0) << shell.name << ": " << line;
            EXPECT_EQ(r.out, *words) << shell.name << ": " << line;
        }
        ++compared;
    }
    EXPECT_GT(compared, 40u);
}

TEST_F(ShellDifferential, WhatTheShellsCannotParseTheLexerRefuses) {
    struct Case {
        std::string line;
        bool bashParses;
        bool zshParses;
    } cases[] = {
        {"echo 'open", false, false},
        {"echo \"open", false, false},
        {"echo 'a' \"b", false, false},
        {"echo \"it's", false, false},
        {"ls |", false, false},
        {"ls | | wc", false, false},
        {"| ls", false, false},
        {"ls &&", false, true},
        {"&& ls", false, false},
        {"ls && && pwd", false, false},
        // Lines continued or quotes left open across a line: the lexer reads
        // one line only, whatever the shells make of the rest.
        {"echo 'a\nb", false, false},
        {"echo \"a\\\nb", false, false},
        {"ls \\", true, true},
        {"ls \\\n-la", true, true},
        {"ls |\nwc", true, true},
        {"ls &&\npwd", true, true},
        {"echo 'a\nb'", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ShellPlain::lex(c.line)) << c.line;
        EXPECT_EQ(inShell(shells()[0], c.line, true).status == 0, c.bashParses) << "bash -n: " << c.line;
        EXPECT_EQ(inShell(shells()[1], c.line, true).status == 0, c.zshParses) << "zsh -n: " << c.line;
    }
    // Random lines the shells refuse are refused by the lexer as well.
    for (const auto& line : randomLines())
        for (const auto& shell : shells()) {
            if (inShell(shell, line, true).status != 0) {
                EXPECT_FALSE(ShellPlain::lex(line)) << shell.name << " -n refuses: " << line;
            }
        }
}

TEST_F(ShellDifferential, JoinedContinuationsReadAsTheShellReadsThem) {
    const std::string mark(LineBreaks::kQuotedBreakUTF8);
    const std::vector<std::string> texts{
        "printf '%s\\n' a \\\nb",
        "printf '%s\\n' a\\\nb",
        "printf '%s\\n' 'a \\\nb'",
        "printf '%s\\n' \"a \\\nb\"",
        "printf '%s\\n' \"a\nb\" c",
        "printf '%s\\n' 'x\ny' \\\n'z'",
        "printf '%s\\n' a \\\\\nprintf '%s\\n' b",
        "printf '%s\\n' a # note \\\nprintf '%s\\n' b",
        "printf '%s\\n' a#b \\\nc",
        "printf '%s\\n' \"it's\" \\\nok",
    };
    for (const auto& text : texts) {
        // The joined text, with its quoted-break marks written back as line
        // feeds, must print what the text as written prints.
        const std::string joined = TextChars::replaceAll(LineBreaks::joinContinuations(text), mark, "\n");
        for (const auto& shell : shells()) {
            const ShellRun asWritten = inShell(shell, text);
            const ShellRun asJoined = inShell(shell, joined);
            EXPECT_EQ(asWritten.status, 0) << shell.name << ": " << text;
            EXPECT_EQ(asJoined.out, asWritten.out) << shell.name << ": " << text;
        }
        // A continuation leaves no mark; only a break inside quotes does.
        const bool quotedBreak = TextChars::contains(LineBreaks::joinContinuations(text), mark);
        EXPECT_EQ(quotedBreak, TextChars::contains(text, "'a \\\n") || TextChars::contains(text, "\"a\n") ||
                                   TextChars::contains(text, "'x\n"))
            << text;
    }
    // Once joined, a continued line lexes into the words the shells make of it.
    for (const std::string line : {"echo a \\\nb", "echo 'x y' \\\n\"z w\"", "echo a\\\nb", "echo -n \\\n  c"}) {
        const auto words = lexedWords(LineBreaks::joinContinuations(line));
        ASSERT_TRUE(words) << line;
        for (const auto& shell : shells())
            EXPECT_EQ(inShell(shell, "printf '%s\\n' " + line).out, *words) << shell.name << ": " << line;
    }
}

TEST_F(ShellDifferential, ContinuedLastLinesAreThoseTheShellJoins) {
    // A line ending in an odd number of backslashes joins the next line.
    for (const std::string line :
         {"printf '%s\\n' a\\", "printf '%s\\n' a\\\\", "printf '%s\\n' a\\\\\\", "printf '%s\\n' a"}) {
        const std::string text = line + "\nb";
        const ShellRun r = inShell(shells()[0], text);
        const bool joined = r.out.find("ab") != std::string::npos || r.out.find("a\\b") != std::string::npos;
        EXPECT_EQ(LineBreaks::endsInContinuation(line), joined) << line << " -> " << r.out;
    }
}
