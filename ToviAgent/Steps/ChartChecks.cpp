/*
 * Decides whether a request to draft a chart note and a message fits the screen, and guards the
 * steps that follow from it. applies reads the request together with the observed elements, and
 * eligibleFields narrows the fields to those the request speaks of. validate then holds the
 * finished drafts against the target fields, and needsPrivacyReview looks for details in the
 * patient's draft that the request wanted kept out. action builds a single click or typing step
 * and throws if the control is no longer as expected. No state is kept between calls.
 */
#include "ToviAgent/Steps/ChartChecks.h"

#include <algorithm>
#include <set>

#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ClinicalPlanning {

namespace Text = ToviPlatform::Text;
namespace Roles = ToviCore::ElementRoles;
using ToviCore::Action;
using ToviCore::Target;

namespace {

using Words = std::vector<std::string>;
using List = std::span<const std::string_view>;

bool inList(std::string_view word, List list) { return std::find(list.begin(), list.end(), word) != list.end(); }

bool contains(const Words& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

constexpr std::string_view draftingVerbs[] = {"draft", "prepare", "write", "compose", "document"};
constexpr std::string_view courtesyWords[] = {"please", "can", "will", "would", "could", "you", "tovi", "help", "me"};
constexpr std::string_view releaseVerbs[] = {"submit", "sign", "send"};
constexpr std::string_view negations[] = {"no", "dont", "never", "not", "without"};
constexpr std::string_view chartWords[] = {"ehr", "chart", "clinician", "clinical"};
constexpr std::string_view noteWords[] = {"note", "addendum", "summary", "report"};
constexpr std::string_view messageWords[] = {"email", "handoff", "message", "letter"};
constexpr std::string_view draftWords[] = {"draft", "drafts", "unsigned", "unsent"};
constexpr std::string_view handoffWords[] = {"handoff", "handover"};
constexpr std::string_view exclusionWords[] = {"keep", "omit", "exclude", "without"};
constexpr std::string_view identifierWords[] = {"ids", "identifiers"};
// "meta-analysis" is never one word: a hyphen ends a word.
constexpr std::string_view researchWords[] = {"pmid", "pubmed", "research"};

// Every release verb has a negation among the three words before it.
bool releasesNegated(const Words& words) {
    // A request without any release verb passes. In "do not sign or send", "not" is within three
    // words of both verbs; in "do not sign it and then send", "send" sees just "it and then", so
    // the result is false.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!inList(words[i], releaseVerbs)) continue;
        // The index is unsigned, so going back three from the first words would wrap round without
        // this test.
        const std::size_t from = i >= 3 ? i - 3 : 0;
        bool negated = false;
        for (std::size_t j = from; j < i; ++j) negated = negated || inList(words[j], negations);
        if (!negated) return false;
    }
    return true;
}

// The line feed is let through so that a draft can run over several lines.
bool blocked(char32_t c) { return c != U'\n' && (Text::isControl(c) || Text::isFormat(c)); }

}  // namespace

bool meets(const Words& words, List list) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return inList(w, list); });
}

bool applies(std::string_view request, const ToviCore::Observation& observation) {
    const Words words = RequestIntent::words(request);
    std::vector<Words> areaLabels;
    for (const auto& element : observation.elements)
        if (element.role == Roles::textArea && !element.seen) areaLabels.push_back(RequestIntent::words(element.label));

    const auto verb = std::find_if(words.begin(), words.end(), [](const auto& w) { return inList(w, draftingVerbs); });
    if (verb == words.end()) return false;
    // Only courtesy words may stand before the first drafting verb: "can you please draft" passes,
    // "i want you to draft" does not because of "i".
    if (!std::all_of(words.begin(), verb, [](const auto& w) { return inList(w, courtesyWords); })) return false;

    const auto someArea = [&](List list) {
        return std::any_of(areaLabels.begin(), areaLabels.end(),
                           [&](const Words& label) { return meets(label, list); });
    };
    if (!someArea(noteFieldWords) || !someArea(messageFieldWords)) return false;
    if (!releasesNegated(words)) return false;
    // One word from each list is needed, and the opening verb may supply one. "draft a chart note
    // and an email" meets all four, while "write a chart note and an email" lacks a draft word.
    if (!meets(words, chartWords) || !meets(words, noteWords) || !meets(words, messageWords) ||
        !meets(words, draftWords))
        return false;
    if (contains(words, "exactly")) return false;
    // The triangle is needed because action, when called without text, clicks a control of that
    // role.
    return std::any_of(observation.elements.begin(), observation.elements.end(),
                       [](const auto& element) { return element.role == Roles::disclosureTriangle && !element.seen; });
}

std::vector<std::string> eligibleFields(const std::vector<std::string>& fields, std::string_view request) {
    static const ToviPlatform::Regex emailToPatient(" email (?:to|for) (?:(?:a|the|my|this|our) )?patient ");
    // The patterns start and end with a space, so they match whole words, and the padding lets
    // them match at either end of the request too.
    const std::string padded = RequestIntent::paddedWords(request);
    const bool patientEmail = Text::contains(padded, " patient email ") || emailToPatient.matches(padded);
    const bool handoff = Text::contains(padded, " team handoff ") || Text::contains(padded, " separate handoff ");
    // A request that names neither kind of message narrows nothing, and all fields come back.
    if (!patientEmail && !handoff) return fields;
    std::vector<std::string> out;
    for (const auto& field : fields) {
        const Words words = RequestIntent::words(field);
        const bool patient = contains(words, "patient");
        bool kept = false;
        // A note field is dropped only if it speaks of the patient and not of the chart. Other
        // fields follow the kind of message, and the patient email is tested first, so it decides
        // when the request names both.
        if (meets(words, noteFieldWords))
            kept = !patient || contains(words, "chart");
        else if (patientEmail)
            kept = contains(words, "email") && patient;
        else
            kept = !patient && meets(words, handoffWords);
        if (kept) out.push_back(field);
    }
    return out;
}

Action action(const ToviCore::Observation& observation, const std::string& label,
              const std::optional<std::string>& text) {
    // The presence of text chooses the whole mode: typing into a text area that must be empty, or
    // clicking a triangle that must be "off".
    const std::string_view role = text ? Roles::textArea : Roles::disclosureTriangle;
    const ToviCore::UIElementInfo* found = nullptr;
    std::size_t matches = 0;
    for (const auto& element : observation.elements)
        if (element.label == label && element.role == role) {
            ++matches;
            found = &element;
        }
    // The count is tested first, since `found` is null when nothing matched. Two controls with the
    // same label also stop, as there is no telling which was meant. The value test keeps typing
    // from replacing text already there and a click from closing an open section.
    if (matches != 1 || !found->enabled || found->secure || found->seen || found->value != (text ? "" : "off"))
        throw PhysicianReview::Stop(controlChanged);
    if (text)
        return Action(
            Action::Type{.text = *text, .into = Target::element(found->id), .replace = true, .submit = false});
    return Action(Action::Click{
        .target = Target::element(found->id), .button = ToviCore::MouseButton::left, .count = 1, .modifiers = {}});
}

void validate(const Documents& documents, const std::vector<std::string>& targets) {
    const auto& drafts = documents.drafts;
    if (drafts.size() != 2) throw PhysicianReview::Stop(incompleteDrafts);
    const std::set<std::string> named{drafts[0].field, drafts[1].field};
    // Compared as sets, so the order is free, but two drafts for the same field make a set of one
    // and cannot cover two different targets.
    if (named != std::set<std::string>(targets.begin(), targets.end())) throw PhysicianReview::Stop(incompleteDrafts);
    for (const auto& draft : drafts) {
        const std::vector<char32_t> scalars = Text::scalars(draft.text);
        // The limit is on bytes, so text outside ASCII reaches it with fewer characters. A draft
        // of nothing but white space counts as missing.
        if (Text::trimmed(draft.text).empty() || draft.text.size() > maxDraftBytes ||
            std::any_of(scalars.begin(), scalars.end(), blocked))
            throw PhysicianReview::Stop(incompleteDrafts);
    }
}

bool needsPrivacyReview(const Documents& documents, const Input& input) {
    // Matches one to five capitals with two or more digits, as in "AB-12", or a bare run of seven
    // digits or more. "A1" and "123456" are not matched.
    static const ToviPlatform::Regex identifier("\\b(?:[A-Z]{1,5}-?[0-9]{2,}|[0-9]{7,})\\b");
    const Words request = RequestIntent::words(input.request);
    // Without both the patient and a word of leaving out, the request set no limit that a draft
    // could break.
    if (!contains(request, "patient") || !meets(request, exclusionWords)) return false;
    std::optional<ToviPlatform::Regex> choice;
    // A blank choice is passed over because its pattern would match in almost any text. The choice
    // is escaped to be taken literally, and the tests around it refuse a neighbouring letter, mark
    // or digit, so "plan b" is not found in "plan bc".
    if (contains(request, "internal") && input.preliminary && !Text::trimmed(input.preliminary->choice).empty())
        choice.emplace("(?<![\\p{L}\\p{M}\\p{N}])" + ToviPlatform::Regex::escapedPattern(input.preliminary->choice) +
                           "(?![\\p{L}\\p{M}\\p{N}])",
                       ToviPlatform::RegexOptions{.caseInsensitive = true});
    for (const auto& draft : documents.drafts) {
        // Only drafts whose field names the patient are searched; the same details in another
        // draft do not call for a review.
        if (!contains(RequestIntent::words(draft.field), "patient")) continue;
        // Each test needs its own word in the request, so research terms in the draft count only
        // if the request spoke of research, and identifiers only if it spoke of them.
        if (contains(request, "research") && meets(RequestIntent::words(draft.text), researchWords)) return true;
        if (meets(request, identifierWords) && identifier.matches(draft.text)) return true;
        if (choice && choice->matches(draft.text)) return true;
    }
    return false;
}

}  // namespace ToviAgent::ClinicalPlanning
