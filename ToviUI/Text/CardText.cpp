/*
 * Reads a reply in light Markdown and gives it back either as card lines or as one string with
 * font runs. Both outputs start from the same rows: the text is split, each row gets its kind
 * depending on whether a fence is open, and only then is a title sought, because that choice needs
 * the rows after it. Within a row, backtick runs are paired before stars, so stars inside code
 * never count as markers. Helpers with WellFormed in their names expect valid UTF-8; rows, spans,
 * strip, attributed and parse repair their input before calling them.
 */
#include "ToviUI/Text/CardText.h"

#include <algorithm>
#include <unordered_map>

#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviUI/Text/RecentCache.h"

namespace ToviUI {

namespace Unicode = ToviPlatform::Text;
using Kind = CardRow::Kind;

namespace {

constexpr std::size_t kCacheSize = 8;
// Counted in characters after markers are stripped; exactly 80 still passes.
constexpr std::size_t kLongestTitle = 80;
constexpr std::size_t kLongestTitledRow = 60;

// Well-formed UTF-8, copied only when the input is not.
class WellFormed {
public:
    // The view points into the caller's text or into copy_, so both that text and this object must
    // outlive it.
    explicit WellFormed(std::string_view text) {
        if (Unicode::isValidUTF8(text)) {
            view_ = text;
        } else {
            copy_ = Unicode::sanitizeUTF8(text);
            view_ = copy_;
        }
    }
    [[nodiscard]] std::string_view view() const { return view_; }

private:
    std::string copy_;
    std::string_view view_;
};

// Returns an owning string, so a caller that keeps views of the result, as Chars does, has to give
// it a name first.
std::string trimmedSpaces(std::string_view s) { return Unicode::trimmed(s, Unicode::CharSet::whitespaces); }

const ToviPlatform::Regex& headingPattern() {
    static const ToviPlatform::Regex pattern("^#{1,6}[ \\t]+\\S");
    return pattern;
}
// Without the final \S of headingPattern the match ends where the words begin, so its end is the
// length to cut: 3 for "## Head".
const ToviPlatform::Regex& headingMarker() {
    static const ToviPlatform::Regex pattern("^#{1,6}[ \\t]+");
    return pattern;
}
// The back reference asks for three or more of the same character: "---" and "****" match, "--*"
// does not.
const ToviPlatform::Regex& rulePattern() {
    static const ToviPlatform::Regex pattern("^([-*_])\\1{2,}$");
    return pattern;
}

// A trimmed heading line without its "#" marker.
std::string_view headingText(std::string_view trimmed) {
    if (auto match = headingMarker().firstMatch(trimmed)) trimmed.remove_prefix(match->range().end());
    return trimmed;
}

// Only the very last character counts, so a closing quote after the full stop hides it. A colon is
// not in the list, since titleIndex takes it as a sign of a title.
bool endsLikeSentence(const std::string& s) {
    if (s.empty()) return false;
    const std::string last = Unicode::suffix(s, 1);
    return last == "." || last == "!" || last == "?" || last == "\u2026";
}

// Properties of a character read from its first scalar.
char32_t firstScalar(std::string_view cluster) {
    // One scalar of valid UTF-8 takes at most four bytes, so this cut holds the first one whole,
    // however many marks are joined to the character.
    const auto scalars = Unicode::scalars(cluster.substr(0, std::min<std::size_t>(cluster.size(), 4)));
    return scalars.empty() ? U'\uFFFD' : scalars.front();
}
bool isWhiteSpace(std::string_view cluster) {
    return Unicode::inSet(firstScalar(cluster), Unicode::CharSet::whitespaces);
}
bool isLetterOrDigit(std::string_view cluster) {
    const char32_t c = firstScalar(cluster);
    return Unicode::isLetter(c) || Unicode::isNumber(c);
}

// The size test comes first: it guards c[0] against an empty view and turns away a digit with a
// combining mark.
bool isASCIIDigit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

// The characters of a text, as views into it (which must outlive them).
class Chars {
public:
    // bounds_ has to hold the start of each character and then the end of the text. Even an empty
    // text needs that one entry, or size() would wrap round.
    explicit Chars(std::string_view text) : text_(text), bounds_(Unicode::clusterBoundaries(text)) {}
    [[nodiscard]] std::size_t size() const { return bounds_.size() - 1; }
    [[nodiscard]] std::string_view operator[](std::size_t i) const { return range(i, i + 1); }
    // The text of characters [from, to).
    [[nodiscard]] std::string_view range(std::size_t from, std::size_t to) const {
        return text_.substr(bounds_[from], bounds_[to] - bounds_[from]);
    }

private:
    std::string_view text_;
    std::vector<std::size_t> bounds_;
};

struct Token {
    bool code = false;
    std::string_view text;  // one character, or the text of a code span
};

// The characters as tokens: each paired backtick run with its partner and
// what lies between becomes one code token.
std::vector<Token> tokens(const Chars& chars) {
    struct Run {
        // Both are counted in characters, not bytes.
        std::size_t start, length;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < chars.size();) {
        if (chars[i] != "`") {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < chars.size() && chars[end] == "`") ++end;
        runs.push_back({i, end - i});
        i = end;
    }
    // The next later run of the same length, found in one backward pass.
    std::vector<std::size_t> nextSame(runs.size(), runs.size());
    std::unordered_map<std::size_t, std::size_t> latest;
    // Going backwards, latest holds the nearest run to the right for each length. The lookup must
    // come before the store, or a run would find itself. Runs of lengths 1, 2, 1 give nextSame 2,
    // 3, 3, where 3, the number of runs, means no partner.
    for (std::size_t r = runs.size(); r-- > 0;) {
        if (auto it = latest.find(runs[r].length); it != latest.end()) nextSame[r] = it->second;
        latest[runs[r].length] = r;
    }
    // For a character that opens a code span, the run that closes it.
    std::unordered_map<std::size_t, std::size_t> closerAt;
    // Pairing goes from left to right and jumps past each closer, so runs inside a code span are
    // content. In "`a``b`" run 0 pairs with run 2 and the double run between them is never tried
    // as an opener.
    for (std::size_t r = 0; r < runs.size();) {
        if (nextSame[r] == runs.size()) {
            ++r;
            continue;
        }
        closerAt[runs[r].start] = nextSame[r];
        r = nextSame[r] + 1;
    }

    std::vector<Token> out;
    out.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size();) {
        if (auto it = closerAt.find(i); it != closerAt.end()) {
            const Run& closer = runs[it->second];
            const std::size_t from = i + closer.length;  // the opener has the closer's length
            // Runs are as long as they can be, so two of them always have another character
            // between them and the text here is never empty.
            out.push_back({.code = true, .text = chars.range(from, closer.start)});
            i = closer.start + closer.length;
        } else {
            out.push_back({.code = false, .text = chars[i]});
            ++i;
        }
    }
    return out;
}

std::vector<CardSpan> spansOfWellFormed(std::string_view text) {
    // The tokens view the text itself and not the temporary Chars, so they stay valid after this
    // line.
    const std::vector<Token> toks = tokens(Chars(text));
    const std::size_t n = toks.size();
    // Takes a signed index so that callers may ask about the neighbours of the first and last
    // tokens; anything out of range is no star. A code span that holds just "*" is none either.
    auto isStar = [&](std::ptrdiff_t k) {
        return k >= 0 && std::size_t(k) < n && !toks[std::size_t(k)].code && toks[std::size_t(k)].text == "*";
    };
    // The first pass only marks tokens as strong or hidden; the spans are built afterwards,
    // because an opener stays literal until its closer is found.
    std::vector<bool> strong(n, false), hidden(n, false);
    // Where the open "**" stands; npos when none is open.
    constexpr std::size_t none = std::string_view::npos;
    std::size_t open = none;
    for (std::size_t k = 0; k < n;) {
        const auto at = std::ptrdiff_t(k);
        // Exactly two stars make a marker. Both neighbours are checked, so "****" and "***a***"
        // stay as typed.
        if (!(isStar(at) && isStar(at + 1) && !isStar(at - 1) && !isStar(at + 2))) {
            ++k;
            continue;
        }
        const Token* prev = k > 0 ? &toks[k - 1] : nullptr;
        const Token* next = k + 2 < n ? &toks[k + 2] : nullptr;
        // A closer needs visible text or code before it, and after it neither code, a letter, a
        // digit nor "(". In "**word**." the second pair stands at 6, after "d" and before ".", so
        // tokens 2 to 5 become strong and 0, 1, 6 and 7 are hidden.
        const bool closes = open != none && prev && (prev->code || !isWhiteSpace(prev->text)) &&
                            (!next || (!next->code && !isLetterOrDigit(next->text) && next->text != "(")) &&
                            k > open + 2;
        if (closes) {
            for (std::size_t i = open + 2; i < k; ++i) strong[i] = true;
            hidden[open] = hidden[open + 1] = hidden[k] = hidden[k + 1] = true;
            open = none;
        } else {
            // A pair that cannot close may open, and then replaces an earlier opener, whose stars
            // stay text: "**a **b**" makes only "b" strong. If it can do neither, the earlier
            // opener stays open.
            const bool prevAllows = !prev || (!prev->code && !isLetterOrDigit(prev->text) && prev->text != ")" &&
                                              prev->text != "]" && prev->text != "}");
            const bool nextAllows = next && (next->code || !isWhiteSpace(next->text));
            if (prevAllows && nextAllows) open = k;
        }
        k += 2;
    }

    std::vector<CardSpan> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (hidden[i]) continue;
        // Code is tested before strong, so a code span inside a strong run keeps the code style:
        // "**`c`**" gives one code span.
        if (toks[i].code) {
            out.push_back({.text = std::string(toks[i].text), .style = CardSpan::Style::code});
            continue;
        }
        const auto style = strong[i] ? CardSpan::Style::strong : CardSpan::Style::plain;
        // Hidden markers leave nothing behind, and neighbours of one style are joined, so literal
        // stars end up in the same span as the words around them.
        if (!out.empty() && out.back().style == style)
            out.back().text += toks[i].text;
        else
            out.push_back({.text = std::string(toks[i].text), .style = style});
    }
    return out;
}

std::string stripWellFormed(std::string_view text) {
    std::string out;
    for (const CardSpan& span : spansOfWellFormed(text)) out += span.text;
    return out;
}

// Rules have no kind of their own: such a row is Kind::text and is shown as typed. This test only
// keeps it out of the count in titleIndex.
bool isRule(std::string_view trimmed) { return rulePattern().matches(trimmed); }

// Whether a row after the title keeps a list of short, unpunctuated lines.
bool isShortTitledRow(const CardRow& row) {
    // An item passes whatever its length; the limit and the sentence test apply to text rows only,
    // after their markers are stripped.
    if (row.kind == Kind::item) return true;
    if (row.kind != Kind::text) return false;
    const std::string s = stripWellFormed(trimmedSpaces(row.raw));
    return !s.empty() && Unicode::clusterCount(s) <= kLongestTitledRow && !endsLikeSentence(s);
}

std::vector<CardRow> rowsOfWellFormed(std::string_view text) {
    // "\r\n" has to go first; otherwise each pair would become two line feeds and add a blank row.
    const std::string lf = Unicode::replacingAll(Unicode::replacingAll(text, "\r\n", "\n"), "\r", "\n");
    std::vector<CardRow> out;
    std::optional<CardText::Fence> fence;
    for (std::string& line : Unicode::components(lf, "\n")) {
        Kind kind;
        if (fence) {
            const std::string t = trimmedSpaces(line);
            const Chars chars(t);
            // A closing row may be indented and longer than the opener, but must hold nothing but
            // the fence character. A fence of four is closed by five backticks, not by three, and
            // any row that does not close it is code, blank ones too.
            bool closes = chars.size() >= fence->count;
            for (std::size_t i = 0; closes && i < chars.size(); ++i) closes = chars[i] == fence->character;
            kind = closes ? Kind::fence : Kind::code;
            if (closes) fence.reset();
        } else if ((fence = CardText::openingFence(line))) {
            kind = Kind::fence;
        } else {
            // The kind is judged on a trimmed copy, while the row keeps the line with its
            // indentation for attributed.
            const std::string t = trimmedSpaces(line);
            if (t.empty())
                kind = Kind::blank;
            else if (headingPattern().matches(t))
                kind = Kind::heading;
            else if (CardText::listItem(t))
                kind = Kind::item;
            else
                kind = Kind::text;
        }
        out.push_back({.raw = std::move(line), .kind = kind});
    }
    // Only the outer blank rows go. Blank lines inside a fence have the kind code and survive, and
    // a text of blank lines alone leaves no rows.
    auto firstKept = std::find_if(out.begin(), out.end(), [](auto& r) { return r.kind != Kind::blank; });
    out.erase(out.begin(), firstKept);
    while (!out.empty() && out.back().kind == Kind::blank) out.pop_back();
    return out;
}

std::string leadingSpacesAndTabs(std::string_view s) {
    // With nothing but blanks the search gives npos, which min turns into the full length.
    return std::string(s.substr(0, std::min(s.find_first_not_of(" \t"), s.size())));
}

class StyledBuilder {
public:
    void append(std::string_view text, std::optional<CardStyledText::Font> font) {
        // Leaving early keeps runs of length zero out of the result.
        if (text.empty()) return;
        if (font) {
            auto& runs = out.runs;
            // A run grows only if it has the same font and ends exactly where the text ends now,
            // so this must happen before the text is added. The newline between rows has no font,
            // so two code rows keep separate runs.
            if (!runs.empty() && runs.back().font == *font &&
                runs.back().offset + runs.back().length == out.text.size())
                runs.back().length += text.size();
            else
                runs.push_back({.offset = out.text.size(), .length = text.size(), .font = *font});
        }
        out.text += text;
    }
    // With plainEmphasised, plain and strong spans get the same font and merge: a title "Steps
    // **now**" becomes one run of 9 bytes. Code keeps its own font.
    void appendSpans(std::string_view text, bool plainEmphasised) {
        using Font = CardStyledText::Font;
        for (const CardSpan& span : spansOfWellFormed(text)) {
            switch (span.style) {
                case CardSpan::Style::plain:
                    append(span.text, plainEmphasised ? std::optional(Font::emphasis) : std::nullopt);
                    break;
                case CardSpan::Style::strong:
                    append(span.text, Font::emphasis);
                    break;
                case CardSpan::Style::code:
                    append(span.text, Font::code);
                    break;
            }
        }
    }
    CardStyledText out;
};

}  // namespace

namespace CardText {

// The temporary lives until the call has returned, and the rows own their strings, so no view
// outlives it.
std::vector<CardRow> rows(std::string_view text) { return rowsOfWellFormed(WellFormed(text).view()); }

std::optional<Fence> openingFence(std::string_view line) {
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    // A look at the first byte spares other lines the search for character boundaries. The
    // character is compared again below, since a mark may be joined to it.
    if (line.empty() || (line.front() != '`' && line.front() != '~')) return std::nullopt;
    const Chars chars(line);
    const std::string_view c = chars[0];
    if (c != "`" && c != "~") return std::nullopt;
    std::size_t n = 0;
    while (n < chars.size() && chars[n] == c) ++n;
    if (n < 3) return std::nullopt;
    // At most one word may follow the fence, and no backtick: "```sh" opens one, "``` two words"
    // does not. Blanks around the word are trimmed first.
    const std::string rest = trimmedSpaces(chars.range(n, chars.size()));
    const Chars info(rest);
    for (std::size_t i = 0; i < info.size(); ++i)
        if (info[i] == "`" || info[i] == " " || info[i] == "\t") return std::nullopt;
    return Fence{.character = std::string(c), .count = n};
}

std::optional<ListItem> listItem(std::string_view line) {
    // Every marker begins with one of these bytes ("•" and "–" with 0xE2).
    if (line.empty() || !(line.front() == '-' || line.front() == '*' || line.front() == '\xE2' ||
                          (line.front() >= '0' && line.front() <= '9')))
        return std::nullopt;
    const Chars chars(line);
    // Only one space belongs to the marker; a second stays in the text, so "-  two" gives " two".
    if (chars.size() >= 2 && chars[1] == " ") {
        const std::string_view c = chars[0];
        if (c == "-" || c == "*" || c == "\u2022" || c == "\u2013")
            return ListItem{.marker = "\u2022", .text = std::string(chars.range(2, chars.size()))};
    }
    std::size_t digits = 0;
    while (digits < chars.size() && isASCIIDigit(chars[digits])) ++digits;
    // The sum makes sure that the punctuation and the space exist before they are read: "1." has 2
    // characters and needs 3. Four digits, as in "1000. y", are no marker.
    if (digits < 1 || digits > 3 || digits + 2 > chars.size()) return std::nullopt;
    if ((chars[digits] != "." && chars[digits] != ")") || chars[digits + 1] != " ") return std::nullopt;
    return ListItem{.marker = std::string(chars.range(0, digits)) + ".",
                    .text = std::string(chars.range(digits + 2, chars.size()))};
}

std::optional<std::size_t> titleIndex(const std::vector<CardRow>& rows) {
    auto first = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.kind != Kind::blank; });
    if (first == rows.end() || first->kind != Kind::text) return std::nullopt;
    // Markers are stripped first, so "**Steps:**" is measured as "Steps:" and its colon is seen.
    const std::string t = strip(trimmedSpaces(first->raw));
    if (Unicode::clusterCount(t) > kLongestTitle || endsLikeSentence(t)) return std::nullopt;
    const auto index = std::size_t(first - rows.begin());

    std::vector<const CardRow*> rest;
    for (auto it = first + 1; it != rows.end(); ++it) {
        // Blank, fence and code rows do not count as content under a title.
        const bool counts = it->kind == Kind::heading || it->kind == Kind::item || it->kind == Kind::text;
        if (counts && !isRule(trimmedSpaces(it->raw))) rest.push_back(&*it);
    }
    if (rest.size() < 2) return std::nullopt;
    // From here the order matters: a colon or a list of items needs two rows, while mixed or plain
    // rows need at least three, a first row of more than one word, and short lines throughout.
    if (t.ends_with(":")) return index;
    if (std::all_of(rest.begin(), rest.end(), [](auto* r) { return r->kind == Kind::item; })) return index;
    if (rest.size() == 2) return std::nullopt;
    if (t.find_first_of(" \t") == std::string::npos) return std::nullopt;
    if (std::all_of(rest.begin(), rest.end(), [](auto* r) { return isShortTitledRow(*r); })) return index;
    return std::nullopt;
}

std::vector<CardSpan> spans(std::string_view text) { return spansOfWellFormed(WellFormed(text).view()); }

std::string strip(std::string_view text) { return stripWellFormed(WellFormed(text).view()); }

CardStyledText attributed(std::string_view input, double size) {
    const WellFormed text(input);
    const std::vector<CardRow> all = rowsOfWellFormed(text.view());
    const auto title = titleIndex(all);
    StyledBuilder builder;
    builder.out.emphasisSize = size;
    builder.out.codeSize = size - 1;
    bool first = true;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const CardRow& row = all[i];
        // Fence rows are skipped before the newline is added, so they leave no empty line. That is
        // also why first is used instead of the index: the opening rows may be fences.
        if (row.kind == Kind::fence) continue;
        if (!first) builder.append("\n", std::nullopt);
        first = false;
        switch (row.kind) {
            case Kind::code:
                builder.append(row.raw, CardStyledText::Font::code);
                break;
            case Kind::heading:
                builder.append(leadingSpacesAndTabs(row.raw), std::nullopt);
                // headingText returns a view into the trimmed temporary, which lives until this
                // call ends. Keeping that view in a variable would leave it dangling.
                builder.appendSpans(headingText(trimmedSpaces(row.raw)), true);
                break;
            case Kind::item:
            case Kind::text:
                // The raw row is used, so an item keeps its indentation and its typed marker here,
                // unlike in CardLine::parse.
                builder.appendSpans(row.raw, title == i);
                break;
            case Kind::blank:
                builder.append(row.raw, std::nullopt);
                break;
            case Kind::fence:
                break;
        }
    }
    const std::string whole = Unicode::trimmed(text.view(), Unicode::CharSet::whitespacesAndNewlines);
    // When only blanks are left, the input is shown as typed. The runs must go too, since their
    // offsets belong to the old text.
    if (!whole.empty() && Unicode::trimmed(builder.out.text, Unicode::CharSet::whitespacesAndNewlines).empty()) {
        builder.out.text = whole;
        builder.out.runs.clear();
    }
    return builder.out;
}

std::vector<CardLine> cachedLines(std::string_view text) {
    // The cache is never destroyed, so calls made while the program exits still find it.
    static auto& cache = *new RecentCache<std::vector<CardLine>>(kCacheSize);
    return cache.get(text, [&] { return CardLine::parse(text); });
}

CardStyledText cachedAttributed(std::string_view text) {
    static auto& cache = *new RecentCache<CardStyledText>(kCacheSize);
    // The size is fixed, so the text alone can be the key. If the size could vary, it would have
    // to be part of the key.
    return cache.get(text, [&] { return attributed(text, 14); });
}

}  // namespace CardText

std::vector<CardLine> CardLine::parse(std::string_view input) {
    const WellFormed text(input);
    const std::vector<CardRow> rows = rowsOfWellFormed(text.view());
    const auto title = CardText::titleIndex(rows);
    std::vector<CardLine> out;
    std::vector<std::string> pending;
    // Code rows gather in pending and leave as one Code line. An empty fence pair gathers nothing
    // and so gives no line.
    auto flush = [&] {
        if (pending.empty()) return;
        out.push_back({Code{Unicode::joined(pending, "\n")}});
        pending.clear();
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CardRow& row = rows[i];
        if (row.kind == Kind::fence) {
            flush();
            continue;
        }
        if (row.kind == Kind::code) {
            pending.push_back(row.raw);
            continue;
        }
        flush();
        const std::string t = trimmedSpaces(row.raw);
        switch (row.kind) {
            case Kind::item:
                if (auto item = CardText::listItem(t)) out.push_back({Item{item->marker, stripWellFormed(item->text)}});
                break;
            case Kind::heading:
                out.push_back({Title{stripWellFormed(headingText(t))}});
                break;
            case Kind::text:
                if (title == i)
                    out.push_back({Title{stripWellFormed(t)}});
                else
                    out.push_back({Text{stripWellFormed(t)}});
                break;
            case Kind::blank:
                // A gap needs a line before it that is not a gap, so several blank rows in turn
                // give one.
                if (!out.empty() && !std::holds_alternative<Gap>(out.back().value)) out.push_back({Gap{}});
                break;
            case Kind::fence:
            case Kind::code:
                break;
        }
    }
    // An unclosed fence has no closing row to flush its code. Gaps can still end the list when
    // empty fences follow a blank row, so they are removed after this.
    flush();
    while (!out.empty() && std::holds_alternative<Gap>(out.back().value)) out.pop_back();

    const bool readable = std::any_of(out.begin(), out.end(), [](const CardLine& line) {
        // A code line of blanks counts as readable, but an empty one does not: a fence pair around
        // one empty line falls back to the input as typed.
        if (auto* code = std::get_if<Code>(&line.value)) return !code->text.empty();
        return !std::holds_alternative<Gap>(line.value);
    });
    const std::string whole = Unicode::trimmed(text.view(), Unicode::CharSet::whitespacesAndNewlines);
    if (!readable && !whole.empty()) return {CardLine{Text{whole}}};
    return out;
}

std::string CardLine::plain(const std::vector<CardLine>& lines) {
    std::vector<std::string> pieces;
    pieces.reserve(lines.size());
    for (const CardLine& line : lines) {
        std::visit(
            [&](const auto& l) {
                using L = std::decay_t<decltype(l)>;
                if constexpr (std::is_same_v<L, Item>)
                    pieces.push_back(l.marker + " " + l.text);
                else if constexpr (std::is_same_v<L, Gap>)
                    pieces.emplace_back();
                else
                    pieces.push_back(l.text);
            },
            line.value);
    }
    return Unicode::joined(pieces, "\n");
}

}  // namespace ToviUI
