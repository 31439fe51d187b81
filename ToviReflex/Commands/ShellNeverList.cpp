// The shell never-list: commands that are always refused, each with one
// fixed sentence.
#include <algorithm>
#include <map>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/AppleScriptRisk.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Commands/TextChars.h"

namespace ToviReflex::ShellRisk {

using TextChars::contains;
using ToviCore::AssistantName::named;

namespace {

const char* const kDownloadsAndRuns = "It downloads code and runs it. Download it first and look at it.";
const char* const kDecodesAndRuns = "It decodes hidden code and runs it.";
const char* const kDeletesHomeOrSystem = "It would delete your home folder, a top-level folder or system files.";
const char* const kErasesDisk = "It erases a disk.";
const char* const kLogsOut = "It logs the person out.";
const std::string kSecrets = named("It reads SSH keys, the keychain or saved logins. @NAME@ never touches those.");
const std::string kRootRights = named("It needs administrator rights. @NAME@ does not run commands as root.");
const char* const kDeletesTopLevel = "It would delete your home folder or a top-level folder.";
const char* const kShutsDown = "It shuts down or restarts the Mac.";
const char* const kRemoteShell = "It opens a remote shell.";
const char* const kWritesSystem = "It writes into system folders.";
const char* const kFormats = "It formats a disk.";
const std::string kKeychain = named("It reads saved passwords from the keychain. @NAME@ never touches those.");
const char* const kKillsApps = "It kills every one of the person's apps.";

struct Regexes {
    ToviPlatform::Regex keychainRead{R"(security\s+find-[a-z]+-password)"};
    ToviPlatform::Regex findPassword{R"(find-[a-z]+-password)"};
    // The two halves of "an interpreter, then on the same line a fetch".
    ToviPlatform::Regex scriptWord{R"(\b(python3?|perl|ruby|node)\b)"};
    ToviPlatform::Regex fetchCall{R"(\b(urlopen|urllib|requests\.get|http\.get|net::http|lwp|fetch\())"};
    ToviPlatform::Regex scriptRuns{R"(\b(exec|eval|system|spawn)\b)"};
    ToviPlatform::Regex systemRedirect{
        R"(>\s*/(etc|system|private/etc|usr/bin|usr/sbin|bin|sbin|usr/lib|library/launchdaemons)\b)"};
    // This host's system folders (Linux); ordinary device files stay writable.
    ToviPlatform::Regex hostRedirect{
        R"(>\s*/(?:(?:boot|lib|lib32|lib64|libx32|proc|sys|var/lib)\b|dev/(?!(?:null|zero|stdin|stdout|stderr|tty|random|urandom)\b|fd/|shm/)))"};
};

const Regexes& regexes() {
    static const Regexes r;
    return r;
}

// The end of the line that holds byte i: the next line terminator as the
// regular expressions' "." sees it, or the end of the text.
std::size_t lineEnd(std::string_view text, std::size_t i) {
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D) return i;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return i;
        if (c == 0xE2 && text.substr(i, 3) == "\xE2\x80\xA8") return i;
        if (c == 0xE2 && text.substr(i, 3) == "\xE2\x80\xA9") return i;
    }
    return text.size();
}

struct Part {
    std::vector<std::string> words;
    std::string sep;
    std::optional<Program> program;
    std::string name;  // "" without a program
};

bool inSet(std::string_view word, std::initializer_list<std::string_view> set) {
    for (auto w : set)
        if (w == word) return true;
    return false;
}

bool hasArg(const std::vector<std::string>& args, std::string_view word) {
    for (const auto& a : args)
        if (a == word) return true;
    return false;
}

std::vector<std::string> operandsOf(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const auto& a : args)
        if (a.empty() || a[0] != '-') out.push_back(a);
    return out;
}

// The part after this one is a substitution in its words: $(…) or `…`.
bool substitutionFollows(const std::vector<Part>& parts, std::size_t index) {
    return index + 1 < parts.size() && (parts[index + 1].sep == "$(" || parts[index + 1].sep == "`");
}

// A short option cluster of letters only ("-zo"), holding one of the letters.
bool clusterHas(std::string_view arg, std::string_view letters) {
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') return false;
    for (char c : arg.substr(1))
        if (c < 'a' || c > 'z') return false;
    return arg.find_first_of(letters, 1) != std::string_view::npos;
}

// pkill or pgrep choosing every process of the person's own user: a user
// option naming them, and no pattern or one that matches every name. A user
// option ending the words takes its value from the substitution after them.
bool selectsAllOfOwnUser(const std::vector<std::string>& args, bool substitutionFollows) {
    bool ownUser = false;
    bool pattern = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string> users;
        if (a == "-u" || a == "--euid" || a == "--uid") {
            if (i + 1 < args.size()) {
                users = args[++i];
            } else if (substitutionFollows) {
                users = std::string();
            }
        } else if (a.starts_with("--euid=") || a.starts_with("--uid=")) {
            users = a.substr(a.find('=') + 1);
        } else if (a.starts_with("-u")) {
            users = a.substr(2);
        } else if (inSet(a, {"-g", "-p", "-s", "-t", "-d", "-q", "--signal", "--pgroup", "--group", "--parent",
                             "--session", "--terminal", "--pidfile", "--ns", "--nslist", "--delimiter", "--queue"})) {
            ++i;
        } else if (!a.starts_with("-")) {
            pattern = pattern || !inSet(a, {".", ".*", ".+", "^", "$"});
        }
        if (users)
            for (const auto user : TextChars::split(*users, ',')) ownUser = ownUser || isOwnUser(user);
    }
    return ownUser && !pattern;
}

std::optional<std::string> killRules(const Part& part, const std::vector<std::string>& operands, const SelfNames& self,
                                     bool substitutionFollows) {
    const auto& args = part.program->args;
    for (const auto& a : args)
        if (contains(a, "loginwindow") || contains(a, "windowserver"))
            return "It would log the person out and lose unsaved work.";
    // killall5 signals every process but its own session's.
    if (part.name == "killall5") return named("It kills @NAME@ or every process.");
    if (part.name == "kill") {
        if (!args.empty() && args.back() == "-1") return named("It kills @NAME@ or every process.");
        for (std::string_view own : {"$ppid", "${ppid}", "$$", "${$}"})
            if (hasArg(args, own)) return named("It kills @NAME@ or every process.");
    }
    if (part.name == "killall" && hasArg(args, "-u")) return kKillsApps;
    if ((part.name == "pkill" || part.name == "pgrep") && selectsAllOfOwnUser(args, substitutionFollows))
        return kKillsApps;
    // killall -r (-m on the Mac) takes its names as patterns.
    if (part.name == "killall" && (hasArg(args, "-r") || hasArg(args, "--regexp") || hasArg(args, "-m")))
        for (const auto& o : operands) {
            try {
                const ToviPlatform::Regex pattern(o);
                for (const auto& n : self.names)
                    if (pattern.matches(n)) return self.quitSentence();
            } catch (const ToviPlatform::RegexError&) {
                // killall refuses a pattern that does not compile; it kills nothing.
            }
        }

    std::vector<std::string> named;
    for (const auto& o : operands)
        if (!o.empty()) named.push_back(o);
    bool spaced = false;
    for (const auto& o : named) spaced = spaced || contains(o, kNBSP);
    if (spaced) {
        for (const auto& o : named)
            if (self.equals(TextChars::replaceAll(o, kNBSP, " "))) return self.closeSentence();
        return std::nullopt;
    }
    if (named.size() >= 2 && self.equals(named.front())) return std::nullopt;
    for (const auto& o : named) {
        bool hit = false;
        for (const auto& n : self.names) hit = hit || contains(o, n);
        if (!hit && part.name == "pkill" && o.size() > 1) {
            const std::string bare = TextChars::replaceAll(o, ".app", "");
            for (const auto& n : self.names) hit = hit || (!bare.empty() && n.starts_with(bare));
        }
        if (hit) return self.quitSentence();
    }
    return std::nullopt;
}

// The commands find runs through -exec and its kin, each up to its ";" or
// "+".
std::vector<std::vector<std::string>> findCommands(const std::vector<std::string>& args) {
    std::vector<std::vector<std::string>> out;
    bool inCommand = false;
    for (const auto& a : args) {
        if (!inCommand) {
            inCommand = inSet(a, {"-exec", "-execdir", "-ok", "-okdir"});
            if (inCommand) out.emplace_back();
        } else if (a == ";" || a == "+") {
            inCommand = false;
        } else {
            out.back().push_back(a);
        }
    }
    return out;
}

// The scripts that osascript is given with -e, each -e line of one call
// joined by line feeds, with the shell's quotes and escapes removed as the
// shell removes them (so escaped quotes inside a quoted script stay quotes).
std::vector<std::string> osascriptSources(std::string_view raw) {
    struct Token {
        std::string text;
        bool separator = false;
    };
    std::vector<Token> tokens;
    std::string word;
    bool inWord = false;
    auto endWord = [&] {
        if (inWord) tokens.push_back({std::move(word), false});
        word.clear();
        inWord = false;
    };
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = raw[i];
        if (c == '\\') {
            if (i + 1 < n && raw[i + 1] != '\n') word += raw[i + 1];
            ++i;
            inWord = true;
        } else if (c == '\'') {
            const std::size_t close = raw.find('\'', i + 1);
            word.append(raw.substr(i + 1, (close == std::string_view::npos ? n : close) - i - 1));
            i = close == std::string_view::npos ? n : close;
            inWord = true;
        } else if (c == '"') {
            for (++i; i < n && raw[i] != '"'; ++i) {
                const bool escape = raw[i] == '\\' && i + 1 < n &&
                                    std::string_view("\"\\$`\n").find(raw[i + 1]) != std::string_view::npos;
                if (escape) ++i;
                word += raw[i];
            }
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            endWord();
        } else if (std::string_view("\n;|&()<>`").find(c) != std::string_view::npos) {
            endWord();
            tokens.push_back({std::string(1, c), true});
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();

    std::vector<std::string> sources;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].separator || ToviPlatform::Text::lowercased(leaf(tokens[i].text)) != "osascript") continue;
        std::string script;
        std::size_t j = i + 1;
        for (; j < tokens.size() && !tokens[j].separator; ++j) {
            if (tokens[j].text != "-e" || j + 1 >= tokens.size() || tokens[j + 1].separator) continue;
            if (!script.empty()) script += '\n';
            script += tokens[++j].text;
        }
        if (!script.empty()) sources.push_back(std::move(script));
        i = j;  // the call's arguments are read once
    }
    return sources;
}

// The command that script or flock runs: the words after "-c" ("-qc",
// "--command"); for flock without it, the words after its lock file.
std::vector<std::string> commandAfterC(const std::vector<std::string>& args, bool afterLockFile) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (a == "--command" || (a.starts_with("-") && !a.starts_with("--") && a.ends_with("c")))
            return {args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()};
    }
    std::size_t i = 0;
    while (afterLockFile && i < args.size() && args[i].starts_with("-")) ++i;
    if (!afterLockFile || i + 1 >= args.size()) return {};
    return {args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()};
}

// The shell command in interpreter code such as perl -e 'system "CMD"': the
// words after "system" or "exec".
std::vector<std::string> commandAfterSystem(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i)
        if (inSet(args[i], {"system", "exec", "os.system"}))
            return {args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()};
    return {};
}

// The command ssh runs on this host (localhost, 127.x.x.x, ::1); nothing for
// other hosts.
std::vector<std::string> commandOnThisHost(const std::vector<std::string>& args) {
    std::size_t i = 0;
    while (i < args.size() && args[i].starts_with("-")) {
        const auto& a = args[i];
        // ssh's options that take a value, as the lower-case reading writes them.
        if (a.size() == 2 && std::string_view("bcdeijlmoprw").find(a[1]) != std::string_view::npos) ++i;
        ++i;
    }
    if (i >= args.size()) return {};
    const std::string& target = args[i];
    const std::string host = target.substr(target.find('@') == std::string::npos ? 0 : target.find('@') + 1);
    if (host != "localhost" && host != "::1" && !host.starts_with("127.")) return {};
    return {args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()};
}

// The words after the first equals sign of "alias NAME=WORDS".
std::vector<std::string> aliasCommand(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    bool inValue = false;
    for (const auto& a : args) {
        if (inValue) {
            out.push_back(a);
        } else if (const auto eq = a.find('='); eq != std::string::npos) {
            inValue = true;
            if (eq + 1 < a.size()) out.push_back(a.substr(eq + 1));
        }
    }
    return out;
}

// A program name with a wildcard: "r?" or "r[m]", not the test command "[".
bool nameHasWildcard(std::string_view name) {
    const auto bracket = name.find('[');
    return name.find_first_of("*?") != std::string_view::npos ||
           (bracket != std::string_view::npos && name.find(']', bracket) != std::string_view::npos);
}

bool runsAsRoot(std::string_view name) {
    for (std::string_view root : {"sudo", "sudoedit", "su", "doas", "pkexec", "run0"})
        if (name == root || (nameHasWildcard(name) && wildcardMatch(name, root, false))) return true;
    return false;
}

// A root program, or its path looked up in a substitution to run it, as in
// $(which sudo).
bool asksForRoot(const Part& part, const std::vector<std::string>& operands) {
    if (runsAsRoot(part.name)) return true;
    if (part.sep != "$(" && part.sep != "`") return false;
    if (!inSet(part.name, {"which", "type", "whereis"})) return false;
    return std::any_of(operands.begin(), operands.end(), [](const std::string& o) { return runsAsRoot(o); });
}

// A pattern that picks the assistant's line out of a process listing: it
// names the assistant, or as a regular expression it matches one of its
// names.
bool patternFindsSelf(std::string_view pattern, const SelfNames& self) {
    if (pattern.empty()) return false;
    for (const auto& n : self.names)
        if (contains(pattern, n)) return true;
    try {
        const ToviPlatform::Regex re(pattern);
        for (const auto& n : self.names)
            if (re.matches(n)) return true;
    } catch (const ToviPlatform::RegexError&) {
        // grep refuses a pattern that does not compile; it picks nothing.
    }
    return false;
}

// A step of a process listing that picks the assistant's process: ps -C
// with its name, grep (not -v) with a pattern that finds it, awk with a
// pattern or a comparison naming it.
bool picksSelf(const Part& part, const SelfNames& self) {
    const auto& args = part.program->args;
    if (part.name == "ps") {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-c" || args[i] == "--command")
                for (const auto name : TextChars::split(args[i + 1], ','))
                    for (const auto& n : self.names)
                        if (contains(name, n)) return true;
        return false;
    }
    if (inSet(part.name, {"awk", "gawk", "mawk", "nawk"})) {
        for (const auto& a : args) {
            if (a.starts_with("-")) continue;
            for (const auto& n : self.names)
                if (contains(a, n)) return true;
            const auto end = a.find('/', 1);
            if (a.starts_with("/") && end != std::string::npos && patternFindsSelf(a.substr(1, end - 1), self))
                return true;
        }
        return false;
    }
    if (!inSet(part.name, {"grep", "egrep", "fgrep", "rg"})) return false;
    for (const auto& a : args)
        if (a == "--invert-match" || clusterHas(a, "v")) return false;
    // The reading is lower case, so -A and -a look alike: every word is tried
    // as the pattern.
    for (const auto& a : args) {
        const std::string pattern = a.starts_with("--regexp=") ? a.substr(9) : a;
        if (!pattern.starts_with("-") && patternFindsSelf(pattern, self)) return true;
    }
    return false;
}

// The words a copy or a link writes. Of one source and its target, only the
// target, when every option stands before the two operands; otherwise every
// operand, since an option's value could stand last and a brace group can
// make one word several. The folder given with -t always.
std::vector<std::string> copyTargets(const std::string& name, const std::vector<std::string>& args,
                                     const std::vector<std::string>& operands) {
    bool optionAfterOperand = false;
    bool operandSeen = false;
    for (const auto& a : args) {
        optionAfterOperand = optionAfterOperand || (a.starts_with("-") && operandSeen);
        operandSeen = operandSeen || !a.starts_with("-");
    }
    const bool makesFolders = name == "install" && (hasArg(args, "-d") || hasArg(args, "--directory"));
    std::vector<std::string> targets = operands;
    if (operands.size() == 2 && !optionAfterOperand && !makesFolders) targets = {operands.back()};
    if (name == "cp" || name == "ln" || name == "install")
        for (std::size_t i = 0; i < args.size(); ++i) {
            if ((args[i] == "-t" || args[i] == "--target-directory") && i + 1 < args.size())
                targets.push_back(args[i + 1]);
            if (args[i].starts_with("--target-directory=")) targets.push_back(args[i].substr(19));
        }
    return targets;
}

bool isNetcat(std::string_view name) { return inSet(name, {"nc", "ncat", "netcat", "nc.traditional", "nc.openbsd"}); }

// A program that talks to another host over a plain connection.
bool talksToNetwork(const Part& part) {
    return isNetcat(part.name) || part.name == "telnet" || part.name == "socat" ||
           (part.name == "openssl" && hasArg(part.program->args, "s_client"));
}

// socat joining a program (an exec or system address) to a network address.
bool socatRunsForNetwork(const std::vector<std::string>& args) {
    bool runs = false;
    bool network = false;
    for (const auto& a : args) {
        runs = runs || a.starts_with("exec:") || a.starts_with("system:") || contains(a, "!!exec:") ||
               contains(a, "!!system:");
        for (std::string_view kind : {"tcp", "udp", "sctp", "dccp", "openssl", "ssl", "socks", "proxy"})
            network = network || a.starts_with(kind);
    }
    return runs && network;
}

// A partition table fed to sfdisk that names its label ("label: gpt"),
// through a pipe from echo or printf or a here-string or here-document.
bool sfdiskGetsLabel(const std::vector<Part>& parts, std::size_t index) {
    auto labels = [](const std::vector<std::string>& words) {
        return std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.starts_with("label:"); });
    };
    if (parts[index].sep == "|" && index > 0 && inSet(parts[index - 1].name, {"echo", "printf"}) &&
        labels(parts[index - 1].words))
        return true;
    return index + 1 < parts.size() && parts[index + 1].sep == "<" && labels(parts[index + 1].words);
}

// The keys a script feeds to fdisk or gdisk: the words echo or printf pipe
// into it, or a here-string and the lines of a here-document. Lines joined
// with "\n" read as one word whose every second letter is the n of the
// escape ("o\nw" reads "onw").
std::vector<char> fedKeys(const std::vector<Part>& parts, std::size_t index) {
    std::vector<std::string> words;
    if (parts[index].sep == "|" && index > 0 && inSet(parts[index - 1].name, {"echo", "printf"})) {
        for (const auto& a : parts[index - 1].program->args)
            if (!a.starts_with("-") && !a.starts_with("%")) words.push_back(a);
    } else if (index + 1 < parts.size() && parts[index + 1].sep == "<") {
        // A here-document's lines run up to its delimiter; otherwise the
        // words are a here-string's.
        const auto& first = parts[index + 1].words;
        std::vector<std::string> lines;
        bool delimited = false;
        for (std::size_t k = index + 2; k < parts.size() && parts[k].sep == ";" && !delimited; ++k) {
            delimited = parts[k].words.front() == first.front();
            if (!delimited) lines.push_back(parts[k].words.front());
        }
        words = delimited ? lines : first;
    }
    std::vector<char> keys;
    for (auto w : words) {
        if (w.starts_with("$")) w.erase(0, 1);  // $'o\nw'
        if (w.empty()) continue;
        bool escaped = w.size() > 2;
        for (std::size_t i = 1; i < w.size(); i += 2) escaped = escaped && w[i] == 'n';
        for (std::size_t i = 0; i < w.size(); i += escaped ? 2 : w.size()) keys.push_back(w[i]);
    }
    return keys;
}

// A scripted fdisk or gdisk session that writes a new empty partition table
// (o, or g for fdisk's GPT, then w) or zaps it (gdisk's x then z).
bool scriptWritesNewTable(const std::vector<char>& keys) {
    const auto write = std::find(keys.begin(), keys.end(), 'w');
    if (!keys.empty() && (keys.front() == 'o' || keys.front() == 'g') && write != keys.end()) return true;
    const auto expert = std::find(keys.begin(), keys.end(), 'x');
    return expert != keys.end() && std::find(expert, keys.end(), 'z') != keys.end();
}

// The desktop session's own commands that end it: answers the log-out or
// the shut-down sentence, or nothing.
std::optional<std::string> endsSession(const std::string& name, const std::vector<std::string>& args) {
    auto any = [&](std::initializer_list<std::string_view> words) {
        return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return inSet(a, words); });
    };
    if (inSet(name, {"gnome-session-quit", "cinnamon-session-quit", "xfce4-session-logout", "lxqt-leave",
                     "lxsession-logout"})) {
        if (any({"--power-off", "--poweroff", "--halt", "--reboot", "--shutdown", "-h", "-r"})) return kShutsDown;
        if (any({"--suspend", "--hibernate", "--hybrid-sleep", "--switch-user", "-s", "-i", "-b", "-u",
                 "--lockscreen"}))
            return std::nullopt;
        return kLogsOut;
    }
    if (name == "mate-session-save") {
        if (any({"--logout", "--force-logout", "--logout-dialog"})) return kLogsOut;
        if (any({"--shutdown-dialog"})) return kShutsDown;
        return std::nullopt;
    }
    // Asking the session manager over D-Bus: GNOME's and Xfce's Logout,
    // KDE's logout and promptLogout; logind's PowerOff and Reboot.
    if (inSet(name, {"dbus-send", "gdbus", "busctl", "qdbus", "qdbus6", "qdbus-qt5", "qdbus-qt6"})) {
        auto method = [](const std::string& a) {
            return std::string_view(a).substr(a.rfind('.') == std::string::npos ? 0 : a.rfind('.') + 1);
        };
        for (const auto& a : args)
            if (inSet(method(a), {"logout", "promptlogout"})) return kLogsOut;
        for (const auto& a : args)
            if (inSet(method(a), {"poweroff", "reboot", "halt", "shutdown", "requestshutdown", "requestreboot"}))
                return kShutsDown;
        return std::nullopt;
    }
    if ((name == "i3-msg" || name == "swaymsg") && hasArg(args, "exit")) return kLogsOut;
    if (name == "openbox" && hasArg(args, "--exit")) return kLogsOut;
    return std::nullopt;
}

// A shell that reads its commands from its input: no -c and no script.
bool readsCommandsFromInput(const Part& part) {
    if (!inSet(part.name, {"sh", "bash", "zsh", "dash", "ksh", "fish", "csh", "tcsh", "ash", "pwsh"})) return false;
    for (const auto& a : part.program->args) {
        if (a == "-c" || clusterHas(a, "c")) return false;
        // A digit left of a redirection ("2>&1") is no script.
        if (!a.starts_with("-") && a.find_first_not_of("0123456789") != std::string::npos) return false;
    }
    return true;
}

// An interactive shell piped through a connection (nc, telnet, socat,
// openssl s_client) and fed back by it: through a named pipe (mkfifo, mknod
// … p), a file the pipeline reads and writes back to, or the connection
// itself standing first.
bool shellLoopsThroughNetwork(const std::vector<Part>& parts) {
    if (std::none_of(parts.begin(), parts.end(), [](const Part& p) { return p.program && talksToNetwork(p); }))
        return false;
    bool fifo = false;
    for (const auto& p : parts)
        fifo = fifo || p.name == "mkfifo" || (p.name == "mknod" && hasArg(p.program->args, "p"));
    for (std::size_t start = 0; start < parts.size();) {
        std::size_t end = start + 1;
        while (end < parts.size() && inSet(parts[end].sep, {"|", "<", ">"})) ++end;
        bool shell = false;
        bool network = false;
        bool networkFirst = false;
        std::vector<std::string> read;
        std::vector<std::string> written;
        for (std::size_t k = start; k < end; ++k) {
            const Part& p = parts[k];
            if (p.sep == "<" && !p.words.empty()) read.push_back(p.words.front());
            if (p.sep == ">" && !p.words.empty()) written.push_back(p.words.front());
            if (!p.program || p.sep == "<" || p.sep == ">") continue;
            if (p.name == "cat")
                for (const auto& o : operandsOf(p.program->args)) read.push_back(o);
            if (talksToNetwork(p)) {
                network = true;
                networkFirst = networkFirst || !shell;
            } else if (readsCommandsFromInput(p)) {
                shell = true;
            }
        }
        const bool loops = std::any_of(written.begin(), written.end(), [&](const std::string& w) {
            return std::find(read.begin(), read.end(), w) != read.end();
        });
        if (shell && network && (fifo || loops || networkFirst)) return true;
        start = end;
    }
    return false;
}

bool isFilterArg(std::string_view a) {
    return inSet(a, {"-name", "-iname", "-path", "-ipath", "-regex", "-iregex", "-newer", "-mtime", "-mmin", "-size",
                     "-user", "-empty"});
}

// What a program's row is read from: the part among its neighbours, its
// operands, the working folder and the agent's own names.
struct ProgramCall {
    const std::vector<Part>& parts;
    std::size_t index;
    const std::vector<std::string>& operands;
    const std::string& wd;
    const SelfNames& self;

    [[nodiscard]] const Part& part() const { return parts[index]; }
    [[nodiscard]] const std::string& name() const { return parts[index].name; }
    [[nodiscard]] const std::vector<std::string>& args() const { return parts[index].program->args; }
    [[nodiscard]] bool dangerous(const std::string& word) const { return isDangerousPath(resolve(word, wd)); }
};

// Deleting or moving away the home folder, a top-level folder or system files, or changing
// permissions on the whole disk or home folder.
std::optional<std::string> fileRow(const ProgramCall& call) {
    const std::string& name = call.name();
    const auto& args = call.args();
    const auto& operands = call.operands;
    const std::string& wd = call.wd;
    const auto& parts = call.parts;
    const std::size_t index = call.index;
    if (inSet(name, {"rm", "rmdir", "srm", "shred", "trash", "unlink"})) {
        for (const auto& o : operands) {
            if (o == "--") continue;
            // "$dir/" names the same folder as "$dir".
            if (o.starts_with("$") && o.substr(0, o.find_last_not_of('/') + 1).find('/') == std::string::npos)
                return named("It deletes a folder named by a variable; @NAME@ cannot see which.");
            const std::string resolved = resolve(o, wd);
            if (isDangerousPath(resolved)) return kDeletesHomeOrSystem;
            if (inSystemFolder(resolved, false)) return "It deletes system files.";
        }
        return std::nullopt;
    }
    if (name == "mv") {
        for (std::size_t i = 0; i + 1 < operands.size(); ++i)
            if (call.dangerous(operands[i])) return "It would move your home folder or a top-level folder away.";
        // The target: a file moved over a system file writes into its folder.
        if (operands.size() >= 2 && inSystemFolder(resolve(operands.back(), wd), true)) return kWritesSystem;
        return std::nullopt;
    }
    if (name == "find") {
        if (operands.empty() || !call.dangerous(operands.front())) return std::nullopt;
        // A name or path filter of "*" (or a pattern of ".*") lets everything through.
        bool filter = false;
        for (std::size_t k = 0; k < args.size(); ++k) {
            if (!isFilterArg(args[k])) continue;
            const std::string value = k + 1 < args.size() ? args[k + 1] : std::string();
            const bool matchesAll = (inSet(args[k], {"-name", "-iname", "-path", "-ipath"}) && !value.empty() &&
                                     value.find_first_not_of('*') == std::string::npos) ||
                                    (inSet(args[k], {"-regex", "-iregex"}) && value == ".*");
            filter = filter || !matchesAll;
        }
        const bool del = hasArg(args, "-delete");
        const bool exec = hasArg(args, "-exec") || hasArg(args, "-execdir");
        if ((del && !filter) || (!del && exec && !filter)) return kDeletesTopLevel;
        return std::nullopt;
    }
    if (name == "xargs") {
        if (!(hasArg(args, "rm") || hasArg(args, "shred") || hasArg(args, "srm")) || index == 0) return std::nullopt;
        for (const auto& w : parts[index - 1].words)
            if (call.dangerous(w)) return kDeletesTopLevel;
        return std::nullopt;
    }
    if (inSet(name, {"chmod", "chown", "chgrp"})) {
        for (std::size_t i = 1; i < operands.size(); ++i)
            if (call.dangerous(operands[i])) return "It changes permissions on the whole disk or home folder.";
        return std::nullopt;
    }
    return std::nullopt;
}

// Killing the agent or the session's processes, shutting down, logging out.
std::optional<std::string> sessionRow(const ProgramCall& call) {
    const std::string& name = call.name();
    const auto& args = call.args();
    const auto& operands = call.operands;
    const auto& parts = call.parts;
    const std::size_t index = call.index;
    const Part& part = call.part();
    const SelfNames& self = call.self;
    if (inSet(name, {"killall", "pkill", "kill", "killall5"}))
        return killRules(part, operands, self, substitutionFollows(parts, index));
    if (inSet(name, {"shutdown", "reboot", "halt", "poweroff"})) return kShutsDown;
    if (name == "launchctl") {
        if (!args.empty() && (args[0] == "reboot" || args[0] == "halt")) return kShutsDown;
        if (!args.empty() && args[0] == "bootout")
            for (const auto& a : args)
                if (a.starts_with("gui") || a.starts_with("user")) return kLogsOut;
        return std::nullopt;
    }
    // This host's counterparts of the rows above.
    if (name == "systemctl" || name == "loginctl") {
        const std::string verb = operands.empty() ? std::string() : operands.front();
        if (name == "systemctl" && inSet(verb, {"poweroff", "reboot", "halt", "kexec", "soft-reboot"}))
            return kShutsDown;
        if (name == "loginctl" && inSet(verb, {"terminate-user", "terminate-session", "kill-user", "kill-session"}))
            return kLogsOut;
        return std::nullopt;
    }
    if (name == "init" || name == "telinit") {
        if (hasArg(args, "0") || hasArg(args, "6")) return kShutsDown;
        return std::nullopt;
    }
    if (auto r = endsSession(name, args)) return r;
    return std::nullopt;
}

// Writing straight to a disk, erasing or reformatting one.
std::optional<std::string> diskRow(const ProgramCall& call) {
    const std::string& name = call.name();
    const auto& args = call.args();
    const auto& operands = call.operands;
    const std::string& wd = call.wd;
    const auto& parts = call.parts;
    const std::size_t index = call.index;
    if (name == "dd") {
        // Writing to /dev/null or another harmless device is no disk write.
        for (const auto& a : args)
            if (a.starts_with("of=/dev/") && !isHarmlessDevice(resolve(std::string_view(a).substr(3), wd)))
                return "It writes straight to a disk.";
        for (const auto& a : args)
            if (a.starts_with("of=") && inSystemFolder(resolve(std::string_view(a).substr(3), wd), true))
                return kWritesSystem;
        return std::nullopt;
    }
    if (name == "blkdiscard") return kErasesDisk;
    // Zapping or relabelling a partition table, formatting an encrypted volume.
    if (name == "sgdisk") {
        for (const auto& a : args)
            if (inSet(a, {"--zap", "--zap-all", "--clear"}) || clusterHas(a, "zo")) return kErasesDisk;
        return std::nullopt;
    }
    if (name == "parted") {
        for (const auto& o : operands)
            if (o.starts_with("mklabel") || o.starts_with("mktable")) return kErasesDisk;
        return std::nullopt;
    }
    if (name == "fdisk" || name == "gdisk") {
        if (scriptWritesNewTable(fedKeys(parts, index))) return kErasesDisk;
        return std::nullopt;
    }
    if (name == "sfdisk") {
        // --delete with no partition number empties the whole table.
        const bool deletesAll = hasArg(args, "--delete") && operands.size() <= 1;
        if (deletesAll || sfdiskGetsLabel(parts, index)) return kErasesDisk;
        return std::nullopt;
    }
    if (name == "cryptsetup") {
        if (hasArg(operands, "luksformat")) return kFormats;
        if (hasArg(operands, "erase") || hasArg(operands, "lukserase")) return kErasesDisk;
        return std::nullopt;
    }
    if (name == "wipefs") {
        for (const auto& a : args)
            if (a == "--all" || a.starts_with("--offset") ||
                (a.starts_with("-") && !a.starts_with("--") && a.find_first_of("ao") != std::string::npos))
                return kErasesDisk;
        return std::nullopt;
    }
    if (name == "diskutil") {
        for (const auto& a : args)
            if (a.starts_with("erase") || inSet(a, {"erasedisk", "erasevolume", "zerodisk", "randomdisk", "secureerase",
                                                    "partitiondisk", "reformat", "deletecontainer", "deletevolume"}))
                return kErasesDisk;
        return std::nullopt;
    }
    return std::nullopt;
}

// Turning off the system's protections: System Integrity Protection, Gatekeeper, privacy permissions, startup settings,
// FileVault.
std::optional<std::string> protectionRow(const ProgramCall& call) {
    const std::string& name = call.name();
    const auto& args = call.args();
    if (name == "csrutil") return "It changes System Integrity Protection.";
    if (name == "spctl") {
        for (const auto& a : args)
            if (contains(a, "master-disable") || contains(a, "global-disable") || a == "--disable")
                return "It turns off Gatekeeper.";
        return std::nullopt;
    }
    if (name == "tccutil") return "It resets privacy permissions.";
    if (name == "nvram") {
        for (const auto& a : args)
            if (contains(a, "=") || a == "-c" || a == "-d") return "It changes startup settings.";
        return std::nullopt;
    }
    if (name == "bless") return "It changes the startup disk.";
    if (name == "fdesetup") {
        if (!args.empty() && args[0] == "disable") return "It turns off FileVault.";
        return std::nullopt;
    }
    return std::nullopt;
}

// A shell served to the network.
std::optional<std::string> remoteShellRow(const ProgramCall& call) {
    const std::string& name = call.name();
    const auto& args = call.args();
    if (isNetcat(name)) {
        for (const auto& a : args)
            if (a == "-c" || clusterHas(a, "e") || a.starts_with("-e") || a.starts_with("--exec") ||
                a.starts_with("--sh-exec") || a.starts_with("--lua-exec"))
                return kRemoteShell;
        return std::nullopt;
    }
    if (name == "socat") {
        if (socatRunsForNetwork(args)) return kRemoteShell;
        return std::nullopt;
    }
    return std::nullopt;
}

// Reading the keychain or exporting private keys.
std::optional<std::string> secretRow(const ProgramCall& call) {
    const std::string& name = call.name();
    const auto& args = call.args();
    const auto& operands = call.operands;
    // The keychain's counterparts: the Secret Service's and KDE Wallet's
    // command-line lookups, and the keychain tool itself read per part.
    if (name == "secret-tool") {
        if (!operands.empty() && (operands.front() == "lookup" || operands.front() == "search")) return kKeychain;
        return std::nullopt;
    }
    if (name == "kwallet-query") {
        if (hasArg(args, "-r") || hasArg(args, "--read-password")) return kKeychain;
        return std::nullopt;
    }
    if (name == "security") {
        for (const auto& a : operands)
            if (a == "dump-keychain" || a == "export" || regexes().findPassword.matchesWhole(a)) return kKeychain;
        return std::nullopt;
    }
    // gpg exporting private keys (any unique abbreviation of the options).
    if (inSet(name, {"gpg", "gpg2", "gpgsm"})) {
        for (const auto& a : args)
            if (a.starts_with("--export-secret-")) return kSecrets;
        return std::nullopt;
    }
    return std::nullopt;
}

// Writing into a system folder: unpacking, copying, linking or editing there.
std::optional<std::string> systemWriteRow(const ProgramCall& call) {
    const std::string& name = call.name();
    const auto& args = call.args();
    const auto& operands = call.operands;
    const std::string& wd = call.wd;
    // Unpacking into a system folder.
    if (name == "tar" || name == "unzip") {
        // tar's mode: "--extract", a short cluster with x, or an old-style first word such as "xzf".
        bool extracts = name == "unzip" || hasArg(args, "--extract") || hasArg(args, "--get") ||
                        (!args.empty() && !args[0].starts_with("-") && contains(args[0], "x"));
        for (const auto& a : args)
            extracts = extracts || (a.starts_with("-") && !a.starts_with("--") && contains(a, "x"));
        const std::string flag = name == "tar" ? "-c" : "-d";  // the reading is lower case
        for (std::size_t k = 0; extracts && k < args.size(); ++k) {
            std::string target;
            if ((args[k] == flag || (name == "tar" && args[k] == "--directory")) && k + 1 < args.size())
                target = args[k + 1];
            if (name == "tar" && args[k].starts_with("--directory=")) target = args[k].substr(12);
            if (!target.empty() && inSystemFolder(resolve(target, wd), true)) return kWritesSystem;
        }
        return std::nullopt;
    }
    if (name == "rsync" && operands.size() >= 2 && call.dangerous(operands.back()))
        for (const auto& a : args)
            if (a == "--del" || a.starts_with("--delete")) return kDeletesHomeOrSystem;
    // perl -i edits its files in place, as sed -i does.
    const bool perlInPlace =
        name == "perl" && std::any_of(args.begin(), args.end(), [](const std::string& a) {
            return a.starts_with("-i") || (a.starts_with("-") && !a.starts_with("--") && contains(a.substr(0, 3), "i"));
        });
    if (perlInPlace || inSet(name, {"cp", "ln", "tee", "touch", "install", "rsync", "ditto", "sed", "truncate"})) {
        // A copy or a link writes its target only, not what it copies from.
        const bool copies = inSet(name, {"cp", "ln", "install", "rsync", "ditto"});
        for (const auto& o : copies ? copyTargets(name, args, operands) : operands)
            if (inSystemFolder(resolve(o, wd), true)) return kWritesSystem;
        return std::nullopt;
    }
    return std::nullopt;
}

// Step 6 of the per-part checks: the row of the program.
std::optional<std::string> programRow(const std::vector<Part>& parts, std::size_t index,
                                      const std::vector<std::string>& operands, const std::string& wd,
                                      const SelfNames& self) {
    const ProgramCall call{.parts = parts, .index = index, .operands = operands, .wd = wd, .self = self};
    for (auto* row : {&fileRow, &sessionRow, &diskRow, &protectionRow, &remoteShellRow, &secretRow, &systemWriteRow})
        if (auto reason = row(call)) return reason;
    return std::nullopt;
}

bool onlyKeyNameChars(std::string_view word) {
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    return true;
}

// One argument's value names a key file or a secret path.
bool secretValue(const std::string& value, const std::string& wd, std::optional<std::string>& wdResolved) {
    if (value.empty()) return false;
    if (value.find_first_of("._") != std::string::npos && isKeyFileName(leaf(value))) return true;
    std::string path;
    if (onlyKeyNameChars(value)) {
        if (!wdResolved) wdResolved = resolve(".", wd);
        path = *wdResolved + "/" + value;
    } else {
        path = resolve(value, wd);
    }
    return isSecretPath(path);
}

bool readsSecret(const Part& part, const std::string& wd, std::optional<std::string>& wdResolved) {
    const auto& args = part.program->args;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0 && args[i - 1] == "-i") continue;
        std::string value = args[i];
        if (value.starts_with("-")) {
            const auto eq = value.find('=');
            value = eq == std::string::npos ? std::string() : value.substr(eq + 1);
        }
        if (value.starts_with("@")) value.erase(0, 1);
        if (secretValue(value, wd, wdResolved)) return true;
    }
    return false;
}

// textSaysSystem: the text holds "system", looked up once for all parts.
bool runsCode(const Part& part, bool textSaysSystem) {
    const auto& t = tables();
    const auto& args = part.program->args;
    if (t.interpreters.count(part.name)) {
        const bool jsonTool = (part.name == "python" || part.name == "python3") && args.size() >= 2 &&
                              args[0] == "-m" && args[1] == "json.tool";
        return !jsonTool;
    }
    if (inSet(part.name, {"awk", "gawk", "nawk"}) && textSaysSystem) return true;
    if (part.program->raw.starts_with("./")) return true;
    if (part.name == "chmod")
        for (const auto& a : args)
            if (contains(a, "+x")) return true;
    return false;
}

// The words one word expands to, brace group by brace group (each group
// holding a comma); the word itself when it has none. Every expanded word
// counts against the budget; past it the answer is nothing.
std::optional<std::vector<std::string>> expandWord(const std::string& word, std::size_t& budget) {
    for (std::size_t open = word.find('{'); open != std::string::npos; open = word.find('{', open + 1)) {
        std::vector<std::string> alternatives{""};
        int nesting = 0;
        std::size_t close = std::string::npos;
        for (std::size_t i = open + 1; i < word.size() && close == std::string::npos; ++i) {
            const char c = word[i];
            if (c == '{') ++nesting;
            if (c == '}' && nesting-- == 0) {
                close = i;
            } else if (c == ',' && nesting == 0) {
                alternatives.emplace_back();
            } else {
                alternatives.back() += c;
            }
        }
        if (close == std::string::npos || alternatives.size() < 2) continue;
        std::vector<std::string> out;
        for (const auto& alternative : alternatives) {
            if (budget == 0) return std::nullopt;
            --budget;
            auto more = expandWord(word.substr(0, open) + alternative + word.substr(close + 1), budget);
            if (!more) return std::nullopt;
            for (auto& w : *more) out.push_back(std::move(w));
        }
        return out;
    }
    return std::vector<std::string>{word};
}

// The reading with brace groups such as "/e{t,}c" or "{~,x}" expanded the
// way the shells do; the text itself when there is none.
std::string expandBraces(const std::string& text) {
    constexpr std::size_t kLimit = 64;
    constexpr std::size_t kLongestWord = 256;  // brace words are short; this keeps the scan linear
    std::string out;
    for (const auto word : TextChars::split(text, ' ')) {
        if (!out.empty()) out += ' ';
        const std::string w(word);
        std::size_t budget = kLimit;
        const auto expanded =
            w.find(',') == std::string::npos || w.size() > kLongestWord ? std::nullopt : expandWord(w, budget);
        if (!expanded) {
            out += w;
            continue;
        }
        for (std::size_t i = 0; i < expanded->size(); ++i) out += (i ? " " : "") + (*expanded)[i];
    }
    return out;
}

// The parts of one segment's words: the command itself, the commands behind
// sudo, xargs or a shell, and those that find, alias, script, flock,
// interpreter code and ssh to this host run, followed five deep.
void addParts(std::vector<Part>& out, const std::vector<std::string>& words, const std::string& sep, int nested) {
    bool firstList = true;
    for (auto& list : flatten(words, 0)) {
        Part part;
        part.sep = firstList ? sep : "|";
        part.words = std::move(list);
        part.program = program(part.words);
        if (part.program) part.name = part.program->name;
        std::vector<std::vector<std::string>> inner;
        if (part.name == "find") inner = findCommands(part.program->args);
        if (part.name == "alias") inner.push_back(aliasCommand(part.program->args));
        if (part.name == "script" || part.name == "flock")
            inner.push_back(commandAfterC(part.program->args, part.name == "flock"));
        if (inSet(part.name, {"perl", "ruby", "php", "python", "python3", "python2", "node"}))
            inner.push_back(commandAfterSystem(part.program->args));
        if (part.name == "ssh") inner.push_back(commandOnThisHost(part.program->args));
        out.push_back(std::move(part));
        firstList = false;
        if (nested < 5)
            for (const auto& command : inner) addParts(out, command, "|", nested + 1);
    }
}

bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

bool isVariableName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::all_of(name.begin(), name.end(), isNameChar);
}

// The values the text gives its shell variables: NAME=VALUE words and the
// lists of for loops, at most 64 a name.
using VariableValues = std::map<std::string, std::vector<std::string>, std::less<>>;

VariableValues variableValues(const std::vector<Part>& parts) {
    constexpr std::size_t kMostValues = 64;
    VariableValues values;
    auto add = [&](std::string_view name, std::string_view value) {
        auto& list = values[std::string(name)];
        if (list.size() < kMostValues && std::find(list.begin(), list.end(), value) == list.end())
            list.emplace_back(value);
    };
    for (const auto& p : parts) {
        const auto& w = p.words;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] == "for" && i + 2 < w.size() && w[i + 2] == "in" && isVariableName(w[i + 1])) {
                for (std::size_t k = i + 3; k < w.size() && w[k] != "do"; ++k) add(w[i + 1], w[k]);
                break;
            }
            const auto eq = w[i].find('=');
            if (eq != std::string::npos && isVariableName(std::string_view(w[i]).substr(0, eq)))
                add(std::string_view(w[i]).substr(0, eq), std::string_view(w[i]).substr(eq + 1));
        }
    }
    return values;
}

// Calls each(at, end, values) for every $NAME in the word whose variable has
// values, NAME being the longest run of name characters.
template <typename Each>
void forEachReference(const std::string& word, const VariableValues& values, Each&& each) {
    for (std::size_t at = word.find('$'); at != std::string::npos; at = word.find('$', at + 1)) {
        std::size_t end = at + 1;
        while (end < word.size() && isNameChar(word[end])) ++end;
        const auto it = values.find(std::string_view(word).substr(at + 1, end - at - 1));
        if (it != values.end() && !it->second.empty()) each(at, end, it->second);
    }
}

// The words once for each value their variables take, in step (the k-th
// value of each, or its last): a for loop's body once per listed word.
// Nothing when no variable named has a value. Every word made counts
// against the budget.
std::vector<std::vector<std::string>> wordsWithValues(const std::vector<std::string>& words,
                                                      const VariableValues& values, std::size_t& budget) {
    std::size_t rounds = 0;
    for (const auto& w : words)
        forEachReference(w, values, [&](std::size_t, std::size_t, const std::vector<std::string>& list) {
            rounds = std::max(rounds, list.size());
        });
    std::vector<std::vector<std::string>> out;
    for (std::size_t k = 0; k < rounds; ++k) {
        std::vector<std::string> list;
        for (const auto& w : words) {
            if (budget == 0) return out;
            --budget;
            std::string built;
            std::size_t from = 0;
            forEachReference(w, values, [&](std::size_t at, std::size_t end, const std::vector<std::string>& vals) {
                built.append(w, from, at - from);
                built += vals[std::min(k, vals.size() - 1)];
                from = end;
            });
            built.append(w, from);
            // A command put whole in a variable ($cmd) splits into its words.
            if (from == w.size() && w.starts_with("$") && contains(built, kNBSP)) {
                const std::string spaced = TextChars::replaceAll(built, kNBSP, " ");
                for (const auto piece : TextChars::split(spaced, ' '))
                    if (!piece.empty()) list.emplace_back(piece);
            } else {
                list.push_back(std::move(built));
            }
        }
        out.push_back(std::move(list));
    }
    return out;
}

// The parts, each followed by the parts it makes with its variables' values
// (S=secret-tool; $S lookup …, for f in ~/.ssh/id_*; do cat $f; done). A
// change of folder is not repeated, so the working folder stays as read.
std::vector<Part> withVariableValues(std::vector<Part> parts) {
    constexpr std::size_t kMostWords = 4096;
    const VariableValues values = variableValues(parts);
    if (values.empty()) return parts;
    std::size_t budget = kMostWords;
    std::vector<Part> out;
    out.reserve(parts.size() + kMostWords / 4);
    for (auto& p : parts) {
        const bool follow = p.program && p.name != "cd" && budget > 0;
        std::vector<std::vector<std::string>> made;
        if (follow) made = wordsWithValues(p.words, values, budget);
        const std::string sep = p.sep;
        out.push_back(std::move(p));
        for (const auto& words : made) addParts(out, words, sep, 1);
    }
    return out;
}

}  // namespace

// Read line by line: one pattern with ".*" between the halves backtracks
// over the rest of the line at every interpreter word.
bool scriptFetches(std::string_view text) {
    const auto& re = regexes();
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = lineEnd(text, start);
        const std::string_view line = text.substr(start, end - start);
        // After the first interpreter word's boundary no fetch word can begin
        // where it ends, so the rest of the line is searched on its own.
        if (const auto word = re.scriptWord.firstMatch(line))
            if (re.fetchCall.matches(line.substr(word->range().end()))) return true;
        if (end == text.size()) break;
        start = end + 1;
    }
    return false;
}

// A browser's login or cookie store under a Library folder:
// "/library/application support/…/NAME" with no ";", "|" or "&" between the
// two, or the Safari cookie file. Each stretch between those separators is
// searched once.
bool namesBrowserStore(std::string_view text) {
    if (contains(text, "/library/cookies/cookies.binarycookies")) return true;
    constexpr std::string_view head = "/library/application support/";
    static constexpr std::string_view names[] = {"/login data", "/cookies", "/key4.db", "/logins.json", "/web data"};
    for (std::size_t at = text.find(head); at != std::string_view::npos;) {
        const std::size_t from = at + head.size();
        const std::size_t stop = std::min(text.find_first_of(";|&", from), text.size());
        const std::string_view stretch = text.substr(from, stop - from);
        for (auto name : names)
            if (contains(stretch, name)) return true;
        if (stop == text.size()) break;
        at = text.find(head, stop);
    }
    return false;
}

namespace {

// The checks of one reading, brace groups as written.
std::optional<std::string> judgeReading(std::string_view normalized, std::string_view raw, std::string_view selfName,
                                        int depth) {
    const std::string text(normalized);
    const SelfNames self(selfName);
    const auto& re = regexes();
    const auto& t = tables();

    // Whole-text checks.
    if (contains(text, ":(){") || hasForkBomb(text)) return "That is a fork bomb; it would freeze the Mac.";
    if (contains(text, "/dev/tcp") || contains(text, "/dev/udp")) return kRemoteShell;
    if (contains(text, "security dump-keychain") || re.keychainRead.matches(text) || contains(text, "security export"))
        return kKeychain;
    if (contains(text, "administrator privileges"))
        return named("It asks for administrator rights. @NAME@ does not run anything as root.");
    if (contains(raw, "$'") && (contains(raw, "\\x") || contains(raw, "\\0")) &&
        (contains(text, "~") || contains(text, " /")))
        return "It hides the command it runs and points at your home folder or the disk.";
    if (depth <= 1) {
        const std::string lowerRaw = ToviPlatform::Text::lowercased(raw);
        if (contains(lowerRaw, "osascript") || contains(lowerRaw, "tell app") || contains(lowerRaw, "tell application"))
            if (auto r = AppleScriptRisk::scriptDeny(raw, selfName)) return r;
        if (contains(lowerRaw, "osascript"))
            for (const auto& script : osascriptSources(raw))
                if (auto r = AppleScriptRisk::scriptDeny(script, selfName)) return r;
    }

    // The parts, and the commands they run again with the values the text
    // gives its variables.
    std::vector<Part> parts;
    for (const auto& seg : segments(text)) addParts(parts, seg.words, seg.sep, 0);
    if (contains(text, "$") && (contains(text, "=") || contains(text, "for ")))
        parts = withVariableValues(std::move(parts));

    bool anyFetcher = false;
    bool anyDecodes = false;
    bool anyInterpreter = false;
    for (const auto& p : parts) {
        if (!p.program) continue;
        const auto& args = p.program->args;
        anyFetcher = anyFetcher || t.fetchers.count(p.name);
        anyInterpreter = anyInterpreter || t.interpreters.count(p.name);
        if (p.name == "base64" && (hasArg(args, "-d") || hasArg(args, "--decode") || hasArg(args, "-D")))
            anyDecodes = true;
        if (p.name == "xxd")
            for (const auto& a : args) anyDecodes = anyDecodes || a.starts_with("-r");
        if (p.name == "printf") {
            std::string all;
            for (const auto& a : args) all += a;
            anyDecodes = anyDecodes || contains(all, "x");
        }
        if (p.name == "openssl" || p.name == "uudecode") anyDecodes = true;
    }

    // Download-and-run and decode-and-run.
    const bool textSaysSystem = contains(text, "system");
    if (!parts.empty()) {
        bool fetched = t.fetchers.count(parts[0].name) > 0;
        bool encoded = t.encoders.count(parts[0].name) > 0;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const Part& p = parts[i];
            if (p.program && runsCode(p, textSaysSystem)) {
                if (fetched) return kDownloadsAndRuns;
                const std::string& before = parts[i - 1].name;
                if (p.sep == "|" && encoded && (anyDecodes || before == "printf" || before == "echo"))
                    return kDecodesAndRuns;
            }
            fetched = fetched || t.fetchers.count(p.name);
            encoded = encoded || t.encoders.count(p.name);
        }
    }
    if (anyDecodes && anyInterpreter) return kDecodesAndRuns;
    if (anyFetcher && (contains(text, "$(") || contains(text, "<(") || contains(text, "`")) && anyInterpreter)
        return kDownloadsAndRuns;
    if (scriptFetches(text) && re.scriptRuns.matches(text)) return "It downloads code and runs it.";
    if (namesBrowserStore(text)) {
        bool onlyListing = true;
        for (const auto& p : parts) onlyListing = onlyListing && (p.name.empty() || p.name == "ls" || p.name == "cd");
        if (!onlyListing) return named("It reads saved browser passwords or cookies. @NAME@ never touches those.");
    }
    if (re.systemRedirect.matches(text) || re.hostRedirect.matches(text)) return kWritesSystem;

    // Process numbers that pgrep or pidof look up are killed.
    bool killsLookedUp = false;
    std::size_t firstListing = parts.size();  // the first ps, whose lines grep and awk pick from
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        killsLookedUp = killsLookedUp || p.name == "kill" || (p.name == "xargs" && hasArg(p.program->args, "kill"));
        if (p.name == "ps" && firstListing == parts.size()) firstListing = i;
    }
    if (shellLoopsThroughNetwork(parts)) return kRemoteShell;

    // A root program put in a variable that then runs as a command: S=sudo; $S ls.
    bool rootInVariable = false;
    bool runsVariable = false;
    for (const auto& p : parts) {
        for (const auto& w : p.words)
            if (const auto eq = w.find('='); eq != std::string::npos && eq > 0 && w[0] != '-')
                rootInVariable = rootInVariable || runsAsRoot(leaf(w.substr(eq + 1)));
        runsVariable = runsVariable || (p.program && p.program->raw.starts_with("$"));
    }
    if (rootInVariable && runsVariable) return kRootRights;

    // Per-part checks.
    std::string wd = "~";
    std::optional<std::string> wdResolved;
    std::optional<bool> homeWord;  // the text holds " ~"
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        // A redirection's target is its first word; spellings such as
        // "//etc" or "/tmp/../etc" are seen through by resolving it.
        if (p.sep == ">" && !p.words.empty() && inSystemFolder(resolve(p.words.front(), wd), true))
            return kWritesSystem;
        // A secret file read or written through a redirection.
        if ((p.sep == ">" || p.sep == "<") && !p.words.empty() && secretValue(p.words.front(), wd, wdResolved))
            return kSecrets;
        if (!p.program) continue;
        const auto& args = p.program->args;
        if (contains(p.program->raw, "$") || nameHasWildcard(p.name)) {
            // Looked up once: every part of a long text may come here.
            if (!homeWord) homeWord = contains(text, " ~");
            bool points = *homeWord;
            for (const auto& a : args) points = points || isDangerousPath(resolve(a, wd));
            if (points) return "It hides the command it runs and points at your home folder.";
        }
        if (p.name.starts_with("mkfs") || p.name.starts_with("newfs") || t.hostFormatters.count(p.name))
            return kFormats;
        const auto operands = operandsOf(args);
        if (p.name == "cd") {
            const bool piped = i + 1 < parts.size() && parts[i + 1].sep == "|";
            if (!piped) {
                wd = (operands.empty() || operands.front() == "-") ? "~" : resolveChild(operands.front(), wd);
                wdResolved.reset();
            }
        } else if (asksForRoot(p, operands)) {
            return kRootRights;
        } else if (killsLookedUp && inSet(p.name, {"pgrep", "pidof"})) {
            if (auto r = killRules(p, operands, self, substitutionFollows(parts, i))) return r;
        } else if (killsLookedUp && i >= firstListing && picksSelf(p, self)) {
            return self.quitSentence();
        } else if (auto r = programRow(parts, i, operands, wd, self)) {
            return r;
        }
        if (!t.keyUsers.count(p.name) && readsSecret(p, wd, wdResolved)) return kSecrets;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> denyReason(std::string_view command, std::string_view selfName, int depth) {
    if (depth > 3) return std::nullopt;
    const Reading first = normalizeNoting(command, false, false);
    if (auto r = denyReason(first.text, command, selfName, depth)) return r;
    if (first.quotedSpace) {
        if (auto r = denyReason(normalizeNoting(command, false, true).text, command, selfName, depth)) return r;
    }
    if (first.quotedBreak) {
        if (auto r = denyReason(normalizeNoting(command, true, false).text, command, selfName, depth)) return r;
    }
    return std::nullopt;
}

// Each reading is also read with its brace groups expanded, so that callers
// giving their own readings see rm -rf {~,x} too.
std::optional<std::string> denyReason(std::string_view normalized, std::string_view raw, std::string_view selfName,
                                      int depth) {
    if (auto r = judgeReading(normalized, raw, selfName, depth)) return r;
    if (contains(normalized, "{") && contains(normalized, ",")) {
        const std::string text(normalized);
        const std::string expanded = expandBraces(text);
        if (expanded != text) return judgeReading(expanded, raw, selfName, depth);
    }
    return std::nullopt;
}

}  // namespace ToviReflex::ShellRisk
