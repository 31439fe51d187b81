/*
 * Decides whether a request belongs to the physician review and which recipe it points to, by
 * comparing normalized words. A request qualifies through its prefix or through a fixed phrasing
 * that maps to an index. A prefixed request in free wording can instead be matched to a single
 * recipe by source and destination, and an ambiguous one yields nothing.
 */
#include "ToviAgent/Clinical/PhysicianReview.h"

#include <array>
#include <utility>

#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;

namespace {

bool prefixed(std::string_view text) {
    return Text::lowercased(text).starts_with(Text::lowercased(PhysicianReview::prefix));
}

}  // namespace

std::string PhysicianReview::paddedWords(std::string_view text) { return RequestIntent::paddedWords(text); }

bool PhysicianReview::handles(std::string_view request) {
    const std::string trimmed = Text::trimmed(request);
    return prefixed(trimmed) || directRequest(trimmed).has_value();
}

// Whole sentences are compared, so one extra word gives no match. The returned number is a
// position in recipes(), which means reordering that table changes what these phrasings select.
std::optional<std::size_t> PhysicianReview::directRequest(std::string_view text) {
    static const std::array<std::pair<std::string_view, std::size_t>, 6> phrasings = {{
        {"research a treatment plan for this patient and draft an email to them about their treatment plan", 0},
        {"research a treatment plan for this patient and draft an email to them", 0},
        {"research the treatment plan and draft an email to the patient", 0},
        {"find recent pubmed research and prepare a citrix ehr addendum and handoff", 1},
        {"find the latest research for this disease from pubmed and draft an ehr update", 1},
        {"find the latest research on pubmed and draft an update for this patients chart", 1},
    }};
    const std::string lowered = Text::trimmed(Text::lowercased(text));
    // A cheap test on the opening word that spares other requests the word splitting; a phrasing
    // with a new first word must be added here too.
    if (!lowered.starts_with("research ") && !lowered.starts_with("find ")) return std::nullopt;
    const std::string said = Text::joined(RequestIntent::words(lowered), " ");
    for (const auto& [phrasing, index] : phrasings)
        if (said == phrasing) return index;
    return std::nullopt;
}

std::optional<PhysicianReview::Recipe> PhysicianReview::proposal(std::string_view request) {
    // A bar marks the written form that carries its own topic and recipe sentence, so it is left
    // to that path. The prefix must stand at the very start, as nothing is trimmed here.
    if (request.find('|') != std::string_view::npos || !prefixed(request)) return std::nullopt;
    const std::string said = paddedWords(request);
    const Recipe* found = nullptr;
    for (const auto& recipe : recipes()) {
        if (said.find(paddedWords(recipe.source)) == std::string::npos ||
            said.find(paddedWords(recipe.destination)) == std::string::npos)
            continue;
        // A second match means the wording fits several recipes, and none is picked over another.
        if (found) return std::nullopt;
        found = &recipe;
    }
    // This test runs after the search, so mentioning PubMed cannot break a tie between two
    // recipes; it can only reject the single one found.
    if (!found || found->research != (said.find(" pubmed ") != std::string::npos)) return std::nullopt;
    return *found;
}

}  // namespace ToviAgent
