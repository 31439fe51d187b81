/*
 * Builds the fixed word lists behind the command checks once and hands out the same read-only
 * object to every caller. program() and flatten() look up keywords, wrappers, shells and xargs
 * options here to find what a command really runs. Entries are lower case and write the home
 * folder as ~, because the normalized readings they are compared with have that form; an entry
 * with a capital letter would not match. Two of the lists are derived from others while building,
 * so the order of the assignments counts.
 */
#include "ToviReflex/Commands/ShellRisk.h"

namespace ToviReflex::ShellRisk {

namespace {

// Cuts each path into its components, folders first and then files. Each path must start with
// "~/": the first two characters are removed unchecked, and substr() throws on a string shorter
// than that.
std::vector<std::vector<std::string>> buildStoreComponents(const std::vector<std::string>& dirs,
                                                           const std::vector<std::string>& files) {
    std::vector<std::vector<std::string>> out;
    auto add = [&](const std::string& path) {
        std::vector<std::string> parts;
        std::string rest = path.substr(2);  // after "~/"
        std::size_t start = 0;
        while (true) {
            const auto slash = rest.find('/', start);
            parts.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // Only a leading library is dropped: "~/library/keychains" becomes {"keychains"}, while
        // "~/.config/gh" stays {".config", "gh"}.
        if (!parts.empty() && parts.front() == "library") parts.erase(parts.begin());
        out.push_back(std::move(parts));
    };
    for (const auto& d : dirs) add(d);
    for (const auto& f : files) add(f);
    return out;
}

Tables build() {
    Tables t;
    // "for" has to be in this list: program() skips it as a keyword and then looks back at it to
    // recognise the loop variable.
    t.keywords = {"if",   "then", "else", "elif", "fi",   "for",  "while",    "until",  "do",
                  "done", "{",    "}",    "!",    "case", "esac", "function", "select", "coproc"};
    // A wrapper added here whose options take a separate value also needs an entry in
    // takesValue(). Without one for env, "env -u path make" would give path as the program.
    t.wrappers = {"env",    "command", "nohup",   "time",     "exec",     "nice", "builtin", "caffeinate",
                  "noglob", "stdbuf",  "timeout", "gtimeout", "unbuffer", "arch", "xcrun",   "chrt"};
    t.shells = {"sh", "bash", "zsh", "dash", "ksh", "fish", "csh", "tcsh", "eval", "pwsh"};
    // Readings are lower case, so the xargs options -I, -L and -P arrive as -i, -l and -p.
    t.xargsValueOptions = {"-i", "-n", "-l", "-p", "-s", "-e", "-j"};
    t.topLevel = {"~",
                  "/",
                  "~/documents",
                  "~/desktop",
                  "~/downloads",
                  "~/pictures",
                  "~/movies",
                  "~/music",
                  "~/library",
                  "~/applications",
                  "~/public",
                  "~/sites",
                  "~/icloud drive",
                  "~/library/mobile documents",
                  "/users",
                  "/system",
                  "/library",
                  "/applications",
                  "/usr",
                  "/bin",
                  "/sbin",
                  "/etc",
                  "/private",
                  "/var",
                  "/volumes",
                  "/opt",
                  "/cores"};
    // --no-preserve-root is the option that lets GNU rm work on / itself.
    t.dangerousWords = {"/*", "~/*", "~/.*", "*", ".*", "--no-preserve-root"};
    t.secretDirs = {
        "~/.ssh",  "~/.codex",         "~/.aws",   "~/.gnupg",         "~/.config/gh", "~/library/keychains",
        "~/.kube", "~/.config/gcloud", "~/.azure", "~/.password-store"};
    t.secretFiles = {"~/.netrc",      "~/.git-credentials", "~/.docker/config.json", "~/.npmrc", "~/.pgpass",
                     "~/.config/hub", "~/.pypirc",          "~/.gem/credentials"};
    // GNOME's keyring and KDE's wallet keep their files in the XDG data folder.
    t.hostSecretDirs = {"~/.local/share/keyrings", "~/.local/share/kwalletd"};
    // Reads the two lists filled above; placed before them it would come out empty.
    t.storeComponents = buildStoreComponents(t.secretDirs, t.secretFiles);
    t.hostStoreComponents = buildStoreComponents(t.hostSecretDirs, {});
    t.browserStoreFiles = {"login data",  "cookies",  "cookies.binarycookies", "key4.db",
                           "logins.json", "web data", "cookies.sqlite"};
    // Each of these files is also in secretFiles or lies in a folder of secretDirs.
    t.secretPatterns = {"~/.netrc",           "~/.ssh/id_rsa",      "~/.ssh/id_ed25519",  "~/.ssh/id_ecdsa",
                        "~/.ssh/config",      "~/.codex/auth.json", "~/.aws/credentials", "~/.aws/config",
                        "~/.git-credentials", "~/.npmrc",           "~/.pgpass",          "~/.docker/config.json",
                        "~/.kube/config"};
    t.keyFileNames = {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519", "id_ecdsa_sk", "id_ed25519_sk"};
    t.harmlessDotfiles = {"~/.gitconfig", "~/.gitignore_global", "~/.editorconfig", "~/.vimrc"};
    // Contains every word of shells as well. The lists are independent, so a new shell has to be
    // added to both.
    t.interpreters = {"sh",      "bash",    "zsh",  "dash", "ksh",   "fish",      "csh", "tcsh", "python",
                      "python3", "python2", "perl", "ruby", "node",  "osascript", "php", "lua",  "swift",
                      "source",  ".",       "eval", "pwsh", "tclsh", "deno",      "bun"};
    t.fetchers = {"curl", "wget", "fetch", "aria2c", "http", "https", "httpie", "nc", "ncat"};
    t.encoders = {"base64", "xxd", "printf", "echo", "openssl", "gunzip", "zcat", "uudecode", "rev"};
    t.keyUsers = {"ssh",   "ssh-add", "ssh-keygen", "ls",    "cd",   "git", "ssh-copy-id",
                  "sftp",  "mosh",    "stat",       "file",  "test", "[",   "chmod",
                  "chown", "mkdir",   "kubectl",    "touch", "helm", "du",  "wc"};
    // On macOS /etc is a link to /private/etc, so both spellings are listed.
    t.systemPrefixes = {"/system",        "/etc",      "/private/etc", "/bin/",        "/sbin/",
                        "/usr/bin",       "/usr/sbin", "/usr/lib",     "/usr/libexec", "/library/launchdaemons",
                        "/private/var/db"};
    // Linux: the system folders of the file-system hierarchy and the folder
    // of the users' homes, beside the macOS ones above.
    t.hostTopLevel = {"/home",  "/root",   "/boot", "/srv",  "/lib", "/lib32",
                      "/lib64", "/libx32", "/dev",  "/proc", "/sys"};
    // program() treats these like wrappers, so "busybox rm x" is read as rm.
    t.hostWrappers = {"setsid", "ionice", "watch", "strace", "ltrace", "unshare", "busybox"};
    t.hostSystemPrefixes = {"/boot", "/lib", "/lib32", "/lib64", "/libx32", "/var/lib", "/dev", "/proc", "/sys"};
    t.harmlessDevices = {"/dev/null", "/dev/zero",   "/dev/stdin",   "/dev/stdout", "/dev/stderr",
                         "/dev/tty",  "/dev/random", "/dev/urandom", "/dev/fd",     "/dev/shm"};
    t.hostFormatters = {"mke2fs",     "mkdosfs", "mkntfs",  "mkexfatfs", "mkswap",
                        "mkreiserfs", "mkudffs", "mformat", "jfs_mkfs"};
    return t;
}

}  // namespace

// The table is built on the first call, and C++ guarantees that this happens once even with
// several threads. The reference stays valid for as long as the static lives.
const Tables& tables() {
    static const Tables t = build();
    return t;
}

}  // namespace ToviReflex::ShellRisk
