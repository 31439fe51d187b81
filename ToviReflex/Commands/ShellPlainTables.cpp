/*
 * Builds the constant lists that the whitelist is checked against. build fills the standard specs
 * first, copies some of them into the names-only tier, then adds separate, tighter specs for
 * filters that read a pipe. The result is made once, on the first call of tables(), and shared
 * from then on. A command or flag left out of these lists is refused unless check or namesOnly
 * handles it in code, so adding an entry widens what passes.
 */
#include <cstdlib>

#include "ToviReflex/Commands/ShellPlain.h"

namespace ToviReflex::ShellPlain {

namespace {

// The largest size_t, so the test "count <= maxOperands" holds for any count.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Short flags are written as a string of letters, or as one flag "-x".
WordSet shortFlags(std::string_view letters) {
    WordSet out;
    // "sf" gives "-s" and "-f", while "-s" gives that one flag. An empty string gives an empty
    // set.
    if (!letters.empty() && letters[0] == '-') {
        out.insert(std::string(letters));
        return out;
    }
    for (char c : letters) out.insert(std::string("-") + c);
    return out;
}

Spec spec(std::string_view shorts, std::initializer_list<const char*> longs, std::initializer_list<const char*> values,
          std::size_t maxOperands, bool digits = false) {
    Spec s;
    // Short and long flags share one set, matched as whole words. A flag that takes a value must
    // stay out of it: operandCount looks here first and would then count the value as an operand.
    s.flags = shortFlags(shorts);
    for (const char* l : longs) s.flags.insert(l);
    for (const char* v : values) s.valueFlags.insert(v);
    s.maxOperands = maxOperands;
    s.digitFlags = digits;
    return s;
}

void add(SpecMap& map, const char* name, Spec s) {
    if (!map.emplace(name, std::move(s)).second) std::abort();  // a repeated command is a programming error
}

Tables build() {
    Tables t;
    const std::initializer_list<const char*> none{};
    // The "=" forms are spelled out because "--color" takes no free value here; "--color=x" is
    // refused.
    const std::initializer_list<const char*> grepColor{"--color", "--colour", "--color=auto", "--color=never",
                                                       "--color=always"};
    auto& s = t.specs;
    add(s, "ls",
        spec("aAlhRtrS1dFGiTsc@eou", {"--color", "--color=auto", "--color=always", "--color=never"}, none, kNoLimit));
    add(s, "pwd", spec("LP", none, none, 0));
    add(s, "whoami", spec("", none, none, 0));
    add(s, "id", spec("ugnpG", none, none, 1));
    add(s, "uname", spec("asrmnpv", none, none, 0));
    // No operand is allowed, since a name given to hostname would set it.
    add(s, "hostname", spec("sf", none, none, 0));
    add(s, "uptime", spec("", none, none, 0));
    add(s, "df", spec("hHklPi", none, none, kNoLimit));
    add(s, "du", spec("shkcaHLx", none, {"-d"}, kNoLimit));
    add(s, "wc", spec("lwcm", none, none, kNoLimit));
    add(s, "head", spec("qv", none, {"-n", "-c"}, kNoLimit, true));
    // "-f" is not listed, as it would keep tail running.
    add(s, "tail", spec("qvr", none, {"-n", "-c"}, kNoLimit, true));
    add(s, "cat", spec("nbsvetu", none, none, kNoLimit));
    // "-o" is not listed, as it makes sort write a file.
    add(s, "sort", spec("nrufbhVMsd", none, {"-k", "-t"}, kNoLimit));
    // At most one operand, the input; uniq writes to a second one.
    add(s, "uniq", spec("cdui", none, none, 1));
    add(s, "cut", spec("-s", none, {"-d", "-f", "-c", "-b"}, kNoLimit));
    add(s, "tr", spec("dscC", none, none, 2));
    add(s, "grep", spec("nivlLcEFwxohHsqaI", grepColor, {"-A", "-B", "-C", "-e", "-m"}, kNoLimit));
    add(s, "egrep", spec("nivlLcwxohHsqaI", none, {"-A", "-B", "-C", "-e", "-m"}, kNoLimit));
    add(s, "fgrep", spec("nivlLcwxohHsqaI", none, {"-A", "-B", "-C", "-e", "-m"}, kNoLimit));
    add(s, "stat", spec("xLslr", none, {"-f", "-t"}, kNoLimit));
    add(s, "file", spec("bILh", none, none, kNoLimit));
    add(s, "which", spec("as", none, none, kNoLimit));
    add(s, "basename", spec("-a", none, {"-s"}, kNoLimit));
    add(s, "dirname", spec("", none, none, kNoLimit));
    add(s, "realpath", spec("-q", none, none, kNoLimit));
    add(s, "echo", spec("-n", none, none, kNoLimit));
    add(s, "printf", spec("", none, none, kNoLimit));
    add(s, "cal", spec("yj3", none, none, kNoLimit));
    // Flags of several letters after one hyphen go in the long or value list, as the short list
    // would split them.
    add(s, "mdfind", spec("", {"-count", "-0"}, {"-name", "-onlyin"}, kNoLimit));
    add(s, "mdls", spec("", {"-raw"}, {"-name", "-nullMarker"}, kNoLimit));
    add(s, "tree", spec("dafC", none, {"-L", "-I"}, kNoLimit));
    add(s, "lsof", spec("nPt", none, {"-i", "-p", "-c"}, kNoLimit));
    add(s, "sw_vers",
        spec(
            "",
            {"-productVersion", "-productName", "-buildVersion", "--productVersion", "--productName", "--buildVersion"},
            none, 0));

    // Copies, so a change to one of these specs above reaches both tiers. Commands that print file
    // contents, such as cat and head, are left out. A name with no standard spec aborts at startup
    // of the tables.
    for (const char* name : {"ls", "pwd", "whoami", "id", "uname", "hostname", "uptime", "df", "du", "wc", "stat",
                             "basename", "dirname", "echo", "printf", "cal", "tree", "sw_vers"}) {
        const auto it = t.specs.find(name);
        if (it == t.specs.end()) std::abort();
        add(t.namesOnlySpecs, name, it->second);
    }

    auto& f = t.stdinFilters;
    // "-e" is missing on purpose of the count in isPlain: that takes the single operand to be the
    // pattern, and "grep -e x notes" would also have one operand, but a file.
    add(f, "grep", spec("nivcEFwxoqaI", grepColor, {"-A", "-B", "-C", "-m"}, kNoLimit));
    add(f, "egrep", spec("nivcwxoqaI", none, {"-A", "-B", "-C", "-m"}, kNoLimit));
    add(f, "fgrep", spec("nivcwxoqaI", none, {"-A", "-B", "-C", "-m"}, kNoLimit));
    add(f, "head", spec("", none, {"-n", "-c"}, kNoLimit, true));
    add(f, "tail", spec("-r", none, {"-n", "-c"}, kNoLimit, true));
    add(f, "sort", spec("nrufbhVMd", none, {"-k", "-t"}, kNoLimit));
    add(f, "uniq", spec("cdui", none, none, kNoLimit));
    add(f, "cut", spec("-s", none, {"-d", "-f", "-c", "-b"}, kNoLimit));
    add(f, "tr", spec("dscC", none, none, kNoLimit));
    // The operand limit has no effect in this map, because isPlain applies its own counts to
    // filters.
    add(f, "wc", spec("lwcm", none, none, kNoLimit));

    // Compared with the command word alone, so "which python3" is not refused by this list.
    t.interpreters = {"python", "python3", "python2", "node",   "ruby",    "perl",      "swift",  "sh",
                      "bash",   "zsh",     "dash",    "ksh",    "fish",    "osascript", "php",    "lua",
                      "deno",   "bun",     "java",    "awk",    "gawk",    "sed",       "tclsh",  "pwsh",
                      "npx",    "make",    "cmake",   "docker", "kubectl", "terraform", "cargo",  "npm",
                      "pnpm",   "yarn",    "pip",     "pip3",   "rustc",   "clang",     "gcc",    "xcodebuild",
                      "git",    "go",      "rustup",  "gem",    "bundle",  "uv",        "poetry", "pipx",
                      "conda",  "mise",    "asdf",    "pyenv",  "rbenv",   "nodenv",    "direnv"};
    t.globSensitive = {"sort", "tree", "find", "grep", "egrep", "fgrep", "cut", "tr", "du", "uniq", "stat"};
    // "args" and "command" are absent because they print a process's arguments; "comm" and "ucomm"
    // give its name.
    t.psColumns = {"pid",   "ppid",   "pgid", "uid", "user", "ruser", "comm", "ucomm", "%cpu",
                   "pcpu",  "%mem",   "pmem", "rss", "vsz",  "state", "stat", "time",  "etime",
                   "start", "lstart", "tty",  "tt",  "pri",  "nice",  "ni",   "wq",    "jobc"};
    // Quotes, "|" and "&" are missing because lex handles them before it looks here. Characters
    // such as ";", "<", ">", "(", "{", "$" and the tab are missing too, so outside quotes they
    // refuse the line.
    t.allowedChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _./,:=@%+~*?-";
    // Used for both kinds of quotes. In double quotes the shell still acts on "$", the backquote
    // and the backslash.
    t.forbiddenInQuotes = "$`\\!\n\r";
    return t;
}

}  // namespace

// A local static is initialised once even when several threads call at the same time, and the
// reference stays valid until the program exits.
const Tables& tables() {
    static const Tables t = build();
    return t;
}

}  // namespace ToviReflex::ShellPlain
