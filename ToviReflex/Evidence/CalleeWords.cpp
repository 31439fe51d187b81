/*
 * Works out whom a request wants called from the words after the call verb, and whom it rules out
 * after "not". The words are cleaned and stripped of leads, the exclusion is read, and a scan then
 * collects the callee until an end word, a relation or the length limit stops it. The word tables
 * steer each of these steps, so editing a table changes the results here. No state is kept between
 * calls.
 */
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/TaskIntent.h"
#include "ToviReflex/Evidence/internal/CallsText.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"

namespace ToviReflex::Calls {

namespace Text = ToviPlatform::Text;
using EvidenceText::in;

namespace {

// Fillers go first, so that "mother um in law" has its three words side by side when joinInLaw
// looks for them.
Words withoutFillers(const Words& words) {
    Words out;
    for (const std::string& w : words)
        if (!in(fillers(), w)) out.push_back(w);
    return joinInLaw(out);
}

bool allDecimal(std::string_view word) {
    for (char32_t c : Text::scalars(word))
        if (!Text::isDecimalDigit(c)) return false;
    return true;
}

bool allNobody(const Words& words) {
    for (const std::string& w : words)
        if (!in(nobody(), w)) return false;
    return true;
}

}  // namespace

const WordSet* relation(std::string_view word) {
    for (const WordSet& group : relations())
        if (in(group, word)) return &group;
    return nullptr;
}

Words joinInLaw(const Words& words) {
    Words out;
    for (std::size_t i = 0; i < words.size();) {
        if (i + 2 < words.size() && words[i + 1] == "in" && words[i + 2] == "law") {
            out.push_back(words[i] + "-in-law");
            i += 3;
        } else {
            out.push_back(words[i]);
            ++i;
        }
    }
    return out;
}

// The limit of four applies before container words are removed, so "the book club chat" gives
// {"book", "club"}.
Words exclusion(const Words& words) {
    Words taken;
    for (const std::string& w : withoutFillers(words)) {
        if (taken.size() == 4 || in(exclusionStops(), w) || in(TaskIntent::callHeads(), w)) break;
        taken.push_back(w);
    }
    Words kept;
    for (const std::string& w : taken)
        if (!in(containerWords(), w)) kept.push_back(w);
    if (kept.empty() || allNobody(kept)) return {};
    return kept;
}

Named name(const Words& after) {
    const Words W = withoutFillers(after);
    Named named;
    std::size_t k = 0;
    bool mine = false;
    while (k < W.size() && in(nameLeads(), W[k])) {
        if (W[k] == "my" || W[k] == "our") mine = true;
        ++k;
    }
    if (k == W.size()) return {};
    // Read ahead of the main scan, which can stop at a relation before it gets to "not", as in
    // "mom not dad".
    for (std::size_t i = k; i < W.size(); ++i)
        if (W[i] == "not") {
            named.excluded = exclusion(Words(W.begin() + static_cast<std::ptrdiff_t>(i) + 1, W.end()));
            break;
        }

    Words S;
    bool digitsSoFar = true;  // every character of S is a decimal digit
    for (std::size_t i = k; i < W.size();) {
        const std::string& w = W[i];
        const bool allDigits = digitsSoFar && allDecimal(w);
        // A name stops at three words, but a number spoken in pieces runs on while its pieces are
        // digits.
        if (in(nameEnds(), w) || (S.size() >= 3 && !allDigits)) break;
        // "sam's cell" still means sam, while "sam's friend mike" drops sam, skips the descriptor
        // and goes on to mike. In "sam's friend" nothing follows, so "friend" itself is kept.
        if (w.size() >= 2 && w.ends_with("'s")) {
            const std::string base = w.substr(0, w.size() - 2);
            const std::string next = i + 1 < W.size() ? W[i + 1] : std::string();
            if (next.empty() || in(nameEnds(), next) || in(devices(), next)) {
                S.push_back(base);
                break;
            }
            S.clear();
            digitsSoFar = true;
            if (in(descriptors(), next) && i + 2 < W.size() && !in(nameEnds(), W[i + 2]))
                i += 2;
            else
                i += 1;
            continue;
        }
        // A relation replaces what was collected before it: "big sister" gives {"sister"}.
        if (relation(w)) {
            S = {w};
            break;
        }
        if (w == "my" || w == "our") {
            mine = true;
            ++i;
            continue;
        }
        if (S.empty() && in(descriptors(), w) && i + 1 < W.size() && !in(nameEnds(), W[i + 1])) {
            ++i;
            continue;
        }
        S.push_back(w);
        digitsSoFar = allDigits;
        ++i;
    }
    bool group = false;
    for (const std::string& w : S) group = group || in(groupWords(), w);
    if (group) {
        Words kept;
        for (const std::string& w : S)
            if (!in(containerWords(), w)) kept.push_back(w);
        S = std::move(kept);
    }
    // Tested after container words are gone: "message thread" shrinks to {"message"}, which names
    // nobody, yet the exclusion is still returned.
    if (S.empty() || allNobody(S)) return Named{.excluded = named.excluded};
    return Named{.words = std::move(S), .mine = mine, .group = group, .excluded = std::move(named.excluded)};
}

}  // namespace ToviReflex::Calls
