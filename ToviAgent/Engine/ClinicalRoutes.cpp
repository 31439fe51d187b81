/*
 * Decides from the request's words and the first look's elements whether the chart-drafting route
 * takes a request. applies() runs a chain of tests and the first that fails answers false, so an
 * unclear request is left to other routes. The word lists come in two sets, one matched against
 * the labels of text areas and one against the request itself. Nothing is stored and nothing is
 * acted on.
 */
#include "ToviAgent/Engine/ClinicalRoutes.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace {

using Words = std::vector<std::string>;
using List = std::span<const std::string_view>;

bool inList(std::string_view word, List list) { return std::find(list.begin(), list.end(), word) != list.end(); }

bool meets(const Words& words, List list) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return inList(w, list); });
}

bool contains(const Words& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

constexpr std::string_view draftingVerbs[] = {"draft", "prepare", "write", "compose", "document"};
// The only words allowed before the drafting verb; one other word there turns the request away.
constexpr std::string_view courtesyWords[] = {"please", "can", "will", "would", "could", "you", "tovi", "help", "me"};
// The two field lists are matched against labels, noteWords and messageWords against the request.
// So "handover" counts in a label but not in a request.
constexpr std::string_view noteFieldWords[] = {"note", "notes", "addendum", "summary", "report"};
constexpr std::string_view messageFieldWords[] = {"email", "handoff", "message", "letter", "handover"};
constexpr std::string_view releaseVerbs[] = {"submit", "sign", "send"};
constexpr std::string_view negations[] = {"no", "dont", "never", "not", "without"};
constexpr std::string_view chartWords[] = {"ehr", "chart", "clinician", "clinical"};
constexpr std::string_view noteWords[] = {"note", "addendum", "summary", "report"};
constexpr std::string_view messageWords[] = {"email", "handoff", "message", "letter"};
constexpr std::string_view draftWords[] = {"draft", "drafts", "unsigned", "unsent"};

// Every release verb has a negation among the three words before it.
bool releasesNegated(const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!inList(words[i], releaseVerbs)) continue;
        const std::size_t from = i >= 3 ? i - 3 : 0;
        bool negated = false;
        for (std::size_t j = from; j < i; ++j) negated = negated || inList(words[j], negations);
        if (!negated) return false;
    }
    return true;
}

}  // namespace

bool ClinicalPlanning::applies(std::string_view request, const ToviCore::Observation& observation) {
    const Words words = RequestIntent::words(request);
    std::vector<Words> areaLabels;
    // Elements marked seen are left out, here and in the last test, so that only those read from
    // the application count.
    for (const auto& element : observation.elements)
        if (element.role == ToviCore::ElementRoles::textArea && !element.seen)
            areaLabels.push_back(RequestIntent::words(element.label));

    const auto verb = std::find_if(words.begin(), words.end(), [](const auto& w) { return inList(w, draftingVerbs); });
    if (verb == words.end()) return false;
    // The first drafting verb must open the request: "please draft" passes, while "the draft"
    // fails on "the". With the verb as the first word the range is empty and passes.
    if (!std::all_of(words.begin(), verb, [](const auto& w) { return inList(w, courtesyWords); })) return false;

    const auto someArea = [&](List list) {
        return std::any_of(areaLabels.begin(), areaLabels.end(),
                           [&](const Words& label) { return meets(label, list); });
    };
    if (!someArea(noteFieldWords) || !someArea(messageFieldWords)) return false;
    if (!releasesNegated(words)) return false;
    // One word from each list is enough. "draft" is also a draftWords entry, so it fills both
    // roles, but a request that opens with "prepare" needs "draft", "unsigned" or the like
    // besides.
    if (!meets(words, chartWords) || !meets(words, noteWords) || !meets(words, messageWords) ||
        !meets(words, draftWords))
        return false;
    if (contains(words, "exactly")) return false;
    return std::any_of(observation.elements.begin(), observation.elements.end(), [](const auto& element) {
        return element.role == ToviCore::ElementRoles::disclosureTriangle && !element.seen;
    });
}

}  // namespace ToviAgent
