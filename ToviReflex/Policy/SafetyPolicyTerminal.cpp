/*
 * Works out what stands at the prompt of a terminal from its raw screen text, and whether typing
 * would land in a terminal at all. terminalText drives the reading: uncut removes a shortened
 * head, promptStarts and walk find the line where the current command begins, and joinLines later
 * rebuilds that command from its wrapped lines. The result carries a reading state, and promptLine
 * gives text only when that state is readable. promptReadings instead collects several possible
 * readings. terminalTarget is the separate check on app and focus, with a middle answer for cases
 * it cannot settle.
 */
#include <algorithm>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/KnownCommands.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;
using ToviCore::Observation;
using ToviCore::UIElementInfo;
using namespace PolicyText;

namespace {

constexpr std::string_view kEllipsis = "\u2026";
// Line feed, U+10FFFD, "[… cut …]", U+10FFFD, line feed.
constexpr std::string_view kCutMarker = "\n\xF4\x8F\xBF\xBD[\u2026 cut \u2026]\xF4\x8F\xBF\xBD\n";
// Limits both the upward search for prompts and the walk back over joined lines, so a long
// scrollback costs a bounded amount of work.
constexpr std::size_t kMaxJoins = 32;

// Matches common prompts at the start of a line, after optional bracketed groups such as "(venv)
// ". In "me@mac ~ % ls" it takes "me@mac ~ %". The lookahead demands whitespace or the line's end
// after the prompt, so "$HOME" is not read as a "$" prompt.
const ToviPlatform::Regex& promptAtStart() {
    static const ToviPlatform::Regex re(
        "^(?:[(\\[][^()\\[\\]\\n]{0,40}[)\\]]\\s*)*(?:\u279C\\s+\\S+(?:\\s+git:\\([^)\\s]*\\))?(?:\\s+\u2717)?|"
        "[\u276F\u279C\u03BB$%]|[\\w.+-]+@[\\w.-]+[^\\n]*?[%$#>\u276F\u279C\u03BB\u00BB]|"
        "[~/][^\\n]*?[%$#>\u276F\u279C\u03BB\u00BB]|"
        "[\\w.-]*[A-Za-z][\\w.-]*:[^\\n]*?\\s[\\w.-]*[A-Za-z][\\w.-]*[$#%]|[\\w.-]*[A-Za-z][\\w.-]*[%$#>])(?=\\s|$)");
    return re;
}

const ToviPlatform::Regex& ohMyZsh() {
    static const ToviPlatform::Regex re("^\u279C  \\S+ git:\\([^)\\s]*\\) (\u2717 )?");
    return re;
}

const ToviPlatform::Regex& ohMyZshBare() {
    static const ToviPlatform::Regex re("^\u279C  (\\S+)(?: |$)");
    return re;
}

// Byte length of the first n characters (the whole text when shorter).
std::size_t clusterBytes(std::string_view s, std::size_t n) {
    // In ASCII each byte is one character, except that a CR LF pair forms a single one, so such
    // text takes the slow path.
    if (TextChars::isASCII(s) && s.find("\r\n") == std::string_view::npos) return std::min(n, s.size());
    // Only a window of the text is segmented, starting at 1344 bytes for 160 characters and
    // doubling until it is enough.
    std::size_t window = std::min(s.size(), n * 8 + 64);
    while (true) {
        const auto b = Text::clusterBoundaries(s.substr(0, window));
        // One boundary beyond the n-th is required, because the window's end may fall inside a
        // character and make the last boundary false.
        if (b.size() > n + 1 || window == s.size()) return b.size() > n ? b[n] : s.size();
        window = std::min(s.size(), window * 2);
    }
}

// At least n characters.
bool hasAtLeast(std::string_view s, std::size_t n) {
    // A character takes at least one byte, so fewer than n bytes settles it without segmenting.
    if (s.size() < n) return false;
    return clusterBytes(s, n) <= s.size() && Text::clusterCount(s.substr(0, clusterBytes(s, n))) >= n;
}

std::size_t characterCount(std::string_view s) {
    if (TextChars::isASCII(s) && s.find("\r\n") == std::string_view::npos) return s.size();
    return Text::clusterCount(s);
}

bool isBlankByte(char c) { return c == ' ' || c == '\t'; }

bool hasNonWhitespace(std::string_view line) {
    for (char32_t c : Text::scalars(line))
        if (!Text::isWhiteSpace(c)) return true;
    return false;
}

// Judges a character by its first code point, as isLetterChar does, so a letter with a combining
// accent still counts as a letter.
bool isWhitespaceChar(std::string_view c) {
    const auto sc = Text::scalars(c);
    return !sc.empty() && Text::isWhiteSpace(sc[0]);
}

bool isLetterChar(std::string_view c) {
    const auto sc = Text::scalars(c);
    return !sc.empty() && Text::isLetter(sc[0]);
}

bool continuationMatches(std::string_view line) {
    if (line.empty()) return false;
    const char c = line[0];
    // The pattern can begin only with ">" or a lower-case letter, so this cheap test spares most
    // lines the regex.
    if (c != '>' && !(c >= 'a' && c <= 'z')) return false;
    return SafetyPolicy::continuationPrompt().firstMatch(line).has_value();
}

std::string skipLeadingBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlankByte(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string skipLeadingSpaces(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return std::string(s.substr(i));
}

// A trailing backslash is not covered here; callers test for it with endsInContinuation.
bool opensContinuation(const SafetyPolicy::LineScan& scan) { return scan.quote.has_value() || scan.op; }

std::string labelAndRole(const UIElementInfo& e) { return Text::lowercased(e.label + " " + e.role); }

}  // namespace

// Matches the shell's own continuation prompts, such as "> ", "dquote> " or "cmdand quote> ". A
// space or the line's end must follow, so the redirection ">file" does not match.
const ToviPlatform::Regex& SafetyPolicy::continuationPrompt() {
    static const ToviPlatform::Regex re(
        "^(?:(?:quote|dquote|bquote|cmdand|cmdor|pipe|subsh|cursh|cmdsubst|mathsubst|heredoc|heredocd|array|function|"
        "braceparam|math|for|foreach|while|until|if|then|else|elif|case|select|repeat|always) ?)*>(?: |$)");
    return re;
}

// The empty string covers elements that report no role. In an editor, focus on one of these roles
// leads terminalTarget to answer maybeTerminal.
const SafetyPolicy::WordSet& SafetyPolicy::unclearRoles() {
    static const WordSet set{"textarea", "group",      "unknown", "generic",  "",          "scrollarea",
                             "webarea",  "statictext", "text",    "textview", "layoutarea"};
    return set;
}

const SafetyPolicy::WordSet& SafetyPolicy::terminalLikeWords() {
    static const WordSet set{"terminal", "console", "shell", "repl", "xterm", "tty", "pty"};
    return set;
}

// --- Lines -----------------------------------------------------------------------

SafetyPolicy::LineScan SafetyPolicy::scanLine(std::string_view line, std::optional<char> from, bool prose) {
    const auto chars = TextChars::characters(line);
    std::optional<char> quote = from;
    bool escape = false;
    std::string_view last, beforeLast;
    auto remember = [&](std::string_view c) {
        beforeLast = last;
        last = c;
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string_view c = chars[i];
        if (escape) {
            escape = false;
            // A placeholder stands in for the escaped character, so a line ending in "\|" is not
            // taken to end in a pipe.
            remember("x");
            continue;
        }
        // Must come before the backslash test, since a backslash inside single quotes is an
        // ordinary character.
        if (quote == '\'') {
            if (c == "'") {
                quote.reset();
                remember(c);
            }
            continue;
        }
        if (c == "\\") {
            if (i + 1 == chars.size()) return LineScan{quote, true, false};
            escape = true;
            continue;
        }
        if (quote == '"') {
            if (c == "\"") {
                quote.reset();
                remember(c);
            }
            continue;
        }
        // A "#" starts a comment only at the start of a word, so "a#b" goes on. The characters
        // before the comment still count: "ls | # note" ends in an operator.
        if (c == "#") {
            if (i == 0) break;
            const std::string_view p = chars[i - 1];
            if (isWhitespaceChar(p) ||
                (p.size() == 1 && std::string_view(";&|()").find(p[0]) != std::string_view::npos))
                break;
        }
        if (c == "'" || c == "\"") {
            const bool apostrophe = prose && c == "'" && i > 0 && i + 1 < chars.size() && isLetterChar(chars[i - 1]) &&
                                    isLetterChar(chars[i + 1]);
            if (!apostrophe) {
                quote = c[0];
                continue;
            }
        }
        if (!isWhitespaceChar(c)) remember(c);
    }
    if (quote) return LineScan{quote, false, false};
    // "|", "||", "|&" and "&&" wait for another line. A single "&" sends the command to the
    // background and completes it.
    const bool op = last == "|" || (last == "&" && (beforeLast == "&" || beforeLast == "|"));
    return LineScan{std::nullopt, false, op};
}

// Removes a custom continuation prompt by its looks: a first word of up to 12 characters that is
// all prompt glyphs, or has two or more characters and ends in ">". "... print(x)" becomes
// "print(x)" and "sql> select" becomes "select". Any other line comes back unchanged, with its
// leading spaces, so callers detect a hit by comparing the result with the input.
std::string SafetyPolicy::stripGuessedPS2(std::string_view line) {
    const std::string rest = skipLeadingSpaces(line);
    const std::size_t end = rest.find(' ');
    const std::string_view word = std::string_view(rest).substr(0, end);
    const std::size_t count = characterCount(word);
    if (word.empty() || count > 12) return std::string(line);
    static const std::string glyphs = "\u2219\u00B7\u2022>\u00BB\u203A\u2192|.:\u2026-+=";
    bool allGlyphs = true;
    for (std::string_view c : TextChars::characters(word))
        if (glyphs.find(c) == std::string::npos || c.empty()) {
            allGlyphs = false;
            break;
        }
    if (allGlyphs || (count >= 2 && word.back() == '>'))
        return end == std::string::npos ? std::string() : skipLeadingSpaces(std::string_view(rest).substr(end));
    return std::string(line);
}

bool SafetyPolicy::startsLikePS2(std::string_view line) {
    return (!line.empty() && isBlankByte(line[0])) || stripGuessedPS2(line) != line;
}

// Lines that could continue a command are refused first, so a continuation prompt never counts as
// the start of one. Only the first 160 characters are searched, and the returned prompt leaves out
// the space after it.
std::optional<std::string> SafetyPolicy::promptOf(std::string_view line) {
    if (line.empty() || isBlankByte(line[0]) || continuationMatches(line)) return std::nullopt;
    if (stripGuessedPS2(line) != line) return std::nullopt;
    const std::string head(line.substr(0, clusterBytes(line, 160)));
    auto m = promptAtStart().firstMatch(head);
    if (!m) return std::nullopt;
    return m->group(head, 0);
}

// Far looser than promptOf: a prompt glyph and a space anywhere in the first 160 characters is
// enough, so output like "100% done" passes too. terminalText uses it only to drop trailing blank
// lines and to stop a join.
bool SafetyPolicy::looksLikePrompt(std::string_view line) {
    if (continuationMatches(line) || startsLikePS2(line)) return false;
    const std::string_view head = line.substr(0, clusterBytes(line, 160));
    for (std::string_view end : {"% ", "$ ", "# ", "\u276F", "\u279C", "> ", "\u03BB ", "\u00BB "})
        if (contains(head, end)) return true;
    const std::string t = Text::trimmed(line, Text::CharSet::whitespaces);
    for (std::string_view end : {"%", "$", "#", ">", "\u276F", "\u279C", "\u03BB", "\u00BB"})
        if (t.ends_with(end)) return true;
    return false;
}

// Recognizes text that was shortened before it arrived. With a cut marker in the middle, only the
// part after it is kept, since the newest lines are at the end.
SafetyPolicy::Uncut SafetyPolicy::uncut(std::string_view text) {
    const std::string marked = std::string(kEllipsis) + std::string(kCutMarker);
    if (hasAtLeast(text, 301)) {
        const std::size_t from = clusterBytes(text, 297);
        const std::size_t to = clusterBytes(text, 300);
        // The marker counts only if it begins 297 to 300 characters in, so the same text printed
        // further down is left alone.
        const std::size_t at = text.find(marked, from);
        if (at != std::string_view::npos && at <= to) {
            std::string_view rest = text.substr(at + marked.size());
            bool midLine = false;
            // An ellipsis right after the marker means the kept part begins inside a line, so its
            // first line is incomplete.
            if (rest.starts_with(kEllipsis)) {
                rest.remove_prefix(kEllipsis.size());
                midLine = true;
            }
            return Uncut{unifyLineBreaks(rest), true, midLine, false};
        }
    }
    // Long text that ends in an ellipsis may have lost its newest lines, so terminalText overrides
    // the result with unknownCut.
    const bool unknown = hasAtLeast(text, 300) && text.ends_with(kEllipsis);
    return Uncut{unifyLineBreaks(text), false, false, unknown};
}

// Checks whether a command that begins at from is still going on the last line. For "$ echo 'a"
// and then "b'", the open quote carries the walk over and closes there, giving reaches true and
// open false. For "$ ls" followed by output, nothing continues and reaches is false.
SafetyPolicy::Walk SafetyPolicy::walk(const std::vector<std::string>& lines, std::size_t from, bool prompt) {
    std::optional<char> quote;
    for (std::size_t k = from; k < lines.size(); ++k) {
        std::string_view text = lines[k];
        // The prompt is removed first, so that a quote or "#" inside it does not disturb the scan.
        if (k == from && prompt)
            if (auto p = promptOf(lines[k])) text = text.substr(p->size());
        const LineScan scan = scanLine(text, quote, false);
        quote = scan.quote;
        if (k + 1 == lines.size()) return Walk{true, quote.has_value()};
        if (quote || scan.backslash) continue;
        if (continuationMatches(lines[k + 1])) continue;
        if (!scan.op) return Walk{false, false};
        // A trailing operator expects more input, but a fresh prompt on the next line shows that
        // the command ended.
        if (promptOf(lines[k + 1])) return Walk{false, false};
    }
    return Walk{false, false};
}

// Lists the prompt lines whose command reaches the last line, lowest first and at most four, each
// with whether a quote is still open.
std::vector<std::pair<std::size_t, bool>> SafetyPolicy::promptStarts(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::size_t, bool>> out;
    if (lines.empty()) return out;
    const std::size_t last = lines.size() - 1;
    const std::size_t lowest = last >= kMaxJoins ? last - kMaxJoins : 0;
    for (std::size_t k = last + 1; k-- > lowest;) {
        if (!promptOf(lines[k])) continue;
        const Walk w = walk(lines, k, true);
        if (!w.reaches) continue;
        out.emplace_back(k, w.open);
        if (out.size() == 4) break;
    }
    return out;
}

// Guesses whether the terminal wrapped the line above at its width. That line must have at least
// 40 characters, be as long as any other, and not already continue by shell syntax. If so, the
// command may really begin further up.
bool SafetyPolicy::softWrapped(const std::vector<std::string>& lines, std::size_t before) {
    if (before == 0 || before > lines.size()) return false;
    const std::string& line = lines[before - 1];
    const std::size_t length = characterCount(line);
    if (length < 40 || endsInContinuation(line) || opensContinuation(scanLine(line, std::nullopt, true))) return false;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != before - 1 && characterCount(lines[i]) > length) return false;
    return true;
}

// Rebuilds one logical command: "echo a &&" followed by "> echo b" gives "echo a && echo b". With
// guessPS2 set, prompts recognized only by their looks are removed as well.
std::string SafetyPolicy::joinLines(const std::vector<std::string>& lines, std::size_t from, bool guessPS2) {
    if (from >= lines.size()) return {};
    std::string out = lines[from];
    std::optional<char> quote = scanLine(out, std::nullopt, false).quote;
    for (std::size_t i = from + 1; i < lines.size(); ++i) {
        std::string x = lines[i];
        if (continuationMatches(x))
            if (auto m = continuationPrompt().firstMatch(x)) x = x.substr(m->range().end());
        if (guessPS2) x = stripGuessedPS2(x);
        // The open quote is tested first. A line break inside quotes belongs to the text and is
        // kept as a special mark, while a trailing backslash outside them disappears and joins the
        // lines directly.
        if (quote) {
            out += kQuotedBreakUTF8;
            out += x;
        } else if (endsInContinuation(out)) {
            out.pop_back();
            out += x;
        } else {
            out += ' ';
            out += x;
        }
        quote = scanLine(x, quote, false).quote;
    }
    return out;
}

// --- Reading a terminal text ----------------------------------------------------------

TerminalText SafetyPolicy::terminalText(std::string_view value) {
    TerminalText t;
    Uncut u = uncut(value);
    t.cut = u.cut;
    t.midLine = u.midLine;
    t.lines = split(u.text, '\n', true);
    auto& lines = t.lines;

    // Trailing blank lines.
    std::optional<std::size_t> lastFull;
    for (std::size_t k = lines.size(); k-- > 0;)
        if (hasNonWhitespace(lines[k])) {
            lastFull = k;
            break;
        }
    // Blank lines below a waiting prompt are just empty screen and are dropped. After an
    // unfinished line one blank line stays, as the command now continues on it. Blank lines after
    // ordinary output remain.
    if (lastFull && *lastFull + 1 < lines.size()) {
        const std::string& l = lines[*lastFull];
        if (!endsInContinuation(l) && !opensContinuation(scanLine(l, std::nullopt, false))) {
            if (looksLikePrompt(l) || continuationMatches(l)) lines.resize(*lastFull + 1);
        } else {
            lines.resize(*lastFull + 2);
        }
    }
    if (lines.size() == 1 && lines[0].empty()) lines.clear();
    if (lines.empty()) {
        t.reading = u.unknown ? TerminalText::Reading::unknownCut : TerminalText::Reading::readable;
        return t;
    }

    // Walking back over joins.
    const std::size_t last = lines.size() - 1;
    std::size_t k = last;
    bool tooLong = false;
    std::size_t steps = 0;
    while (k > 0) {
        // The line above is scanned as prose because it may be output, where an apostrophe is no
        // quote. A line that looks like a prompt ends the join, but a backslash or a continuation
        // prompt joins regardless.
        const bool continues =
            endsInContinuation(lines[k - 1]) || continuationMatches(lines[k]) ||
            (opensContinuation(scanLine(lines[k - 1], std::nullopt, true)) && !looksLikePrompt(lines[k]));
        if (!continues) break;
        if (steps == kMaxJoins) {
            tooLong = true;
            k = last - kMaxJoins;
            break;
        }
        --k;
        ++steps;
    }
    const std::size_t w = k;

    const auto starts = promptStarts(lines);
    using R = TerminalText::Reading;
    if (starts.empty()) {
        t.start = w;
        if (tooLong) {
            t.reading = R::tooManyLines;
        } else if (w == 0 && t.cut) {
            // The walk went up to the first kept line, so the command may begin in the part that
            // was cut away.
            t.reading = R::headCut;
        } else {
            const Walk fw = walk(lines, w, false);
            // A start line with a continuation prompt belongs to a command whose beginning is not
            // on screen.
            if (!fw.reaches || fw.open || continuationMatches(lines[w]))
                t.reading = R::unfinished;
            else if (softWrapped(lines, w))
                t.reading = R::softWrap;
            else
                t.reading = R::readable;
        }
    } else {
        std::optional<std::size_t> chosen;
        // The starts run from the bottom up, so this takes the lowest one without an open quote.
        // If every one is open, the lowest is used and the reading is openQuote.
        for (const auto& [index, open] : starts)
            if (!open) {
                chosen = index;
                break;
            }
        t.reading = chosen ? R::readable : R::openQuote;
        t.start = chosen ? *chosen : starts.front().first;
        for (const auto& s : starts)
            if (s.first != t.start) t.otherStarts.push_back(s.first);
        if (w < t.start && std::find(t.otherStarts.begin(), t.otherStarts.end(), w) == t.otherStarts.end())
            t.otherStarts.push_back(w);
        // The first line is incomplete here, so what looks like its prompt may be the tail of
        // something longer.
        if (t.start == 0 && t.cut && t.midLine) t.reading = R::headCut;
    }
    // Comes last, so that it replaces whatever was concluded above.
    if (u.unknown) t.reading = R::unknownCut;
    return t;
}

// Gives a second view of the last eight lines, for when it reaches further up than start. With 20
// lines the view begins at line index 12: a start of 15 yields a window, while a start of 10
// yields none, as the main reading already covers it.
std::optional<TerminalText::Window> TerminalText::window() const {
    if (lines.empty()) return std::nullopt;
    const std::size_t count = lines.size();
    const std::size_t low = count > 8 ? count - 8 : 0;
    std::optional<std::size_t> taken;
    for (std::size_t k = count; k-- > low;) {
        if (!SafetyPolicy::promptOf(lines[k])) continue;
        if (k == start) return std::nullopt;
        if (k == 0 && cut) continue;
        // A prompt below an unfinished line may be part of that command's text, so it is passed
        // over.
        if (k > 0) {
            const std::string& above = lines[k - 1];
            if (SafetyPolicy::endsInContinuation(above) ||
                opensContinuation(SafetyPolicy::scanLine(above, std::nullopt, true)))
                continue;
        }
        taken = k;
        break;
    }
    std::size_t from;
    bool anchored = false;
    if (taken) {
        if (*taken > start) return std::nullopt;
        from = *taken;
        // Anchored means that nothing between the prompt and the last line looks like output. With
        // the prompt on one of the last two lines, no line lies between.
        if (*taken + 2 >= count) {
            anchored = true;
        } else {
            anchored = true;
            for (std::size_t i = *taken + 1; i + 1 < count; ++i) {
                const std::string& l = lines[i];
                if (!(continuationMatches(l) || (!l.empty() && isBlankByte(l[0])) ||
                      SafetyPolicy::stripGuessedPS2(l) != l)) {
                    anchored = false;
                    break;
                }
            }
        }
    } else {
        if (low >= start) return std::nullopt;
        from = low;
    }
    Window out;
    out.anchored = anchored;
    out.text.push_back(SafetyPolicy::joinLines(lines, from, false));
    std::string guessed = SafetyPolicy::joinLines(lines, from, true);
    if (guessed != out.text.front()) out.text.push_back(std::move(guessed));
    return out;
}

// Returns every plausible text at the prompt, for checks that must not depend on one
// interpretation. Four base readings come first, then whatever follows each prompt ending in them,
// so "me@mac ~ % ls" also yields "ls". A missing or empty element gives one empty reading, never
// an empty list.
std::vector<std::string> SafetyPolicy::promptReadings(const UIElementInfo* element) {
    if (!element || element->value.empty()) return {""};
    const TerminalText t = terminalText(element->value);
    std::vector<std::string> base;
    auto addBase = [&](std::string s) {
        if (std::find(base.begin(), base.end(), s) == base.end()) base.push_back(std::move(s));
    };
    addBase(joinLines(t.lines, t.start, false));
    addBase(joinLines(t.lines, t.start, true));
    const std::string lastLine = t.lines.empty() ? std::string() : t.lines.back();
    addBase(lastLine);
    addBase(stripGuessedPS2(lastLine));
    std::vector<std::string> out = base;
    static const std::string_view ends[] = {"% ", "$ ",      "# ", "\u276F ", "\u279C ",
                                            "> ", "\u2717 ", ") ", "\u03BB ", "\u00BB "};
    for (const std::string& reading : base) {
        // At most 24 readings are produced, and those over 512 characters are not cut up further,
        // which bounds the work on crowded screens.
        if (out.size() >= 24) break;
        if (characterCount(reading) > 512) continue;
        for (std::string_view end : ends) {
            std::size_t at = 0;
            while (out.size() < 24 && (at = reading.find(end, at)) != std::string::npos) {
                at += end.size();
                std::string after = reading.substr(at);
                if (std::find(out.begin(), out.end(), after) == out.end()) out.push_back(std::move(after));
            }
        }
    }
    if (out.size() > 24) out.resize(24);
    return out;
}

// Cuts the title at its separators and takes the last path part: "~/src/app — zsh" gives "app".
std::optional<std::string> SafetyPolicy::titleFolder(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    std::string t = Text::trimmed(*title, Text::CharSet::whitespaces);
    if (t.empty()) return std::nullopt;
    for (std::string_view sep : {" \u2014 ", " \u2013 ", " - ", " ("})
        if (std::size_t at = t.find(sep); at != std::string::npos) t.resize(at);
    const auto pieces = split(t, '/', false);
    std::string out = pieces.empty() ? t : pieces.back();
    if (out.empty()) return std::nullopt;
    return out;
}

// Returns the text typed after the prompt. An empty string means a prompt with nothing typed,
// while nullopt means the screen could not be read with confidence.
std::optional<std::string> SafetyPolicy::promptLine(const UIElementInfo& element,
                                                    const std::optional<std::string>& title) {
    const TerminalText t = terminalText(element.value);
    if (t.reading != TerminalText::Reading::readable) return std::nullopt;
    const std::string line = joinLines(t.lines, t.start, false);
    if (Text::trimmed(line, Text::CharSet::whitespaces).empty()) return std::nullopt;
    if (auto m = ohMyZsh().firstMatch(line)) return skipLeadingBlanks(std::string_view(line).substr(m->range().end()));
    if (auto m = ohMyZshBare().firstMatch(line)) {
        const std::string folder = m->group(line, 1);
        const std::string rest = skipLeadingBlanks(std::string_view(line).substr(m->range().end()));
        if (folder == "~") return rest;
        // After a bare arrow, the first word can be a folder or the command itself. In "➜  git
        // status", "git" is a known command, so it is kept. An unknown word is dropped only when
        // nothing follows it or the window title names the same folder.
        if (!KnownCommands::isCommand(folder)) {
            if (Text::trimmed(rest, Text::CharSet::whitespaces).empty()) return rest;
            if (auto tf = titleFolder(title); tf && *tf == folder) return rest;
        }
    }
    static const std::string_view ends[] = {"% ", "$ ", "# ", "\u276F ", "\u279C ", "> ", "\u276F", "\u279C"};
    std::size_t best = std::string::npos;
    std::size_t bestLength = 0;
    for (std::string_view end : ends) {
        const std::size_t at = line.find(end);
        // The earliest prompt ending wins, so a "> " redirection later in the command does not cut
        // it short.
        if (at != std::string::npos && at < best) {
            best = at;
            bestLength = end.size();
        }
    }
    if (best == std::string::npos) return skipLeadingBlanks(line);
    return skipLeadingBlanks(std::string_view(line).substr(best + bestLength));
}

// Stricter than a readable state alone: the start line must also show a recognized prompt, which
// plain text output lacks.
bool SafetyPolicy::readsAsShellPrompt(const UIElementInfo* element) {
    if (!element || element->secure) return false;
    const TerminalText t = terminalText(element->value);
    return t.reading == TerminalText::Reading::readable && t.start < t.lines.size() && promptOf(t.lines[t.start]);
}

// Returns at most four pointers into the observation's elements, so the observation has to outlive
// the result.
std::vector<const UIElementInfo*> SafetyPolicy::visibleTerminals(const Observation* o) {
    std::vector<const UIElementInfo*> out;
    if (!o) return out;
    for (const UIElementInfo& e : o->elements) {
        if (out.size() == 4) break;
        if (!e.secure && !e.value.empty() && contains(labelAndRole(e), "terminal")) out.push_back(&e);
    }
    return out;
}

bool SafetyPolicy::namesTerminalLike(const UIElementInfo& e) {
    // "xterm" is accepted inside a longer word, while the other terms must match a whole word, so
    // "shellfish" does not count as a shell.
    if (contains(labelAndRole(e), "xterm")) return true;
    for (const std::string* text : {&e.role, &e.label})
        for (const std::string& w : labelWords(*text))
            if (terminalLikeWords().count(w)) return true;
    return false;
}

bool SafetyPolicy::isEditorPaneLabel(std::string_view label) {
    const std::string l = Text::trimmed(Text::lowercased(label), Text::CharSet::whitespaces);
    if (l == "editor") return true;
    for (std::string_view head :
         {"editor content", "editor for ", "source editor", "code editor", "editor,", "editor -", "editor \u2014"})
        if (l.starts_with(head)) return true;
    return false;
}

bool SafetyPolicy::isCodePane(const UIElementInfo& e) {
    return lowerRole(e) == Roles::textArea && !namesTerminalLike(e) && isEditorPaneLabel(e.label);
}

// Catches a terminal in an app that is on no list, by a last line that ends in a waiting prompt.
// Only line breaks are trimmed from the end, because the space after the glyph is part of the
// test.
bool SafetyPolicy::looksLikeUnlistedTerminal(const UIElementInfo& e, const Observation& o) {
    if (lowerRole(e) != Roles::textArea || e.secure || e.value.empty()) return false;
    if (ToviCore::KnownBrowsers::isBrowser(o.app) || isCodeHost(o.app) || isKnownPlainApp(&o)) return false;
    std::string v = unifyLineBreaks(e.value);
    while (!v.empty() && v.back() == '\n') v.pop_back();
    const std::size_t at = v.rfind('\n');
    const std::string_view lastLine =
        at == std::string::npos ? std::string_view(v) : std::string_view(v).substr(at + 1);
    for (std::string_view end : {"% ", "$ ", "# ", "\u276F ", "\u279C "})
        if (lastLine.ends_with(end)) return true;
    return false;
}

std::optional<std::string> SafetyPolicy::terminalTitle(const Observation* o) {
    if (!o || !o->app || !isTerminalApp(o->app)) return std::nullopt;
    return o->windowTitle;
}

// Listed terminal apps are settled at once. In an editor the answer depends on the focused element
// and what surrounds it, and elsewhere only a terminal-like focus gives maybeTerminal.
SafetyPolicy::TerminalTarget SafetyPolicy::terminalTarget(const Observation* o, const UIElementInfo* focus,
                                                          const std::optional<ToviCore::Target>& into) {
    if (!o || !o->app) return TerminalTarget::notTerminal;
    if (isTerminalApp(o->app)) return TerminalTarget::terminal;
    if (isEditor(o->app)) {
        // A point that matches no known element could lie in an editor's terminal panel, so it
        // stays undecided.
        if (into && into->isPoint() && !element(*into, o)) return TerminalTarget::maybeTerminal;
        if (!focus) return TerminalTarget::maybeTerminal;
        if (contains(labelAndRole(*focus), "terminal")) return TerminalTarget::terminal;
        if (namesTerminalLike(*focus)) return TerminalTarget::maybeTerminal;
        // Terminals around the focus are searched before code panes, so a focus that lies in both
        // counts as a terminal. Elements without a visible area are skipped.
        for (const UIElementInfo& e : o->elements) {
            if (e.id == focus->id || e.frame.w <= 0 || e.frame.h <= 0) continue;
            if (contains(labelAndRole(e), "terminal") && insideFrame(focus->frame, e.frame))
                return TerminalTarget::terminal;
        }
        if (isCodePane(*focus)) return TerminalTarget::notTerminal;
        for (const UIElementInfo& e : o->elements) {
            if (e.id == focus->id || e.frame.w <= 0 || e.frame.h <= 0) continue;
            if (isCodePane(e) && insideFrame(focus->frame, e.frame)) return TerminalTarget::notTerminal;
        }
        return unclearRoles().count(lowerRole(*focus)) ? TerminalTarget::maybeTerminal : TerminalTarget::notTerminal;
    }
    if (!focus || isChat(o) || isMail(o)) return TerminalTarget::notTerminal;
    if (namesTerminalLike(*focus) || looksLikeUnlistedTerminal(*focus, *o)) return TerminalTarget::maybeTerminal;
    return TerminalTarget::notTerminal;
}

}  // namespace ToviReflex
