/*
 * Supplies the fixed vocabulary that lets isCommand answer without touching the disk. Two
 * hand-written sets are joined with program names from the shell readers' own tables, so a name
 * added to one of the joined tables is recognised here as well. Each set is built on its first
 * call, once even if several threads call together, and is handed out by reference for the rest of
 * the run. isCommand lower-cases a word and checks its characters before the lookup, so an entry
 * with a capital letter or a space could never match.
 */
#include "ToviReflex/Commands/KnownCommands.h"
#include "ToviReflex/Commands/ShellPlain.h"
#include "ToviReflex/Commands/ShellRisk.h"

namespace ToviReflex::KnownCommands {

// Being listed here does not by itself refuse a command; through named() it only makes the word
// count as a program. Refusals come from the rules behind denyReason, which often depend on the
// arguments: cd is followed there to track the working folder, and sed is refused when an operand
// lies in a system folder. Removing a word here leaves those rules as they are, but sends the word
// to the folder probe unless another joined source holds it.
const WordSet& neverListPrograms() {
    static const WordSet words{"sudo",    "su",       "doas",     "pkexec",    "rm",        "rmdir",   "srm",
                               "shred",   "trash",    "unlink",   "mv",        "find",      "xargs",   "dd",
                               "chmod",   "chown",    "chgrp",    "killall",   "pkill",     "kill",    "shutdown",
                               "reboot",  "halt",     "poweroff", "launchctl", "diskutil",  "csrutil", "spctl",
                               "tccutil", "nvram",    "bless",    "fdesetup",  "nc",        "ncat",    "netcat",
                               "cp",      "ln",       "tee",      "touch",     "install",   "rsync",   "ditto",
                               "sed",     "truncate", "cd",       "security",  "osascript", "open"};
    return words;
}

// Shell builtins such as alias, export, fg and popd stand beside real programs, since a search for
// an executable file need not find them. Tools that may not be installed are accepted too: kubectl
// counts as a command on a machine without it, because the fixed words are consulted before the
// folders.
const WordSet& common() {
    static const WordSet words{"man",         "which",        "whereis",
                               "whatis",      "apropos",      "type",
                               "help",        "info",         "echo",
                               "printf",      "cat",          "less",
                               "more",        "head",         "tail",
                               "ls",          "pwd",          "grep",
                               "egrep",       "fgrep",        "rg",
                               "ag",          "ack",          "git",
                               "gh",          "hub",          "npm",
                               "npx",         "yarn",         "pnpm",
                               "bun",         "node",         "deno",
                               "vagrant",     "docker",       "podman",
                               "kubectl",     "helm",         "terraform",
                               "ansible",     "brew",         "port",
                               "make",        "cmake",        "cargo",
                               "rustc",       "rustup",       "go",
                               "swift",       "swiftc",       "xcodebuild",
                               "xcrun",       "python",       "python3",
                               "pip",         "pip3",         "pipx",
                               "uv",          "poetry",       "conda",
                               "ruby",        "gem",          "bundle",
                               "rails",       "rake",         "perl",
                               "php",         "composer",     "java",
                               "javac",       "mvn",          "gradle",
                               "kotlin",      "scala",        "sbt",
                               "dotnet",      "code",         "cursor",
                               "zed",         "vim",          "vi",
                               "nvim",        "nano",         "emacs",
                               "ssh",         "scp",          "sftp",
                               "mosh",        "curl",         "wget",
                               "tar",         "zip",          "unzip",
                               "gzip",        "gunzip",       "say",
                               "tmux",        "screen",       "history",
                               "alias",       "unalias",      "export",
                               "source",      "set",          "unset",
                               "sleep",       "watch",        "top",
                               "htop",        "ps",           "df",
                               "du",          "sort",         "uniq",
                               "wc",          "cut",          "tr",
                               "awk",         "jq",           "yq",
                               "mkdir",       "date",         "cal",
                               "true",        "false",        "test",
                               "env",         "clear",        "exit",
                               "logout",      "pbcopy",       "pbpaste",
                               "defaults",    "mdfind",       "ping",
                               "traceroute",  "dig",          "nslookup",
                               "ifconfig",    "networksetup", "softwareupdate",
                               "systemsetup", "pmset",        "caffeinate",
                               "time",        "nohup",        "exec",
                               "eval",        "command",      "builtin",
                               "jobs",        "fg",           "bg",
                               "wait",        "read",         "pushd",
                               "popd",        "dirs",         "fzf",
                               "bat",         "eza",          "exa",
                               "fd",          "tree",         "diff",
                               "patch",       "file",         "stat",
                               "basename",    "dirname",      "realpath",
                               "readlink",    "xxd",          "base64",
                               "openssl",     "shasum",       "md5",
                               "uptime",      "whoami",       "id",
                               "uname",       "hostname",     "claude",
                               "codex",       "ollama",       "pytest",
                               "jest",        "tsc",          "eslint",
                               "prettier",    "swiftlint"};
    return words;
}

const WordSet& named() {
    static const WordSet words = [] {
        // This is a copy, since common() returns its shared set by const reference and the inserts
        // below must not reach it. A word held by several sources is kept once, so the union can
        // be smaller than the sum of its sources.
        WordSet all = common();
        all.insert(neverListPrograms().begin(), neverListPrograms().end());
        const auto& risk = ShellRisk::tables();
        // Pointers are listed because a braced list of the sets themselves would copy all five.
        // The keyUsers and hostFormatters tables that the never-list also reads are not joined, so
        // a word found only there is left to the probe.
        for (const auto* set : {&risk.wrappers, &risk.shells, &risk.interpreters, &risk.fetchers, &risk.encoders})
            all.insert(set->begin(), set->end());
        const auto& plain = ShellPlain::tables();
        // Only the key is a program name; the spec beside it is not needed to recognise the word.
        for (const auto& [name, spec] : plain.specs) all.insert(name);
        all.insert(plain.interpreters.begin(), plain.interpreters.end());
        return all;
    }();
    return words;
}

}  // namespace ToviReflex::KnownCommands
