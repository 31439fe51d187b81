// Resolving words to paths written from "~", and the predicates on paths.
#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Commands/TextChars.h"

namespace ToviReflex::ShellRisk {

using TextChars::contains;
using TextChars::isUnderOrEqual;

namespace {

// A HOME that is set but empty counts as unset, so the account database is asked next. With
// neither source the result is "/".
std::string platformHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// Words may carry a no-break space where a plain one is meant. The predicates below compare
// against table entries, so they fold it first.
std::string nbspToSpace(std::string_view text) {
    if (!contains(text, kNBSP)) return std::string(text);
    return TextChars::replaceAll(text, kNBSP, " ");
}

// Non-empty components of a path, split at slashes.
std::vector<std::string_view> components(std::string_view path) {
    // The parts are views and own no text: the string behind path must outlive the result. Empty
    // pieces go, so "/a//b/" gives "a" and "b".
    std::vector<std::string_view> out;
    for (auto part : TextChars::split(path, '/'))
        if (!part.empty()) out.push_back(part);
    return out;
}

// Puts a slash before each part, so the result is absolute and has no trailing slash. No parts at
// all means the root.
std::string join(const std::vector<std::string_view>& parts) {
    std::string out;
    for (auto p : parts) {
        out += '/';
        out.append(p);
    }
    return out.empty() ? "/" : out;
}

// "/users/NAME[/…]" (and this host's "/home/NAME[/…]") as "~[/…]".
std::optional<std::string> otherUsersHome(std::string_view path) {
    for (std::string_view root : {"/users/", "/home/"}) {
        if (!path.starts_with(root)) continue;
        // For "/users/ann/x" the rest is "ann/x" and the name "ann", so the answer is "~/x".
        // Folding every account's home into "~" lets one set of "~" entries in the tables cover
        // them all.
        const auto rest = path.substr(root.size());
        const auto slash = rest.find('/');
        const auto name = rest.substr(0, slash);
        // A wildcard in the name does not settle on one account, so such a path stays absolute.
        // isSecretPath later matches it against the written-out home.
        if (name.empty() || name.find_first_of("*?[") != std::string_view::npos) return std::nullopt;
        if (root == "/users/" && name == "shared") return std::nullopt;
        if (slash == std::string_view::npos) return std::string("~");
        return "~" + std::string(rest.substr(slash));
    }
    return std::nullopt;
}

// Wildcard match of one component or string; a leading dot only explicitly.
bool matchScalars(const std::u32string& p, const std::u32string& t) {
    // As in a shell, "*", "?" and a class do not match a leading dot: "*" misses ".ssh", while
    // ".s*" finds it. The rule looks only at the start of t, so a caller that wants it for each
    // component must pass components singly.
    if (!t.empty() && t[0] == U'.' && (p.empty() || p[0] != U'.')) return false;
    // Greedy matching with one point to return to: starP is the last "*" seen, starT the text
    // position where its remainder was last tried. Remembering only the last star is enough,
    // because an earlier one has already found a place that works, and this keeps the match from
    // growing exponentially.
    std::size_t pi = 0, ti = 0, starP = std::u32string::npos, starT = 0;
    auto classEnd = [&](std::size_t at) -> std::size_t {  // index of the closing ']' or npos
        std::size_t j = at + 1;
        // A negation sign is skipped first, then a "]" directly after it counts as a member and
        // not as the end. In "[]a]" the class therefore closes at index 3.
        if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) ++j;
        if (j < p.size() && p[j] == U']') ++j;
        while (j < p.size() && p[j] != U']') ++j;
        return j < p.size() ? j : std::u32string::npos;
    };
    auto classMatches = [&](std::size_t at, std::size_t end, char32_t c) {
        std::size_t j = at + 1;
        bool negate = false;
        // Reading p[j] without a bounds check relies on classEnd having found a closing bracket
        // beyond it.
        if (p[j] == U'!' || p[j] == U'^') {
            negate = true;
            ++j;
        }
        bool found = false;
        while (j < end) {
            const char32_t lo = p[j];
            // A hyphen makes a range only if another member follows before the bracket. In "[a-]"
            // both "a" and "-" are plain members, and a range with its ends reversed matches
            // nothing.
            if (j + 2 < end && p[j + 1] == U'-') {
                if (c >= lo && c <= p[j + 2]) found = true;
                j += 3;
            } else {
                if (c == lo) found = true;
                ++j;
            }
        }
        return found != negate;
    };
    while (ti < t.size()) {
        bool advanced = false;
        if (pi < p.size()) {
            const char32_t pc = p[pi];
            if (pc == U'*') {
                // The star takes nothing at first and grows only when what follows it fails.
                starP = pi++;
                starT = ti;
                continue;
            }
            if (pc == U'?') {
                ++pi;
                ++ti;
                advanced = true;
            } else if (pc == U'[') {
                const auto end = classEnd(pi);
                if (end != std::u32string::npos) {
                    if (classMatches(pi, end, t[ti])) {
                        pi = end + 1;
                        ++ti;
                        advanced = true;
                    }
                } else if (t[ti] == U'[') {
                    // A "[" that is never closed stands for itself.
                    ++pi;
                    ++ti;
                    advanced = true;
                }
            } else if (pc == t[ti]) {
                ++pi;
                ++ti;
                advanced = true;
            }
        }
        if (advanced) continue;
        if (starP == std::u32string::npos) return false;
        // Let the last star swallow one more character and retry what follows it. For "*ab" on
        // "aab", "b" fails against the second "a"; starT goes from 0 to 1 and "ab" then matches
        // the rest.
        pi = starP + 1;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    // Once the text is used up, only stars may be left in the pattern, since they can match
    // nothing.
    return pi == p.size();
}

// Matching works on whole scalars so that "?" or a class member takes one character and not a
// single byte of its UTF-8 form.
std::u32string toU32(std::string_view s) {
    const auto v = ToviPlatform::Text::scalars(s);
    return std::u32string(v.begin(), v.end());
}

bool holdsWildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// The path's components match the store's, from the start, each path
// component taken as a pattern.
bool componentsMatch(const std::vector<std::string_view>& path, const std::vector<std::string_view>& store,
                     bool exactCount) {
    // Without exactCount a longer path also matches, which covers everything beneath a store
    // folder. With it, only the file itself does.
    if (path.size() < store.size() || (exactCount && path.size() != store.size())) return false;
    for (std::size_t i = 0; i < store.size(); ++i)
        if (!wildcardMatch(path[i], store[i], false)) return false;
    return true;
}

// A path with wildcards whose leading components can name the folder's.
bool globReaches(std::string_view path, std::string_view folder) {
    const auto parts = components(path);
    const auto want = components(folder);
    // A folder without components, such as "/", would otherwise be reached by every path.
    if (want.empty() || parts.size() < want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (!wildcardMatch(parts[i], want[i], false)) return false;
    return true;
}

std::string expandHome(std::string_view path) {
    if (path.starts_with("~")) return homeDir() + std::string(path.substr(1));
    return std::string(path);
}

}  // namespace

// With pathName a "*" stays within its component and the number of slashes must agree: "/e*"
// matches "/etc" but not "/etc/hosts". Without it the text is one string, and "*" crosses slashes.
bool wildcardMatch(std::string_view pattern, std::string_view text, bool pathName) {
    if (!pathName) return matchScalars(toU32(pattern), toU32(text));
    const auto ps = TextChars::split(pattern, '/');
    const auto ts = TextChars::split(text, '/');
    if (ps.size() != ts.size()) return false;
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (!matchScalars(toU32(ps[i]), toU32(ts[i]))) return false;
    return true;
}

const std::string& homeDir() {
    // Worked out once, so a later change of HOME has no effect. Lower-cased because paths here are
    // compared in lower case; the reference stays valid for the life of the program.
    static const std::string home = ToviPlatform::Text::lowercased(platformHome());
    return home;
}

// Tells whether resolve would leave this home as it stands, which resolveChild needs for its
// shortcut. Prefixes that resolve rewrites must be listed here as well.
bool homeIsPlain() {
    static const bool plain = [] {
        const std::string& home = homeDir();
        if (!home.starts_with("/") || components(home).empty()) return false;
        const auto parts = TextChars::split(home, '/');
        // The piece before the leading slash is empty, so the check begins at 1. A trailing slash
        // leaves an empty last piece and makes the home not plain.
        for (std::size_t i = 1; i < parts.size(); ++i)
            if (parts[i].empty() || parts[i] == "." || parts[i] == "..") return false;
        for (std::string_view bad : {"/system/volumes/data/", "/private/var/folders/", "/private/tmp/", "/volumes/"})
            if (home.starts_with(bad)) return false;
        return true;
    }();
    return plain;
}

// Works on text alone: the disk is not consulted, links are not followed and ".." simply removes
// the component before it. Expects a lower-case word and returns either a "~" form or an absolute
// path, which the predicates below compare with their tables. Without a cwd, relative words start
// at the home.
std::string resolve(std::string_view wordIn, const std::optional<std::string>& cwd) {
    const std::string wd = cwd.value_or("~");
    std::string word = nbspToSpace(wordIn);

    // This comes before the tilde steps because the folder put in may itself begin with "~".
    if (word.starts_with("$pwd")) word = wd + word.substr(4);
    // The XDG folders read as their default places.
    for (const auto& [variable, folder] :
         {std::pair<std::string_view, std::string_view>{"$xdg_data_home", "~/.local/share"},
          {"$xdg_config_home", "~/.config"}})
        if (word.starts_with(variable) && (word.size() == variable.size() || word[variable.size()] == '/'))
            word = std::string(folder) + word.substr(variable.size());
    auto tildeForm = [&](std::string_view form) {
        return word.starts_with(form) && (word.size() == form.size() || word[form.size()] == '/');
    };
    // In a shell "~+" is the current folder and "~-" the previous one. The previous folder is not
    // among the arguments, so the home takes its place.
    if (tildeForm("~+")) {
        word = wd + word.substr(2);
    } else if (tildeForm("~-")) {
        word = "~" + word.substr(2);
    } else if (word.size() > 1 && word[0] == '~' && word[1] != '/') {
        // "~bob/x" becomes "/users/bob/x", which the last steps fold to "~/x".
        word = "/users/" + word.substr(1);
    }

    if (!word.starts_with("~") && !word.starts_with("/")) {
        if (word == ".") {
            word = wd;
        } else {
            word = wd + "/" + (word.starts_with("./") ? word.substr(2) : word);
        }
    }
    // The home must be written out before ".." is handled, or a path could not climb out of it:
    // with "/users/ann" as home, "~/../../etc" has to end as "/etc".
    if (word.starts_with("~")) word = homeDir() + word.substr(1);

    // These views point into word, so word must not change until join has copied them. A ".." at
    // the root is dropped.
    std::vector<std::string_view> kept;
    for (auto part : TextChars::split(word, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string path = join(kept);

    // macOS offers several spellings for one place, reduced here to the short one. The data volume
    // goes first, as it can uncover the next prefix: "/system/volumes/data/private/tmp/x" turns
    // into "/private/tmp/x" and then "/tmp/x".
    if (path.starts_with("/system/volumes/data/")) path = path.substr(std::string_view("/system/volumes/data").size());
    if (path.starts_with("/private/var/folders/") || path.starts_with("/private/tmp/")) path = path.substr(8);
    if (path.starts_with("/volumes/")) {
        // Index 9 is the first character of the volume's name. Only a users folder on the volume
        // is folded, so "/volumes/backup/users/ann/x" ends as "~/x" while other volume paths keep
        // their prefix for isDangerousPath.
        const auto afterVolume = path.find('/', 9);
        if (afterVolume != std::string::npos && afterVolume > 9 && isUnderOrEqual(path.substr(afterVolume), "/users"))
            path = path.substr(afterVolume);
    }

    const std::string& home = homeDir();
    if (path == home) return "~";
    // The slash test keeps "/users/anna" from passing as something inside "/users/ann".
    if (home != "/" && path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    if (path == "/root") return "~";
    if (path.starts_with("/root/")) return "~" + path.substr(5);
    if (auto other = otherUsersHome(path)) return *other;
    return path;
}

std::string resolveChild(std::string_view word, const std::optional<std::string>& cwd) {
    const std::string wd = cwd.value_or("~");
    // Shortcut for a plain name below the home. Each condition rules out a word that resolve would
    // rewrite, so a new rewriting there needs its exclusion here. The cwd is taken over as it is
    // and must already be in resolved form.
    if (homeIsPlain() && (wd == "~" || wd.starts_with("~/")) && !word.empty() && word != "." && word != ".." &&
        word.find('/') == std::string_view::npos && !word.starts_with("~") && !word.starts_with("$pwd") &&
        !word.starts_with("$xdg_") && !contains(word, kNBSP)) {
        return wd + "/" + std::string(word);
    }
    return resolve(word, cwd);
}

// Trailing slashes do not matter: "~/a/" gives "a". A path without components, such as "/", comes
// back unchanged.
std::string leaf(std::string_view path) {
    const auto parts = components(path);
    return parts.empty() ? std::string(path) : std::string(parts.back());
}

bool hasGlob(std::string_view text) { return holdsWildcard(text); }

bool isDangerousPath(std::string_view path) {
    const auto& t = tables();
    if (t.topLevel.count(path) || t.dangerousWords.count(path) || t.hostTopLevel.count(path)) return true;
    if (path.starts_with("/volumes/")) {
        // The root of a mounted volume counts, a path deeper inside it does not.
        const auto rest = path.substr(9);
        if (!rest.empty() && rest.find('/') == std::string_view::npos) return true;
    }
    // "/e*c" or "~/D*" can name a top-level folder.
    if (holdsWildcard(path))
        for (const auto* folders : {&t.topLevel, &t.hostTopLevel})
            for (const auto& folder : *folders)
                if (folder.size() > 1 && wildcardMatch(path, folder, true)) return true;
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    // For "/x" the slash is at 0 and the parent would be empty, so the root is named explicitly.
    const std::string_view parent = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    const std::string_view last = path.substr(slash + 1);
    if (parent != "/" && !t.topLevel.count(parent) && !t.hostTopLevel.count(parent)) return false;
    if (!holdsWildcard(last)) return false;
    // Finds patterns that take in practically everything in a top-level folder. Classes are cut
    // out, and if only wildcards and dots remain, nothing narrows the match: "[a-z]*" leaves "*"
    // and counts, "*.log" leaves letters and does not.
    std::string stripped;
    for (std::size_t i = 0; i < last.size(); ++i) {
        if (last[i] == '[') {
            const auto close = last.find(']', i + 1);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        stripped += last[i];
    }
    return stripped.find_first_not_of("*?.") == std::string::npos;
}

bool hasStoreComponent(std::string_view pathIn) {
    // Cheap exit before the tables are read. It ties them to this test: a store whose names hold
    // neither a dot nor "keychain" would be missed in a plain path.
    if (pathIn.find_first_of("*.?[") == std::string_view::npos && !contains(pathIn, "keychain")) return false;
    const std::string path = nbspToSpace(pathIn);
    std::vector<std::string_view> parts;
    for (auto part : components(path))
        if (part != "~") parts.push_back(part);
    const bool pub = path.ends_with(".pub");
    auto componentMatches = [](std::string_view part, const std::string& store) {
        if (part == store) return true;
        // A component made only of "*" and "?" fits almost any name and so points to no store in
        // particular; ".s*" does.
        if (!holdsWildcard(part) || part.find_first_not_of("*?") == std::string_view::npos) return false;
        return wildcardMatch(part, store, false);
    };
    for (const auto* stores : {&tables().storeComponents, &tables().hostStoreComponents})
        for (const auto& store : *stores) {
            if (store.size() > parts.size()) continue;
            // The store's components may stand anywhere in the path, but next to each other and in
            // order. Each store needs at least one component, as front() is read below.
            for (std::size_t at = 0; at + store.size() <= parts.size(); ++at) {
                bool all = true;
                for (std::size_t k = 0; k < store.size() && all; ++k) all = componentMatches(parts[at + k], store[k]);
                if (!all) continue;
                if (store.front() == ".ssh" && pub) continue;
                // A last component "keychains" counts only directly under "library":
                // "~/work/keychains" passes, "~/library/keychains" does not. With something
                // beneath it, the name counts anywhere.
                if (store.front() == "keychains" && at + 1 == parts.size() && (at == 0 || parts[at - 1] != "library"))
                    continue;
                return true;
            }
        }
    return false;
}

bool isSecretPath(std::string_view pathIn) {
    const std::string path = nbspToSpace(pathIn);
    const auto& t = tables();
    // Public keys have to leave before the folder test, which covers everything under a listed
    // folder.
    if (path.starts_with("~/.ssh") && path.ends_with(".pub")) return false;
    for (const auto* dirs : {&t.secretDirs, &t.hostSecretDirs})
        for (const auto& dir : *dirs)
            if (isUnderOrEqual(path, dir)) return true;
    for (const auto& file : t.secretFiles)
        if (path == file) return true;
    if (hasStoreComponent(path)) return true;
    // These file names are ordinary enough to count only when a folder is given with them.
    if (path.find('/') != std::string::npos && t.browserStoreFiles.count(leaf(path))) return true;
    // Plain paths are settled by now; what follows asks whether a pattern could reach a secret.
    if (!holdsWildcard(path)) return false;
    for (const auto& pattern : t.secretPatterns)
        if (wildcardMatch(path, pattern, true)) return true;
    const std::string expanded = expandHome(path);
    const auto parts = components(expanded);
    const bool pub = path.ends_with(".pub");
    for (const auto* dirs : {&t.secretDirs, &t.hostSecretDirs})
        for (const auto& dir : *dirs) {
            const std::string store = expandHome(dir);
            // A folder matches on its leading components, so deeper paths count. The files below
            // need the same number of components.
            if (componentsMatch(parts, components(store), false) && !(dir == "~/.ssh" && pub)) return true;
        }
    for (const auto& file : t.secretFiles) {
        const std::string store = expandHome(file);
        if (componentsMatch(parts, components(store), true)) return true;
    }
    return false;
}

// Wider than isSecretPath, which it ends with: it also goes by hints in the name and by hidden
// files in the home.
bool isPrivateStore(std::string_view pathIn) {
    const std::string path = nbspToSpace(pathIn);
    const std::string name = leaf(path);
    const auto& t = tables();
    if (name.starts_with(".env")) return true;
    if (holdsWildcard(name) && (wildcardMatch(name, ".env", false) || wildcardMatch(name, ".env.local", false)))
        return true;
    // The exemption is by exact path, so a harmless folder in the table does not cover what lies
    // in it.
    if (path.starts_with("~/.") && !t.harmlessDotfiles.count(path) &&
        !(path.starts_with("~/.ssh/") && path.ends_with(".pub")))
        return true;
    // Only the last component is searched for these words, while the folders below are looked for
    // in the whole path.
    for (std::string_view word :
         {"credential", "password", "passwd", "secret", "token", "keyring", "auth.json", ".pem", "private"})
        if (contains(name, word)) return true;
    for (std::string_view store : {"/library/messages", "/library/safari", "/library/mail",
                                   "/library/application support/google/chrome", "/library/cookies"})
        if (contains(path, store)) return true;
    if (name == "chat.db" || name == "history.db") return true;
    return isSecretPath(path);
}

bool isKeyFileName(std::string_view nameIn) {
    if (nameIn.find_first_of("._") == std::string_view::npos) return false;
    const std::string name = ToviPlatform::Text::lowercased(nameIn);
    return name.ends_with(".keychain") || name.ends_with(".keychain-db") || tables().keyFileNames.count(name);
}

bool inSystemFolder(std::string_view path, bool forWriting) {
    const auto& t = tables();
    const bool glob = holdsWildcard(path);
    // A bare text prefix, so an entry needs its own trailing slash to stop at a folder boundary.
    // The host entries below respect that boundary by themselves.
    for (const auto& prefix : t.systemPrefixes)
        if (path.starts_with(prefix) || (glob && globReaches(path, prefix))) return true;
    // Placed between the two loops, this exempts device writes from the host folders only, not
    // from the prefixes above.
    if (forWriting && isHarmlessDevice(path)) return false;
    for (const auto& folder : t.hostSystemPrefixes)
        if (isUnderOrEqual(path, folder) || (glob && globReaches(path, folder))) return true;
    return false;
}

bool isHarmlessDevice(std::string_view path) {
    for (const auto& device : tables().harmlessDevices)
        if (isUnderOrEqual(path, device)) return true;
    return false;
}

bool isOwnUser(std::string_view user) {
    // Gathered once from several sources, as the user id, home folder, account entry and
    // environment can each give a different name. The names are lower-cased, so user must be too.
    static const std::vector<std::string> own = [] {
        std::vector<std::string> names{std::to_string(getuid()), leaf(homeDir())};
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
            names.push_back(ToviPlatform::Text::lowercased(pw->pw_name));
        for (const char* variable : {"USER", "LOGNAME"})
            if (const char* value = std::getenv(variable); value && *value)
                names.push_back(ToviPlatform::Text::lowercased(value));
        return names;
    }();
    // An empty name or an unexpanded variable such as "$user" is taken to mean the current user.
    if (user.empty() || user[0] == '$') return true;
    return std::find(own.begin(), own.end(), user) != own.end();
}

std::string capitalized(std::string_view name) {
    std::string out;
    bool wordStart = true;
    // Goes by characters, not bytes, so an accented first letter is raised whole. "hELLO wORLD"
    // gives "Hello World".
    for (auto c : TextChars::characters(name)) {
        if (c == " " || c == "\t" || c == "\n") {
            out.append(c);
            wordStart = true;
            continue;
        }
        out += wordStart ? ToviPlatform::Text::uppercased(c) : ToviPlatform::Text::lowercased(c);
        wordStart = false;
    }
    return out;
}

SelfNames::SelfNames(std::string_view selfName) {
    const std::string self = ToviPlatform::Text::lowercased(selfName);
    // The two built-in names are accepted beside the given one, and a repeat is dropped: "Tovi"
    // yields "tovi" and "lanternfly".
    for (const std::string& name : {self, std::string("lanternfly"), std::string("tovi")})
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    sentenceName = capitalized(self.empty() ? std::string_view("lanternfly") : std::string_view(self));
}

// An exact comparison with lower-case names, so word must come in lower case.
bool SelfNames::equals(std::string_view word) const {
    return std::find(names.begin(), names.end(), word) != names.end();
}

std::string SelfNames::quitSentence() const {
    // The escapes are the UTF-8 bytes of curly quotes. A hex escape takes in every hex digit after
    // it, so text starting with a to f could not follow one directly in the same literal.
    return "say \xE2\x80\x9Cquit " + sentenceName + "\xE2\x80\x9D to quit me";
}

std::string SelfNames::closeSentence() const { return "say 'quit " + sentenceName + "' to close me"; }

}  // namespace ToviReflex::ShellRisk
