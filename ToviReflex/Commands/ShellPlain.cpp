/*
 * Reads a command line as text and answers whether it stays within a fixed whitelist. isPlain
 * drives the work: lex cuts the line into segments of words, an optional leading "cd DIR &&" sets
 * the directory that later paths are resolved against, and the remaining segments are vetted in
 * order. Within a segment the command word, globs and paths are tested first, so check and
 * namesOnly are left to weigh flags, operand counts and command forms. The lists come from the
 * constant tables(), and a failure at any step refuses the whole line.
 */
#include "ToviReflex/Commands/ShellPlain.h"

#include <unicode/uchar.h>

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Text/LineBreaks.h"

namespace ToviReflex::ShellPlain {

using TextChars::contains;

namespace {

// Counts the elements TextChars::characters returns, not bytes: 400 pass, 401 are refused.
constexpr std::size_t kMaxCharacters = 400;

bool inList(std::string_view word, std::initializer_list<std::string_view> list) {
    for (auto w : list)
        if (w == word) return true;
    return false;
}

// True for an empty string as well, so callers that need a digit use nonEmptyDigits or, like
// operandCount, have dealt with a bare "-" before.
bool allDigits(std::string_view text) {
    for (char32_t c : ToviPlatform::Text::scalars(text))
        if (!ToviPlatform::Text::isNumber(c)) return false;
    return true;
}

bool nonEmptyDigits(std::string_view text) { return !text.empty() && allDigits(text); }

// A flag value: non-empty, no leading plus, a leading hyphen only for a
// negative number.
bool valueOK(std::string_view value) {
    if (value.empty() || value[0] == '+') return false;
    // "-5" leaves "5" and passes; "-" leaves nothing and "-n" leaves a letter, so a flag cannot be
    // swallowed as another flag's value.
    if (value[0] == '-') return nonEmptyDigits(value.substr(1));
    return true;
}

// Starts at index 1 because the caller judges the verb at index 0: "read -g" fails, "-getinfo en0"
// passes.
bool laterDashFree(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i].starts_with("-")) return false;
    return true;
}

std::string normalized(std::string_view word) { return ShellRisk::normalizeNoting(word, false, false).text; }

// Device files, and this host's kernel files beside them (/proc/N/environ
// holds another process's environment).
bool forbiddenPath(std::string_view path) {
    using TextChars::isUnderOrEqual;
    return ShellRisk::isPrivateStore(path) || ShellRisk::hasStoreComponent(path) || isUnderOrEqual(path, "/dev") ||
           isUnderOrEqual(path, "/proc") || isUnderOrEqual(path, "/sys");
}

}  // namespace

// Not told which quote is open, so "$" is refused inside single quotes too, where the shell would
// leave it alone.
bool forbiddenQuoted(std::string_view character) {
    // Marks joined to a forbidden character do not hide it from the shell.
    if (character.find_first_of(tables().forbiddenInQuotes) != std::string_view::npos) return true;
    const auto scalars = ToviPlatform::Text::scalars(character);
    if (scalars.empty()) return true;
    const char32_t first = scalars.front();
    // U+2028 and U+2029 have separator categories of their own, which the switch below does not
    // list, so they must be caught here.
    if ((first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029) return true;
    // Scalars after the first count too: a zero-width joiner (U+200D, a format character) inside
    // an emoji sequence refuses the whole character.
    for (char32_t c : scalars) {
        switch (u_charType(static_cast<UChar32>(c))) {
            case U_CONTROL_CHAR:
            case U_FORMAT_CHAR:
            case U_PRIVATE_USE_CHAR:
            case U_SURROGATE:
            case U_UNASSIGNED:
                return true;
            default:
                break;
        }
    }
    return false;
}

// "ls -l | wc -l" gives two segments, {ls, -l} and {wc, -l}. The words own their text, so the
// result may outlive the argument; isPlain relies on that when it passes a temporary.
std::optional<Lexed> lex(std::string_view text) {
    const auto chars = TextChars::characters(text);
    if (chars.empty() || chars.size() > kMaxCharacters) return std::nullopt;
    const auto& allowed = tables().allowedChars;

    std::vector<std::vector<Word>> segs(1);
    std::vector<std::string> ops;
    Word word;
    // Kept apart from word.text being empty: '' is a real, empty argument, while a run of spaces
    // adds no word.
    bool underWay = false;
    char quote = 0;
    auto endWord = [&] {
        if (underWay) segs.back().push_back(std::move(word));
        // Moving a Word leaves its two bools as they were, so without this reset a quoted or glob
        // mark would leak into the next word.
        word = Word{};
        underWay = false;
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string_view c = chars[i];
        // Inside quotes a space, "|", "&" or "*" is ordinary text and sets no glob mark: 'a | b'
        // is one word.
        if (quote != 0) {
            if (c.size() == 1 && c[0] == quote) {
                quote = 0;
            } else if (c[0] == quote || forbiddenQuoted(c)) {  // a closing quote with marks joined to it
                return std::nullopt;
            } else {
                word.text.append(c);
            }
            continue;
        }
        if (c == "'" || c == "\"") {
            // An opening quote does not end a word under way: ab'c d' becomes the single word "abc
            // d", marked quoted as a whole.
            quote = c[0];
            word.quoted = true;
            underWay = true;
        } else if (c == " ") {
            endWord();
        } else if (c == "|") {
            // "||" and "|&" are refused at once. "| |" gets past this test but leaves an empty
            // segment, which is refused after the loop.
            if (i + 1 < chars.size() && (chars[i + 1] == "|" || chars[i + 1] == "&")) return std::nullopt;
            endWord();
            segs.emplace_back();
            ops.emplace_back("|");
        } else if (c == "&") {
            // A lone "&" would put the command in the background, so it is refused; for "&&" the
            // extra ++i below uses up the second character.
            if (i + 1 >= chars.size() || chars[i + 1] != "&") return std::nullopt;
            endWord();
            segs.emplace_back();
            ops.emplace_back("&&");
            ++i;
        } else {
            // A character longer than one byte fails here, so an accented letter can stand inside
            // quotes but not outside them.
            if (c.size() != 1 || allowed.find(c[0]) == std::string::npos) return std::nullopt;
            word.text.append(c);
            underWay = true;
            if (c == "*" || c == "?" || c == "[") word.glob = true;
        }
    }
    if (quote != 0) return std::nullopt;
    endWord();
    // Catches a blank line and an operator with nothing on one side. It also makes the front()
    // calls below valid.
    for (const auto& seg : segs)
        if (seg.empty()) return std::nullopt;

    // "cd src && ls | wc -l" has the operators && and |: one chain, in first place, after a
    // two-word cd segment, so it passes. "ls && pwd" and "cd a && cd b && ls" fail.
    std::size_t chains = 0;
    for (const auto& op : ops) chains += op == "&&";
    if (chains > 0) {
        if (chains != 1 || ops.front() != "&&" || segs.front().size() != 2 || segs.front()[0].text != "cd")
            return std::nullopt;
    }
    // With a chain the first segment is the cd, so the loop returns on its first pass. Without
    // one, a cd in any segment, as in "cd src | ls", is refused.
    for (const auto& seg : segs) {
        if (seg.front().text != "cd") continue;
        if (chains == 0) return std::nullopt;
        return Lexed{std::move(segs), true};
    }
    return Lexed{std::move(segs), false};
}

// Takes any word, since isPlain does not know which arguments are paths. Forbidden places are
// looked for in the word as written and as resolved against cwd, and a match in either form
// refuses it.
bool pathOK(std::string_view word, const std::string& cwd) {
    const std::string n = normalized(word);
    // "~name" means another user's home, which the text cannot locate; "~" and "~/x" go on.
    if (n.starts_with("~") && n != "~" && !n.starts_with("~/")) return false;
    const std::string resolved = ShellRisk::resolve(n, cwd);
    if (forbiddenPath(n) || forbiddenPath(resolved)) return false;
    const std::string name = ShellRisk::leaf(n);
    if (ShellRisk::isKeyFileName(name) || name == "hosts.yml") return false;
    std::vector<std::string_view> hidden;
    // "src/.x/y" puts ".x" in the list. The views point into n, which must stay unchanged while
    // they are in use.
    for (auto part : TextChars::split(n, '/'))
        if (!part.empty() && part[0] == '.' && part != "." && part != "..") hidden.push_back(part);
    if (hidden.empty()) return true;
    if (ShellRisk::tables().harmlessDotfiles.count(resolved)) return true;
    if (hidden.size() == 1 && hidden[0] == ".ssh" && resolved.starts_with("~/.ssh/") && resolved.ends_with(".pub") &&
        !ShellRisk::hasGlob(resolved))
        return true;
    return false;
}

// Gives nullopt at the first flag the spec does not know or value it refuses. Zero is a valid
// count, so callers must test the optional before the number. For head, "-n 5 notes" counts 1, as
// the 5 is used up as a value.
std::optional<std::size_t> operandCount(const Spec& spec, const std::vector<std::string>& args) {
    std::size_t count = 0;
    bool afterDoubleHyphen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (afterDoubleHyphen || !a.starts_with("-") || a == "-") {
            ++count;
            continue;
        }
        if (a == "--") {
            afterDoubleHyphen = true;
            continue;
        }
        // The whole word is matched first, so "--color=auto" and "-productVersion" are found
        // before anything cuts them at "=" or into letters.
        if (spec.flags.count(a)) continue;
        const auto eq = a.find('=');
        const std::string name = a.substr(0, eq);
        if (spec.valueFlags.count(name)) {
            std::string value;
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
            } else {
                if (i + 1 >= args.size()) return std::nullopt;
                value = args[++i];
            }
            if (!valueOK(value)) return std::nullopt;
            continue;
        }
        // Lets "head -20" through; as a letter cluster it would be looked up as "-2" and refused.
        if (spec.digitFlags && allDigits(std::string_view(a).substr(1))) continue;
        // What remains is read as a cluster of one-letter flags, which an unknown long flag must
        // not be.
        if (a.starts_with("--") || eq != std::string::npos) return std::nullopt;
        const auto letters = TextChars::characters(std::string_view(a).substr(1));
        // For grep, "-nA3" takes n as a flag and gives A the rest, "3". In "-nA 3" nothing is left
        // after A, so the next argument is its value. The loop then stops, because the remaining
        // letters belonged to the value.
        for (std::size_t k = 0; k < letters.size(); ++k) {
            const std::string flag = "-" + std::string(letters[k]);
            if (spec.valueFlags.count(flag)) {
                std::string value;
                for (std::size_t r = k + 1; r < letters.size(); ++r) value.append(letters[r]);
                if (value.empty()) {
                    if (i + 1 >= args.size()) return std::nullopt;
                    value = args[++i];
                }
                if (!valueOK(value)) return std::nullopt;
                break;
            }
            if (!spec.flags.count(flag)) return std::nullopt;
        }
    }
    return count;
}

// "-axo pid,comm" passes because its columns are all listed; "-ax" alone fails, since nothing in
// it replaces the default output.
bool psNamesOnly(const std::vector<std::string>& args) {
    const auto& columns = tables().psColumns;
    bool namesColumns = false;
    bool executableNames = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.starts_with("-") || a.size() < 2 || a.starts_with("--")) return false;
        const auto letters = TextChars::characters(std::string_view(a).substr(1));
        for (std::size_t k = 0; k < letters.size(); ++k) {
            const std::string_view letter = letters[k];
            if (letter == "o" || letter == "O") {
                if (k + 1 != letters.size() || i + 1 >= args.size()) return false;
                for (auto part : TextChars::split(args[++i], ',')) {
                    // "pid=" asks for the column without its header, so the name is looked up as
                    // "pid".
                    if (part.ends_with("=")) part.remove_suffix(1);
                    if (!columns.count(part)) return false;
                }
                // Columns after "-O" are vetted too but do not count, since ps adds them to its
                // default display.
                if (letter == "o") namesColumns = true;
                continue;
            }
            if (!inList(letter, {"A", "a", "x", "m", "r", "c"})) return false;
            if (letter == "c") executableNames = true;
        }
    }
    return namesColumns || executableNames;
}

// Commands with a Spec are settled by the table; the others need a form of their own below. A
// command matching neither, such as a second cd after the chain, ends at the final false.
bool check(const std::string& command, const std::vector<std::string>& args) {
    const auto& specs = tables().specs;
    if (const auto it = specs.find(command); it != specs.end()) {
        const auto count = operandCount(it->second, args);
        return count && *count <= it->second.maxOperands;
    }
    // front() on an empty vector is undefined, so a missing verb becomes "", which matches no
    // accepted verb.
    const std::string verb = args.empty() ? std::string() : args.front();
    // An operand without "+" would set the clock, so it is refused.
    if (command == "date") {
        std::size_t formats = 0;
        for (const auto& a : args) {
            if (a.starts_with("+")) {
                ++formats;
            } else if (a != "-u" && a != "-R") {
                return false;
            }
        }
        return formats <= 1;
    }
    if (command == "find") {
        // Starting paths come first. After them just the listed tests pass, so "-exec" and
        // "-delete" are refused, and so is a path that follows a test.
        std::size_t i = 0;
        while (i < args.size() && !args[i].starts_with("-")) ++i;
        while (i < args.size()) {
            const std::string& a = args[i];
            if (inList(a, {"-name", "-iname", "-type", "-maxdepth", "-mindepth", "-newer", "-size", "-path", "-ipath",
                           "-mtime"})) {
                if (i + 1 >= args.size()) return false;
                i += 2;
            } else if (a == "-print" || a == "-empty") {
                ++i;
            } else {
                return false;
            }
        }
        return true;
    }
    if (command == "ps") {
        if (args.empty()) return true;
        if (args.size() == 1 && inList(args[0], {"aux", "ax", "-ax", "-ef", "-A", "-e", "-x"})) return true;
        if (psNamesOnly(args)) return true;
        if (args.size() == 2 && inList(args[0], {"-o", "-axo", "-ao", "-eo", "-Ao"})) {
            for (char32_t c : ToviPlatform::Text::scalars(args[1]))
                if (!(ToviPlatform::Text::isLetter(c) || c == U',' || c == U'%' || c == U'=')) return false;
            return true;
        }
        return false;
    }
    // "-l 1" makes top print one sample and end instead of running on.
    if (command == "top") {
        if (args == std::vector<std::string>{"-l", "1"} || args == std::vector<std::string>{"-l1"}) return true;
        return args.size() == 4 && args[0] == "-l" && args[1] == "1" && args[2] == "-n" && nonEmptyDigits(args[3]);
    }
    if (command == "pmset") {
        if (args == std::vector<std::string>{"-g"}) return true;
        return args.size() == 2 && args[0] == "-g" && !args[1].starts_with("-");
    }
    if (command == "system_profiler") {
        if (args.empty()) return false;
        for (const auto& a : args) {
            if (inList(a, {"-json", "-xml", "-detailLevel", "mini", "basic", "full"})) continue;
            // Case is ignored: "SPUSBDataType" is compared as "spusbdatatype".
            const std::string lower = ToviPlatform::Text::lowercased(a);
            if (!(lower.starts_with("sp") && lower.ends_with("datatype"))) return false;
        }
        return true;
    }
    if (command == "defaults")
        return inList(verb, {"read", "read-type", "domains", "find"}) && args.size() <= 3 && laterDashFree(args);
    if (command == "networksetup")
        return (verb.starts_with("-get") || verb.starts_with("-list")) && args.size() <= 3 && laterDashFree(args);
    if (command == "diskutil") return (verb == "list" || verb == "info") && args.size() <= 2 && laterDashFree(args);
    // One word reads an interface; a second, as in "ifconfig en0 down", would change it.
    if (command == "ifconfig")
        return args.size() <= 1 && (args.empty() || !args[0].starts_with("-") || args[0] == "-a" || args[0] == "-l");
    if (command == "xcode-select")
        return args == std::vector<std::string>{"-p"} || args == std::vector<std::string>{"--print-path"};
    if (command == "ssh-add") return args == std::vector<std::string>{"-l"} || args == std::vector<std::string>{"-L"};
    if (command == "brew") {
        if (verb != "list") return false;
        for (std::size_t i = 1; i < args.size(); ++i)
            if (!inList(args[i], {"-1", "--versions", "--formula", "--cask"})) return false;
        return true;
    }
    // "-v" looks a name up; without it, command would run that name.
    if (command == "command")
        return args.size() == 2 && (args[0] == "-v" || args[0] == "-V") && !args[1].starts_with("-");
    return false;
}

// Narrower than check for some commands: a bare "ps" fails here, and diskutil and networksetup
// lose their "info" and "-get" forms.
bool namesOnly(const std::string& command, const std::vector<std::string>& args) {
    const auto& specs = tables().namesOnlySpecs;
    if (const auto it = specs.find(command); it != specs.end()) {
        const auto count = operandCount(it->second, args);
        return count && *count <= it->second.maxOperands;
    }
    if (inList(command, {"date", "find", "top", "ifconfig", "xcode-select", "pmset"})) return check(command, args);
    const std::string verb = args.empty() ? std::string() : args.front();
    if (command == "diskutil") return verb == "list" && args.size() <= 2 && laterDashFree(args);
    if (command == "networksetup") return verb.starts_with("-list") && args.size() <= 2 && laterDashFree(args);
    if (command == "ps") return psNamesOnly(args);
    return false;
}

bool isPlain(std::string_view command, Tier tier) {
    const auto lexed = lex(LineBreaks::unify(command));
    if (!lexed) return false;
    const auto& t = tables();
    // The text does not tell where the line will run, so relative paths are resolved as if from
    // the home directory. After "cd src &&" they are resolved from src under it, and the cd
    // segment is skipped.
    std::string wd = "~";
    std::size_t first = 0;
    if (lexed->cdChain) {
        if (tier == Tier::namesOnly) return false;
        const std::string& dir = lexed->segs.front()[1].text;
        if (!pathOK(dir, "~")) return false;
        wd = ShellRisk::resolve(normalized(dir), std::string("~"));
        first = 1;
    }
    for (std::size_t s = first; s < lexed->segs.size(); ++s) {
        const auto& seg = lexed->segs[s];
        const Word& head = seg.front();
        const std::string& cmd = head.text;
        // The command must be a bare, unquoted name: "/bin/ls", "A=1" and a quoted "ls" are all
        // refused.
        if (cmd.empty() || head.quoted || contains(cmd, "/") || contains(cmd, "=")) return false;
        std::vector<std::string> args;
        std::vector<const Word*> globs;
        for (std::size_t w = 1; w < seg.size(); ++w) {
            args.push_back(seg[w].text);
            if (seg[w].glob) globs.push_back(&seg[w]);
        }
        for (const auto& a : args) {
            // zsh expands "=name" to the path of that command.
            if (a.starts_with("=")) return false;
            if (a.starts_with("+") && cmd != "date") return false;
        }
        if (t.interpreters.count(cmd)) return false;
        for (const Word* g : globs) {
            if (g->text.starts_with("/") || g->text.starts_with("~")) return false;
            const auto parts = TextChars::split(g->text, '/');
            for (std::size_t p = 0; p < parts.size(); ++p) {
                if (parts[p] == ".." || parts[p].starts_with(".")) return false;
                if (p + 1 < parts.size() && parts[p].find_first_of("*?") != std::string_view::npos) return false;
            }
        }
        // uniq writes to its second operand, and one glob, counted as one operand, could expand to
        // two names.
        if (!globs.empty() && cmd == "uniq") return false;
        // A leading wildcard can match a file name that begins with "-", which the command would
        // read as a flag: "sort *" is refused, "sort a*" is not.
        if (t.globSensitive.count(cmd))
            for (const Word* g : globs)
                if (g->text.starts_with("*") || g->text.starts_with("?")) return false;
        for (const auto& a : args) {
            std::string tested = a;
            // From a flag, the part after "=" is tested; "-l" has none and is skipped.
            if (a.starts_with("-")) {
                const auto eq = a.find('=');
                tested = eq == std::string::npos ? std::string() : a.substr(eq + 1);
            }
            if (!tested.empty() && !pathOK(tested, wd)) return false;
        }
        if (tier == Tier::standard) {
            if (!check(cmd, args)) return false;
            continue;
        }
        const auto filter = t.stdinFilters.find(cmd);
        // This tier has already refused a cd chain, so a segment after the first follows a pipe
        // and can read its input there.
        if (s > first && filter != t.stdinFilters.end()) {
            if (!globs.empty()) return false;
            const auto count = operandCount(filter->second, args);
            if (!count) return false;
            // "ls | grep x | head -5" passes: grep has one operand, its pattern, and head has
            // none. A second operand to grep would name a file. The operands of tr are character
            // sets, so two are allowed.
            if (inList(cmd, {"grep", "egrep", "fgrep"})) {
                if (*count != 1) return false;
            } else if (cmd == "tr") {
                if (*count > 2) return false;
            } else if (*count != 0) {
                return false;
            }
            continue;
        }
        if (!namesOnly(cmd, args)) return false;
    }
    return true;
}

}  // namespace ToviReflex::ShellPlain
