/*
 * Judges names read off the screen against the words for the person to be called. Both sides
 * become word lists, which are matched in two strengths: a loose test that the wanted words are
 * present, used for exclusions, and a strict one that also limits what may stand beside them.
 * Relations compare by group and numbers by digits. An entry can confirm the callee, contradict it
 * or do neither, so a failed confirmation is not in itself a contradiction.
 */
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/internal/CallsText.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"
#include "ToviReflex/Looks/Elements.h"

namespace ToviReflex::Calls {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;
using namespace EvidenceText;

namespace {

// Every wanted word is found among the shown words: a relation word by any word of its group.
bool allFound(const Words& shown, const Words& wanted) {
    for (const std::string& w : wanted) {
        // One shown word may answer several wanted words, and order does not count; confirms is
        // stricter on repeats.
        bool found = false;
        if (const WordSet* group = relation(w)) {
            for (const std::string& s : shown) found = found || in(*group, s);
        } else {
            for (const std::string& s : shown) found = found || s == w;
        }
        if (!found) return false;
    }
    return true;
}

std::string joinedDigits(const Words& words) { return digits(Text::joined(words, "")); }

Words withoutDevices(const Words& words, std::size_t from) {
    Words out;
    for (std::size_t i = from; i < words.size(); ++i)
        if (!in(devices(), words[i])) out.push_back(words[i]);
    return out;
}

// A capitalised word that is no word of a group name and no relation.
bool surnameLike(const std::string& word, const WordSet& capitalised) {
    return in(capitalised, word) && !in(notSurnames(), word) && !relation(word);
}

}  // namespace

// Each bracketed part gives way to a space, so "Ann(work)Lee" does not fuse into one word. An
// opening bracket that is not closed stays in the text.
std::string stripParenthetical(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('(', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        out += ' ';
        at = close + 1;
    }
    out.append(text.substr(at));
    return out;
}

// Hands back the group itself, so callers can tell relations apart by comparing pointers.
const WordSet* oneRelation(const Words& wanted) { return wanted.size() == 1 ? relation(wanted[0]) : nullptr; }

Words shownWords(std::string_view text) {
    Words words = joinInLaw(EvidenceText::words(text));
    // A prefix is dropped only while another word remains: "to my mum" becomes "mum", and a lone
    // "my" stays. "to" has to go first for "my" to reach the front.
    if (words.size() >= 2 && words[0] == "to") words.erase(words.begin());
    if (words.size() >= 2 && words[0] == "my") words.erase(words.begin());
    return words;
}

std::optional<std::string> numeric(const Words& words) {
    const std::string joined = Text::joined(words, "");
    if (joined.empty()) return std::nullopt;
    for (char32_t c : Text::scalars(joined))
        if (!Text::isNumber(c)) return std::nullopt;
    return joined;
}

bool sameNumber(std::string_view a, std::string_view b) {
    // Long numbers agree when one ends with the other, which bridges a missing prefix:
    // "4420123456" and "0123456" match. If either is under seven digits they must be equal, so
    // "911" is not "5550911". Two empty strings do not match.
    if (a.empty()) return false;
    if (Text::clusterCount(a) < 7 || Text::clusterCount(b) < 7) return a == b;
    return a.ends_with(b) || b.ends_with(a);
}

std::string clipLabel(std::string_view text) {
    const auto parts = Text::components(text, ", ");
    // "Ann Lee, hi, 3 pm" becomes "Ann Lee, …". A result over 40 characters is cut to 39 plus the
    // ellipsis.
    const std::string clip = parts.size() >= 2 ? parts[0] + ", \u2026" : std::string(text);
    if (Text::clusterCount(clip) <= 40) return clip;
    return Text::trimmed(Text::prefix(clip, 39), Text::CharSet::whitespaces) + "\u2026";
}

bool looksLikeGroup(std::string_view text) {
    if (text.find_first_of("&,#") != std::string_view::npos) return true;
    const Words words = EvidenceText::words(text);
    for (const std::string& w : words)
        if (w == "and" || w == "group" || w == "everyone" || w == "channel") return true;
    int related = 0;
    // In-law words are joined first so that one such relation is counted as one word.
    for (const std::string& w : joinInLaw(words))
        if (relation(w)) ++related;
    if (related >= 2) return true;
    const std::string t = Text::trimmed(text, Text::CharSet::whitespaces);
    // A lower-case name with a hyphen and no space reads as a channel, such as "design-team". The
    // letter test keeps "555-0100" out, and in-law relations are exempt.
    if (t.find('-') != std::string::npos && t.find(' ') == std::string::npos && Text::lowercased(t) == t &&
        t.find("-in-law") == std::string::npos) {
        for (char32_t c : Text::scalars(t))
            if (Text::isLetter(c)) return true;
    }
    return peopleCount().matches(text);
}

// Accepts one to five words that open with a capital and lack sentence punctuation: "Ann Lee"
// passes, "See you at 5?" does not.
bool looksLikeName(std::string_view text) {
    std::string t = Text::trimmed(text);
    if (t.size() >= 3 && Text::lowercased(t.substr(0, 3)) == "to:")
        t = Text::trimmed(std::string_view(t).substr(3), Text::CharSet::whitespaces);
    const std::size_t count = EvidenceText::words(t).size();
    if (count < 1 || count > 5 || isJunk(t)) return false;
    if (t.find_first_of("?!:;") != std::string::npos || t.ends_with('.')) return false;
    return firstLetterUpper(t);
}

// The loose match: other shown words do not matter, so "ann" also names "Ann Marie Lee".
bool names(const Words& shown, const Words& wanted) {
    if (const auto n = numeric(wanted)) return sameNumber(joinedDigits(shown), *n);
    return allFound(shown, wanted);
}

bool startsWithCallee(const Words& shown, const Words& wanted) {
    if (shown.empty() || wanted.empty()) return false;
    if (const WordSet* group = relation(wanted[0])) return in(*group, shown[0]);
    return shown[0] == wanted[0];
}

bool confirms(std::string_view shown, const Words& wanted) {
    if (const auto n = numeric(wanted)) return sameNumber(digits(shown), *n);
    const std::string S = stripParenthetical(Text::trimmed(shown, Text::CharSet::whitespaces));
    const Words W = shownWords(S);
    if (W.empty()) return false;
    // Case is recorded here because the word lists do not tell it, and surnameLike needs it.
    WordSet capitalised;
    for (const std::string& piece : splitDropEmpty(S, " "))
        if (firstLetterUpper(piece)) capitalised.insert(Text::joined(EvidenceText::words(piece), "-"));

    // A relation must come first and may be followed by one surname, device words aside. For
    // "mum", "Mum Lee" passes, while "Ann Mum" and "Mum Ann Lee" fail.
    if (const WordSet* R = oneRelation(wanted)) {
        if (!in(*R, W[0])) return false;
        const Words rest = withoutDevices(W, 1);
        if (rest.size() >= 2) return false;
        return rest.empty() || surnameLike(rest[0], capitalised);
    }
    // Each wanted word uses up one shown word, so a repeated word must be shown twice. At most two
    // surnames may be left over: for "ann", "Ann Lee" leaves one, while "Ann Marie Van Lee" leaves
    // three and fails.
    Words remaining = W;
    for (const std::string& w : wanted) {
        const WordSet* group = relation(w);
        auto it = remaining.begin();
        for (; it != remaining.end(); ++it)
            if (group ? in(*group, *it) : *it == w) break;
        if (it == remaining.end()) return false;
        remaining.erase(it);
    }
    const Words left = withoutDevices(remaining, 0);
    if (left.size() > 2) return false;
    for (const std::string& w : left)
        if (!surnameLike(w, capitalised)) return false;
    return true;
}

bool isExcluded(const Shown& entry, const std::vector<Words>& excluded) {
    const Words shown = shownWords(entry.name);
    // An empty exclusion is skipped, because names finds nothing missing for it and would exclude
    // every entry.
    for (const Words& E : excluded)
        if (!E.empty() && names(shown, E)) return true;
    return false;
}

bool matches(std::string_view name, const Words& wanted, const std::vector<Words>& excluded, bool group) {
    if (wanted.empty() || (!group && looksLikeGroup(name))) return false;
    if (isExcluded(Shown{.name = std::string(name)}, excluded)) return false;
    return confirms(name, wanted);
}

bool isThing(const Shown& entry, const Words& wanted) {
    Words words = shownWords(stripParenthetical(entry.name));
    static const WordSet kLeading{"the", "a", "an", "our", "my"};
    std::size_t from = 0;
    while (words.size() - from >= 2 && in(kLeading, words[from])) ++from;
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(from));
    if (words.empty()) return false;
    // A channel counts as a thing unless its name holds the callee's words.
    if (entry.channel) return !names(words, wanted);
    if (in(thingWords(), words[0])) return true;
    if (words.size() == 1 || !in(thingWords(), words.back())) return false;
    // A name that opens with the callee and ends in a place word can still be the callee's own
    // entry, so it is not a thing.
    if (startsWithCallee(words, wanted)) return !in(placeWords(), words.back());
    return true;
}

bool otherRelation(const Shown& entry, const Words& wanted) {
    const WordSet* R = oneRelation(wanted);
    if (!R) return false;
    const Words words = shownWords(stripParenthetical(entry.name));
    if (words.empty()) return false;
    if (words[0].ends_with("-in-law")) return true;
    // Words of one relation share a group object, so unequal pointers mean different relations.
    if (const WordSet* group = relation(words[0])) return group != R;
    return false;
}

// False means either agreement or no evidence against the callee. Exclusions come first and hold
// for group calls too.
bool contradicts(const Shown& entry, const Words& wanted, const std::vector<Words>& excluded, bool group) {
    if (isExcluded(entry, excluded)) return true;
    // A shown number can speak only against a wanted number; it says nothing about a name.
    if (entry.source == Shown::Source::number) return numeric(wanted) && !confirms(entry.name, wanted);
    if (!group) {
        // Header text may be any line near a button, so there a group sign counts only if the text
        // also reads as a name.
        if (looksLikeGroup(entry.name) && (entry.source != Shown::Source::header || looksLikeName(entry.name)))
            return true;
        if (entry.described && describesGroup(*entry.described)) return true;
        if (isThing(entry, wanted) || otherRelation(entry, wanted)) return true;
    }
    if (entry.sideButton) return false;
    if (confirms(entry.name, wanted)) return false;
    const WordSet* R = oneRelation(wanted);
    if (!R) {
        const Words words = shownWords(stripParenthetical(entry.name));
        // Extra words behind the callee's name do not contradict it: for "ann", "Ann Marie Van
        // Lee" fails confirms but is let through here.
        if (startsWithCallee(words, wanted) && names(words, wanted)) return false;
        return looksLikeName(entry.name);
    }
    const Words words = joinInLaw(EvidenceText::words(entry.name));
    // A plain name such as "Ann Lee" does not contradict "mum", since she may be stored under it.
    // Another relation does, and so does a possessive: "Ann's mum" is somebody else's.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].ends_with("-in-law")) return true;
        if (const WordSet* g = relation(words[i]); g && g != R) return true;
        if (words[i].ends_with("'s") && i + 1 < words.size() && in(*R, words[i + 1])) return true;
    }
    return false;
}

// Explains that a search result leads to the wrong chat and names a better row if one fits.
// Without a selected hit or a filled search field there is no note.
std::optional<std::string> searchNote(const Observation* observation, std::string_view shown, const Words& wanted,
                                      const std::vector<Words>& excluded, bool group, std::string_view instead) {
    if (!observation) return std::nullopt;
    std::vector<const Element*> rows;
    for (const Element& e : observation->elements)
        if (in(rowRoles(), lowerRole(e)) && positive(e.frame)) rows.push_back(&e);
    const Element* hit = nullptr;
    for (const Element* row : rows)
        if (isSelected(*row) && isSearchHit(*row)) {
            hit = row;
            break;
        }
    const Element* field = nullptr;
    for (const Element& e : observation->elements) {
        const Words label = EvidenceText::words(e.label);
        if (lowerRole(e) == Roles::searchField ||
            (Elements::isTextEntry(e) && !label.empty() && label[0] == "search")) {
            field = &e;
            break;
        }
    }
    if (field && (Text::trimmed(field->value, Text::CharSet::whitespaces).empty() || !positive(field->frame)))
        field = nullptr;
    if (!hit && !field) return std::nullopt;

    const std::string subject = hit ? "the \"" + clipLabel(hit->label) + "\" result" : "that search result";
    std::optional<std::string> rowName_;
    auto truncated = [](double v) { return std::trunc(v); };
    for (const Element* row : rows) {
        if (isSearchHit(*row)) continue;
        if (hit) {
            // Rows of the same column share the hit's left edge and width. Fractions are cut off
            // first, so 12.2 and 12.8 count as equal.
            if (truncated(row->frame.x) != truncated(hit->frame.x) ||
                truncated(row->frame.w) != truncated(hit->frame.w))
                continue;
        } else {
            // With no hit to compare, a row belongs to the results if its middle lies within the
            // field's width: a field from x 0 to 300 takes a middle of 150 but not 600.
            const double middle = row->frame.x + row->frame.w / 2;
            if (middle < field->frame.x || middle > field->frame.x + field->frame.w) continue;
        }
        if (!group && describesGroup(row->label)) continue;
        const auto name = rowName(*row, *observation);
        // With no wanted words no row is chosen, and the note ends in its general advice.
        if (!name || wanted.empty()) continue;
        if (!group && looksLikeGroup(*name)) continue;
        bool isOut = false;
        const Words nameWords = shownWords(*name);
        const std::string nameDigits = joinedDigits(nameWords);
        for (const Words& E : excluded) {
            if (E.empty()) continue;
            if (const auto n = numeric(E)) {
                isOut = isOut || (!nameDigits.empty() && sameNumber(nameDigits, *n));
            } else {
                isOut = isOut || allFound(nameWords, E);
            }
        }
        if (isOut || !confirms(*name, wanted)) continue;
        // The first fitting row in the observation's order is taken.
        rowName_ = name;
        break;
    }
    std::string note = std::string(shown) + " is not who the person asked to call: " + subject +
                       " opens the chat that message is in. ";
    if (rowName_)
        note += "Click the row named \"" + clipLabel(*rowName_) + "\" instead, then call.";
    else
        note += "Click the conversation or contact row for " + std::string(instead) + " instead, then call.";
    return note;
}

}  // namespace ToviReflex::Calls
