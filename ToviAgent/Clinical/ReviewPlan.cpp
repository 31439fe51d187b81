/*
 * Turns a review request and chart screens into two unsigned drafts. Building a Plan settles the
 * recipe and topic and records the patient's identity, signed plan and follow-up from the first
 * screen. Composing takes a later screen showing the source document, confirms that it still
 * belongs to the same app, address and patient, and assembles the text. Checks that fail raise
 * Stop before a draft is returned.
 */
#include "ToviAgent/Clinical/ReviewPlan.h"

#include <algorithm>
#include <cstdint>

#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::PhysicianReview {

namespace Text = ToviPlatform::Text;

namespace {

constexpr std::string_view dash = " \u2014 ";

// Drops empty parts before joining, so an absent note leaves no blank line in a draft.
std::string joinedPresent(std::vector<std::string> parts) {
    std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    return Text::joined(parts, "\n");
}

// Expects text already in lowercase, since only the table side is lowered here. The reference
// points into the shared recipe table.
const Recipe& recipeFor(const std::string& text) {
    const auto& table = recipes();
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const Recipe& r) { return Text::lowercased(r.request) == text; });
    if (found == table.end()) throw Stop(Plan::usageRefusal);
    return *found;
}

// The recipe and the topic a request names.
std::pair<const Recipe*, std::string> resolve(std::string_view request, const Screen& screen,
                                              const std::optional<Recipe>& approved) {
    std::string topic;
    std::string text;
    if (approved) {
        topic = Text::lowercased(screen.value("Condition"));
        // The request must name the condition shown on the chart as whole words, so an approved
        // recipe cannot be applied while another condition is on screen.
        if (paddedWords(request).find(paddedWords(topic)) == std::string::npos) throw Stop(Plan::unnamedRefusal);
        // The approved recipe serves only as a key: its sentence is looked up again below, and the
        // table's own entry is used.
        text = Text::lowercased(approved->request);
    } else if (const auto index = directRequest(request)) {
        topic = Text::lowercased(screen.value("Condition"));
        text = Text::lowercased(recipes()[*index].request);
    } else {
        // Counts off the prefix without comparing it, so the request must already begin with it.
        const std::string rest = Text::dropPrefix(request, Text::clusterCount(prefix));
        std::vector<std::string> pieces;
        std::size_t at = 0;
        for (;;) {
            const std::size_t bar = rest.find('|', at);
            // For the last piece bar is npos, and substr cuts the oversized length at the end of
            // the text.
            pieces.push_back(Text::lowercased(Text::trimmed(rest.substr(at, bar - at))));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        // Exactly one bar is allowed. "Physician review: asthma | some sentence" gives the topic
        // "asthma" and the sentence to look up; no bar gives one piece and two bars give three.
        if (pieces.size() != 2) throw Stop(Plan::usageRefusal);
        topic = pieces[0];
        text = pieces[1];
    }
    if (topic.empty()) throw Stop(Plan::usageRefusal);
    return {&recipeFor(text), topic};
}

// Micro-units of a value written with up to eight digits and six decimals.
std::int64_t micros(const std::string& text) {
    const std::size_t point = text.find('.');
    std::int64_t whole = std::stoll(text.substr(0, point));
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Pads on the right so the digits keep their place value: "5.4" has the fraction "4", which
    // becomes "400000", and the result is 5400000. Integers keep the later subtraction exact. The
    // text must have passed the number pattern, which also keeps the total well inside 64 bits.
    fraction.resize(6, '0');
    return whole * 1'000'000 + std::stoll(fraction);
}

std::string decimal(std::int64_t micro) {
    // The sign is taken off first, because the whole part of -300000 is 0 and would lose it; the
    // result is "-0.3".
    const bool negative = micro < 0;
    const std::int64_t magnitude = negative ? -micro : micro;
    std::string out = (negative ? "-" : "") + std::to_string(magnitude / 1'000'000);
    std::string fraction = std::to_string(magnitude % 1'000'000);
    // Restores leading zeros lost by to_string: 50000 becomes "050000" and prints as "0.05".
    // Trailing zeros are then removed, and a whole number gets no point.
    fraction.insert(0, 6 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

struct Result {
    std::string analyte, unit;
    std::int64_t micro = 0;
};

// Accepts six pieces split at single spaces, as in "Potassium 4.1 mmol/L on 5 March". A double
// space or a two-word analyte changes the count and is refused. The last two pieces are counted
// but not interpreted.
std::optional<Result> parseResult(std::string_view text) {
    static const ToviPlatform::Regex number("^[0-9]{1,8}(\\.[0-9]{1,6})?$");
    std::vector<std::string> pieces;
    std::size_t at = 0;
    for (;;) {
        const std::size_t space = text.find(' ', at);
        pieces.emplace_back(text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
        if (space == std::string_view::npos) break;
        at = space + 1;
    }
    if (pieces.size() != 6 || pieces[3] != "on" || !number.matches(pieces[1]) || pieces[0].empty() || pieces[2].empty())
        return std::nullopt;
    return Result{.analyte = pieces[0], .unit = pieces[2], .micro = micros(pieces[1])};
}

}  // namespace

std::string compareResults(std::string_view prior, std::string_view current) {
    const auto before = parseResult(prior);
    const auto now = parseResult(current);
    // Analyte and unit must be equal to the letter, as no units are converted. A prior 7.9 and a
    // current 7.2 give a change of -0.7.
    if (!before || !now || before->analyte != now->analyte || before->unit != now->unit) throw Stop(compareRefusal);
    return now->analyte + " change (current minus prior)" + std::string(dash) + decimal(now->micro - before->micro) +
           " " + now->unit + ". Verify dates and specimen comparability.";
}

Plan::Plan(std::string_view request, const Screen& screen, const std::optional<Recipe>& approved) : first(screen) {
    const auto [found, condition] = resolve(request, screen, approved);
    // Copied, so the plan does not depend on the table entry or on the caller's approved recipe.
    recipe = *found;
    topic = condition;
    identity = screen.identity(topic);
    signedPlan = screen.value("Signed plan");
    followUp = screen.value("Follow-up");
    patient = recipe.destination == "Email draft" || recipe.destination == "Portal draft";
    if (screen.value("Plan status") != "Signed" || screen.value("Urgency") != "Routine") throw Stop(urgencyRefusal);
    if (patient) {
        // Removes " draft", six characters, so "Email draft" must meet an approved channel of
        // "Email". The instructions are then read once and discarded, so a failed lookup shows up
        // during planning and not in compose.
        const std::string channel = recipe.destination.substr(0, recipe.destination.size() - 6);
        if (screen.value("Approved channel") != channel) throw Stop(channelRefusal);
        (void)screen.value("Patient instructions");
    }
}

// The identity is recomputed with the stored topic, so a change of patient is caught even when app
// and address stay the same.
void Plan::validate(const Screen& screen) const {
    if (!(screen.app == first.app) || screen.url != first.url) throw Stop(changedRefusal);
    if (screen.identity(topic) != identity) throw Stop(changedRefusal);
}

Drafts Plan::compose(const Screen& screen, const Evidence& evidence) const {
    validate(screen);
    // The document must be the one the recipe names and must carry the patient's own number and
    // birth date, so facts from another chart are not copied into the drafts.
    if (screen.value("Document") != recipe.source || screen.value("Source MRN") != identity[0] ||
        screen.value("Source DOB") != identity[1] || screen.value("Source status") != "Verified")
        throw Stop(sourceRefusal);
    const std::string documentDate = screen.value("Document date");

    std::vector<std::string> facts;
    for (const auto& field : recipe.fields) facts.push_back(field + std::string(dash) + screen.value(field));

    std::string note;
    std::string focus;
    if (recipe.research) {
        // Read anew for each research draft, so the age check applies to the index as it is now.
        // The focus comes from the first screen, while the facts come from the one passed in.
        const Library library = evidence.library();
        focus = first.value("Evidence focus");
        note = library.note(topic, focus, evidence.now());
    }

    std::string body = recipe.source + " \u2022 " + documentDate + "\n" + Text::joined(facts, "\n");
    if (recipe.source == "Lab trends")
        body += "\n" + compareResults(screen.value("Prior result"), screen.value("Current result"));
    if (recipe.source == "Medication reconciliation") {
        std::vector<std::string> entries;
        for (const auto& field : recipe.fields) entries.push_back(screen.value(field));
        // Entries are compared as exact text with the first, so a difference in case or spacing
        // also adds the warning.
        if (!std::all_of(entries.begin(), entries.end(), [&](const std::string& e) { return e == entries[0]; }))
            body += "\nThe three source entries are not identical. Resolve active use with the patient and pharmacy.";
    }
    if (recipe.research) body += "\nResearch focus" + std::string(dash) + focus;

    const std::string header = "Unsigned draft for clinician review \u2022 " + topic;
    const std::string follow = "Follow-up" + std::string(dash) + followUp;
    const std::string addendum =
        joinedPresent({header, body, "Signed plan" + std::string(dash) + signedPlan, follow, note, recipe.question});
    // The patient's message leaves out the topic, chart facts and literature note. It uses the
    // plain join because its empty strings are wanted blank lines. Other destinations repeat the
    // body, and only an appeal also carries the note.
    const std::string second =
        patient
            ? Text::joined({"Hello,", "", "Here is the plan from your visit.", first.value("Patient instructions"), "",
                            "Next step", followUp, "", "Please contact the care team with questions about your plan."},
                           "\n")
            : joinedPresent(
                  {header, body, recipe.question, follow, recipe.destination == "Appeal draft" ? note : std::string()});
    // The limit counts bytes, so a bullet or dash takes more than one. A draft over it refuses
    // both instead of being cut short.
    if (addendum.size() > maxDraftBytes || second.size() > maxDraftBytes) throw Stop(tooLongRefusal);
    return {{addendumLabel, addendum}, {recipe.destination, second}};
}

}  // namespace ToviAgent::PhysicianReview
