/*
 * Wraps screen listings in marker lines, finds those blocks again in longer text and swaps them
 * for a replacement. Wrapping does not clean its input, so outside text has to go through one of
 * the sanitize functions before full, changes or head. Both of these defang guidance phrases first
 * and then turn the "<" of a marker into U+2039, after which blocks, which compares whole lines
 * exactly, no longer sees a marker there. The spans from blocks are byte offsets, to be handed to
 * replacing together with the same text.
 */
#include "ToviCore/Screen/ScreenBlock.h"

#include <algorithm>

#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviCore::ScreenBlock {

using ToviPlatform::Regex;
using ToviPlatform::RegexOptions;

namespace {

using ToviPlatform::Text::contains;

// Whitespace here includes line feeds, so the phrase is also found when it is broken across lines.
const Regex& guidanceWords() {
    static const Regex pattern(R"(how\s+(?:tovi|lanternfly)\s+does\s+this)", RegexOptions{.caseInsensitive = true});
    return pattern;
}

// Both patterns are compiled once and kept. Any literal other than "</screen" gets the opening
// pattern, so a third stem would need a pattern and a case of its own.
const Regex& anyCase(std::string_view literal) {
    // Only the two marker stems are asked for.
    static const Regex closing("</screen", RegexOptions{.caseInsensitive = true, .literal = true});
    static const Regex opening("<screen", RegexOptions{.caseInsensitive = true, .literal = true});
    return literal == "</screen" ? closing : opening;
}

// Only "D", "O" and "E" fold to "d", "o" and "e", so text holding "does" in
// any letter case holds these three bytes in a row, in some case.
bool holdsDoe(std::string_view text) {
    // Setting bit 0x20 lower-cases ASCII letters. It alters some other bytes too, but of all bytes
    // only "D" and "d" give "d", and likewise for "o" and "e".
    auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (lower(text[i]) == 'd' && lower(text[i + 1]) == 'o' && lower(text[i + 2]) == 'e') return true;
    return false;
}

// Relies on head beginning with the open marker: exactly those bytes are exchanged for the wanted
// marker, and the line feed after them stays.
std::string wrap(std::string_view marker, std::string_view text) {
    std::string out = head(text);
    out.replace(0, open.size(), marker);
    out += close;
    out += '\n';
    return out;
}

bool isMarkerLine(std::string_view line) { return line == open || line == openChanges || line == close; }

}  // namespace

std::string head(std::string_view text) {
    std::string out(open);
    out += '\n';
    out += text;
    // The closing marker must start a line of its own to be recognised, so a missing line feed is
    // added. Empty text also gets one, which leaves a blank line in the block.
    if (text.empty() || text.back() != '\n') out += '\n';
    return out;
}

std::string full(std::string_view text) { return wrap(open, text); }

std::string changes(std::string_view text) { return wrap(openChanges, text); }

// Runs the cheap tests first, so text without "doe" never reaches the pattern. The replacement has
// hyphens where the pattern demands whitespace, so a second pass leaves it alone.
std::string defangGuidance(std::string_view text) {
    if (!holdsDoe(text) || !ToviPlatform::Text::containsFolded(text, "does")) return std::string(text);
    const Regex& pattern = guidanceWords();
    if (!pattern.firstMatch(text)) return std::string(text);
    return pattern.replace(text, Regex::escapedTemplate(defangedGuidance));
}

std::string sanitize(std::string_view text) {
    std::string out = defangGuidance(text);
    if (!contains(out, "<")) return out;
    out = anyCase("</screen").replace(out, Regex::escapedTemplate("\u2039/screen"));
    return anyCase("<screen").replace(out, Regex::escapedTemplate("\u2039screen"));
}

std::string sanitizeMarkerLines(std::string_view text) {
    std::string defanged = defangGuidance(text);
    // Case matters here, unlike in sanitize, because isMarkerLine accepts only the exact markers.
    if (!contains(defanged, "<screen") && !contains(defanged, "</screen")) return defanged;
    std::string out;
    out.reserve(defanged.size() + 8);
    bool rewrote = false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = defanged.find('\n', start);
        std::string_view line =
            std::string_view(defanged).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (isMarkerLine(line)) {
            out += "\u2039";
            out += line.substr(1);
            rewrote = true;
        } else {
            out += line;
        }
        // Leaves before adding a line feed, so text that did not end with one does not gain one.
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return rewrote ? out : defanged;
}

// A second opening line before any close restarts the block: in
// "<screen>\nA\n<screen>\nB\n</screen>\n" the only span is 11 to 32. A close with nothing open is
// ignored. An unclosed block is reported only on request and then runs to the end of the text.
std::vector<Span> blocks(std::string_view text, bool allowUnclosed) {
    std::vector<Span> spans;
    if (!contains(text, "<screen")) return spans;
    bool pending = false;
    std::size_t pendingStart = 0;
    bool pendingChanges = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lineEnd = text.find('\n', pos);
        std::size_t next = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        std::string_view line = text.substr(pos, (lineEnd == std::string_view::npos ? text.size() : lineEnd) - pos);
        if (line == open || line == openChanges) {
            pending = true;
            pendingStart = pos;
            pendingChanges = line == openChanges;
        } else if (line == close && pending) {
            spans.push_back(Span{Range{pendingStart, next}, pendingChanges, true});
            pending = false;
        }
        pos = next;
    }
    if (pending && allowUnclosed) spans.push_back(Span{Range{pendingStart, text.size()}, pendingChanges, false});
    return spans;
}

// Spans may come in any order. They are sorted by start, and one that begins inside a span already
// replaced is skipped, as is one that starts beyond the text.
std::string replacing(const std::vector<Span>& spans, std::string_view text, std::string_view replacement) {
    if (spans.empty()) return std::string(text);
    std::vector<Span> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Span& a, const Span& b) { return a.range.lowerBound < b.range.lowerBound; });
    std::string out;
    std::size_t cursor = 0;
    for (const Span& span : sorted) {
        const std::size_t start = span.range.lowerBound, end = std::min(span.range.upperBound, text.size());
        if (start < cursor || start > text.size()) continue;
        out += text.substr(cursor, start - cursor);
        out += replacement;
        // A span takes in its closing line feed, so it is put back to keep the next line separate:
        // "a\n", a block and "b" become "a\n", the replacement, "\n" and "b".
        if (end > start && text[end - 1] == '\n') out += '\n';
        cursor = std::max(end, start);
    }
    out += text.substr(cursor);
    return out;
}

}  // namespace ToviCore::ScreenBlock
