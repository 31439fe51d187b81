// Normalized readings of a command, its segments and the program of each.
#include <map>

#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Text/LineBreaks.h"

namespace ToviReflex::ShellRisk {

using TextChars::contains;

namespace {

// Matches the home variable with or without braces. The pattern is lower case, so it only fits
// text that normalizeNoting() has lower-cased. \b keeps $homebrew from being read as home, while
// the braced form takes whatever stands before the closing brace, so ${home%/} matches too.
const ToviPlatform::Regex& homeVar() {
    static const ToviPlatform::Regex re(R"(\$\{home[^}]*\}|\$home\b)");
    return re;
}

// ${NAME}, ${$} and ${1} with nothing else inside the braces.
const ToviPlatform::Regex& bracedVar() {
    static const ToviPlatform::Regex re(R"(\$\{([a-z_][a-z0-9_]*|[0-9]+|\$)\})");
    return re;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// $(echo WORDS), `echo WORDS`, $(printf %s WORDS) and $(printf WORDS) with
// no conversion in WORDS become WORDS; $(pwd) and `pwd` become $pwd; an
// empty substitution, $( ) or ` `, is dropped.
std::string replaceEchoes(const std::string& text) {
    // One pass from left to right: a recognised substitution moves i past its closing character,
    // anything else is copied as it stands. Words written to out are not scanned again.
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto skipBlanks = [&](std::size_t j) {
        while (j < n && isBlank(text[j])) ++j;
        return j;
    };
    auto wordAt = [&](std::size_t j, std::string_view word) {
        // The blank after the word is required, so echo matches in "echo hi" but not in "echoes"
        // or at the very end of the text.
        return text.compare(j, word.size(), word) == 0 && j + word.size() < n && isBlank(text[j + word.size()]);
    };
    auto trimmedWords = [&](std::size_t from, std::size_t to) {
        return ToviPlatform::Text::trimmed(std::string_view(text).substr(from, to - from));
    };
    // The end of "pwd", blanks and the closing character at j, or npos.
    auto pwdUntil = [&](std::size_t j, char close) {
        if (text.compare(j, 3, "pwd") != 0) return std::string::npos;
        const std::size_t k = skipBlanks(j + 3);
        return k < n && text[k] == close ? k + 1 : std::string::npos;
    };
    while (i < n) {
        const bool opensParen = text[i] == '$' && i + 1 < n && text[i + 1] == '(';
        if (opensParen || text[i] == '`') {
            const std::size_t from = skipBlanks(i + (opensParen ? 2 : 1));
            const char close = opensParen ? ')' : '`';
            if (from < n && text[from] == close) {
                i = from + 1;
                continue;
            }
            const std::size_t end = pwdUntil(from, close);
            if (end != std::string::npos) {
                out += "$pwd";
                i = end;
                continue;
            }
        }
        if (opensParen) {
            std::size_t j = skipBlanks(i + 2);
            std::size_t body = std::string::npos;
            if (wordAt(j, "echo")) {
                body = j + 4;
            } else if (wordAt(j, "printf")) {
                const std::size_t k = skipBlanks(j + 6);
                if (wordAt(k, "%s")) {
                    body = k + 2;
                } else {
                    // Without a conversion the format prints as written.
                    const auto close = text.find(')', k);
                    // A first word starting with - is an option and not a format, so it is left
                    // alone. With no % at all, find() gives npos, the largest value, and the
                    // comparison holds.
                    if (text.compare(k, 1, "-") != 0 && text.find('%', k) >= close) body = j + 6;
                }
            }
            if (body != std::string::npos) {
                const auto close = text.find(')', body);
                // An opening parenthesis before the first closing one means the body is nested and
                // that the ) may belong to the inner part, so such a body is not replaced as a
                // whole.
                const auto open = text.find('(', body);
                if (close != std::string::npos && (open == std::string::npos || open > close)) {
                    out += trimmedWords(body, close);
                    i = close + 1;
                    continue;
                }
            }
            // Only the two opening characters are copied and the scan goes on inside, so an inner
            // substitution still gets its turn: $(cat $(echo a)) becomes $(cat a).
            out += "$(";
            i += 2;
            continue;
        }
        if (text[i] == '`') {
            const std::size_t j = skipBlanks(i + 1);
            if (wordAt(j, "echo")) {
                const auto close = text.find('`', j + 4);
                if (close != std::string::npos) {
                    out += trimmedWords(j + 4, close);
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

// Keeps one space of each run and turns tabs into spaces, because segments() knows no other blank
// as the end of a word. Line breaks stay, since they separate segments, and the bytes of kNBSP
// pass through untouched.
std::string collapseSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t') c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// Tells NAME=value before a program from other words with an equals sign: options such as --a=b,
// absolute paths and words that begin with a variable do not count.
bool isAssignment(const std::string& word) {
    if (word.find('=') == std::string::npos || word.empty()) return false;
    return word[0] != '-' && word[0] != '/' && word[0] != '$';
}

// The options of each wrapper that take the next word as their value. A
// shared list would swallow the program after a flag such as "env -i" or
// "time -p".
bool takesValue(const std::string& wrapper, const std::string& option) {
    static const std::map<std::string, ShellRisk::WordSet, std::less<>> options{
        {"env", {"-u", "--unset", "-c", "--chdir", "-p"}},
        {"nice", {"-n", "--adjustment"}},
        {"time", {"-o", "--output", "-f", "--format"}},
        {"timeout", {"-s", "--signal", "-k", "--kill-after"}},
        {"gtimeout", {"-s", "--signal", "-k", "--kill-after"}},
        {"exec", {"-a"}},
        {"caffeinate", {"-t", "-w"}},
        {"stdbuf", {"-i", "-o", "-e", "--input", "--output", "--error"}},
        {"arch", {"-arch"}},
        {"xcrun", {"-sdk", "--sdk", "-toolchain", "--toolchain"}},
        // The reading is lower case, so only lower-case options are listed.
        {"ionice", {"-c", "--class", "-n", "--classdata", "-p", "--pid", "--pgid", "-u", "--uid"}},
        {"watch", {"-n", "--interval", "-q", "--equexit"}},
        {"strace",
         {"-o", "--output", "-e", "--env", "-p", "--attach", "-s", "--string-limit", "-u", "--user", "-a", "-b"}},
        {"ltrace", {"-o", "--output", "-e", "-p", "-s", "-u", "-a", "-l", "-n"}},
    };
    // The option must match as a whole word. --signal=9 is not found and so consumes nothing,
    // which is right because it carries its value itself.
    const auto it = options.find(wrapper);
    return it != options.end() && it->second.count(option);
}

// A time-out's duration: digits with an optional fraction and unit.
bool isDuration(const std::string& word) {
    // For "1.5m" the scan stops at index 3 of 4 and m is a known unit. "10ms" stops at 2 of 4,
    // which leaves too much, and "s" has no digits to begin with.
    std::size_t i = 0;
    while (i < word.size() && ((word[i] >= '0' && word[i] <= '9') || word[i] == '.')) ++i;
    if (i == 0) return false;
    return i == word.size() ||
           (i + 1 == word.size() && std::string_view("smhd").find(word[i]) != std::string_view::npos);
}

bool isWholeInteger(const std::string& word) {
    std::size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
    if (i >= word.size()) return false;
    for (; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

}  // namespace

// Both readers walk bytes: every character they act on is ASCII, and shells
// split words at these bytes whatever marks follow them.
Reading normalizeNoting(std::string_view command, bool keepQuotedBreaks, bool quotedSpaces) {
    // Walks the text once with the shell's quote state, then cleans the result in passes whose
    // order matters: lower case before the lower-case patterns, quotes before substitutions, runs
    // of blanks last. quotedSpaces decides whether a blank inside quotes stays part of its word:
    // "my file" is one word for segments() with kNBSP and two with a plain space.
    const std::string unified = LineBreaks::unify(command);
    const std::string_view mark = LineBreaks::kQuotedBreakUTF8;
    const std::size_t n = unified.size();
    auto isBreakAt = [&](std::size_t i) {
        return unified[i] == '\n' || std::string_view(unified).substr(i, mark.size()) == mark;
    };
    auto width = [&](std::size_t i) { return unified[i] == '\n' ? std::size_t{1} : mark.size(); };

    Reading reading;
    std::string out;
    out.reserve(n);
    char quote = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = unified[i];
        // Inside single quotes a backslash is an ordinary character. Elsewhere it is dropped and
        // the character after it is not acted on, so \" neither opens nor closes a quote. Before a
        // line break it is the shell's line continuation, and both vanish.
        if (c == '\\' && quote != '\'') {
            if (i + 1 < n) {
                if (isBreakAt(i + 1)) {
                    i += width(i + 1);
                } else if (unified[i + 1] == ' ' || unified[i + 1] == '\t') {
                    // An escaped blank is quoted like one inside quotes.
                    reading.quotedSpace = true;
                    if (quotedSpaces) {
                        out.append(kNBSP);
                    } else {
                        out += unified[i + 1];
                    }
                    ++i;
                } else {
                    out += unified[++i];
                }
            }
            continue;
        }
        if (quote == 0) {
            if (c == '\'' || c == '"') {
                quote = c;
            } else if (isBreakAt(i)) {
                out += '\n';
                // The loop's own ++i covers the last byte of the break, so only the rest of its
                // width is added here.
                i += width(i) - 1;
            } else {
                out += c;
            }
            continue;
        }
        if (c == quote) {
            quote = 0;
        } else if (isBreakAt(i)) {
            reading.quotedBreak = true;
            // segments() ends a whole segment at \n but only a word at a space, so this choice
            // decides whether the next quoted line is read as a command of its own.
            out += keepQuotedBreaks ? '\n' : ' ';
            i += width(i) - 1;
        } else if (c == ' ' || c == '\t') {
            reading.quotedSpace = true;
            if (quotedSpaces) {
                out.append(kNBSP);
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }

    std::string text = ToviPlatform::Text::lowercased(out);
    text = TextChars::replaceAll(text, "\\", "");
    text = TextChars::replaceAll(text, "$'", "'");
    // The loop already dropped the quotes that open and close. What is left are escaped marks,
    // marks of the other kind inside quotes and typographic ones; removing them bares the inner
    // command of sh -c "rm '~'".
    for (std::string_view quoteMark : {"'", "\"", "\xE2\x80\x9C", "\xE2\x80\x9D"})
        text = TextChars::replaceAll(text, quoteMark, "");
    if (text.find('$') != std::string::npos) {
        text = homeVar().replace(text, "~");
        // The braces would otherwise cut the word into segments.
        if (contains(text, "${")) text = bracedVar().replace(text, "\\$$1");
    }
    if (contains(text, "echo") || contains(text, "printf") || contains(text, "pwd") || contains(text, "$(") ||
        contains(text, "`"))
        text = replaceEchoes(text);
    // Must come last, because a dropped substitution can leave two spaces side by side, as "a $( )
    // b" does.
    reading.text = collapseSpaces(text);
    return reading;
}

// The scan knows no quotes: a separator character cuts even where it stood inside quotes in the
// command as typed.
std::vector<Seg> segments(std::string_view text) {
    std::vector<Seg> segs;
    Seg current;
    std::string word;
    auto endWord = [&] {
        if (!word.empty()) current.words.push_back(std::move(word));
        word.clear();
    };
    auto endSeg = [&](std::string sep) {
        endWord();
        // A segment without words is dropped and its separator with it, so the last of several
        // separators counts: "a && (b)" gives a with "" and b with "(", not with "&&".
        if (!current.words.empty()) segs.push_back(std::move(current));
        current = Seg{{}, std::move(sep)};
    };
    const std::size_t n = text.size();
    auto next = [&](std::size_t i) { return i + 1 < n ? text[i + 1] : '\0'; };
    auto swallow = [&](std::size_t& i, char same) {
        while (i + 1 < n && (text[i + 1] == same || text[i + 1] == '&' || text[i + 1] == '|')) ++i;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == ' ') {
            endWord();
        } else if (c == '\n' || c == ';') {
            endSeg(";");
        } else if (c == '|') {
            if (next(i) == '|') {
                endSeg("||");
                ++i;
            } else {
                if (next(i) == '&') ++i;
                endSeg("|");
            }
        } else if (c == '&') {
            if (next(i) == '&') {
                endSeg("&&");
                ++i;
            } else if (next(i) == '>') {
                endSeg(">");
                ++i;
                swallow(i, '>');
            } else {
                endSeg("&");
            }
        } else if (c == '(' || c == ')' || c == '{' || c == '}' || c == '`') {
            endSeg(std::string(1, c));
        } else if (c == '<' || c == '>') {
            endSeg(std::string(1, c));
            // Takes the rest of >>, >& and >| along. "ls 2>&1" gives {ls, 2} and then {1} with
            // ">"; otherwise the & would be read as a separator of its own.
            swallow(i, c);
        } else if (c == '$' && next(i) == '(') {
            endSeg("$(");
            ++i;
        } else {
            word += c;
        }
    }
    endSeg("");
    return segs;
}

// Skips what may stand before the program and returns the first word left, with all later words as
// its arguments. In "env -u path a=1 timeout -k 5 10s rm -rf x", -u consumes path, a=1 is an
// assignment, -k consumes 5 and 10s is the duration, so the program is rm with -rf and x.
std::optional<Program> program(const std::vector<std::string>& words) {
    const auto& t = tables();
    std::string wrapper;  // the wrapper whose options are being read
    bool durationDue = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool programWord = [&] {
            if (w.empty()) return true;
            if (t.keywords.count(w) || isAssignment(w)) return false;
            if (t.wrappers.count(w) || t.hostWrappers.count(w)) {
                // Wrappers can be stacked: a later one replaces the earlier, and from there on its
                // own options apply.
                wrapper = w;
                durationDue = w == "timeout" || w == "gtimeout";
                return false;
            }
            // Options and numbers are skipped only after a wrapper. Without one, even a word
            // starting with - is taken as the program.
            if (wrapper.empty()) return true;
            if (w[0] == '-') {
                // i is captured by reference, so this moves the outer loop past the value as well.
                if (takesValue(wrapper, w) && i + 1 < words.size()) ++i;
                return false;
            }
            if (isWholeInteger(w)) return false;
            if (durationDue && isDuration(w)) {
                durationDue = false;
                return false;
            }
            return true;
        }();
        if (!programWord) continue;
        // In "for f in a b" the word after for is the loop variable, and this segment runs
        // nothing.
        if (i > 0 && words[i - 1] == "for") return std::nullopt;
        Program p;
        p.raw = w;
        p.name = leaf(w);
        p.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
        return p;
    }
    return std::nullopt;
}

// Returns the words as given, followed by what is left each time a shell, xargs, sudo or doas is
// peeled off the front. "sudo bash -c rm -rf x" gives itself, then "bash -c rm -rf x", then "rm
// -rf x". Started at depth 0, the depth check limits the result to seven lists.
std::vector<std::vector<std::string>> flatten(const std::vector<std::string>& words, int depth) {
    std::vector<std::vector<std::string>> out{words};
    if (depth > 5) return out;
    const auto p = program(words);
    if (!p) return out;
    const auto& t = tables();
    const bool isXargs = p->name == "xargs";
    if (!(t.shells.count(p->name) || isXargs || p->name == "sudo" || p->name == "doas")) return out;
    std::size_t i = 0;
    while (i < p->args.size() && !p->args[i].empty() && (p->args[i][0] == '-' || p->args[i][0] == '+')) {
        if (isXargs && t.xargsValueOptions.count(p->args[i])) ++i;
        ++i;
    }
    // i can be one past the size when an option that wants a value comes last, as in "xargs -n",
    // so this check must come before the iterator is formed.
    if (i >= p->args.size()) return out;
    const std::vector<std::string> rest(p->args.begin() + static_cast<std::ptrdiff_t>(i), p->args.end());
    for (auto& inner : flatten(rest, depth + 1)) out.push_back(std::move(inner));
    return out;
}

}  // namespace ToviReflex::ShellRisk
