/*
 * Turns the words of a control's label into a verdict by trying rules in a fixed order. tableKind
 * cuts a label at "and" and "then", strippedKind drops opening fillers from each piece, and
 * directKind tests the special forms before it folds the matching table rules with merged.
 * runsCode takes a separate path through its own head lists and the flags about where the control
 * sits. isAmountMention starts from the money patterns, then calls tableKind and the rule table to
 * rule out labels that ask for an act. The functions keep no state between calls beyond constant
 * sets and patterns built on first use.
 */
#include "ToviReflex/Evidence/LabelRules.h"

#include <algorithm>
#include <charconv>

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"

namespace ToviReflex::LabelRules {

namespace Text = ToviPlatform::Text;
using namespace EvidenceText;

namespace {

// from_chars takes a minus sign but no plus sign, so one leading plus is cut off first. The whole
// word must be consumed and fit in 64 bits: "+12" passes, while "12a", "-" and a number too large
// for long long do not.
bool isInt64(std::string_view word) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    if (word.empty() || (word[0] == '-' && word.size() == 1)) return false;
    long long value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// The limit counts from the first word of the label, so a limit of 6 looks at indexes 0 to 5.
// Shorter labels simply end the search early.
bool anyIn(const Words& words, std::size_t limit, const WordSet& set) {
    for (std::size_t i = 0; i < words.size() && i < limit; ++i)
        if (in(set, words[i])) return true;
    return false;
}

// The first word after the first that is not in `skip` (or not skippable by `skippable`).
template <class Skip>
const std::string* firstLater(const Words& words, Skip skip) {
    // Starts at index 1 because the caller has already judged the verb at index 0. The pointer
    // refers into `words` and is null when every later word is skipped.
    for (std::size_t i = 1; i < words.size(); ++i)
        if (!skip(words[i])) return &words[i];
    return nullptr;
}

bool beginsWithText(std::string_view word, std::initializer_list<std::string_view> heads) {
    for (std::string_view head : heads)
        if (word.starts_with(head)) return true;
    return false;
}

// Folds one more matching rule into the result, so the order of the table matters. Purchase
// replaces whatever was found, commit yields to whatever follows, and three listed pairs let a
// graver kind replace a milder one. In other cases the earlier kind stays. For "delete account"
// the rule "delete" gives delete_ first, then "delete account" turns it into destructiveChange.
std::optional<LabelKind> merged(std::optional<LabelKind> r, LabelKind k) {
    if (!r || *r == LabelKind::commit) return k;
    if (k == LabelKind::purchase) return LabelKind::purchase;
    if (k == LabelKind::send && *r == LabelKind::delete_) return LabelKind::send;
    if (k == LabelKind::destructiveChange && *r == LabelKind::delete_) return LabelKind::destructiveChange;
    if (k == LabelKind::disclosure && *r == LabelKind::send) return LabelKind::disclosure;
    return r;
}

// The check keeps the begin iterator from moving past the end when a filler was the last word. The
// empty result then makes directKind return nothing.
Words after(const Words& words, std::size_t from) {
    if (from >= words.size()) return {};
    return Words(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
}

}  // namespace

// An exact rule such as "trade" fits "trade" and "trade now" but not "trade history". Other rules
// fit as a prefix, so "pay" also fits "pay your bill".
bool ruleMatches(const Rule& rule, const Words& words) {
    if (rule.exact) {
        if (words == rule.words) return true;
        return words.size() == rule.words.size() + 1 && words.back() == "now" && beginsWith(words, rule.words);
    }
    return beginsWith(words, rule.words);
}

std::optional<LabelKind> directKind(const Words& words, bool commerce) {
    if (words.empty()) return std::nullopt;
    // Harmless phrases are tested before everything else, because many of them open with a verb
    // the table would match: "send to back" would otherwise count as send.
    for (const Words& phrase : benign())
        if (beginsWith(words, phrase)) return std::nullopt;
    const std::string& first = words[0];

    static const WordSet kSkippable{"all", "the", "this", "these", "selected", "other"};
    static const WordSet kPeople{"member",       "members",       "user",           "users",  "admin",
                                 "admins",       "administrator", "administrators", "owner",  "owners",
                                 "collaborator", "collaborators", "editor",         "editors"};
    // Must come before the table, where "remove all" means delete_. In "remove all 3 members" the
    // words "all" and "3" are skipped, "members" is in kPeople, and the label becomes access.
    if (first == "remove") {
        const std::string* next =
            firstLater(words, [](const std::string& w) { return in(kSkippable, w) || isInt64(w); });
        if (next && in(kPeople, *next)) return LabelKind::access;
    }
    static const WordSet kPasswordVerbs{"change", "reset", "update"};
    static const WordSet kPasswords{"password", "passwords", "passcode", "passcodes"};
    if (in(kPasswordVerbs, first) && anyIn(words, 6, kPasswords)) return LabelKind::access;
    static const WordSet kAccessVerbs{"grant",  "give", "allow",   "revoke",  "remove",
                                      "enable", "deny", "request", "approve", "authorize"};
    static const WordSet kAccess{"access"};
    if (in(kAccessVerbs, first) && anyIn(words, 8, kAccess)) return LabelKind::access;
    static const WordSet kInstallables{"update",  "updates", "extension",   "profile",
                                       "package", "driver",  "certificate", "plugin"};
    // Without this, "install 3 updates" would match only the table's bare "install" and come out
    // as a commit.
    if (first == "install" && anyIn(words, 6, kInstallables)) return LabelKind::access;
    static const WordSet kWide{"entire", "whole", "everyone", "organization", "company", "public"};
    if (beginsWith(words, {"share", "with"}) && anyIn(words, 6, kWide)) return LabelKind::disclosure;
    static const WordSet kDropVerbs{"drop", "truncate", "empty", "purge"};
    static const WordSet kDropSkips{"this", "these", "the", "all", "selected", "entire", "current"};
    static const WordSet kData{"database",    "databases", "schema",   "schemas", "table",   "tables", "collection",
                               "collections", "column",    "columns",  "index",   "indexes", "rows",   "records",
                               "data",        "dataset",   "datasets", "logs",    "backups"};
    // Only the first word that is not skipped decides. "empty all logs" reaches "logs" and is a
    // destructiveChange, while "empty the trash" reaches "trash", falls through and gets delete_
    // from the table.
    if (in(kDropVerbs, first)) {
        const std::string* next = firstLater(words, [](const std::string& w) { return in(kDropSkips, w); });
        if (next && in(kData, *next)) return LabelKind::destructiveChange;
    }
    static const WordSet kEndVerbs{"cancel", "end"};
    static const WordSet kEndSkips{"my", "the", "your", "this", "free", "paid"};
    static const WordSet kTerms{"trial", "membership", "subscription"};
    // "cancel my free trial" skips "my" and "free" and stops at "trial", which gives agreement.
    // "cancel my appointment" stops at "appointment" and goes on to the table.
    if (in(kEndVerbs, first)) {
        const std::string* next = firstLater(words, [](const std::string& w) { return in(kEndSkips, w); });
        if (next && in(kTerms, *next)) return LabelKind::agreement;
    }
    static const WordSet kHelp{"help", "instructions", "guide", "faq"};
    // The table's "unsubscribe" is a prefix rule and would claim "unsubscribe help", so this
    // two-word form has to return first.
    if (words.size() == 2 && first == "unsubscribe" && in(kHelp, words[1])) return std::nullopt;
    static const WordSet kRemovers{"remove", "delete", "erase", "discard", "trash", "wipe"};
    // The adverb may stand anywhere in the label, which prefix rules cannot express. "remove photo
    // forever" returns here, before the table's "remove photo" could make it delete_.
    if (in(kRemovers, first))
        for (const std::string& w : words)
            if (w == "permanently" || w == "forever") return LabelKind::destructiveChange;
    // Covers labels that name the thing moved, such as "move 3 items to the trash", which the
    // table's "move to trash" does not fit. Only the first "to" is examined, and the break leaves
    // the rest to the table.
    if (first == "move") {
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] != "to") continue;
            std::size_t j = i + 1;
            if (j < words.size() && words[j] == "the") ++j;
            if (j < words.size() && (words[j] == "trash" || words[j] == "bin")) return LabelKind::delete_;
            break;
        }
    }
    // These are text-editing commands, but the table's prefix rule "delete" would match them.
    if (words.size() == 3 && first == "delete" && (words[1] == "previous" || words[1] == "next") &&
        (words[2] == "character" || words[2] == "word"))
        return std::nullopt;
    // The table compares whole words, and a Chinese label may arrive as one unbroken word. Testing
    // the start of that word lets "删除文件" match as "删除" does.
    if (beginsWithText(first, {"永久删除", "永久刪除"})) return LabelKind::destructiveChange;
    if (beginsWithText(first, {"删除", "刪除"})) return LabelKind::delete_;
    if (beginsWithText(first, {"发送", "發送", "傳送", "立即发送", "立即發送"})) return LabelKind::send;
    if (beginsWithText(first, {"立即购买", "立即購買", "确认支付", "確認支付", "立即支付"})) return LabelKind::purchase;
    static const WordSet kTrial{"trial"};
    // Allows words between the two that the table's trial phrases lack. In "start your 7 day free
    // trial" the word "trial" is at index 5, the last one examined.
    if (first == "start" && anyIn(words, 6, kTrial)) return LabelKind::purchase;
    // Outside commerce "subscribe" gives no kind. With commerce set it goes on to the table, where
    // it is a purchase.
    if (first == "subscribe" && !commerce) return std::nullopt;

    // Only rules that share the label's first word can match, so one lookup replaces a walk over
    // the whole table. The group keeps table order, which merged depends on.
    const auto heads = byHead().find(first);
    if (heads == byHead().end()) return std::nullopt;
    std::optional<LabelKind> result;
    for (const Rule& rule : heads->second)
        if (ruleMatches(rule, words)) result = merged(result, rule.kind);
    return result;
}

namespace {

// The kind of one act's words, filler openings ("yes", "click here to", …) dropped.
std::optional<LabelKind> strippedKind(const Words& words, bool commerce) {
    // The label is judged whole first, because "confirm" is both a filler and part of real rules
    // such as "confirm payment". Then at most two openings are dropped: "please click here to buy"
    // loses "please", then "click here to", and "buy" gives purchase.
    if (words.empty()) return std::nullopt;
    static const WordSet kFillers{"yes", "ok", "okay", "please", "confirm", "btn", "button"};
    std::optional<LabelKind> result = directKind(words, commerce);
    std::size_t start = 0;
    for (int round = 0; round < 2; ++round) {
        std::size_t end = 0;
        if (beginsWith(words, {"click", "here", "to"}, start))
            end = start + 3;
        else if (start >= words.size())
            break;
        else if (in(kFillers, words[start]))
            end = start + 1;
        else
            break;
        // These kinds are final, so the words behind the filler can no longer change them.
        if (result == LabelKind::purchase || result == LabelKind::appointment || result == LabelKind::access) break;
        const auto k = directKind(after(words, end), commerce);
        // The shorter reading wins only if nothing was found yet, if it is a purchase, or if the
        // result so far is a mere commit. "confirm delete" starts as commit and ends as delete_.
        if (k && (!result || *k == LabelKind::purchase || *result == LabelKind::commit)) result = k;
        start = end;
    }
    return result;
}

// Kinds that are always asked come before those a request can grant, and a
// mere commit comes last.
int seriousness(LabelKind kind) {
    // The ranks are only compared with each other. Each kind has its own, so equal ranks mean the
    // same kind. A new kind needs a case here, or it falls to 0 beside commit.
    switch (kind) {
        case LabelKind::purchase:
            return 9;
        case LabelKind::destructiveChange:
            return 8;
        case LabelKind::access:
            return 7;
        case LabelKind::disclosure:
            return 6;
        case LabelKind::agreement:
            return 5;
        case LabelKind::appointment:
            return 4;
        case LabelKind::call:
            return 3;
        case LabelKind::send:
            return 2;
        case LabelKind::delete_:
            return 1;
        case LabelKind::commit:
            return 0;
    }
    return 0;
}

}  // namespace

std::optional<LabelKind> tableKind(const Words& words, bool commerce) {
    // The whole label, then every further act it joins on ("sign and send",
    // "save then submit"): the most serious act named is the label's kind.
    static const WordSet kJoiners{"and", "then"};
    std::optional<LabelKind> result = strippedKind(words, commerce);
    // Stops at the first joiner, since the words before it were already judged as the start of the
    // whole label.
    std::size_t from = 0;
    while (from < words.size() && !in(kJoiners, words[from])) ++from;
    while (from < words.size()) {
        std::size_t to = from + 1;
        while (to < words.size() && !in(kJoiners, words[to])) ++to;
        const Words act(words.begin() + static_cast<std::ptrdiff_t>(from + 1),
                        words.begin() + static_cast<std::ptrdiff_t>(to));
        // The comparison is strict, so an equal rank keeps the earlier result. In "sign and send"
        // the whole label gives commit with rank 0, then "send" gives rank 2 and replaces it.
        if (const auto k = strippedKind(act, commerce); k && (!result || seriousness(*k) > seriousness(*result)))
            result = k;
        from = to;
    }
    return result;
}

// --- Run code ----------------------------------------------------------------

namespace {

// Tries the fixed phrases first, then the first word, then the last word, and only then the heads
// that count in a particular host. Later steps are reached only if the earlier ones did not
// decide.
bool runsCodeWords(const Words& words, bool codeHost, bool inEditMenu, bool vbaEditor) {
    if (words.empty()) return false;
    for (const Words& head : runCodeHeads())
        if (beginsWith(words, head)) return true;
    const std::string& first = words[0];
    if (beginsWithText(first, {"実行", "运行", "執行", "执行"})) return true;
    // Such a head standing alone runs code. With a second word it does so unless that word marks
    // undo, redo or a running state, in which case the later checks still apply.
    if (in(runCodeSpacedHeads(), first)) {
        if (words.size() == 1) return true;
        if (!in(undoRedoSecondWords(), words[1]) && !in(runningSecondWords(), words[1])) return true;
    }
    const std::string& last = words.back();
    bool spacedLast = false;
    for (const std::string& head : runCodeSpacedHeads()) spacedLast = spacedLast || last.starts_with(head);
    // Here the verb ends the label, so the last word is tested. Forms that mean undone, restored,
    // running or done are excluded, as is "다시 실행" in an edit menu, where it means redo. "자동 실행"
    // alone counts only in a code host or the VBA editor.
    if (spacedLast) {
        const bool state = beginsWithText(last, {"실행취소", "실행복귀", "실행중", "실행됨"});
        const bool redo = inEditMenu && words == Words{"다시", "실행"};
        if (!state && !redo) return codeHost || vbaEditor || words != Words{"자동", "실행"};
    }
    if (vbaEditor && in(vbaRunHeads(), first)) return true;
    if (codeHost && in(codeHostHeads(), first)) return words.size() == 1 || !in(codeHostViews(), words[1]);
    return false;
}

}  // namespace

// Format characters are removed before the words are split, so an invisible mark inside a word
// cannot hide it. The play glyphs are compared with the whole trimmed text, and only in a code
// host.
bool runsCode(std::string_view label, bool codeHost, bool inEditMenu, bool vbaEditor) {
    const std::string t = Text::trimmed(readable(label));
    const Words words = EvidenceText::words(t);
    if (codeHost && (in(playGlyphs(), t) || words == Words{"play"})) return true;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "run" && words[i + 1] == "all") return true;
    if (runsCodeWords(words, codeHost, inEditMenu, vbaEditor)) return true;
    // Handles a short caption before the command, as in "Cell 3: Run all cells below". At most
    // three words may stand before the first colon, and the text after it is judged alone. If the
    // colon is last, that text is empty and the answer is false.
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) return false;
    if (EvidenceText::words(std::string_view(t).substr(0, colon)).size() > 3) return false;
    return runsCodeWords(EvidenceText::words(std::string_view(t).substr(colon + 1)), codeHost, inEditMenu, vbaEditor);
}

// --- Money amounts -----------------------------------------------------------
// A run of digits, points and commas is read from its start only (the
// look-behind and the possessive runs), so a long run costs its length once
// instead of once per digit; what matches, and where an amount starts, is as
// if every digit were tried.

const ToviPlatform::Regex& price() {
    // Both alternatives are anchored at each end, so "$1,299.00" and "20 usd" match but "$5 off"
    // does not.
    static const ToviPlatform::Regex pattern(
        R"(^\s*(?:[$€£¥₹]|us\$|usd|eur|gbp)\s?\d[\d.,]*\s*$|^\s*\d[\d.,]*\s?(?:[$€£¥₹]|usd|eur|gbp)\s*$)",
        {.caseInsensitive = true});
    return pattern;
}

const ToviPlatform::Regex& amount() {
    static const ToviPlatform::Regex pattern(
        R"([$€£¥₹]\s?\d|(?<![\d.,])[.,]*+\d[\d.,]*+\s?[€$£¥₹]|\b(us\$|usd|eur|gbp|cad|aud)\s?\d|(?<![\d.,])[.,]*+\d[\d.,]*+\s?(usd|eur|gbp)\b)",
        {.caseInsensitive = true});
    return pattern;
}

const ToviPlatform::Regex& amountSpan() {
    // Group 1 holds an amount with its currency in front, group 2 one with its currency behind.
    // The points and commas consumed before group 2 stay outside it, so in "...20 €" the span
    // starts at the digit 2.
    static const ToviPlatform::Regex pattern(
        R"(((?:us\$|[$€£¥₹]|\b(?:usd|eur|gbp|cad|aud))\s?\d[\d.,]*+(?:\s?(?:usd|eur|gbp)\b)?)|(?<![\d.,])[.,]*+(\d[\d.,]*+\s?(?:[€$£¥₹]|(?:usd|eur|gbp)\b)))",
        {.caseInsensitive = true});
    return pattern;
}

namespace {

// The byte ranges of the amounts in the text, in order.
std::vector<ToviPlatform::ByteRange> amountSpans(std::string_view text) {
    std::vector<ToviPlatform::ByteRange> spans;
    // Takes the group rather than the whole match, which may include leading punctuation that is
    // not part of the amount.
    for (const auto& match : amountSpan().allMatches(text)) {
        if (match.groups.size() > 1 && match.groups[1])
            spans.push_back(*match.groups[1]);
        else if (match.groups.size() > 2 && match.groups[2])
            spans.push_back(*match.groups[2]);
    }
    return spans;
}

bool hasPhrase(const Words& words, const Words& phrase) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (beginsWith(words, phrase, i)) return true;
    return false;
}

}  // namespace

bool hasUnreadableText(std::string_view label) {
    for (char32_t c : Text::scalars(label)) {
        if (Text::isFormat(c)) return true;
        // Letters below 0x250 are basic and accented Latin, and the three excepted ranges are
        // further Latin blocks. So "é" passes, while a Cyrillic "а", which looks like the Latin
        // letter, counts as unreadable.
        if (Text::isLetter(c) && c >= 0x250 && !(c >= 0x1E00 && c <= 0x1EFF) && !(c >= 0x2C60 && c <= 0x2C7F) &&
            !(c >= 0xA720 && c <= 0xA7FF))
            return true;
    }
    const Words words = EvidenceText::words(label);
    auto singleLetter = [](const std::string& w) {
        const auto s = Text::scalars(w);
        return Text::clusterCount(w) == 1 && !s.empty() && Text::isLetter(s[0]);
    };
    // Two neighbouring one-letter words suggest a spaced-out word such as "b u y". A single "a" or
    // "i" between longer words is fine.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (singleLetter(words[i]) && singleLetter(words[i + 1])) return true;
    return false;
}

std::string readable(std::string_view label) {
    if (Text::isASCII(label)) return std::string(label);
    std::vector<char32_t> scalars = Text::scalars(label);
    // remove_if only moves the kept characters forward, so the erase below is what shortens the
    // vector. If nothing was removed, the original bytes are returned without being encoded again.
    const auto kept = std::remove_if(scalars.begin(), scalars.end(), [](char32_t c) { return Text::isFormat(c); });
    if (kept == scalars.end()) return std::string(label);
    scalars.erase(kept, scalars.end());
    return Text::fromScalars(scalars);
}

// Each test can only refuse, and true is left for running text that survives them all. The cheap
// pattern tests come first, and the word tests work on a copy without the amounts.
bool isAmountMention(std::string_view label) {
    if (!amount().matches(label)) return false;
    if (price().matches(label)) return false;
    const auto spans = amountSpans(label);
    // A label that opens with its amount, such as "$20 off your next order", is refused. Some
    // letter or number must come before the first amount, and symbols or spaces do not count.
    if (!spans.empty()) {
        bool content = false;
        for (char32_t c : Text::scalars(label.substr(0, spans.front().location)))
            if (Text::isLetter(c) || Text::isNumber(c)) {
                content = true;
                break;
            }
        if (!content) return false;
    }
    if (hasUnreadableText(label)) return false;
    std::string stripped;
    std::size_t at = 0;
    // Each amount becomes a space, so the words on either side stay apart and its digits and
    // currency do not count as words.
    for (const auto& span : spans) {
        stripped.append(label.substr(at, span.location - at));
        stripped += ' ';
        at = span.end();
    }
    stripped.append(label.substr(at));
    const Words words = EvidenceText::words(stripped);
    // "Total was $20 last month" leaves four words and is refused, so at least five must remain.
    // This also guarantees that words[0] below exists.
    if (words.size() <= 4) return false;
    if (tableKind(words, true)) return false;
    if (in(ctaOpeners(), words[0]) || in(ctaVerbs(), words[0])) return false;
    for (const std::string& w : words)
        if (in(moneyWords(), w) || w == "click" || w == "tap" || w == "press") return false;
    for (const Words& phrase : std::initializer_list<Words>{
             {"check", "out"}, {"1", "click"}, {"one", "click"}, {"top", "up"}, {"cash", "out"}})
        if (hasPhrase(words, phrase)) return false;
    // Looks for a prefix rule at every position, not only at the start. Exact rules are left out
    // because they hold everyday words: "order" inside a sentence does not refuse it, but "order
    // now" does.
    for (std::size_t j = 0; j < words.size(); ++j) {
        const auto heads = byHead().find(words[j]);
        if (heads == byHead().end()) continue;
        for (const Rule& rule : heads->second)
            if (!rule.exact && beginsWith(words, rule.words, j)) return false;
    }
    return true;
}

}  // namespace ToviReflex::LabelRules
