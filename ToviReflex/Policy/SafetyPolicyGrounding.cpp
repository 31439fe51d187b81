#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;
using ToviCore::SoundTrigger;
using namespace PolicyText;

// The clause number also rises at each sentence end and is never reset, so two words with the same
// clause number are in the same sentence too. ruleIsGrounded relies on this when it compares
// clauses alone.
std::vector<SafetyPolicy::ClauseWord> SafetyPolicy::clauseWords(std::string_view text) {
    std::vector<ClauseWord> out;
    std::string word;
    std::size_t clause = 0, sentence = 0, sentenceStart = 0;
    auto add = [&] {
        // Quotes around a word go while inner apostrophes stay: 'clap' becomes clap, but don't is
        // kept whole. A run of nothing but apostrophes adds no word.
        std::size_t a = word.find_first_not_of('\'');
        if (a != std::string::npos) {
            std::size_t b = word.find_last_not_of('\'');
            std::string w = word.substr(a, b - a + 1);
            // Raised before the push, so "but" is itself the first word of the new clause.
            if (w == "but") ++clause;
            out.push_back({std::move(w), clause, sentence, false});
        }
        word.clear();
    };
    for (char32_t c : Text::scalars(Text::lowercased(text))) {
        if (Text::isLetter(c) || Text::isNumber(c) || c == U'\'' || c == U'\u2019') {
            word += c == U'\u2019' ? std::string("'") : Text::fromScalar(c);
            continue;
        }
        add();
        if (c == U',' || c == U';' || c == U':' || c == U'.' || c == U'!' || c == U'?') ++clause;
        if (c == U'.' || c == U'!' || c == U'?') {
            // The closing mark comes after its words, so the flag is filled in backwards over the
            // sentence. Text that ends without a mark keeps false.
            for (std::size_t i = sentenceStart; i < out.size(); ++i) out[i].question = c == U'?';
            sentenceStart = out.size();
            ++sentence;
        }
    }
    add();
    return out;
}

std::set<std::string> SafetyPolicy::soundForms(SoundTrigger trigger) {
    const std::string base = trigger == SoundTrigger::snap      ? "snap"
                             : trigger == SoundTrigger::clap    ? "clap"
                             : trigger == SoundTrigger::whistle ? "whistle"
                                                                : "knock";
    std::set<std::string> forms{base, base + "s", base + "es", base + "ed", base + "ing"};
    const char last = base.back();
    if (std::string_view("aeiouwy").find(last) == std::string_view::npos) {
        // Doubling gives "snapped" and "clapping". It also gives non-words such as "knockked",
        // which do no harm in a set used for lookup.
        forms.insert(base + last + "ed");
        forms.insert(base + last + "ing");
    }
    if (last == 'e') {
        forms.insert(base + "d");
        forms.insert(base.substr(0, base.size() - 1) + "ing");
    }
    return forms;
}

bool SafetyPolicy::ruleIsGrounded(SoundTrigger trigger, std::string_view request, std::string_view text) {
    static const WordSet follow{"every", "each", "whenever", "when", "any", "anytime", "from", "if", "please", "for"};
    static const WordSet openers{"should", "do", "does", "is", "are", "what", "shall", "would"};
    static const WordSet conditions{"when", "whenever", "if", "anytime"};
    static const WordSet beforeTime{"every", "each", "any"};
    const auto words = clauseWords(text);
    const auto req = labelWords(request);
    if (req.empty() || words.size() < req.size()) return false;
    std::optional<std::size_t> start;
    // Only the first place where the whole request appears word for word is used; the checks below
    // are all relative to it.
    for (std::size_t i = 0; i + req.size() <= words.size() && !start; ++i) {
        bool same = true;
        for (std::size_t k = 0; k < req.size() && same; ++k) same = words[i + k].word == req[k];
        if (same) start = i;
    }
    if (!start) return false;
    const ClauseWord& s = words[*start];
    for (std::size_t i = 0; i < *start; ++i)
        if (words[i].sentence == s.sentence && ruleNegators().count(words[i].word)) return false;
    const std::size_t after = *start + req.size();
    if (after < words.size() && words[after].clause == s.clause && !follow.count(words[after].word)) return false;
    if (s.question) {
        std::vector<std::string> before;
        for (std::size_t i = 0; i < *start; ++i)
            if (words[i].sentence == s.sentence) before.push_back(words[i].word);
        if (!before.empty() && openers.count(before[0]) &&
            !(before.size() >= 2 && before[0] == "would" && before[1] == "you"))
            return false;
    }
    const auto mine = soundForms(trigger);
    for (SoundTrigger other : ToviCore::allCases<SoundTrigger>()) {
        if (other == trigger) continue;
        const auto forms = soundForms(other);
        // A form of another sound anywhere in the text refuses the rule, since the words no longer
        // point to one trigger.
        for (const ClauseWord& w : words)
            if (forms.count(w.word)) return false;
    }
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        if (conditions.count(words[i].word) && words[i + 1].word == "i" && mine.count(words[i + 2].word)) return true;
        if (i + 3 < words.size() && beforeTime.count(words[i].word) && words[i + 1].word == "time" &&
            words[i + 2].word == "i" && mine.count(words[i + 3].word))
            return true;
    }
    return false;
}

bool SafetyPolicy::wordsAskForAChange(std::string_view text) {
    static const ToviPlatform::Regex readOnly[] = {
        ToviPlatform::Regex(
            "\\b(don'?t|do not|never|without|no)\\s+(change|changing|edit|editing|modify|modifying|touch|"
            "touching|rewrite|rewriting|write|writing)\\b"),
        ToviPlatform::Regex("\\b(just|only)\\s+read\\b"), ToviPlatform::Regex("\\bread[- ]only\\b")};
    static const WordSet changes{"make",   "change", "edit",     "fix",     "rewrite",   "update", "add",
                                 "remove", "rename", "refactor", "convert", "translate", "throw",  "replace",
                                 "write",  "turn",   "have",     "need",    "put",       "delete"};
    const std::string l = TextChars::replaceAll(Text::lowercased(text), "\u2019", "'");
    // A ban wins over any verb: "don't change the title, fix the typo" returns false although
    // "fix" is a change word.
    for (const auto& re : readOnly)
        if (re.matches(l)) return false;
    for (const std::string& w : labelWords(l))
        if (changes.count(w)) return true;
    return false;
}

}  // namespace ToviReflex
