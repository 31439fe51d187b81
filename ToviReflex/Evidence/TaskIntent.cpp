#include "ToviReflex/Evidence/TaskIntent.h"

#include <algorithm>
#include <utility>

#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/OneActPerAsk.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"
#include "ToviReflex/Evidence/internal/IntentWithdrawals.h"
#include "ToviReflex/Text/LineBreaks.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;
using EvidenceText::beginsWith;
using EvidenceText::in;
using Words = TaskIntent::Words;
using WordSet = TaskIntent::WordSet;
using GrantChange = TaskIntent::GrantChange;

namespace {

const ToviPlatform::Regex& reminderPattern() {
    static const ToviPlatform::Regex pattern(
        R"(\b(remind|reminder|reminders|to-do|todo|to do list|note saying|a note|make a note|add a note|write a note|note to self|add a task|a task)\b)");
    return pattern;
}

const ToviPlatform::Regex& leadFillers() {
    static const ToviPlatform::Regex pattern(
        R"(^(?:(?:hey|hi|okay|ok|yo|so|um|uh|please|well)\b\s*[,.!]?\s*)*(?:tovi\b\s*[,.!]?\s*)?)");
    return pattern;
}

const ToviPlatform::Regex& asWell() {
    static const ToviPlatform::Regex pattern(R"(\bas well\b)");
    return pattern;
}

const ToviPlatform::Regex& pingHost() {
    static const ToviPlatform::Regex pattern(R"(ping\s+\S+\.\S+)");
    return pattern;
}

// Every quoted span ("…" or “…”) replaced by one blank, in one pass: once a
// kind of quote has no closing mark ahead, none of its later marks can close.
std::string withoutQuotes(const std::string& text) {
    static const std::string kLeft = "\u201C", kRight = "\u201D";
    std::string out;
    bool straightOpen = true, curlyOpen = true;
    std::size_t i = 0;
    while (i < text.size()) {
        if (straightOpen && text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close != std::string::npos) {
                out += ' ';
                i = close + 1;
                continue;
            }
            straightOpen = false;
        } else if (curlyOpen && text.compare(i, kLeft.size(), kLeft) == 0) {
            const std::size_t close = text.find(kRight, i + kLeft.size());
            if (close != std::string::npos) {
                out += ' ';
                i = close + kRight.size();
                continue;
            }
            curlyOpen = false;
        }
        out += text[i];
        ++i;
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
        out.append(text, at, found - at);
        out.append(to);
    }
    out.append(text, at, std::string::npos);
    return out;
}

bool holds(const Words& words, std::string_view word) {
    for (const std::string& w : words)
        if (w == word) return true;
    return false;
}

bool holdsAny(const Words& words, const WordSet& set) {
    for (const std::string& w : words)
        if (in(set, w)) return true;
    return false;
}

Words from(const Words& words, std::size_t start) {
    if (start >= words.size()) return {};
    return Words(words.begin() + static_cast<std::ptrdiff_t>(start), words.end());
}

// The position after the leads that open the words.
std::size_t afterLeads(const Words& words, const std::vector<Words>& leads, std::size_t start = 0) {
    for (bool removed = true; removed;) {
        removed = false;
        for (const Words& lead : leads)
            if (words.size() - start > lead.size() && beginsWith(words, lead, start)) {
                start += lead.size();
                removed = true;
                break;
            }
    }
    return start;
}

// The word after the first `word`, or null.
const std::string* afterFirst(const Words& words, std::string_view word) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == word) return &words[i + 1];
    return nullptr;
}

bool startsWithDigit(std::string_view word) {
    const auto scalars = Text::scalars(Text::prefix(word, 1));
    return !scalars.empty() && Text::isDecimalDigit(scalars[0]);
}

const WordSet kPressWords{"press", "hit", "tap", "push"};

// One grant of the request (send or delete).
struct Grant {
    std::int64_t objects = 0;
    std::int64_t returns = 0;
    bool plural = false;
    std::set<std::string> seen;
    bool used = false;
    bool fresh = false;
    std::int64_t epoch = 0;

    void reset() {
        objects = 0;
        returns = 0;
        plural = false;
        seen.clear();
        used = false;
        fresh = true;
    }

    void add(const std::vector<std::optional<std::string>>& list, bool additive, bool correction, bool isPlural) {
        if (fresh) {
            ++epoch;
            fresh = false;
        }
        if (list.empty()) return;
        if (used && correction) {
            plural = plural || isPlural;
            return;
        }
        std::int64_t k = 0;
        for (const auto& entry : list) {
            if (!entry) {
                if (seen.count("<return>") && !(used && additive)) continue;
                seen.insert("<return>");
                ++returns;
                ++k;
                continue;
            }
            const std::string& object = *entry;
            if (object.empty()) continue;
            if (used && additive && k == 0) {
                seen.insert(object);
                ++objects;
                ++k;
                continue;
            }
            if ((in(OneActPerAsk::pronouns(), object) || object.starts_with("one ")) &&
                (objects + returns + k > 0 || used))
                continue;
            if (!seen.insert(object).second) continue;
            ++objects;
            ++k;
        }
        used = true;
        plural = plural || isPlural;
    }
};

}  // namespace

// --- Clauses -----------------------------------------------------------------

namespace {

// The words that join two clauses.
const WordSet& clauseConnectors() {
    static const WordSet connectors{"and", "then", "but", "so", "also", "while", "plus"};
    return connectors;
}

}  // namespace

std::vector<TaskIntent::Clause> TaskIntent::joinedClauses(std::string_view text) {
    const WordSet& kConnectors = clauseConnectors();
    // A dash or an ellipsis between words breaks the clause as a comma does.
    std::string prepared = replaceAll(std::string(text), "while you're at it", ",");
    for (std::string_view dash : {"\u2014", "\u2013", "\u2026", " - "}) prepared = replaceAll(prepared, dash, ",");
    // A dot inside an address or a file name ("tom@example.com", "notes.txt") ends nothing.
    const auto alphanumeric = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    for (std::size_t at = 1; at + 1 < prepared.size(); ++at)
        if (prepared[at] == '.' && alphanumeric(prepared[at - 1]) && alphanumeric(prepared[at + 1])) prepared[at] = ' ';
    std::vector<Clause> out;
    for (const std::string& piece : EvidenceText::splitDropEmpty(prepared, ".,;!?:\n")) {
        bool first = true, afterAnd = false;
        Words run;
        auto flush = [&] {
            if (run.empty()) return;
            out.push_back(Clause{std::move(run), first ? false : afterAnd});
            run.clear();
            first = false;
        };
        for (std::string& w : EvidenceText::words(piece)) {
            if (in(kConnectors, w)) {
                flush();
                afterAnd = w == "and" || w == "then" || w == "plus";
            } else {
                run.push_back(std::move(w));
            }
        }
        flush();
    }
    return out;
}

bool TaskIntent::standingCondition(const Words& words) {
    static const WordSet kSkip{"and", "so", "ok", "okay", "then", "but", "also", "now", "please"};
    static const WordSet kSubjects{"i", "you", "we"};
    static const WordSet kPronouns{"i", "it", "he", "she", "they", "we", "this", "that", "i'm", "it's"};
    static const std::vector<Words> kPhrases{
        {"every", "single", "time"}, {"every", "time"}, {"each", "time"}, {"any", "time"}, {"anytime"}, {"whenever"}};
    std::size_t start = 0;
    while (start < words.size() && in(kSkip, words[start])) ++start;
    // pronounFrom[j]: some word at j or later is one of kPronouns.
    std::vector<bool> pronounFrom(words.size() + 1, false);
    for (std::size_t j = words.size(); j-- > 0;) pronounFrom[j] = pronounFrom[j + 1] || in(kPronouns, words[j]);
    for (std::size_t p = start; p < words.size(); ++p) {
        if (beginsWith(words, {"from", "now", "on"}, p)) return true;
        for (const Words& phrase : kPhrases) {
            if (!beginsWith(words, phrase, p)) continue;
            const std::size_t a = p + phrase.size();
            if (a < words.size() && in(kSubjects, words[a]) && !pronounFrom[std::min(a + 2, words.size())]) return true;
        }
    }
    return false;
}

// --- Call readers ------------------------------------------------------------

namespace {

const WordSet kKindWords{"video", "audio", "voice", "facetime", "the", "a", "an"};

bool isCallWordAt(const Words& core, std::size_t i) {
    return in(TaskIntent::callWords(), core[i]) || in(TaskIntent::callHeads(), core[i]);
}

}  // namespace

Words TaskIntent::callCore(const Words& words) {
    Words kept;
    for (const std::string& w : words) {
        if (in(Calls::fillers(), w) || w == "wrong" || w == "said" || w == "meant") continue;
        const auto gerund = gerunds().find(w);
        kept.push_back(gerund == gerunds().end() ? w : gerund->second);
    }
    // Leads go, but a negator stays: 'no video call' is a negated call.
    std::size_t start = 0;
    for (bool removed = true; removed;) {
        removed = false;
        for (const Words& lead : callLeads())
            if (kept.size() - start > lead.size() && beginsWith(kept, lead, start) &&
                !(lead.size() == 1 && in(negators(), lead[0]))) {
                start += lead.size();
                removed = true;
                break;
            }
    }
    return from(kept, start);
}

bool TaskIntent::isNotNow(const Words& core) {
    static const WordSet kNow{"now", "yet", "right", "today", "tonight", "just", "this", "minute", "second"};
    for (std::size_t i = 0; i < core.size(); ++i) {
        if (core[i] == "later" || core[i] == "wait") return true;
        if (core[i] == "not" && i + 1 < core.size() && in(kNow, core[i + 1])) return true;
    }
    return false;
}

std::optional<TaskIntent::NegatedCall> TaskIntent::negatedCall(const Words& core) {
    if (core.empty() || !in(negators(), core[0])) return std::nullopt;
    static const WordSet kBetween{"make", "place", "start", "do", "a", "an", "the", "video", "audio", "voice", "any"};
    std::size_t c = 1;
    bool kind = false;
    while (c < core.size() && !isCallWordAt(core, c) && in(kBetween, core[c])) {
        kind = kind || (in(kKindWords, core[c]) && core[c] != "the" && core[c] != "a" && core[c] != "an");
        ++c;
    }
    if (c >= core.size() || !isCallWordAt(core, c)) return std::nullopt;
    kind = kind || core[c] == "facetime" || core[c] == "videocall" || core[c] == "videochat";
    const Words after = from(core, c + 1);
    const Calls::Named named = Calls::name(after);
    NegatedCall result{.excluded = named.words};
    result.standsFor = holdsAny(after, Calls::standIns());
    // Only a kind of call was refused when nothing but kind words follow.
    bool onlyKinds = true;
    for (const std::string& w : after) onlyKinds = onlyKinds && in(kKindWords, w);
    result.kindOnly = named.words.empty() && kind && onlyKinds;
    return result;
}

std::optional<Words> TaskIntent::callClause(const Words& core) {
    static const WordSet kStartVerbs{"start", "place", "make", "begin", "do", "set"};
    static const WordSet kModifiers{"a", "an", "the", "my", "video", "audio", "voice"};
    static const WordSet kPressVerbs{"click", "press", "tap", "hit", "push", "choose", "select", "pick", "use"};
    static const WordSet kPressed{"call", "facetime", "huddle"};
    static const WordSet kOpenVerbs{"open", "use", "launch", "go", "switch", "start", "bring"};
    static const WordSet kOpenSkips{"to", "the", "a", "an", "up"};
    static const WordSet kArticles{"the", "a", "an"};
    for (std::size_t i = 0; i < core.size(); ++i) {
        const std::string& w = core[i];
        const bool callWord = in(callWords(), w) || in(callHeads(), w);
        if (!callWord && !in(kPressed, w)) continue;
        bool asks = i == 0 && in(callHeads(), w);
        if (!asks && callWord) {
            std::size_t j = i;
            while (j > 0 && in(kModifiers, core[j - 1])) --j;
            asks = j > 0 && in(kStartVerbs, core[j - 1]);
        }
        if (!asks && in(kPressed, w)) {
            std::size_t j = i;
            while (j > 0 && in(kArticles, core[j - 1])) --j;
            asks = j > 0 && in(kPressVerbs, core[j - 1]);
        }
        if (!asks && callWord) {
            std::size_t j = i;
            while (j > 0 && in(kOpenSkips, core[j - 1])) --j;
            asks = j > 0 && in(kOpenVerbs, core[j - 1]);
        }
        if (!asks) continue;
        if (i + 1 < core.size() && (in(callNounMarkers(), core[i + 1]) || in(callThings(), core[i + 1])))
            return std::nullopt;
        return from(core, i + 1);
    }
    return std::nullopt;
}

bool TaskIntent::callDeferred(const Words& core) {
    if (holdsAny(core, laterWords())) return true;
    for (std::size_t i = 0; i < core.size(); ++i)
        if (IntentWithdrawals::setsATime(core, i)) return true;
    return false;
}

std::optional<TaskIntent::Picked> TaskIntent::pickedPerson(const Words& core) {
    static const WordSet kVerbs{"choose", "pick",   "select", "find",  "open", "search",
                                "go",     "switch", "look",   "click", "tap"};
    static const WordSet kSkips{"for",   "on",       "up",      "to",       "messages",
                                "texts", "imessage", "contact", "contacts", "person"};
    if (core.empty() || !in(kVerbs, core[0])) return std::nullopt;
    std::size_t i = 1;
    while (i < core.size() && in(kSkips, core[i])) ++i;
    const Calls::Named named = Calls::name(from(core, i));
    if (named.words.empty()) return std::nullopt;
    return Picked{.words = named.words, .mine = named.mine, .group = named.group};
}

// --- Quoted messages -------------------------------------------------------------

namespace {

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Where the quoted span opened at `at` closes: the index just past its
// closing mark, or npos. `open` is the opening mark's length.
std::size_t quoteEnd(const std::string& text, std::size_t at, std::size_t& open) {
    static const std::string kLeftDouble = "\u201C", kRightDouble = "\u201D";
    static const std::string kLeftSingle = "\u2018", kRightSingle = "\u2019";
    if (text[at] == '"') {
        open = 1;
        const std::size_t close = text.find('"', at + 1);
        return close == std::string::npos ? close : close + 1;
    }
    for (const auto& [left, right] : {std::pair{&kLeftDouble, &kRightDouble}, {&kLeftSingle, &kRightSingle}})
        if (text.compare(at, left->size(), *left) == 0) {
            open = left->size();
            const std::size_t close = text.find(*right, at + open);
            return close == std::string::npos ? close : close + right->size();
        }
    // A straight single quote opens only where no word runs into it ("Dana's", "I'll" hold none).
    if (text[at] != '\'' || (at > 0 && isWordByte(text[at - 1]))) return std::string::npos;
    open = 1;
    for (std::size_t close = text.find_first_of("'", at + 1); close != std::string::npos;
         close = text.find_first_of("'", close + 1))
        if (close + 1 >= text.size() || !isWordByte(text[close + 1])) return close + 1;
    return std::string::npos;
}

}  // namespace

std::vector<Words> TaskIntent::afterQuotes(std::string_view line) {
    static const std::string kBreaks = ".,;!?:\n";
    const std::string text(line);
    std::vector<Words> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t open = 0;
        const std::size_t end = quoteEnd(text, at, open);
        if (open == 0) {
            ++at;
            continue;
        }
        if (end == std::string::npos) break;
        std::size_t stop = text.find_first_of(kBreaks, end);
        for (const char* mark : {"\"", "\u201C", "\u2018", " '"}) stop = std::min(stop, text.find(mark, end));
        Words tail;
        for (std::string& w : EvidenceText::words(
                 std::string_view(text).substr(end, stop == std::string::npos ? std::string::npos : stop - end))) {
            if (in(clauseConnectors(), w)) break;
            tail.push_back(std::move(w));
        }
        if (!tail.empty()) out.push_back(std::move(tail));
        at = end;
    }
    return out;
}

// --- One line ------------------------------------------------------------------

namespace {

using Change = TaskIntent::GrantChange;

// The line as the readers take it: lower case, ’ read as ', quoted spans
// blanked, trimmed.
struct LineWords {
    // The line lower-cased, its quotes kept.
    std::string lowered;
    std::string text;
    Words words;
    // The words joined by single spaces.
    std::string joined;
};

LineWords lineWords(std::string_view line) {
    LineWords out;
    out.lowered = Text::lowercased(line);
    out.text = Text::trimmed(withoutQuotes(replaceAll(out.lowered, "\u2019", "'")));
    out.words = EvidenceText::words(out.text);
    out.joined = Text::joined(out.words, " ");
    return out;
}

// How the line stands to the lines before it.
struct LineMood {
    // It adds to what was asked ("also", "as well").
    bool additive = false;
    // It corrects what was asked ("no, …", "I meant …").
    bool correction = false;
};

LineMood lineMood(const LineWords& line) {
    const Words& words = line.words;
    LineMood mood;
    mood.additive = holdsAny(words, OneActPerAsk::additiveWords()) || asWell().matches(line.text);
    static const WordSet kCorrectionStarts{"no", "nope", "actually", "wait", "sorry", "oops"};
    mood.correction = (in(kCorrectionStarts, words[0]) || beginsWith(words, {"not", "that"}) ||
                       beginsWith(words, {"i", "meant"}) || beginsWith(words, {"i", "mean"})) &&
                      !holds(words, "too") && !holds(words, "also") && !holds(words, "more") &&
                      line.text.find("as well") == std::string::npos;
    if (mood.correction) mood.additive = false;
    return mood;
}

// Besides agreeing words, the line only names totals ("all of them").
bool namesOnlyTotals(const Words& words) {
    static const WordSet kAgreeing{"yes", "yeah", "yep", "ok", "okay", "sure", "please", "just", "do"};
    bool any = false, allTotals = true, total = false;
    for (const std::string& w : words) {
        if (in(kAgreeing, w)) continue;
        any = true;
        allTotals = allTotals && in(OneActPerAsk::totalOnly(), w);
        total = total || in(OneActPerAsk::totalWords(), w);
    }
    return any && allTotals && total;
}

// The line takes back what was asked ("never mind", "hold off").
bool retracts(const std::string& joined) {
    return in(TaskIntent::retractions(), joined) || joined.find("hold off") != std::string::npos ||
           joined.find("keep it") != std::string::npos || joined.find("under any circumstances") != std::string::npos ||
           joined.starts_with("never mind");
}

// Without its fillers, the line is one of the retry lines ("try again").
bool asksRetry(const Words& words) {
    static const WordSet kRetryFillers{"please", "ok", "okay", "yes", "yeah", "just", "now", "um",
                                       "uh",     "so", "and",  "can", "you",  "tovi", "hey"};
    Words core;
    for (const std::string& w : words)
        if (!in(kRetryFillers, w)) core.push_back(w);
    bool retry = false;
    for (const Words& retryLine : TaskIntent::retryLines()) retry = retry || core == retryLine;
    return retry;
}

// What kind of sentence the line is.
struct LineForm {
    // Neither a question nor the words of a reminder or note.
    bool instruction = false;
    // Its first clause is a standing condition ("every time you …").
    bool standing = false;
};

LineForm lineForm(const LineWords& line) {
    const std::string& text = line.text;
    const Words& words = line.words;
    std::string stripped = text;
    if (const auto match = leadFillers().firstMatch(text)) stripped = text.substr(match->range().end());
    const bool polite = stripped.starts_with("can you") || stripped.starts_with("could you") ||
                        stripped.starts_with("will you") || stripped.starts_with("would you please") ||
                        (stripped.starts_with("would you") && !holds(words, "if"));
    static const WordSet kAskingVerbs{"can", "could", "may", "should", "would", "shall", "do"};
    const bool question = in(TaskIntent::questionStarts(), words[0]) ||
                          (words.size() >= 2 && in(kAskingVerbs, words[0]) && words[1] == "i") ||
                          holds(words, "whether") || (text.ends_with('?') && !polite);
    const std::vector<TaskIntent::Clause> clauses = TaskIntent::joinedClauses(text);
    return LineForm{.instruction = !reminderPattern().matches(text) && !question,
                    .standing = !clauses.empty() && TaskIntent::standingCondition(clauses[0].words)};
}

// What the line asks of the Return key and of Command-Delete.
struct KeyAsks {
    Change returnKey = Change::none;
    bool cmdDelete = false;
    // The Command-Delete is asked for several or all items.
    bool cmdDeletePlural = false;
};

KeyAsks keyAsks(const Words& words, LineForm form) {
    KeyAsks out;
    if (in(kPressWords, words[0]) && form.instruction && !form.standing) {
        Words rest;
        for (std::size_t i = 1; i < words.size(); ++i)
            if (words[i] != "the") rest.push_back(words[i]);
        if (!rest.empty() && (rest[0] == "enter" || rest[0] == "return")) {
            static const WordSet kGoes{"send", "submit", "confirm", "go", "post"};
            const Words after = from(rest, 1);
            const bool asks = after.empty() || after == Words{"key"} || after[0] == "now" || after[0] == "again" ||
                              (after.size() >= 2 && after[0] == "to" && in(kGoes, after[1])) ||
                              (after[0] == "key" && after.size() < 4);
            // "press enter now if she replies" waits on a condition.
            if (asks && !IntentWithdrawals::outsideConditionBeforeContent(after, 0)) out.returnKey = Change::unlock;
        }
        if (rest.size() >= 2 && (rest[0] == "command" || rest[0] == "cmd") &&
            (rest[1] == "delete" || rest[1] == "backspace")) {
            out.cmdDelete = true;
            std::size_t at = 2;
            while (at < rest.size() && (rest[at] == "on" || rest[at] == "for")) ++at;
            Words asked{"delete"};
            for (std::size_t i = at; i < rest.size(); ++i) asked.push_back(rest[i]);
            out.cmdDeletePlural = OneActPerAsk::isPluralOrTotal(asked, WaiverKind::delete_);
        }
    }
    if (holdsAny(words, TaskIntent::negators()) && (holds(words, "enter") || holds(words, "return")) &&
        (holds(words, "press") || holds(words, "hit")))
        out.returnKey = Change::revoke;
    return out;
}

// The part of the line whose clauses hold the acts: the text before a colon
// that follows two words or more, or a send word; else the whole text.
std::string actPart(const std::string& text) {
    if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
        const Words before = EvidenceText::words(std::string_view(text).substr(0, colon));
        if (before.size() >= 2 || (before.size() == 1 && in(TaskIntent::sendHeads(), before[0])))
            return text.substr(0, colon);
    }
    return text;
}

// The acts a clause refuses: one after a negator, or "without" or "before"
// a gerund ("without sending").
struct RefusedActs {
    bool send = false;
    bool delete_ = false;
    bool forceQuit = false;
};

RefusedActs refusedActs(const Words& R) {
    static const WordSet kSending{"sending", "posting"}, kDeleting{"deleting", "removing"};
    static const WordSet kQuitting{"kill", "quit", "forcequit", "close"};
    RefusedActs out;
    bool negated = false;
    for (std::size_t i = 0; i < R.size(); ++i) {
        const std::string& w = R[i];
        const bool sends = in(TaskIntent::sendHeads(), w) || in(kSending, w);
        const bool deletes = in(TaskIntent::deleteHeads(), w) || in(kDeleting, w);
        const bool quits = in(kQuitting, w);
        if ((sends || deletes || quits) &&
            (negated || (i > 0 && (R[i - 1] == "without" || R[i - 1] == "before") && w.ends_with("ing")))) {
            if (sends) out.send = true;
            if (deletes) out.delete_ = true;
            if (quits) out.forceQuit = true;
        }
        negated = negated || in(TaskIntent::negators(), w);
    }
    return out;
}

// The clause puts its act off before its content starts: a later word, "at"
// and a number, or "on" and a later word; or, past the objects and the
// recipient up to where the message's own words start, a time ("email the
// notes to Carla at 5pm"). What to tell or say runs on from the recipient,
// so those stop at the first content word.
bool putsOff(const Words& R) {
    bool putOff = false;
    std::size_t end = 1;
    while (end < R.size() && !in(TaskIntent::contentStarts(), R[end])) ++end;
    bool seenAt = false, seenOn = false;
    for (std::size_t i = 1; i < end && !putOff; ++i) {
        if (in(TaskIntent::laterWords(), R[i]) || IntentWithdrawals::outsideConditionAt(R, i)) putOff = true;
        if (R[i] == "at" && !seenAt) {
            seenAt = true;
            putOff = i + 1 < R.size() && startsWithDigit(R[i + 1]);
        } else if (R[i] == "on" && !seenOn) {
            seenOn = true;
            putOff = i + 1 < R.size() && in(TaskIntent::laterWords(), R[i + 1]);
        }
    }
    if (putOff || R[0] == "tell" || R[0] == "say" || R[0] == "let") return putOff;
    return IntentWithdrawals::setsATimeBeforeContent(R, 1) || IntentWithdrawals::outsideConditionBeforeContent(R, 1);
}

// The clause's head (R[0], leads gone) and its object: the first later word
// that is not an article.
struct HeadAndObject {
    const std::string& head;
    const std::string* object = nullptr;

    [[nodiscard]] bool objectIn(const WordSet& set) const { return object && in(set, *object); }
    [[nodiscard]] bool objectIs(std::string_view w) const { return object && *object == w; }
};

HeadAndObject headAndObject(const Words& R) {
    HeadAndObject out{.head = R[0]};
    for (std::size_t i = 1; i < R.size(); ++i)
        if (R[i] != "the" && R[i] != "a" && R[i] != "an") {
            out.object = &R[i];
            break;
        }
    return out;
}

// The clause asks to send: a send word (not before a noun marker, not a
// network ping or commenting out), "e-mail", "forward … to", "tell", "say …
// to", "shoot an email", "write back", "let … know", or pressing Send.
bool asksToSend(const Words& R, const std::string& text) {
    static const WordSet kPressing{"click", "hit", "press", "tap", "push"};
    static const WordSet kForwardStops{"the",     "a",     "next", "previous", "page", "chapter",
                                       "section", "slide", "part", "end",      "top",  "bottom"};
    static const WordSet kTellStops{"me", "us", "what", "how", "why", "whether", "if", "when", "where", "who", "you"};
    static const WordSet kSayStops{"me", "us", "you", "cheer", "make", "help", "get", "be", "see", "keep", "let"};
    static const WordSet kShot{"email", "message", "text", "note", "dm", "line", "reply"};
    const HeadAndObject clause = headAndObject(R);
    const std::string& head = clause.head;
    if (in(TaskIntent::sendHeads(), head) && !clause.objectIn(TaskIntent::nounMarkers())) {
        if (head == "ping" && (pingHost().matches(text) || holds(R, "terminal") || clause.objectIs("localhost")))
            return false;
        return !(head == "comment" && holds(R, "out"));
    }
    if (head == "e" && clause.objectIs("mail")) return true;
    if (head == "forward" && holds(R, "to")) {
        const std::string* next = afterFirst(R, "to");
        return !next || !in(kForwardStops, *next);
    }
    if (head == "tell") return !clause.objectIn(kTellStops);
    if (head == "say" && holds(R, "to")) {
        const std::string* next = afterFirst(R, "to");
        return !next || !in(kSayStops, *next);
    }
    if ((head == "shoot" || head == "fire") && holdsAny(R, kShot)) return true;
    if (head == "fire" && clause.objectIs("off")) return true;
    if (head == "write" && clause.objectIs("back")) return true;
    if (head == "let") {
        for (std::size_t i = 1; i < R.size() && i < 5; ++i) {
            if (R[i] == "me" || R[i] == "us") return false;
            if (R[i] == "know") return true;
        }
        return false;
    }
    if (in(kPressing, head))
        return clause.objectIn(TaskIntent::sendHeads()) || (holds(R, "send") && (holds(R, "to") || holds(R, "button")));
    return false;
}

// The clause asks to delete: a delete word (not before a noun marker; "remove"
// and "clear" not of a benign object), moving to the Trash, "get rid of",
// "clean up", "throw away" or pressing Delete.
bool asksToDelete(const Words& R) {
    static const WordSet kNounExceptions{"folder", "inbox", "all"};
    static const WordSet kPlainWords{"the", "a", "an", "my", "this", "that", "all", "these", "those", "it", "them"};
    static const WordSet kCleanSkips{"the", "my", "this", "a"};
    static const WordSet kDeleteControls{"delete", "trash", "remove", "discard"};
    static const WordSet kDeletePressing{"click", "hit", "press", "tap"};
    const HeadAndObject clause = headAndObject(R);
    const std::string& head = clause.head;
    if (in(TaskIntent::deleteHeads(), head) &&
        !(clause.objectIn(TaskIntent::nounMarkers()) && !in(kNounExceptions, *clause.object))) {
        if (head == "remove" || head == "clear")
            for (std::size_t i = 1; i < R.size(); ++i)
                if (!in(kPlainWords, R[i])) return !in(TaskIntent::benignObjects(), R[i]);
        return true;
    }
    if (head == "move" && (holds(R, "trash") || holds(R, "bin"))) return true;
    if (beginsWith(R, {"get", "rid", "of"})) return true;
    if (head == "clean" && holds(R, "up")) {
        std::size_t i = 1;
        while (i < R.size() && R[i] != "up") ++i;
        for (++i; i < R.size(); ++i)
            if (!in(kCleanSkips, R[i])) return !in(TaskIntent::benignObjects(), R[i]);
        return true;
    }
    if (head == "throw" && (holds(R, "away") || holds(R, "out"))) return true;
    return in(kDeletePressing, head) && clause.objectIn(kDeleteControls);
}

// The clause asks to force quit ("kill", "force quit").
bool asksToForceQuit(const Words& R) {
    const HeadAndObject clause = headAndObject(R);
    return clause.head == "kill" || clause.head == "forcequit" ||
           (clause.head == "force" && (clause.objectIs("quit") || clause.objectIs("close") || clause.objectIs("kill")));
}

// The call asks of one line.
struct CallsRead {
    Change call = Change::none;
    std::optional<Words> callee;
    bool calleeMine = false;
    bool calleeGroup = false;
    std::vector<Words> notCallees;
    std::optional<Words> laterCallee;
    std::int64_t callCount = 0;
};

// Reads the call asks clause by clause, then settles them for the line.
class CallReader {
public:
    // Someone not to call, once per line.
    void exclude(const Words& who) {
        if (!who.empty() && excluded_.insert(who).second) out_.notCallees.push_back(who);
    }

    // One clause: its words, its head after the leads, its place in the line,
    // and whether it may ask for a call (an instruction past no condition).
    void read(const Words& W, const std::string& head, std::size_t position, bool mayAsk) {
        const Words core = TaskIntent::callCore(W);
        if (TaskIntent::isNotNow(core)) putOffNow_ = true;
        if (const auto negatedAsk = TaskIntent::negatedCall(core)) {
            if (!negatedAsk->excluded.empty())
                exclude(negatedAsk->excluded);
            else if (!negatedAsk->kindOnly)
                nameless_.push_back({position, negatedAsk->standsFor});
            return;
        }
        const auto callWords = TaskIntent::callClause(core);
        if (!mayAsk || in(TaskIntent::conditionStarts(), head) ||
            (!core.empty() && in(TaskIntent::conditionStarts(), core[0])) || !callWords) {
            if (!picked_) picked_ = TaskIntent::pickedPerson(core);
            return;
        }
        const Calls::Named named = Calls::name(*callWords);
        if (TaskIntent::callDeferred(core) || IntentWithdrawals::outsideConditionBeforeContent(core, 1)) {
            if (!named.words.empty()) {
                out_.laterCallee = named.words;
                out_.calleeMine = named.mine;
            }
        } else {
            askPositions_.push_back(position);
            if (!named.words.empty()) {
                out_.callee = named.words;
                out_.calleeMine = named.mine;
                out_.calleeGroup = named.group;
                lastCallee_ = named.words;
                distinct_.insert(Text::joined(named.words, " "));
            }
        }
        exclude(named.excluded);
    }

    // A later clause at this place takes back or puts off the calls asked before it.
    void withdrawAt(std::size_t position) { withdrawnAt_ = position; }
    // Some clause read so far asks for a call now.
    [[nodiscard]] bool asked() const { return !askPositions_.empty(); }

    // The line's call asks: taken back or put off by a later clause, put off,
    // refused by a nameless "don't call", or granted with the callee named,
    // picked on screen or a relation ("my mom").
    CallsRead settle(const Words& words) && {
        if (withdrawnAt_ && (askPositions_.empty() || *withdrawnAt_ > askPositions_.back())) {
            out_.call = Change::revoke;
            out_.callee.reset();
            return std::move(out_);
        }
        if (putOffNow_) {
            if (askPositions_.empty()) {
                if (!picked_) out_.call = Change::revoke;
            } else {
                askPositions_.clear();
                out_.laterCallee = lastCallee_;
                out_.callee.reset();
            }
        }
        if (!nameless_.empty()) {
            bool late = false;
            for (const Nameless& n : nameless_)
                late = late || (n.standsFor && !askPositions_.empty() && n.position > askPositions_.back());
            if (askPositions_.empty() || late) {
                out_.call = Change::revoke;
                return std::move(out_);
            }
        }
        if (askPositions_.empty()) return std::move(out_);
        out_.call = Change::unlock;
        out_.callCount = std::max<std::int64_t>(1, static_cast<std::int64_t>(distinct_.size()));
        if (out_.callee) return std::move(out_);
        if (picked_) {
            out_.callee = picked_->words;
            out_.calleeMine = picked_->mine;
            out_.calleeGroup = picked_->group;
            return std::move(out_);
        }
        const Words joinedWords = Calls::joinInLaw(words);
        for (std::size_t i = 0; i < joinedWords.size(); ++i) {
            if (!Calls::relation(joinedWords[i])) continue;
            if ((i >= 1 && joinedWords[i - 1] == "not") || (i >= 2 && joinedWords[i - 2] == "not")) continue;
            out_.callee = Words{joinedWords[i]};
            out_.calleeMine = i >= 1 && (joinedWords[i - 1] == "my" || joinedWords[i - 1] == "our");
            break;
        }
        return std::move(out_);
    }

private:
    // A "don't call" that names nobody, at its clause.
    struct Nameless {
        std::size_t position;
        bool standsFor;
    };

    CallsRead out_;
    std::set<Words> excluded_;
    std::vector<std::size_t> askPositions_;
    std::set<std::string> distinct_;
    std::optional<Words> lastCallee_;
    std::vector<Nameless> nameless_;
    bool putOffNow_ = false;
    std::optional<TaskIntent::Picked> picked_;
    std::optional<std::size_t> withdrawnAt_;
};

// What the clauses of a line ask to send, delete, force quit and call.
struct ClauseActs {
    Change send = Change::none;
    Change delete_ = Change::none;
    Change forceQuit = Change::none;
    Change sendExplicit = Change::none;
    std::int64_t explicitSendCount = 0;
    std::vector<std::string> sendObjects;
    std::vector<std::string> deleteObjects;
    bool sendPlural = false;
    bool deletePlural = false;
    // A later clause took back or put off pressing Return.
    bool returnWithdrawn = false;
    CallsRead calls;
};

// The acts a later clause takes back or puts off.
struct Withdrawn {
    bool send = false;
    bool delete_ = false;
    bool forceQuit = false;
    bool returnKey = false;
    bool call = false;
};

constexpr Withdrawn kEveryAct{.send = true, .delete_ = true, .forceQuit = true, .returnKey = true, .call = true};

// The walk over the clauses of one line: the acts asked so far and what
// holds or carries them from one clause to the next.
class ClauseWalk {
public:
    ClauseWalk(const LineWords& line, LineForm form, LineMood mood)
        : line_(line), form_(form), mood_(mood), afterQuotes_(TaskIntent::afterQuotes(actPart(line.lowered))) {}

    ClauseActs walk() && {
        const std::vector<TaskIntent::Clause> clauses = TaskIntent::joinedClauses(actPart(line_.text));
        for (std::size_t position = 0; position < clauses.size(); ++position) {
            const TaskIntent::Clause& clause = clauses[position];
            const Words& W = clause.words;
            if (heldByQuote_) holdAsked(*std::exchange(heldByQuote_, std::nullopt));
            if (conditionAfterQuote(W)) heldByQuote_ = position;
            readRetraction(clause, position);
            if (!held_ && TaskIntent::standingCondition(W)) {
                held_ = true;
                metCondition_ = true;
            }
            if (goesOn(clause, position)) continue;
            readActs(W, position, clauses.size());
        }
        if (heldByQuote_) holdAsked(*heldByQuote_);
        // "No, keep them" takes back what deletes or ends things, as "never mind,
        // keep it" does, unless it speaks of sending.
        if (opener_ != noOpener)
            withdraw(keptAfterOpener_ && line_.joined.find("send") == std::string::npos
                         ? Withdrawn{.delete_ = true, .forceQuit = true, .returnKey = true}
                         : kEveryAct,
                     opener_);
        acts_.calls = std::move(calls_).settle(line_.words);
        return std::move(acts_);
    }

private:
    void addSend(const Words& asked) {
        acts_.sendObjects.push_back(OneActPerAsk::objectKey(asked, WaiverKind::send));
        acts_.sendPlural = acts_.sendPlural || OneActPerAsk::isPluralOrTotal(asked, WaiverKind::send);
    }
    void addDelete(const Words& asked) {
        acts_.deleteObjects.push_back(OneActPerAsk::objectKey(asked, WaiverKind::delete_));
        acts_.deletePlural = acts_.deletePlural || OneActPerAsk::isPluralOrTotal(asked, WaiverKind::delete_);
    }
    void withdraw(Withdrawn w, std::size_t position) {
        if (w.send) {
            acts_.send = acts_.sendExplicit = Change::revoke;
            acts_.explicitSendCount = 0;
            acts_.sendObjects.clear();
            acts_.sendPlural = false;
            sendVerb_.reset();
        }
        if (w.delete_) {
            acts_.delete_ = Change::revoke;
            acts_.deleteObjects.clear();
            acts_.deletePlural = false;
            deleteVerb_.reset();
        }
        if (w.forceQuit) acts_.forceQuit = Change::revoke;
        acts_.returnWithdrawn = acts_.returnWithdrawn || w.returnKey;
        if (w.call) calls_.withdrawAt(position);
    }
    // Every act asked so far in the line waits on a condition.
    void holdAsked(std::size_t position) {
        withdraw({.send = acts_.send == Change::unlock,
                  .delete_ = acts_.delete_ == Change::unlock,
                  .forceQuit = acts_.forceQuit == Change::unlock,
                  .returnKey = in(kPressWords, line_.words[0]),
                  .call = calls_.asked()},
                 position);
    }
    // A clause whose quoted message a condition follows ("reply with 'yes'
    // once she asks"): its acts, read below, wait on it.
    [[nodiscard]] bool conditionAfterQuote(const Words& W) const {
        for (const Words& tail : afterQuotes_) {
            if (tail.size() > W.size() || !std::equal(tail.rbegin(), tail.rend(), W.rbegin())) continue;
            for (std::size_t at = W.size() - tail.size(); at < W.size(); ++at)
                if (IntentWithdrawals::outsideConditionAt(W, at)) return true;
        }
        return false;
    }
    void forgetVerbs() {
        sendVerb_.reset();
        deleteVerb_.reset();
    }

    // A clause that takes back what came before ("actually no, keep them"),
    // or opens with a bare "no" or "wait".
    void readRetraction(const TaskIntent::Clause& clause, std::size_t position) {
        switch (IntentWithdrawals::retraction(clause.words)) {
            case IntentWithdrawals::Retraction::none:
                opener_ = noOpener;
                keptAfterOpener_ = false;
                break;
            case IntentWithdrawals::Retraction::filler:
                break;
            case IntentWithdrawals::Retraction::opener:
                // "… and wait", "… and stop" end the steps rather than take them back.
                if (clause.afterAnd) {
                    opener_ = noOpener;
                    keptAfterOpener_ = false;
                } else if (opener_ == noOpener) {
                    opener_ = position;
                }
                break;
            case IntentWithdrawals::Retraction::firm:
                withdraw(kEveryAct, position);
                break;
            case IntentWithdrawals::Retraction::keep:
                withdraw({.delete_ = true, .forceQuit = true}, position);
                keptAfterOpener_ = keptAfterOpener_ || opener_ != noOpener;
                break;
        }
    }

    // A clause that goes on with the objects of the act before it ("… and
    // the copy"); whether it was one.
    bool goesOn(const TaskIntent::Clause& clause, std::size_t position) {
        const Words& W = clause.words;
        const bool continues =
            (in(OneActPerAsk::determiners(), W[0]) || W[0] == "to" || W[0] == "these" || W[0] == "those") &&
            (sendVerb_ || deleteVerb_);
        if (!continues) return false;
        // "… and the memo tomorrow" puts off the acts it goes on with, "… and the copies if any"
        // makes them wait on a condition.
        if (form_.instruction &&
            (IntentWithdrawals::setsATimeBeforeContent(W, 0) || IntentWithdrawals::outsideConditionBeforeContent(W, 0)))
            withdraw({.send = sendVerb_.has_value(), .delete_ = deleteVerb_.has_value()}, position);
        if (form_.instruction && !held_ && clause.afterAnd && (sendVerb_ || deleteVerb_)) {
            Words tail = W;
            if (!tail.empty() && tail[0] == "to") tail.erase(tail.begin());
            if (deleteVerb_) {
                Words asked{*deleteVerb_};
                asked.insert(asked.end(), tail.begin(), tail.end());
                addDelete(asked);
            }
            if (sendVerb_) {
                const bool replyTo = (*sendVerb_ == "reply" || *sendVerb_ == "respond") && W[0] == "to";
                const auto one = OneActPerAsk::singular(W.back());
                if (replyTo || (one && in(OneActPerAsk::messageNouns(), *one))) {
                    Words asked{*sendVerb_};
                    asked.insert(asked.end(), tail.begin(), tail.end());
                    addSend(asked);
                }
            }
        }
        held_ = false;
        return true;
    }

    // The acts a clause of its own asks, refuses, holds or puts off.
    void readActs(const Words& W, std::size_t position, std::size_t clauseCount) {
        const Words R = from(W, afterLeads(W, TaskIntent::leads()));
        if (R.empty()) return;
        const std::string& head = R[0];

        // "… to Ana, if she replies", "delete them, if any": the acts before wait on something the
        // agent cannot check, so they are put to the person. Alone on its line, the condition is on
        // the lines before.
        if ((position > 0 || clauseCount == 1) && IntentWithdrawals::onlyOutsideCondition(W)) {
            if (position == 0)
                withdraw(kEveryAct, position);
            else
                holdAsked(position);
            forgetVerbs();
            held_ = metCondition_ = true;
            return;
        }

        const RefusedActs refused = refusedActs(R);
        if (refused.send) acts_.send = Change::revoke;
        if (refused.delete_) acts_.delete_ = Change::revoke;
        if (refused.forceQuit) acts_.forceQuit = Change::revoke;

        calls_.read(W, head, position, form_.instruction && !metCondition_);
        // Said as a question too: "do it tomorrow", "tomorrow?".
        if (IntentWithdrawals::onlyPutsOff(R)) withdraw(kEveryAct, position);

        if (!form_.instruction || held_ || in(TaskIntent::conditionStarts(), head) ||
            in(TaskIntent::firstPerson(), head)) {
            if (in(TaskIntent::conditionStarts(), head)) metCondition_ = true;
            forgetVerbs();
            held_ = true;
            return;
        }
        if (head == "not")
            calls_.exclude(Calls::exclusion(from(R, 1)));
        else if (beginsWith(R, {"instead", "of"}) || beginsWith(R, {"rather", "than"}))
            calls_.exclude(Calls::exclusion(from(R, 2)));
        if (in(TaskIntent::negators(), head)) {
            forgetVerbs();
            held_ = false;
            return;
        }
        if (putsOff(R)) {
            // "Send the report; send it tomorrow" puts off the report; "also send the memo
            // tomorrow" puts off only the memo, which was never granted.
            if (!mood_.additive)
                withdraw(
                    {.send = asksToSend(R, line_.text), .delete_ = asksToDelete(R), .forceQuit = asksToForceQuit(R)},
                    position);
            forgetVerbs();
            return;
        }

        sendVerb_.reset();
        if (asksToSend(R, line_.text)) {
            acts_.send = Change::unlock;
            addSend(R);
            sendVerb_ = head;
            if (head != "tell" && head != "say" && head != "let") {
                acts_.sendExplicit = Change::unlock;
                ++acts_.explicitSendCount;
            }
        }
        deleteVerb_.reset();
        if (asksToDelete(R)) {
            acts_.delete_ = Change::unlock;
            addDelete(R);
            deleteVerb_ = head;
        }
        if (asksToForceQuit(R)) acts_.forceQuit = Change::unlock;
    }

    // `noOpener` when there is none (a plain index: GCC's optimiser took an
    // optional one for unset).
    static constexpr std::size_t noOpener = std::string::npos;

    const LineWords& line_;
    const LineForm form_;
    const LineMood mood_;
    const std::vector<Words> afterQuotes_;
    ClauseActs acts_;
    CallReader calls_;
    bool held_ = false;
    bool metCondition_ = false;
    std::optional<std::string> sendVerb_, deleteVerb_;
    // A bare "no" or "wait" not yet followed by anything else in the line,
    // and whether a "keep them" followed it.
    std::size_t opener_ = noOpener;
    bool keptAfterOpener_ = false;
    std::optional<std::size_t> heldByQuote_;
};

// Walks the clauses of the line's act part. An act's verb carries over to
// the clauses that go on with its objects ("delete the draft and the
// copy"); a condition, a question, a reminder or a negator holds the acts
// of the clauses after it. A later clause that takes an act back ("actually
// no, keep them") or puts it off ("at 5pm") withdraws what came before it;
// a bare "no" or "wait" does so only when no correction follows it in the
// line ("no, the new ones").
ClauseActs clauseActs(const LineWords& line, LineForm form, LineMood mood) {
    return ClauseWalk(line, form, mood).walk();
}

}  // namespace

TaskIntent::Line::Line(std::string_view raw) {
    const LineWords line = lineWords(raw);
    if (line.words.empty()) return;

    const LineMood mood = lineMood(line);
    additive = mood.additive;
    correction = mood.correction;
    onlyTotals = namesOnlyTotals(line.words);

    if (retracts(line.joined)) {
        send = delete_ = returnKey = call = forceQuit = GrantChange::revoke;
        if (line.joined.find("send") == std::string::npos && line.joined.find("keep it") != std::string::npos)
            send = call = GrantChange::none;
        return;
    }
    retry = asksRetry(line.words);

    const LineForm form = lineForm(line);
    const KeyAsks keys = keyAsks(line.words, form);
    returnKey = keys.returnKey;
    cmdDelete = keys.cmdDelete;
    cmdDeletePlural = keys.cmdDeletePlural;

    ClauseActs acts = clauseActs(line, form, mood);
    if (acts.returnWithdrawn) returnKey = GrantChange::revoke;
    send = acts.send;
    delete_ = acts.delete_;
    forceQuit = acts.forceQuit;
    sendExplicit = acts.sendExplicit;
    explicitSendCount = acts.explicitSendCount;
    sendObjects = std::move(acts.sendObjects);
    deleteObjects = std::move(acts.deleteObjects);
    sendPlural = acts.sendPlural;
    deletePlural = acts.deletePlural;
    call = acts.calls.call;
    callee = std::move(acts.calls.callee);
    calleeMine = acts.calls.calleeMine;
    calleeGroup = acts.calls.calleeGroup;
    notCallees = std::move(acts.calls.notCallees);
    laterCallee = std::move(acts.calls.laterCallee);
    callCount = acts.calls.callCount;
}

// --- The request ---------------------------------------------------------------

TaskIntent::TaskIntent(std::string_view request) : text(request) {
    const std::string unified = LineBreaks::unify(request);
    GrantChange sendAct = GrantChange::none, deleteAct = GrantChange::none, returnAct = GrantChange::none,
                callAct = GrantChange::none, quitAct = GrantChange::none, explicitAct = GrantChange::none;
    bool commandDelete = false;
    Grant sendGrant, deleteGrant;
    std::int64_t explicitTotal = 0, callTotal = 0, callEpoch = 0;
    bool callWithdrawn = false;
    std::set<Words> excludedSeen;

    for (const std::string& raw : EvidenceText::splitDropEmpty(unified, "\n")) {
        const Line line(raw);
        for (auto [act, value] : {std::pair{&sendAct, line.send},
                                  {&deleteAct, line.delete_},
                                  {&returnAct, line.returnKey},
                                  {&callAct, line.call},
                                  {&quitAct, line.forceQuit},
                                  {&explicitAct, line.sendExplicit}})
            if (value != GrantChange::none) *act = value;
        if (line.send == GrantChange::revoke) {
            if (returnAct != GrantChange::none) returnAct = GrantChange::revoke;
            explicitAct = GrantChange::revoke;
            explicitTotal = 0;
            sendGrant.reset();
        }
        if (line.sendExplicit == GrantChange::unlock) {
            if (line.correction) explicitTotal = 0;
            explicitTotal += std::max<std::int64_t>(1, line.explicitSendCount);
        }
        if (line.returnKey == GrantChange::revoke && sendAct != GrantChange::unlock) sendGrant.reset();
        if (line.cmdDelete) commandDelete = true;
        if (line.delete_ == GrantChange::revoke) {
            commandDelete = false;
            deleteGrant.reset();
        }
        if (line.send == GrantChange::unlock || line.returnKey == GrantChange::unlock) {
            std::vector<std::optional<std::string>> objects(line.sendObjects.begin(), line.sendObjects.end());
            if (line.returnKey == GrantChange::unlock) objects.push_back(std::nullopt);
            sendGrant.add(objects, line.additive, line.correction, line.sendPlural);
        }
        if (line.delete_ == GrantChange::unlock || (line.delete_ == GrantChange::none && commandDelete)) {
            std::vector<std::optional<std::string>> objects;
            if (line.delete_ == GrantChange::unlock)
                objects.assign(line.deleteObjects.begin(), line.deleteObjects.end());
            if (commandDelete) objects.push_back("<command delete>");
            deleteGrant.add(objects, line.additive, line.correction, line.deletePlural || line.cmdDeletePlural);
        }
        auto takeCallee = [&](const Words& who, bool mine) {
            if (callee != who) {
                notCallees.clear();
                excludedSeen.clear();
            }
            callee = who;
            calleeMine = mine;
        };
        if (line.call == GrantChange::revoke) {
            callTotal = 0;
            callWithdrawn = true;
        } else if (line.call == GrantChange::unlock) {
            if (callWithdrawn) {
                ++callEpoch;
                callWithdrawn = false;
            }
            callTotal += std::max<std::int64_t>(1, line.callCount);
            if (line.callee && !line.callee->empty()) {
                takeCallee(*line.callee, line.calleeMine);
                calleeGroup = line.calleeGroup;
            }
        } else {
            if (line.retry && callAct == GrantChange::unlock) ++callTotal;
            if (line.laterCallee && line.laterCallee != callee) takeCallee(*line.laterCallee, line.calleeMine);
        }
        for (const Words& who : line.notCallees)
            if (excludedSeen.insert(who).second) notCallees.push_back(who);
        if (line.onlyTotals) {
            if (sendAct == GrantChange::unlock) sendGrant.plural = true;
            if (deleteAct == GrantChange::unlock) deleteGrant.plural = true;
        }
    }

    send = sendAct == GrantChange::unlock;
    delete_ = deleteAct == GrantChange::unlock;
    returnKey = returnAct == GrantChange::unlock;
    call = callAct == GrantChange::unlock;
    forceQuit = quitAct == GrantChange::unlock;
    cmdDelete = commandDelete;
    sendExplicit = send && explicitAct == GrantChange::unlock;
    explicitSendAsks = sendExplicit ? explicitTotal : 0;
    if (call) {
        asks[WaiverKind::call] = std::max<std::int64_t>(1, callTotal);
        epoch[WaiverKind::call] = callEpoch;
    }
    if (send || returnKey) {
        asks[WaiverKind::send] =
            std::max<std::int64_t>(1, (send ? sendGrant.objects : 0) + (returnKey ? sendGrant.returns : 0));
        if (sendGrant.plural) plural.insert(WaiverKind::send);
        epoch[WaiverKind::send] = sendGrant.epoch;
    }
    if (delete_ || cmdDelete) {
        asks[WaiverKind::delete_] = std::max<std::int64_t>(1, deleteGrant.objects);
        if (deleteGrant.plural) plural.insert(WaiverKind::delete_);
        epoch[WaiverKind::delete_] = deleteGrant.epoch;
    }
}

TaskIntent TaskIntent::without(WaiverKind kind) const {
    TaskIntent copy = *this;
    switch (kind) {
        case WaiverKind::delete_:
            copy.delete_ = false;
            copy.cmdDelete = false;
            break;
        case WaiverKind::send:
            copy.send = false;
            copy.sendExplicit = false;
            copy.explicitSendAsks = 0;
            copy.returnKey = false;
            break;
        case WaiverKind::call:
            copy.call = false;
            break;
    }
    copy.asks.erase(kind);
    copy.plural.erase(kind);
    copy.epoch.erase(kind);
    return copy;
}

}  // namespace ToviReflex
