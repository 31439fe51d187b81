/*
 * Reads the wording of one ask and the state of the screen, and answers with counts, keys and
 * yes-or-no values. The language half starts in object(), which cuts an ask down to its object
 * words; objectKey() and isPluralOrTotal() both build on that result, so a change to the cutting
 * rules shifts both. The screen half accepts a null observation and then gives an empty set or
 * zero. No state is kept between calls apart from constant word sets.
 */
#include "ToviReflex/Evidence/OneActPerAsk.h"

#include <cmath>
#include <map>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"
#include "ToviReflex/Text/LineBreaks.h"

namespace ToviReflex::OneActPerAsk {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;
using namespace EvidenceText;
using ToviCore::Observation;
using ToviCore::Rect;
using ToviCore::UIElementInfo;

namespace {

// A particle is dropped only directly after one of these verbs: "throw away the draft" loses
// "away", while "clear the chat" loses nothing but the verb.
const WordSet kAwayVerbs{"throw", "clean", "wipe", "clear"};
const WordSet kAwayParticles{"away", "out", "up"};
// object() skips the word after one of these verbs whatever it is, as in "press delete", where the
// second word is the control and not the object.
const WordSet kPressVerbs{"click", "hit", "press", "tap", "push"};
const WordSet kReplyVerbs{"reply", "respond", "write"};
// Together with totals, quantities and whole numbers above 1, these let a following "of" stay in
// the object, as in "the rest of the emails". After any other word "of" ends the object: "copy of
// the report" gives "copy".
const WordSet kOfKeepers{"rest", "others", "remaining", "one"};
const WordSet kDemonstratives{"them", "these", "those"};

// A whole number above 1: decimal digits with an optional sign.
bool wholeAboveOne(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    if (word.empty()) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    // Compares digits instead of converting, so a long number cannot overflow. Leading zeros are
    // ignored: "007" has one significant digit, 7, and passes; "01" fails, and so does "000",
    // which has no significant digit.
    const std::size_t first = word.find_first_not_of('0');
    if (negative || first == std::string_view::npos) return false;
    return word.size() - first > 1 || word[first] > '1';
}

// A coordinate truncated / rounded to a whole number, or none when it is not
// finite or does not fit.
std::optional<std::int64_t> whole(double value, bool round) {
    if (!std::isfinite(value)) return std::nullopt;
    const double w = round ? std::round(value) : std::trunc(value);
    // The upper bound is exclusive because 2^63 does not fit a signed 64-bit integer while -2^63
    // does. Casting a double outside this range is undefined behaviour, so the test must come
    // before the cast.
    if (w < -9223372036854775808.0 || w >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(w);
}

// Rows share a column when their left edge and width round to the same whole numbers: x 99.6 and
// 100.4 with width 300 both give "100|300".
std::optional<std::string> columnKey(const Rect& frame) {
    const auto x = whole(frame.x, true);
    const auto w = whole(frame.w, true);
    if (!x || !w) return std::nullopt;
    return std::to_string(*x) + "|" + std::to_string(*w);
}

// The value is read as a comma-separated list and one whole piece must equal "selected", in any
// case. "Row 2, Selected" counts; "unselected" does not.
bool rowSelected(const UIElementInfo& row) {
    for (const std::string& piece : splitDropEmpty(Text::lowercased(row.value), ","))
        if (Text::trimmed(piece, Text::CharSet::whitespaces) == "selected") return true;
    return false;
}

// The row pointers refer into the observation's element list, so a Column must not outlive that
// observation.
struct Column {
    std::vector<const UIElementInfo*> rows;
    Rect bounds;
};

Rect unite(const Rect& a, const Rect& b) {
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    const double r = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return Rect{x, y, r - x, bottom - y};
}

// Distance along one axis from a point to a range, 0 when the point lies within it. For the range
// 10 to 20, a centre of 4 gives 6 and a centre of 15 gives 0.
double gap(double centre, double low, double high) {
    if (centre < low) return low - centre;
    if (centre > high) return centre - high;
    return 0;
}

}  // namespace

// First moves start past the verb phrase, then collects words until one that begins a new clause.
// "get rid of the old emails" starts at index 3 and yields "the", "old", "emails". The result is
// empty when the ask names no object.
Words object(const Words& words, WaiverKind kind) {
    if (words.empty()) return {};
    const bool send = kind == WaiverKind::send;
    const std::string& verb = words[0];
    std::size_t start = 1;
    auto at = [&](std::size_t i) -> const std::string* { return i < words.size() ? &words[i] : nullptr; };
    if (verb == "get" && words.size() > 2 && words[1] == "rid" && words[2] == "of") start = 3;
    if (in(kAwayVerbs, verb) && at(start) && in(kAwayParticles, *at(start))) ++start;
    if (in(kPressVerbs, verb) && at(start)) ++start;
    if (verb == "e" && at(start) && *at(start) == "mail") ++start;
    if (in(kReplyVerbs, verb) && at(start) && *at(start) == "back") ++start;
    if (send && (verb == "reply" || verb == "respond") && at(start) && *at(start) == "to") ++start;

    Words collected;
    // Relative words such as "they" or "these" end the object only once real content was
    // collected. So "all these" is kept whole, while "the email she sent" stops before "she".
    bool content = false;  // a collected word is neither a determiner, a total, a plural pronoun nor "of"
    auto isContent = [](const std::string& c) {
        return !in(determiners(), c) && !in(totalWords(), c) && !in(pluralPronouns(), c) && c != "of";
    };
    std::optional<std::string> owner;
    for (std::size_t i = start; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (send && in(contentStarts(), w)) break;
        if (w == "of") {
            // A word before start belongs to the verb phrase, so it cannot justify keeping "of".
            const std::string* before = i > start ? &words[i - 1] : nullptr;
            if (!before || !(in(totalWords(), *before) || in(quantityWords(), *before) || wholeAboveOne(*before) ||
                             in(kOfKeepers, *before)))
                break;
            collected.push_back(w);  // "of" is no content word
            continue;
        }
        // A leading "that" points at the object ("that email") and is kept; later on it opens a
        // clause and cuts.
        if (in(cutWords(), w) && !(collected.empty() && w == "that")) break;
        if (content && in(relativeStarts(), w)) break;
        if (w.ends_with("'s") || w.ends_with("s'")) {
            // What came before a possessive describes the owner, so collection starts afresh: "my
            // boss's emails" gives "emails". The owner is remembered as a fallback, so "my boss's"
            // alone gives "boss's" and not an empty object.
            collected.clear();
            content = false;
            owner = w;
            continue;
        }
        content = content || isContent(w);
        collected.push_back(w);
    }
    while (!collected.empty() && in(trailing(), collected.back())) collected.pop_back();
    if (!collected.empty()) return collected;
    if (owner) return {*owner};
    return {};
}

// Dropping determiners makes "the email" and "my email" share the key "email". An ask without an
// object gives an empty key, so asks without an object share it too.
std::string objectKey(const Words& words, WaiverKind kind) {
    Words kept;
    for (const std::string& w : object(words, kind))
        if (!in(determiners(), w)) kept.push_back(w);
    return Text::joined(kept, " ");
}

// Tries the endings in order and accepts a form only if the countable table holds it: "boxes"
// fails as "boxe" and succeeds as "box", "replies" succeeds last as "reply". Possessives, "ss"
// endings and words of two characters or fewer give none.
std::optional<std::string> singular(std::string_view word) {
    if (Text::clusterCount(word) <= 2 || !word.ends_with("s") || word.ends_with("ss") ||
        word.find('\'') != std::string_view::npos)
        return std::nullopt;
    const std::string s(word);
    if (auto one = s.substr(0, s.size() - 1); in(countable(), one)) return one;
    if (s.ends_with("es"))
        if (auto two = s.substr(0, s.size() - 2); in(countable(), two)) return two;
    if (s.ends_with("ies"))
        if (auto y = s.substr(0, s.size() - 3) + "y"; in(countable(), y)) return y;
    return std::nullopt;
}

// The tests below depend on their order, since an early match settles the answer. For send, a
// plural counts only when its singular is a message noun, so "files" names many for delete but not
// for send.
bool isPluralOrTotal(const Words& words, WaiverKind kind) {
    const bool send = kind == WaiverKind::send;
    const Words obj = object(words, kind);
    if (obj.empty()) return false;
    for (const std::string& w : obj)
        if (w == "it" || w == "this") return false;
    if (obj.size() == 1 && obj[0] == "that") return false;
    std::size_t from = 0;
    while (from < obj.size() && in(determiners(), obj[from])) ++from;
    // Leading determiners must go first, because the tests look at the first word and at the
    // count: "the rest" has to become the single word "rest".
    const Words rest(obj.begin() + static_cast<std::ptrdiff_t>(from), obj.end());
    if (rest.empty()) return false;
    const std::string& first = rest.front();
    const std::string& last = rest.back();
    const std::size_t count = rest.size();
    const auto one = singular(last);
    const bool plural = one && in(send ? messageNouns() : countable(), *one);
    bool ofInside = false;
    for (std::size_t i = 0; count >= 2 && i + 1 < count; ++i)
        if (rest[i] == "of") ofInside = true;

    // Must precede the "of" test, or "one of the emails" would count as many because of its plural
    // last word.
    if (in(singularWords(), first)) return false;
    if (!send && ofInside && (in(kDemonstratives, last) || plural)) return true;
    if (in(totalWords(), first)) {
        const bool eachOrEvery = first == "every" || first == "each";
        if (send) {
            // count == 1 is tested first so that rest[1] is never read past the end.
            if (first == "each" && (count == 1 || rest[1] == "of")) return true;
            if (eachOrEvery && count == 2 && in(messageNouns(), rest[1])) return true;
            return plural && !ofInside;
        }
        if (count == 1 || rest[1] == "of" || plural) return true;
        // "every email" has no plural ending, so the noun itself is looked up. "every one" passes
        // here too, before the loop below could reject it for holding "one".
        if (eachOrEvery && count == 2) return in(countable(), rest[1]);
        return false;
    }
    if (!send && count == 2 && in(kDemonstratives, first) && in(totalWords(), rest[1])) return true;
    // A singular word further in also overrides a plural ending.
    for (const std::string& w : rest)
        if (in(singularWords(), w)) return false;
    if (plural) return true;
    if (send) return false;
    return count == 1 && in(pluralPronouns(), rest[0]);
}

// A typed text counts its line breaks, plus one for submit: two lines with submit give 1 + 1 = 2.
// Text with no break and no submit gives 0 and is raised to 1, as are zero or negative click and
// key counts. Other actions count as 1.
std::int64_t actCount(const ToviCore::Action& action) {
    std::int64_t n = 1;
    if (const auto* click = action.as<ToviCore::Action::Click>()) {
        n = click->count;
    } else if (const auto* type = action.as<ToviCore::Action::Type>()) {
        const std::string unified = LineBreaks::unify(type->text);
        std::int64_t lines = 0;
        for (char c : unified)
            if (c == '\n') ++lines;
        n = lines + (type->submit ? 1 : 0);
    } else if (const auto* key = action.as<ToviCore::Action::Key>()) {
        n = key->times;
    }
    return n < 1 ? 1 : n;
}

// Coordinates are truncated here, not rounded as in columnKey(): a sheet at x 10.9 is written with
// 10. A dialog that moves or is resized by a whole unit gets a new identifier.
std::optional<std::string> dialogID(const UIElementInfo& element) {
    const auto x = whole(element.frame.x, false), y = whole(element.frame.y, false);
    const auto w = whole(element.frame.w, false), h = whole(element.frame.h, false);
    if (!x || !y || !w || !h) return std::nullopt;
    return lowerRole(element) + "@" + std::to_string(*x) + "," + std::to_string(*y) + "," + std::to_string(*w) + "," +
           std::to_string(*h);
}

// Elements with the same role and the same truncated frame collapse into one entry, since the
// result is a set.
std::set<std::string> dialogs(const Observation* observation) {
    std::set<std::string> out;
    if (!observation) return out;
    for (const UIElementInfo& e : observation->elements) {
        if (!in(dialogRoles(), lowerRole(e)) || !positive(e.frame)) continue;
        if (auto id = dialogID(e)) out.insert(std::move(*id));
    }
    return out;
}

// Groups rows into columns, picks one column, then counts in it. The choice falls through four
// steps: the column that holds the focus, the largest one lying wholly inside the focused element,
// the one nearest to near, and finally the one with the most rows.
std::int64_t selectedItems(const Observation* observation, const UIElementInfo* near) {
    if (!observation) return 0;
    std::vector<Column> columns;
    // Maps a column key to a position, not a pointer, because columns may reallocate while it
    // grows.
    std::map<std::string, std::size_t> index;
    for (const UIElementInfo& e : observation->elements) {
        const std::string role = lowerRole(e);
        if ((role != Roles::row && role != "outlinerow") || !positive(e.frame)) continue;
        const auto key = columnKey(e.frame);
        if (!key) continue;  // a frame that cannot be keyed belongs to no column
        auto [it, added] = index.try_emplace(*key, columns.size());
        if (added) columns.push_back(Column{{}, e.frame});
        Column& column = columns[it->second];
        column.rows.push_back(&e);
        column.bounds = unite(column.bounds, e.frame);
    }
    if (columns.empty()) return 0;

    const UIElementInfo* anchor = nullptr;
    // An identifier that finds no element leaves anchor null, and the focused flag is then tried.
    if (observation->focusedElementID) anchor = observation->element(*observation->focusedElementID);
    if (!anchor)
        for (const UIElementInfo& e : observation->elements)
            if (e.focused) {
                anchor = &e;
                break;
            }

    const Column* chosen = nullptr;
    if (anchor) {
        for (const Column& column : columns) {
            for (const UIElementInfo* row : column.rows)
                if (row->id == anchor->id || inside(anchor->frame, row->frame)) {
                    chosen = &column;
                    break;
                }
            if (chosen) break;
        }
        if (!chosen)
            for (const Column& column : columns) {
                bool all = true;
                for (const UIElementInfo* row : column.rows) all = all && inside(row->frame, anchor->frame);
                if (all && (!chosen || column.rows.size() > chosen->rows.size())) chosen = &column;
            }
    }
    if (!chosen && near) {
        const double cx = near->frame.midX(), cy = near->frame.midY();
        double best = 0;
        for (const Column& column : columns) {
            const Rect& b = column.bounds;
            const double dx = gap(cx, b.x, b.x + b.w), dy = gap(cy, b.y, b.y + b.h);
            // The squared distance is enough for comparing, so no root is taken. The strict
            // comparison keeps the earlier column on a tie.
            const double d = dx * dx + dy * dy;
            if (!chosen || d < best) {
                chosen = &column;
                best = d;
            }
        }
    }
    // columns is not empty at this point, so chosen is set after this loop and can be dereferenced
    // below.
    if (!chosen)
        for (const Column& column : columns)
            if (!chosen || column.rows.size() > chosen->rows.size()) chosen = &column;

    std::int64_t selected = 0;
    for (const UIElementInfo* row : chosen->rows)
        if (rowSelected(*row)) ++selected;
    // Check boxes are consulted only when no row is marked selected, so a selected row with a
    // ticked box is not counted twice.
    if (selected > 0) return selected;
    for (const UIElementInfo& e : observation->elements) {
        if (lowerRole(e) != Roles::checkBox || Text::lowercased(e.value) != "on") continue;
        for (const UIElementInfo* row : chosen->rows)
            if (inside(e.frame, row->frame)) {
                ++selected;
                // Leaving after the first matching row counts a box once even if row frames
                // overlap. Two ticked boxes in one row still count as two.
                break;
            }
    }
    return selected;
}

std::string numberWord(std::int64_t n) {
    static const char* const kWords[] = {"none", "one",   "two",   "three", "four", "five",
                                         "six",  "seven", "eight", "nine",  "ten"};
    // The bounds must match the table's eleven entries; negative numbers take the digit path.
    if (n >= 0 && n <= 10) return kWords[n];
    return std::to_string(n);
}

}  // namespace ToviReflex::OneActPerAsk
