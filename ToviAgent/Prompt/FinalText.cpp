/*
 * Sorts the text that closes a turn into one of five readings: an answer, a question whether to go
 * on, a question whether to retry, an answer with its closing offer removed, or a sign that more
 * work was announced. read does the sorting: it narrows the text to its last line, splits that
 * into sentences and lets the last sentence decide before the others are looked at. The question
 * tests run before the offer test, and that before the announcement test, so their order is part
 * of the result. Beneath them are constant phrase lists, in lower case with straight apostrophes,
 * which is why text is folded before phrases are compared.
 */
#include "ToviAgent/Prompt/FinalText.h"

#include <algorithm>
#include <array>

#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviAgent/Prompt/PromptVocabulary.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::FinalText {

namespace Text = ToviPlatform::Text;

namespace {

using ToviPlatform::Text::contains;

using List = std::vector<std::string_view>;

const List notAnAct{
    "will not",  "won't",         "can't",           "cannot",         "need you to",       "need to know",
    "be honest", "let me know",   "is not possible", "isn't possible", "is required",       "now playing",
    "leave",     "stop",          "wait for you",    "wait until you", "keep that in mind", "remember",
    "be here",   "be right here", "need your",       "need the",       "need a ",           "need an ",
    "try, but",  "try but"};
// isOfferQuestion needs a lead at the very start of the sentence, so the long form "do you want me
// to" is listed beside "want me to".
const List askLeads{"want me to",
                    "would you like me to",
                    "do you want me to",
                    "should i",
                    "shall i",
                    "can i",
                    "may i",
                    "ready for me to",
                    "ok to",
                    "okay to",
                    "do you want to",
                    "would you like to"};
// Stems, compared with the beginnings of words: "delet" covers "delete" and "deleting". A hit
// stops isContinueQuestion, isRetryQuestion and isOfferQuestion from matching, so a question about
// such an act is not waved through as routine.
const List consent{"send",    "sent",   "delet",  "remov",   "pay",     "paid",   "buy",  "bought",
                   "purchas", "order",  "post",   "submit",  "publish", "quit",   "clos", "overwrit",
                   "replac",  "sav",    "shar",   "install", "sign",    "eras",   "empt", "transfer",
                   "book",    "cancel", "accept", "repl",    "forward", "upload", "trash"};
// Extra stems that only isRetryQuestion refuses; a question whether to go on may mention them in
// its line.
const List retryConsent{"email", "mail", "messag", "text", "login", "password"};
const List retryBlockers{"log in", "go through", "went through"};
const List wholeList{"working on it.", "working on it", "one moment.", "one moment", "just a moment.", "hang on."};
const List leadIns{"ok, ", "okay, ", "ok ", "okay ", "and ", "so "};
const List willStarts{"let me ",          "i'll ",          "i will ",           "i'm going to ", "i am going to ",
                      "i still need to ", "i'll now ",      "i'm now going to ", "i'm about to ", "next i'll ",
                      "now i'll ",        "now let me ",    "next let me ",      "then i'll ",    "now i will ",
                      "i'll then ",       "i'll continue ", "i'll keep ",        "going to ",     "next, i'll ",
                      "now, i'll ",       "now, let me "};
const List beVerbs{"is", "are", "was", "were", "isn't", "aren't"};
const List progressive{"starting", "continuing", "retrying", "restarting", "trying", "moving"};
const List retryWords{"again",    "a",          "an",          "the",       "some",      "different", "another",
                      "other",    "new",        "alternative", "else",      "something", "move",      "moves",
                      "approach", "approaches", "way",         "ways",      "method",    "methods",   "strategy",
                      "route",    "option",     "options",     "technique", "tactic",    "thing",     "one",
                      "instead",  "it",         "that",        "this",      "once",      "more",      "time",
                      "again?",   "here",       "now"};
// The words that may stand around a goOn phrase without changing its meaning. One word outside
// this list makes isContinueQuestion say no, so additions widen what passes as a question about
// going on.
const List filler{"then",    "now",       "with",      "it",     "this",  "that",   "the", "game",
                  "playing", "scrolling", "searching", "trying", "going", "please", "on",  "for",
                  "you",     "a",         "bit",       "more",   "doing", "so",     "and", "ahead"};
const List clickPlans{", so i'll click ", ", so i will click "};
const std::vector<std::vector<std::string>> goOn{
    {"keep", "going"},     {"keep", "playing"}, {"keep", "scrolling"}, {"keep", "trying"}, {"keep", "looking"},
    {"keep", "searching"}, {"continue"},        {"go", "on"},          {"carry", "on"},    {"proceed"},
    {"play", "on"},        {"adjust", "it"},    {"adjust", "that"},    {"fix", "it"},      {"fix", "that"},
    {"correct", "it"},     {"correct", "that"}};

bool in(const List& list, std::string_view word) { return std::find(list.begin(), list.end(), word) != list.end(); }

bool containsAny(std::string_view s, const List& list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view p) { return contains(s, p); });
}
bool startsWithAny(std::string_view s, const List& list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view p) { return s.starts_with(p); });
}

std::string lowered(std::string_view text) { return PromptVocabulary::lowerApostrophes(text); }

std::string trimSpaces(std::string_view s) { return Text::trimmed(s, Text::CharSet::whitespaces); }
std::string trimAll(std::string_view s) { return Text::trimmed(s, Text::CharSet::whitespacesAndNewlines); }

std::string folded(std::string_view text) { return trimSpaces(lowered(text)); }

bool isBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Splits at every break isBreak knows, keeping empty lines. CR LF counts as two breaks and leaves
// an empty line between them, which both callers drop.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char32_t c : Text::scalars(text)) {
        if (isBreak(c)) {
            out.push_back(std::move(current));
            current.clear();
        } else {
            current += Text::fromScalar(c);
        }
    }
    out.push_back(std::move(current));
    return out;
}

bool anyWordBegins(std::string_view text, const List& stems) {
    for (const auto& w : words(text))
        if (startsWithAny(w, stems)) return true;
    return false;
}

// The first ask lead the folded question begins with or holds after a space,
// and where the text after it starts.
std::optional<std::size_t> afterLead(std::string_view q) {
    // The order of the list decides, not the position in the text: the first lead found at the
    // start or after a space wins. The added 1 in the second case skips that space.
    for (std::string_view lead : askLeads) {
        if (q.starts_with(lead)) return lead.size();
        auto at = q.find(" " + std::string(lead));
        if (at != std::string_view::npos) return at + 1 + lead.size();
    }
    return std::nullopt;
}

}  // namespace

// Apostrophes are kept so that "isn't" and "aren't" can be compared with beVerbs as single words.
std::vector<std::string> words(std::string_view text) {
    return Text::splitWords(text, {.characters = Text::WordCharacters::lettersNumbersAndMarks,
                                   .alsoInWords = U"$",
                                   .apostrophes = Text::Apostrophes::keep});
}

// The end mark stays with its sentence, which the tests for "?" rely on. No following space is
// required, so "2.5 left" is cut into "2." and "5 left". The pieces are then split at dashes with
// spaces on both sides, so "well-known" stays whole. Blank text gives an empty list.
std::vector<std::string> sentences(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    auto flush = [&] {
        std::string piece = trimAll(current);
        if (!piece.empty()) pieces.push_back(std::move(piece));
        current.clear();
    };
    for (char32_t c : Text::scalars(text)) {
        current += Text::fromScalar(c);
        if (c == U'.' || c == U'?' || c == U'!' || c == U';' || c == U'\n') flush();
    }
    flush();
    std::vector<std::string> out;
    for (const auto& piece : pieces)
        for (const auto& part : Text::components(piece, " \u2014 "))
            for (const auto& bit : Text::components(part, " - ")) {
                std::string t = trimSpaces(bit);
                if (!t.empty()) out.push_back(std::move(t));
            }
    return out;
}

bool isItemLine(std::string_view line) {
    return contains(line, " \u00B7 ") || contains(line, " \u2014 ") || contains(line, " | ");
}

// In a text of several lines, a last line that looks like a list row does not count, since its
// question mark belongs to the item: "Ann · Lunch?" under other rows gives false. A single line
// counts even with such a separator.
bool endsWithQuestion(std::string_view text) {
    std::string t = trimAll(text);
    if (t.empty() || t.back() != '?') return false;
    std::vector<std::string> kept;
    for (auto& l : lines(t))
        if (!l.empty()) kept.push_back(l);
    if (kept.size() <= 1) return true;
    return !isItemLine(kept.back());
}

// Here whole is the text around the question, so a consent word in an earlier sentence of the line
// also rules it out; when it is empty, the question stands for itself. " or " means a choice is
// offered, which a plain yes would not settle.
bool isContinueQuestion(std::string_view question, std::string_view whole) {
    std::string q = folded(question);
    if (!q.ends_with("?") || contains(q, " or ")) return false;
    if (anyWordBegins(whole.empty() ? question : whole, consent)) return false;
    auto after = afterLead(q);
    auto rest = words(after ? std::string_view(q).substr(*after) : std::string_view(q));
    for (const auto& phrase : goOn) {
        auto it = std::search(rest.begin(), rest.end(), phrase.begin(), phrase.end());
        if (it == rest.end()) continue;
        std::vector<std::string> left(rest.begin(), it);
        left.insert(left.end(), it + static_cast<std::ptrdiff_t>(phrase.size()), rest.end());
        if (std::all_of(left.begin(), left.end(), [](const std::string& w) { return in(filler, w); })) return true;
    }
    return false;
}

// Accepts only an unspecific wish to try again. A word naming something concrete, a consent word,
// or a blocker such as "log in" in the surrounding text makes it false.
bool isRetryQuestion(std::string_view question, std::string_view whole) {
    std::string q = folded(question);
    if (!q.ends_with("?")) return false;
    std::string_view source = whole.empty() ? question : whole;
    if (anyWordBegins(source, consent) || anyWordBegins(source, retryConsent)) return false;
    if (containsAny(lowered(source), retryBlockers)) return false;
    // These forms ask about the person's own wishes or an earlier request, and must be refused
    // before afterLead accepts their wording as a lead.
    if (contains(q, "did you want me to") || q.starts_with("do you want to") || contains(q, " do you want to"))
        return false;
    auto after = afterLead(q);
    if (!after) return false;
    auto pieces = Text::components(std::string_view(q).substr(*after), " or ");
    // The part before the first " or " must be "try" plus at least one word, all from retryWords:
    // "try a different way" passes, "try the other link" fails on "link".
    auto head = words(pieces[0]);
    if (head.size() < 2 || head[0] != "try") return false;
    if (!std::all_of(head.begin() + 1, head.end(), [](const std::string& w) { return in(retryWords, w); }))
        return false;
    static const List openings{"is there something", "is something",  "is there anything", "something",
                               "is anything",        "should i stop", "do you want to"};
    // Each alternative must be an open one or again consist of retryWords. In "Want me to try
    // again or something else?" the second part begins with "something" and passes; "or stop?"
    // would fail.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::string piece = trimSpaces(pieces[i]);
        if (startsWithAny(piece, openings)) continue;
        auto ws = words(piece);
        if (ws.empty() || !std::all_of(ws.begin(), ws.end(), [](const std::string& w) { return in(retryWords, w); }))
            return false;
    }
    return true;
}

bool isOfferQuestion(std::string_view sentence) {
    std::string s = folded(sentence);
    return s.ends_with("?") && startsWithAny(s, askLeads) && !anyWordBegins(s, consent);
}

// Recognises a closing offer of further help, as a question or as a statement such as "Let me know
// if you need anything else." A sentence with " or " or "instead" presents a choice and is left
// alone.
bool isOffer(std::string_view sentence) {
    std::string s = lowered(sentence);
    if (contains(s, " or ") || contains(s, "instead")) return false;
    bool marker =
        containsAny(s, {"anything else", "anything more", "further help", "something else i can", "else i can help"}) ||
        (s.ends_with("something else?") &&
         startsWithAny(s, {"would you like me to do", "want me to do", "can i do", "is there something else"}));
    if (!marker) return false;
    return s.ends_with("?") ||
           startsWithAny(s, {"let me know", "feel free", "just let me know", "tell me if", "happy to help"});
}

// Decides whether a sentence promises or reports work still under way. Checks run from the
// plainest sign to the weakest, after notAnAct has had its veto.
bool announces(std::string_view sentence) {
    std::string s = folded(sentence);
    if (containsAny(s, notAnAct)) return false;
    if (in(wholeList, s)) return true;
    // The list is walked once, in order: "okay, so i'll check" loses "okay, " and then "so ",
    // while "so okay, i'll check" keeps its "okay, ".
    for (std::string_view lead : leadIns)
        if (s.starts_with(lead)) s.erase(0, lead.size());
    if (startsWithAny(s, willStarts)) return true;
    if (contains(s, " and will ") || contains(s, " and i'll ") || contains(s, " so far")) return true;
    auto ws = words(s);
    if (ws.empty()) return false;
    if (ws[0] == "still" && ws.size() > 1 && ws[1].ends_with("ing")) return true;
    std::vector<std::string> parts;
    for (const auto& p : Text::components(s, ",")) parts.push_back(trimSpaces(p));
    // In a series of three or more parts, the middle ones are items and are not tested.
    if (parts.size() >= 3 && parts.back().starts_with("and ")) parts = {parts.front(), parts.back()};
    for (const auto& part : parts) {
        auto pw = words(part);
        if (pw.empty()) continue;
        const std::string& first = pw[0];
        // The length of five keeps out short words such as "king" and "ring". An "ing" word alone
        // is not enough: "Opening the settings next." counts through its last word and "Trying the
        // second link." through progressive, but "Searching the web." does not count.
        if (!first.ends_with("ing") || Text::clusterCount(first) < 5) continue;
        // A form of "be" makes the part a description of a state, as in "Loading is done now".
        if (std::any_of(pw.begin(), pw.end(), [](const std::string& w) { return in(beVerbs, w); })) continue;
        if (pw.back() == "next" || pw.back() == "now" || in(progressive, first)) return true;
    }
    return false;
}

// With asked true, announced work is not reported as MoreLeft; offers are still removed and the
// two question readings still apply. unstartedRequest matters only at the end, for a click that
// was planned in the text.
Reading read(std::string_view text, bool asked, const std::optional<std::string>& unstartedRequest) {
    std::string t = trimAll(text);
    if (t.empty()) return Answer{};
    std::vector<std::string> kept;
    for (const auto& l : lines(t)) {
        std::string line = trimSpaces(l);
        if (!line.empty()) kept.push_back(std::move(line));
    }
    if (kept.size() >= 2) {
        const std::string& last = kept.back();
        std::vector<std::string> before(kept.begin(), kept.end() - 1);
        // A last line that is a list row is content, so nothing in it is read as a question or an
        // offer.
        if (isItemLine(last)) return Answer{};
        auto ss = sentences(last);
        if (!ss.empty()) {
            const std::string& q = ss.back();
            if (isContinueQuestion(q, last)) return AsksToGoOn{};
            if (isOfferQuestion(q)) {
                std::vector<std::string> entries = before;
                // Only the question is removed: sentences before it on the last line are joined
                // again and kept under the earlier lines, unless there are none.
                entries.push_back(Text::joined(std::vector<std::string>(ss.begin(), ss.end() - 1), " "));
                std::erase_if(entries, [](const std::string& e) { return e.empty(); });
                return WithoutOffer{Text::joined(entries, "\n")};
            }
            // The last line has no break left in it, so this call takes the path for a single line
            // and cannot recurse further. It is also how a retry question under other lines is
            // found.
            Reading alone = read(last, asked, unstartedRequest);
            if (std::holds_alternative<WithoutOffer>(alone)) return WithoutOffer{Text::joined(before, "\n")};
            return alone;
        }
    }
    std::string s = kept.size() == 1 ? kept[0] : kept.empty() ? t : kept.back();
    auto ss = sentences(s);
    if (ss.empty()) return Answer{};
    const std::string& q = ss.back();
    if (isContinueQuestion(q, s)) return AsksToGoOn{};
    if (isRetryQuestion(q, s)) return AsksToRetry{};
    std::vector<std::string> others(ss.begin(), ss.end() - 1);
    if (isOffer(q)) {
        std::string r = trimSpaces(Text::joined(others, " "));
        if (asked) return WithoutOffer{r};
        if (std::any_of(others.begin(), others.end(), [](const std::string& o) { return announces(o); }))
            return MoreLeft{};
        return WithoutOffer{r};
    }
    if (asked) return Answer{};
    if (std::any_of(ss.begin(), ss.end(), [](const std::string& o) { return announces(o); })) return MoreLeft{};
    if (!unstartedRequest || contains(s, "?")) return Answer{};
    std::string low = lowered(s);
    if (!containsAny(low, clickPlans) || containsAny(low, notAnAct)) return Answer{};
    if (RequestIntent::asksForInformation(*unstartedRequest)) return Answer{};
    std::string p = trimAll(lowered(*unstartedRequest));
    // The request itself must be worded as a click, either at its start or after an opening place,
    // as in "on the left, click save".
    if (p.starts_with("click ") || p.starts_with("please click ") || (p.starts_with("on ") && contains(p, ", click ")))
        return MoreLeft{};
    return Answer{};
}

}  // namespace ToviAgent::FinalText
