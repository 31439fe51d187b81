#pragma once
// What a control's label would do: the kind of consequential act it names,
// whether it runs code, and whether it only mentions a money amount.
// Labels are compared as the lower-case words Labels::words gives.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/Regex.h"

namespace ToviReflex {

enum class LabelKind {
    purchase,
    send,
    delete_,
    appointment,
    access,
    destructiveChange,
    disclosure,
    agreement,
    commit,
    call
};

namespace LabelRules {

using Words = std::vector<std::string>;
using WordSet = std::set<std::string, std::less<>>;

struct Rule {
    LabelKind kind;
    Words words;  // never empty
    bool exact = false;
    bool operator==(const Rule&) const = default;
};

// The kind a label's words name, after dropping fillers ("yes", "ok", "click here to", …).
[[nodiscard]] std::optional<LabelKind> tableKind(const Words& words, bool commerce);
// The kind of the words as they stand (special forms, then the rule table).
[[nodiscard]] std::optional<LabelKind> directKind(const Words& words, bool commerce);
// Whether the rule matches the words (exact rules also with a trailing "now").
[[nodiscard]] bool ruleMatches(const Rule& rule, const Words& words);

const std::vector<Rule>& rules();
const std::map<std::string, std::vector<Rule>, std::less<>>& byHead();
const std::vector<Words>& benign();

// Whether activating a control with this label runs code.
[[nodiscard]] bool runsCode(std::string_view label, bool codeHost, bool inEditMenu, bool vbaEditor);
// The label mentions an amount in running text, rather than being a price or a call to action.
[[nodiscard]] bool isAmountMention(std::string_view label);
// Text a reader cannot take at face value: format characters, non-Latin letters, spaced-out letters.
[[nodiscard]] bool hasUnreadableText(std::string_view label);
// The label without its format characters (zero-width spaces and joiners, direction marks,
// soft hyphens), which show nothing and would otherwise cut a word in two.
[[nodiscard]] std::string readable(std::string_view label);

const std::vector<Words>& runCodeHeads();
const WordSet& runCodeSpacedHeads();
const WordSet& undoRedoSecondWords();
const WordSet& runningSecondWords();
const WordSet& vbaRunHeads();
const WordSet& codeHostHeads();
const WordSet& codeHostViews();
const WordSet& playGlyphs();
const WordSet& moneyWords();
const WordSet& ctaVerbs();
const WordSet& ctaOpeners();
const WordSet& moneyHeads();
const WordSet& checkoutHeads();
// First label words that approve a charge: on a checkout or payment page they pay.
const WordSet& approvalHeads();

// The whole text is a bare price.
const ToviPlatform::Regex& price();
// An amount occurs somewhere.
const ToviPlatform::Regex& amount();
// The whole extent of one amount.
const ToviPlatform::Regex& amountSpan();

}  // namespace LabelRules
}  // namespace ToviReflex
