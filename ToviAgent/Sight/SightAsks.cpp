/*
 * Reads places named in words out of JSON action items, puts found points back into those items,
 * and words the outcome. wanted collects the asks of an item, as a whole or for the two ends of a
 * drag; once points are known for them, resolved writes x and y in place of the words. The Ask
 * itself is the lookup key into Points, so the same item must yield the same Ask both times. key,
 * summary, resultLine and note then describe an action by the asked words, while Layout,
 * outsideFront and the board helpers answer questions about where things are.
 */
#include "ToviAgent/Sight/SightAsks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/ActionLanguage/Fields.h"
#include "ToviAgent/ActionLanguage/PointCheck.h"
#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::Point;
using ToviCore::Target;
using ToviPlatform::Json;

namespace GridLabels {

// Reads a label as letters in base 26 with A as 1, then a row number: “ab12” gives column 1 * 26 +
// 2 = 28 and row 12. Case and outer spaces do not matter, but a space between letters and digits
// makes it no label.
std::optional<Cell> cell(std::string_view raw) {
    const std::string text = Text::uppercased(Text::trimmed(raw));
    std::size_t i = 0;
    std::int64_t column = 0;
    // Letters past the third make no label; they are counted but not added up, so a long run cannot overflow.
    for (; i < text.size() && text[i] >= 'A' && text[i] <= 'Z'; ++i)
        if (i < 3) column = column * 26 + (text[i] - 'A' + 1);
    // One to three letters must be followed by something; “12”, “ABCD1” and “C” all stop here.
    if (i == 0 || i > 3 || i == text.size()) return std::nullopt;
    std::int64_t row = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
        // The cap keeps a long run of digits from overflowing. A capped row is still far above the
        // limit of 100 that askIn sets, so it is refused there.
        row = std::min<std::int64_t>(row * 10 + (text[j] - '0'), 1'000'000'000);
    }
    if (column <= 0 || row <= 0) return std::nullopt;
    return Cell{column, row};
}

// The inverse of the letter part of cell. Letters count from 1 with no zero digit, hence the
// decrement before each division: 28 becomes 27, giving B and a rest of 1, which becomes 0, giving
// A, so “AB”. Zero or less gives an empty string.
std::string column(std::int64_t number) {
    std::string letters;
    while (number > 0) {
        --number;
        letters.insert(letters.begin(), static_cast<char>('A' + number % 26));
        number /= 26;
    }
    return letters;
}

}  // namespace GridLabels

namespace Sight {

// Runs of letters and digits.
std::vector<std::string> tokens(std::string_view text) { return Text::splitWords(text, {.lowercase = false}); }

namespace {

// Compared with the output of norm, so entries must be lower case without spaces, hyphens or
// underscores; “Double-Click” is found as doubleclick. A verb left out here gets no asks from
// wanted.
const std::set<std::string>& verbs() {
    static const std::set<std::string> set{"click",        "hover",     "drag",    "doubleclick",
                                           "rightclick",   "leftclick", "hold",    "longpress",
                                           "pressandhold", "presshold", "holddown"};
    return set;
}
// Also compared after norm, so “element_id” is found as elementid.
const std::set<std::string>& idKeys() {
    static const std::set<std::string> set{"id",    "element", "elementid", "elem", "ref",
                                           "index", "target",  "el",        "node", "uid"};
    return set;
}
// Dropped from the leftover words when cellInWords has to work out the grid's name from them.
const Text::WordSet& fillerWords() {
    static const Text::WordSet set{"the",   "a",    "an",  "in",   "at",    "on",   "of",   "and",    "cell", "square",
                                   "space", "spot", "box", "tile", "empty", "this", "that", "number", "no"};
    return set;
}
// Matched as endings of a word, so “scoreboard” counts through “board”.
const std::vector<std::string>& gridNouns() {
    static const std::vector<std::string> list{
        "grid",      "board", "table", "puzzle",   "field",      "minefield",    "game",   "sudoku", "minesweeper",
        "crossword", "bingo", "card",  "calendar", "chessboard", "checkerboard", "keypad", "map"};
    return list;
}
const std::vector<std::string> verbKeys{"do", "action", "op", "tool"};
// The order in these lists is precedence: endOf tries the keys one after the other, whatever their
// order in the object.
const std::vector<std::string> fromKeys{"from", "start", "source", "centre", "center"};
const std::vector<std::string> toKeys{"to", "end", "destination"};
const std::vector<std::string> rowWords{"row", "rows"};
const std::vector<std::string> columnWords{"column", "columns", "col", "cols"};
// The position gives the number, so the order must be kept; numberWord adds 1 to the index.
const std::vector<std::string> ordinals{"first",   "second", "third", "fourth", "fifth",    "sixth",
                                        "seventh", "eighth", "ninth", "tenth",  "eleventh", "twelfth"};

bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// from_chars accepts a minus but not a plus, so one plus is removed first. The whole text has to
// be used up: “3x” gives none, as does a number too big for 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A count: a number (not a boolean) clamped to an integer, or a string
// holding a decimal integer.
std::optional<std::int64_t> count(const Json& value) {
    if (value.is_number()) return ActionCodec::clampInt(value.get<double>());
    if (value.is_string())
        return decimalInteger(Text::trimmed(value.get_ref<const std::string&>(), Text::CharSet::whitespaces));
    return std::nullopt;
}

// The entry whose normalised key is `key`.
const Json* entry(const Json& item, std::string_view key) {
    for (const auto& [k, v] : item.items())
        if (norm(k) == key) return &v;
    return nullptr;
}

// Returns the key as the item spells it, so that resolved can write the changed end back under the
// same key. The pointer refers into the item and lasts no longer than it. A value that is not an
// object is passed over, and the search goes on.
std::optional<std::pair<std::string, const Json*>> endOf(const Json& item, const std::vector<std::string>& keys) {
    for (const auto& key : keys)
        for (const auto& [k, v] : item.items())
            if (norm(k) == key && v.is_object()) return std::make_pair(k, &v);
    return std::nullopt;
}

// Takes “3”, “3rd” and “third” alike as 3. The suffix is not matched to the number, so “3th” is
// read too.
std::optional<std::int64_t> numberWord(const std::string& token) {
    if (auto i = decimalInteger(token)) return i;
    for (const char* suffix : {"st", "nd", "rd", "th"})
        if (token.size() > 2 && token.ends_with(suffix))
            if (auto i = decimalInteger(std::string_view(token).substr(0, token.size() - 2))) return i;
    auto it = std::find(ordinals.begin(), ordinals.end(), token);
    if (it != ordinals.end()) return static_cast<std::int64_t>(it - ordinals.begin()) + 1;
    return std::nullopt;
}

// Works on whole scalars rather than bytes, so a punctuation mark of several bytes is never cut in
// half.
std::string trimNamePart(std::string text) {
    auto strip = [](char32_t c) {
        return Text::inSet(c, Text::CharSet::whitespacesAndNewlines) || Text::inSet(c, Text::CharSet::punctuation);
    };
    auto s = Text::scalars(text);
    std::size_t b = 0, e = s.size();
    while (b < e && strip(s[b])) ++b;
    while (e > b && strip(s[e - 1])) --e;
    return Text::fromScalars(
        std::vector<char32_t>(s.begin() + static_cast<std::ptrdiff_t>(b), s.begin() + static_cast<std::ptrdiff_t>(e)));
}

// Tries the most explicit form first: a cell label, then column and row, then a cell spelled out
// in the words, and last the bare words. A bad label or number still returns an Ask, with a
// sentence in its third member and no cell, so the reason can be told instead of the ask
// vanishing.
std::optional<Ask> askIn(const Json& item) {
    auto found = words(item);
    if (!found) return std::nullopt;
    const std::string& text = found->second;
    if (const Json* cellValue = entry(item, "cell")) {
        // A number is turned into text and then fails as a label for want of letters. Any other
        // type leaves the value empty, which fails as well.
        std::string value;
        if (cellValue->is_string())
            value = Text::trimmed(cellValue->get_ref<const std::string&>());
        else if (cellValue->is_number() && !cellValue->is_boolean())
            value = ActionCodec::fmt(cellValue->get<double>());
        auto cell = GridLabels::cell(value);
        if (!cell || cell->column > 100 || cell->row > 100)
            return Ask{text, std::nullopt,
                       "\u201C" + Text::prefix(value, 12) +
                           "\u201D is not a cell label: a label is the column's letters and the row's number, like "
                           "C2, as drawn on the picture after a look with grid.",
                       std::nullopt};
        // The label is rebuilt from the parsed numbers, so “c02” and “C2” become the same Ask.
        return Ask{text, *cell, std::nullopt, GridLabels::column(cell->column) + std::to_string(cell->row)};
    }
    const Json* columnValue = entry(item, "column");
    if (columnValue) {
        const Json* rowValue = entry(item, "row");
        auto c = count(*columnValue);
        auto r = rowValue ? count(*rowValue) : std::nullopt;
        if (!c || !r)
            return Ask{text, std::nullopt,
                       "a cell of \u201C" + Text::prefix(text, 40) + "\u201D needs both column and row, as numbers.",
                       std::nullopt};
        if (*c < 1 || *c > 100 || *r < 1 || *r > 100)
            return Ask{text, std::nullopt,
                       "column " + std::to_string(*c) + ", row " + std::to_string(*r) +
                           " is not a cell. Columns count from the left and rows from the top, starting at 1.",
                       std::nullopt};
        return Ask{text, Cell{*c, *r}, std::nullopt, std::nullopt};
    }
    // Here the words shrink to the grid's name: “row 2, column 3 of the board” becomes “board”
    // with column 3 and row 2.
    if (auto inWords = cellInWords(text)) return Ask{inWords->first, inWords->second, std::nullopt, std::nullopt};
    return Ask{text, std::nullopt, std::nullopt, std::nullopt};
}

// Swaps the words for coordinates in one object. An object with an id, without an ask or without a
// point for its ask stays as it is. The ask has to be read before anything is erased, because the
// erased keys are what it is made from.
void replaceIn(Json& object, const Points& points) {
    if (hasID(object)) return;
    auto found = words(object);
    auto theAsk = askIn(object);
    if (!found || !theAsk) return;
    auto point = points.find(*theAsk);
    if (point == points.end()) return;
    object.erase(found->first);
    // Keys are gathered first and erased afterwards, since erasing while iterating would
    // invalidate the iterator.
    std::vector<std::string> drop;
    for (const auto& [k, v] : object.items()) {
        const std::string n = norm(k);
        if (n == "column" || n == "row" || n == "cell" || n == "columns" || n == "rows") drop.push_back(k);
    }
    for (const auto& k : drop) object.erase(k);
    object["x"] = point->second.x;
    object["y"] = point->second.y;
}

}  // namespace

// The label wins over the numbers, so a cell asked for as C2 is told back as “cell C2 of board”
// and one asked for by numbers as “row 2, column 3 of board”.
std::string Ask::text() const {
    if (label) return "cell " + *label + " of " + words;
    if (cell) return "row " + std::to_string(cell->row) + ", column " + std::to_string(cell->column) + " of " + words;
    return words;
}

std::vector<Ask> Names::all() const {
    std::vector<Ask> out;
    for (const auto* a : {&own, &from, &to})
        if (*a) out.push_back(**a);
    return out;
}

std::string norm(std::string_view key) {
    std::string out;
    for (char c : Text::lowercased(key))
        if (c != '_' && c != '-' && c != ' ') out += c;
    return out;
}

// The key needs only to match in lower case, while the value goes through norm: “Double Click”
// gives doubleclick. With several keys present, the earlier one in verbKeys wins.
std::optional<std::string> verb(const Json& item) {
    if (!item.is_object()) return std::nullopt;
    for (const auto& key : verbKeys)
        for (const auto& [k, v] : item.items())
            if (Text::lowercased(k) == key && v.is_string()) return norm(v.get_ref<const std::string&>());
    return std::nullopt;
}

// Returns the key as written, which replaceIn needs to erase it, and the trimmed text cut to 160.
// Blank text is passed over, so another sight key in the same object can still supply the words.
std::optional<std::pair<std::string, std::string>> words(const Json& item) {
    if (!item.is_object()) return std::nullopt;
    for (const auto& [k, v] : item.items()) {
        if (!ActionCodec::sightKeys().count(norm(k)) || !v.is_string()) continue;
        std::string text = Text::trimmed(v.get_ref<const std::string&>());
        if (text.empty()) continue;
        return std::make_pair(k, Text::prefix(text, 160));
    }
    return std::nullopt;
}

// An id takes precedence over words: wanted asks for nothing where this is true, and replaceIn
// leaves the object alone. A string counts only if it parses as an id, so a target given as plain
// words does not block sight.
bool hasID(const Json& item) {
    if (!item.is_object()) return false;
    for (const auto& [k, v] : item.items()) {
        if (!idKeys().count(norm(k))) continue;
        if (v.is_number()) return true;
        if (v.is_string() &&
            ActionCodec::parseIDString(Text::trimmed(v.get_ref<const std::string&>(), Text::CharSet::whitespaces)))
            return true;
    }
    return false;
}

std::optional<Ask> ask(const Json& item) { return item.is_object() ? askIn(item) : std::nullopt; }

// Finds a cell spelled out in words. “3rd row, column 5 of the Sudoku” gives row 3 and column 5,
// and the name “sudoku”, in lower case because the whole text is lowered first. Both a row and a
// column from 1 to 100 are required.
std::optional<std::pair<std::string, Cell>> cellInWords(std::string_view raw) {
    const std::string text = Text::lowercased(raw);
    const std::vector<std::string> toks = tokens(text);
    std::set<std::size_t> matched;
    // A plain number after the word is preferred; failing that, the token before it may be a
    // number or an ordinal. A row word without a number is ignored, but a second one with a number
    // makes the text ambiguous and ends the whole reading. The indexes of word and number are kept
    // so that neither ends up in the name.
    auto find = [&](const std::vector<std::string>& names, std::optional<std::int64_t>& out) {
        int matches = 0;
        for (std::size_t i = 0; i < toks.size(); ++i) {
            if (!contains(names, toks[i])) continue;
            std::optional<std::int64_t> value;
            std::size_t at = 0;
            if (i + 1 < toks.size() && (value = decimalInteger(toks[i + 1])))
                at = i + 1;
            else if (i > 0 && (value = numberWord(toks[i - 1])))
                at = i - 1;
            if (!value) continue;
            if (++matches > 1) return false;
            out = value;
            matched.insert(i);
            matched.insert(at);
        }
        return true;
    };
    std::optional<std::int64_t> row, column;
    if (!find(rowWords, row) || !find(columnWords, column)) return std::nullopt;
    if (!row || !column || *row < 1 || *row > 100 || *column < 1 || *column > 100) return std::nullopt;
    const Cell cell{*column, *row};

    // The last “ of ” is taken to introduce the grid's name. What follows is rejected when it is
    // empty, just integers, or part of the cell itself, as in “column 3 of row 2”; the leftover
    // words are tried then.
    if (auto at = text.rfind(" of "); at != std::string::npos) {
        std::string name = trimNamePart(text.substr(at + 4));
        for (const char* lead : {"the ", "this ", "that "})
            if (name.starts_with(lead)) name = name.substr(std::string_view(lead).size());
        const auto nameTokens = tokens(name);
        const bool onlyIntegers = std::all_of(nameTokens.begin(), nameTokens.end(),
                                              [](const std::string& t) { return decimalInteger(t).has_value(); });
        const bool namesCell = contains(nameTokens, "row") || contains(nameTokens, "column");
        if (!name.empty() && !onlyIntegers && !namesCell) return std::make_pair(name, cell);
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < toks.size(); ++i)
        if (!matched.count(i) && !fillerWords().count(toks[i])) kept.push_back(toks[i]);
    // Goes back to the last grid noun and keeps everything up to it: “sudoku board row 2 column 4
    // please” leaves “sudoku board please”, which gives “sudoku board”.
    for (std::size_t i = kept.size(); i-- > 0;) {
        const bool closes = std::any_of(gridNouns().begin(), gridNouns().end(),
                                        [&](const std::string& noun) { return kept[i].ends_with(noun); });
        if (!closes) continue;
        std::string name;
        for (std::size_t j = 0; j <= i; ++j) name += (j ? " " : "") + kept[j];
        return std::make_pair(name, cell);
    }
    // A cell without a recognisable grid name still counts, under the name “grid”.
    return std::make_pair(std::string("grid"), cell);
}

// An empty result means there is nothing to find by sight. A drag is asked about through its ends
// alone, each judged by itself, so one end may have an id and the other be named in words.
Names wanted(const Json& item) {
    Names names;
    auto v = verb(item);
    if (!v || !verbs().count(*v)) return names;
    if (*v == "drag") {
        if (auto from = endOf(item, fromKeys); from && !hasID(*from->second)) names.from = ask(*from->second);
        if (auto to = endOf(item, toKeys); to && !hasID(*to->second)) names.to = ask(*to->second);
    } else if (!hasID(item)) {
        names.own = ask(item);
    }
    return names;
}

// Works on a copy and takes the asks from the untouched item. Asks without a point leave their
// words in place.
Json resolved(const Json& item, const Points& points) {
    Json out = item;
    const Names names = wanted(item);
    if (names.own) replaceIn(out, points);
    for (const auto& [present, keys] :
         {std::make_pair(names.from.has_value(), &fromKeys), std::make_pair(names.to.has_value(), &toKeys)}) {
        if (!present) continue;
        if (auto end = endOf(out, *keys)) {
            // The end is copied out, changed and moved back, because the pointer found by endOf is
            // const and refers into the object being written.
            Json nested = *end->second;
            replaceIn(nested, points);
            out[end->first] = std::move(nested);
        }
    }
    return out;
}

// A grid with text comes first; without one, sight words ask for a closer look. Neither gives
// none, which leaves a plain look to be handled as such.
std::optional<Look> look(const Json& item) {
    auto v = verb(item);
    if (!v || (*v != "look" && *v != "see")) return std::nullopt;
    if (const Json* grid = entry(item, "grid"); grid && grid->is_string()) {
        std::string text = Text::trimmed(grid->get_ref<const std::string&>());
        if (!text.empty()) {
            const Json* c = entry(item, "columns");
            const Json* r = entry(item, "rows");
            std::optional<std::int64_t> columns = c ? count(*c) : std::nullopt;
            std::optional<std::int64_t> rows = r ? count(*r) : std::nullopt;
            auto inRange = [](const std::optional<std::int64_t>& n) { return n && *n >= 1 && *n <= 100; };
            // Columns and rows stand or fall together: 9 columns with 200 rows drops both, and the
            // grid is asked for without counts.
            if (!inRange(columns) || !inRange(rows)) columns = rows = std::nullopt;
            return Look{Look::Grid{Text::prefix(text, 160), columns, rows}};
        }
    }
    if (auto w = words(item)) return Look{Look::Closer{w->second}};
    return std::nullopt;
}

// Asks without a point are skipped, so the text is empty when nothing was found.
std::string note(const Names& names, const Points& points) {
    std::string out;
    for (const Ask& a : names.all()) {
        auto p = points.find(a);
        if (p == points.end()) continue;
        if (!out.empty()) out += "; ";
        out += "\u201C" + ActionCodec::clip(a.text(), 60) + "\u201D found at " +
               std::to_string(ActionCodec::clampInt(p->second.x)) + "," +
               std::to_string(ActionCodec::clampInt(p->second.y));
    }
    return out;
}

const std::set<std::string>& keys() { return ActionCodec::sightKeys(); }

namespace {

std::string quoted(std::string_view text, std::int64_t n) { return "\u201C" + ActionCodec::clip(text, n) + "\u201D"; }

std::string pointText(Point p) {
    return std::to_string(ActionCodec::clampInt(p.x)) + "," + std::to_string(ActionCodec::clampInt(p.y));
}

// The layout key of a listed element, or none for one read from the picture,
// unlabelled or without size.
std::optional<std::string> layoutKey(const ToviCore::UIElementInfo& e) {
    if (e.seen || e.label.empty() || e.frame.w <= 0 || e.frame.h <= 0) return std::nullopt;
    return e.role + "|" + e.label;
}

// A stroke drawn around something named by sight, and the centre it goes around.
std::optional<Point> shapeAround(const Action& action, const Names& names) {
    // wanted fills names.from for drags alone, so a stroke that comes with it began as a drag item
    // that draws a shape.
    const auto* stroke = action.as<Action::Stroke>();
    if (!stroke || !names.from) return std::nullopt;
    return ActionCodec::shapeCentre(stroke->points);
}

void replaceFirst(std::string& text, const std::string& what, const std::string& with) {
    if (auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

// Remembers up to 40 frames by role and label as landmarks for holds. A key met again is taken
// out, since it no longer tells which element is meant, and goes into twice so that a third copy
// does not bring it back.
Layout::Layout(const ToviCore::Observation* observation) {
    if (!observation) return;
    std::set<std::string> twice;
    for (const auto& e : observation->elements) {
        auto k = layoutKey(e);
        if (!k || twice.count(*k)) continue;
        if (frames.erase(*k)) {
            twice.insert(*k);
            continue;
        }
        if (frames.size() < 40) frames.emplace(*k, e.frame);
    }
}

// With no landmarks there is nothing to contradict, so the answer is true. Otherwise at least one
// must be found again, and none found may be off by more than 1.5 in position or size: an x of 100
// may become 101.5 but not 102. Landmarks that are gone do not count against it.
bool Layout::holds(const ToviCore::Observation& observation) const {
    if (frames.empty()) return true;
    bool matched = false;
    for (const auto& e : observation.elements) {
        auto k = layoutKey(e);
        if (!k) continue;
        auto kept = frames.find(*k);
        if (kept == frames.end()) continue;
        const ToviCore::Rect& f = kept->second;
        if (std::abs(f.x - e.frame.x) > 1.5 || std::abs(f.y - e.frame.y) > 1.5 || std::abs(f.w - e.frame.w) > 1.5 ||
            std::abs(f.h - e.frame.h) > 1.5)
            return false;
        matched = true;
    }
    return matched;
}

// Builds one string from the action's name and its asked places. A drag between two named places
// ends in “from …|to …”, which keeps it apart from the same two places the other way round.
std::string key(const Action& action, const Names& names) {
    std::vector<std::string> parts;
    if (names.own) parts.push_back(names.own->text());
    if (names.from) parts.push_back("from " + names.from->text());
    if (names.to) parts.push_back("to " + names.to->text());
    std::string out = action.name() + ":";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "|" : "") + parts[i];
    return out;
}

// Describes the action by the words asked for rather than by coordinates. The shape test comes
// first because a drawn shape is a stroke and would miss the drag branch.
std::string summary(const Action& action, const Names& names, const ToviCore::Observation* observation) {
    if (shapeAround(action, names)) return "Draw around " + ActionCodec::clip(names.from->text(), 40);
    if (const auto* drag = action.as<Action::Drag>()) {
        auto end = [&](const std::optional<Ask>& ask, const Target& target) {
            return ask ? ActionCodec::clip(ask->text(), 40) : ActionCodec::targetName(target, observation);
        };
        return "Drag " + end(names.from, drag->from) + " to " + end(names.to, drag->to);
    }
    std::string text = ActionCodec::describe(action, observation);
    const auto points = PointCheck::points(action);
    if (names.own && !points.empty()) {
        const std::string own = ActionCodec::clip(names.own->text(), 40);
        const std::string at = "at " + pointText(points.front().first);
        // With the point 120,340, “at 120,340” is replaced as a whole where it occurs, so no stray
        // “at” is left before the words; otherwise just the coordinates are. Text containing
        // neither is unchanged.
        if (text.find(at) != std::string::npos)
            replaceFirst(text, at, own);
        else
            replaceFirst(text, pointText(points.front().first), own);
    }
    return text;
}

// Each path words a success and none looks at the outcome, so call it for an action that has
// worked. Clicks and hovers on a labelled cell are handled first because they repeat the label;
// the general wording for each kind follows, and brief covers the rest.
std::string resultLine(const Action& action, const Names& names, const ToviCore::Observation* observation) {
    const auto* click = action.as<Action::Click>();
    const auto* hover = action.as<Action::Hover>();
    const std::string arrow = " \u2192 ok: ";
    if (names.own && names.own->label && (click || hover)) {
        const std::string n = "cell " + *names.own->label + " of " + quoted(names.own->words, 60);
        if (hover) return "hover " + n + arrow + "the pointer is on " + n + " (at " + xy(hover->target) + ")";
        return "click " + n + arrow + (click->count == 2 ? "double-clicked" : "clicked") + " " + n + " (at " +
               xy(click->target) + ")";
    }
    // Without an ask for the action as a whole the place is called “it”.
    const std::string q = names.own ? quoted(names.own->text(), 60) : "\u201Cit\u201D";
    if (click)
        return "click " + q + arrow + "found at " + xy(click->target) + " and " +
               (click->count == 2 ? "double-clicked" : "clicked");
    if (hover) return "hover " + q + arrow + "found at " + xy(hover->target) + ", the pointer is on it";
    if (const auto* hold = action.as<Action::HoldPress>())
        return "hold " + q + arrow + "found at " + xy(hold->target) + " and held " + std::to_string(hold->ms) + " ms";
    if (const auto* drag = action.as<Action::Drag>()) {
        auto end = [&](const std::optional<Ask>& ask, const Target& target) {
            return ask ? quoted(ask->text(), 60) + " (" + xy(target) + ")"
                       : ActionCodec::targetName(target, observation);
        };
        return "drag " + end(names.from, drag->from) + " to " + end(names.to, drag->to) + arrow +
               "picked up and dropped";
    }
    if (auto centre = shapeAround(action, names))
        return "drag a shape around " + quoted(names.from->text(), 60) + " (" + pointText(*centre) + ")" + arrow +
               "found it and drew around it";
    return ActionCodec::brief(action, observation) + " \u2192 ok";
}

std::string xy(const Target& target) {
    if (const Point* p = target.pointValue()) return pointText(*p);
    return "its place";
}

// The empty case is answered first because all_of is true for an empty list. An ask counts if it
// has a cell or if its words name a chess square.
bool allOnGrids(const Names& names) {
    const auto asks = names.all();
    if (asks.empty()) return false;
    return std::all_of(asks.begin(), asks.end(),
                       [](const Ask& a) { return a.cell || BoardSight::square(a.words).has_value(); });
}

// Looks for the places anywhere in the lower-cased words, so “the trash in the Dock” counts.
bool namesOutside(std::string_view words) {
    const std::string lower = Text::lowercased(words);
    for (const char* place : {"dock", "menu bar", "menubar", "desktop", "status bar icon", "menu extra"})
        if (lower.find(place) != std::string::npos) return true;
    return false;
}

// Window frames are compared in global coordinates, so the point is mapped first. Without a usable
// front window the answer is false, since there is nothing to be outside of. A point over a
// floating window is not outside either, even beyond the front window's frame.
bool outsideFront(Point point, const ToviCore::Observation& observation) {
    const ToviCore::Point global = observation.map.toGlobal(point);
    const ToviCore::ScreenWindow* front = nullptr;
    for (const auto& w : observation.windows)
        if (w.front) {
            front = &w;
            break;
        }
    if (!front || front->frame.w <= 0 || front->frame.h <= 0) return false;
    if (front->frame.contains(global.x, global.y)) return false;
    for (const auto& w : observation.windows)
        if (w.floating && w.frame.w > 0 && w.frame.h > 0 && w.frame.contains(global.x, global.y)) return false;
    return true;
}

std::string outsideMessage(std::string_view words) {
    return "\u201C" + std::string(words) +
           "\u201D is not in the front window (the Dock, the menu bar or another window), and nothing there is "
           "reached by sight. Open an app (a Dock icon too) with open and its name, a window with switch_window, a "
           "menu with menu and its path.";
}

}  // namespace Sight

namespace BoardSight {

// Held in the singular; square also tries each word without its last letter, which covers “pawns”
// and “rooks”.
const std::set<std::string>& chessWords() {
    static const std::set<std::string> set{"pawn",  "knight", "bishop", "rook", "queen", "king",   "square",
                                           "piece", "board",  "chess",  "file", "rank",  "castle", "castling"};
    return set;
}

// Counts from zero: “e4” gives 4 for the letter and 3 for the digit. Two different squares, as in
// “e2 to e4”, give none, while the same one twice is fine. A square on its own is enough; among
// other words a chess word must confirm it, so “pawn on e4” counts and “gate b2” does not.
std::optional<Square> square(std::string_view words) {
    const std::vector<std::string> toks = Sight::tokens(Text::lowercased(words));
    std::optional<Square> found;
    for (const auto& t : toks) {
        if (t.size() != 2 || t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8') continue;
        const Square s{t[0] - 'a', t[1] - '1'};
        if (found && *found != s) return std::nullopt;
        found = s;
    }
    if (!found) return std::nullopt;
    if (toks.size() == 1) return found;
    for (const auto& t : toks)
        if (chessWords().count(t) || (t.size() > 1 && chessWords().count(t.substr(0, t.size() - 1)))) return found;
    return std::nullopt;
}

}  // namespace BoardSight

namespace LiveLoop {

// Takes a JSON true and nothing else; the string “true” or the number 1 does not make a loop.
bool isLoop(const Json& item) {
    if (!item.is_object()) return false;
    auto each = item.find("each");
    return each != item.end() && each->is_boolean() && each->get<bool>();
}

}  // namespace LiveLoop

}  // namespace ToviAgent
