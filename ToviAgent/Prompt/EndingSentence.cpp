/*
 * Words the closing sentence for an action that kept failing. make takes the base sentence from
 * ActionCodec and, for the action kinds FailureDetail keeps, asks reason for a short explanation
 * drawn from the failure message. reason cuts the message with clauses and lets a clause through
 * only if isClean accepts it; without one, the sentence ends in a plain count of tries.
 */
#include "ToviAgent/Prompt/EndingSentence.h"

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Prompt/FailureDetail.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;
using ToviPlatform::Regex;

namespace {}  // namespace

// Accepts 1 to 160 characters, counted as clusters and not bytes, with no quotes, colons,
// brackets, element numbers or runs of four digits: "123" passes, "1234" does not. The leading
// verbs are compared as prefixes of the lowercased text, so "sent" also covers longer words that
// begin with it.
bool EndingSentence::isClean(std::string_view sentence) {
    if (sentence.empty() || Text::clusterCount(sentence) > 160) return false;
    for (std::string_view bad : {"\u201C", "\u201D", "\"", "\u00AB", "\u00BB", ":", "[", "]"})
        if (sentence.find(bad) != std::string_view::npos) return false;
    static const Regex elementID("\\belement \\d");
    static const Regex longNumber("\\d{4,}");
    if (elementID.matches(sentence) || longNumber.matches(sentence)) return false;
    std::string lower = Text::lowercased(sentence);
    for (std::string_view lead :
         {"dragged", "clicked", "pressed", "typed", "scrolled", "chose", "switched", "opened", "sent"})
        if (lower.starts_with(lead)) return false;
    if (lower.find("://") != std::string::npos || lower.find("/users/") != std::string::npos) return false;
    if (lower.starts_with("/") || lower.starts_with("~")) return false;
    return true;
}

// Quote marks stay in the clauses and only switch splitting off: a "b;c"; d gives two clauses, a
// "b;c" and d with its leading space. After a quote that is not closed, no later semicolon splits.
std::vector<std::string> EndingSentence::clauses(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool curly = false, straight = false;
    for (char32_t c : Text::scalars(text)) {
        if (c == U'\u201C')
            curly = true;
        else if (c == U'\u201D')
            curly = false;
        else if (c == U'"')
            straight = !straight;
        else if (c == U';' && !curly && !straight) {
            out.push_back(std::move(current));
            current.clear();
            curly = straight = false;
            continue;
        }
        current += Text::fromScalar(c);
    }
    out.push_back(std::move(current));
    return out;
}

std::optional<std::string> EndingSentence::reason(std::string_view message) {
    std::string text = Text::trimmed(message);
    if (Text::lowercased(text).starts_with("not run:"))
        text = Text::trimmed(std::string_view(text).substr(8), Text::CharSet::whitespaces);
    // Takes out window ids, so "Window w12 is closed" reads "Window is closed".
    static const Regex windowNumber(" w\\d+\\b");
    text = windowNumber.replace(text, "");
    auto parts = clauses(text);
    auto tidy = [](std::string_view clause) {
        std::string s(clause);
        // Trimming spaces can expose punctuation and the reverse, so this repeats until nothing
        // changes: "Done. ." goes to "Done. " and then "Done".
        while (true) {
            std::string t = Text::trimmed(s);
            while (!t.empty() && (t.back() == '.' || t.back() == ',')) t.pop_back();
            while (!t.empty() && (t.front() == '.' || t.front() == ',')) t.erase(0, 1);
            if (t == s) return t;
            s = t;
        }
    };
    std::string first = tidy(parts[0]);
    if (!isClean(first)) return std::nullopt;
    if (parts.size() > 1) {
        std::string second = tidy(parts[1]);
        std::string lower = Text::lowercased(second);
        // A second clause is used only when it tells the person what to do. "Access is off; allow
        // it in Settings." becomes "Access is off. Allow it in Settings", and make adds the final
        // period. Later clauses are ignored.
        if (isClean(second) && (lower.starts_with("turn on ") || lower.starts_with("allow ") ||
                                lower.starts_with("open system settings"))) {
            std::string head = Text::prefix(second, 1);
            return first + ". " + Text::uppercased(head) + second.substr(head.size());
        }
    }
    return first;
}

std::string EndingSentence::make(const ToviCore::Action& action, std::string_view message,
                                 const ToviCore::Observation* observation) {
    std::string sentence = ActionCodec::personFailure(action, observation);
    // The period goes because both endings below continue the sentence and add their own.
    if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
    if (FailureDetail::keptKinds().count(action.name()))
        if (auto why = reason(message)) return sentence + ": " + *why + ".";
    return sentence + " after three tries.";
}

}  // namespace ToviAgent
