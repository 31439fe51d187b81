/*
 * Turns one screen observation into a checked record, either the drafting Form or the review
 * Screen, or into a refusal sentence when the screen is ambiguous. Form reading first gathers
 * fields and sections, then walks the elements again to build evidence blocks and a list of
 * visible rows. Later steps work from those maps: input prepares the model's question, validate
 * checks the destinations it chose, checkExpansion compares the forms before and after a section
 * is opened, and sameTarget compares a control across two observations. Screen works on labelled
 * values instead, and its value method throws Stop unless a fact can be read whole.
 */
#include "ToviAgent/Steps/ChartReadings.h"

#include <algorithm>

#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviAgent/Routes/WorkflowStep.h"
#include "ToviAgent/Steps/ChartChecks.h"
#include "ToviCore/Screen/ValueCut.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::UIElementInfo;

namespace {

// Joins a section's label to the text that belongs to it. The surrounding spaces count: a label
// followed by a bare dash does not match.
constexpr std::string_view emDashJoin = " \u2014 ";

template <class Chart>
ChartReading<Chart> refuse(const char* sentence) {
    return {.chart = std::nullopt, .refusal = sentence};
}

// The form reader silently drops elements that fail this, whereas the review screen refuses when a
// labelled field or draft area is seen or secure.
bool usable(const UIElementInfo& e) { return !e.seen && !e.secure; }

// Labels serve as map keys and are sent to the model as exact names, so blank, overlong and
// control-bearing ones are rejected. The limit counts bytes, not characters.
bool goodLabel(const std::string& label) {
    if (Text::trimmed(label).empty() || label.size() > ClinicalPlanning::Form::maxLabelBytes) return false;
    const std::vector<char32_t> scalars = Text::scalars(label);
    return std::none_of(scalars.begin(), scalars.end(), [](char32_t c) { return Text::isControl(c); });
}

// The element id a chart step aims at, for the two kinds of step that may be delivered.
std::optional<std::int64_t> chartTarget(const Action& action) {
    if (const auto* click = action.as<Action::Click>()) {
        const auto* id = click->target.elementID();
        // Only a single, unmodified left click aimed at an element id counts; a double click or a
        // click on anything other than an element id gives no target.
        if (!id || click->button != ToviCore::MouseButton::left || click->count != 1 || !click->modifiers.empty())
            return std::nullopt;
        return *id;
    }
    if (const auto* type = action.as<Action::Type>()) {
        const auto* id = type->into ? type->into->elementID() : nullptr;
        // Typing must name its element, replace the content and not submit. Text sent to whatever
        // holds the focus has no id and is turned down here.
        if (!id || !type->replace || type->submit) return std::nullopt;
        return *id;
    }
    return std::nullopt;
}

}  // namespace

// --- The drafting form ------------------------------------------------------------

ChartReading<ClinicalPlanning::Form> ClinicalPlanning::Form::read(const Observation& observation) {
    std::vector<const UIElementInfo*> elements;
    for (const auto& e : observation.elements)
        if (usable(e)) elements.push_back(&e);

    Form form;
    for (const auto* e : elements)
        if (e->role == "heading") form.headings.push_back(e->label);
    // A heading element with an empty label is kept in headings but does not identify the chart;
    // at least one needs text.
    const bool named =
        std::any_of(form.headings.begin(), form.headings.end(), [](const std::string& h) { return !h.empty(); });
    if (!observation.app || !named) return refuse<Form>(identityRefusal);

    for (const auto* e : elements) {
        const bool area = e->role == "textarea";
        if (!area && e->role != "disclosuretriangle") continue;
        // A label must be unique across areas and sections together, because later steps find
        // controls by label alone. A repeat would otherwise overwrite the first control's content
        // in the map.
        if (!e->enabled || !goodLabel(e->label) || form.fields.contains(e->label) || form.sections.contains(e->label))
            return refuse<Form>(labelsRefusal);
        if (area) {
            form.fields[e->label] = e->value;
            continue;
        }
        if (e->value != "on" && e->value != "off") return refuse<Form>(sectionsRefusal);
        form.sections[e->label] = e->value;
    }
    // Two areas are the minimum because the drafts go to two different destinations, and without a
    // section there is nothing to gather evidence from.
    if (form.sections.empty() || form.fields.size() < 2) return refuse<Form>(fieldsRefusal);

    // A second pass is needed because a text may come before the control it relates to; matching
    // it requires the complete field and section maps.
    for (const auto* e : elements) {
        if (e->role == "disclosuretriangle") {
            form.rows.push_back("section " + e->label);
            // Avoids a second block when a text just above has already begun this section's block.
            if (form.evidence.empty() || form.evidence.back().section != e->label)
                form.evidence.push_back({.section = e->label});
            continue;
        }
        // A text equal to a draft area's label is taken as that area's caption and kept out of
        // both rows and evidence.
        if (e->role != "statictext" || e->label.empty() || form.fields.contains(e->label)) continue;
        form.rows.push_back("text " + e->label);
        // A text that begins with a section's label and a dash starts that section's block; the first
        // such section in label order wins.
        const auto owner = std::find_if(form.sections.begin(), form.sections.end(), [&](const auto& section) {
            return e->label.starts_with(section.first + std::string(emDashJoin));
        });
        // For the section "Goals" followed by the texts "Goals — walk daily" and "twice a week",
        // the section adds an empty block, the first text adds another for Goals, and the second
        // is appended to give "Goals — walk daily twice a week". input later drops the empty
        // block. Text ahead of any section goes into a block with no section name.
        if (owner != form.sections.end())
            form.evidence.push_back({.section = owner->first});
        else if (form.evidence.empty())
            form.evidence.push_back({});
        std::string& text = form.evidence.back().text;
        if (!text.empty()) text += ' ';
        text += e->label;
    }
    form.app = *observation.app;
    form.url = observation.url;
    form.window = observation.windowTitle;
    return {.chart = std::move(form)};
}

std::set<std::string> ClinicalPlanning::Form::written() const {
    std::set<std::string> out;
    for (const auto& [label, content] : fields)
        if (!content.empty()) out.insert(label);
    return out;
}

// The map's order makes the result ascending. These are the sections that can still be opened.
std::vector<std::string> ClinicalPlanning::Form::collapsed() const {
    std::vector<std::string> out;
    for (const auto& [label, state] : sections)
        if (state == "off") out.push_back(label);
    return out;
}

// Given targets are used as they stand, without testing that they are empty; otherwise the empty
// areas, ascending as eligibleFields expects, are narrowed by the request. The preliminary
// assessment stays unset for the caller to add.
ClinicalPlanning::Input ClinicalPlanning::Form::input(const std::string& request, std::vector<std::string> remaining,
                                                      const std::optional<std::vector<std::string>>& targets) const {
    Input out{.request = request, .headings = headings, .availableSections = std::move(remaining)};
    for (const auto& block : evidence)
        if (!block.text.empty()) out.evidence.push_back(block);
    if (targets) {
        out.fields = *targets;
    } else {
        std::vector<std::string> empty;
        for (const auto& [label, content] : fields)
            if (content.empty()) empty.push_back(label);
        out.fields = eligibleFields(empty, request);
    }
    return out;
}

// Called on the form read after the click, with the earlier form as before. It accepts only one
// change: the named section goes from off to on, and any new rows appear directly below it.
void ClinicalPlanning::Form::checkExpansion(const std::string& section, const Form& before) const {
    const std::string key = "section " + section;
    const auto at = std::find(before.rows.begin(), before.rows.end(), key);
    if (at == before.rows.end()) throw PhysicianReview::Stop(missingSectionRefusal);
    const auto head = static_cast<std::size_t>(at - before.rows.begin()) + 1;
    // A missing label gives an empty text, which equals neither on nor off, so a section that
    // vanished fails the comparison.
    const auto state = [](const std::map<std::string, std::string>& map, const std::string& label) {
        const auto found = map.find(label);
        return found == map.end() ? std::string() : found->second;
    };
    bool same = app == before.app && window == before.window && url == before.url && headings == before.headings &&
                fields == before.fields && state(before.sections, section) == "off" && state(sections, section) == "on";
    for (const auto& [label, value] : before.sections)
        same = same && (label == section || state(sections, label) == value);
    // Rows up to and including the section must match from the front, and the tail from the back.
    // With 5 rows before and the section at index 1, head is 2 and tail is 3; if 7 rows follow,
    // the first 2 and last 3 must match and the two between are new. The size test comes first so
    // that neither comparison runs past the shorter list.
    const std::size_t tail = before.rows.size() - head;
    same = same && rows.size() >= before.rows.size() && std::equal(before.rows.begin(), at + 1, rows.begin()) &&
           std::equal(at + 1, before.rows.end(), rows.end() - static_cast<std::ptrdiff_t>(tail));
    if (!same) throw PhysicianReview::Stop(changedRefusal);
}

void ClinicalPlanning::Form::validate(const Selection& selection, const std::vector<std::string>& offered) const {
    const auto& chosen = selection.fields;
    // Gives two flags, note-like and message-like. Flags (true, false) and (false, true) pass in
    // either order; a label that is both, or a pair where one is neither, is refused.
    const auto kind = [](const std::string& label) {
        const std::vector<std::string> words = RequestIntent::words(label);
        return std::pair{meets(words, noteFieldWords), meets(words, messageFieldWords)};
    };
    const auto emptyField = [&](const std::string& label) {
        const auto found = fields.find(label);
        return found != fields.end() && found->second.empty();
    };
    const auto isOffered = [&](const std::string& label) {
        return std::find(offered.begin(), offered.end(), label) != offered.end();
    };
    bool fine = chosen.size() == 2 && chosen[0] != chosen[1];
    // The labels are indexed only once the count is known to be two. Each must have been offered
    // and still be empty in this form, so existing content is not chosen for overwriting.
    if (fine) {
        const auto [note0, message0] = kind(chosen[0]);
        const auto [note1, message1] = kind(chosen[1]);
        fine = isOffered(chosen[0]) && isOffered(chosen[1]) && (note0 != note1) && (message0 != message1) &&
               !(note0 && message0) && !(note1 && message1) && emptyField(chosen[0]) && emptyField(chosen[1]);
    }
    if (!fine) throw PhysicianReview::Stop(destinationsRefusal);
}

// An id alone is not enough: the element found under it must compare equal in both observations
// and still be usable. An action that chartTarget does not recognize gives false.
bool ClinicalPlanning::Form::sameTarget(const Action& action, const Observation& before, const Observation& after) {
    const std::optional<std::int64_t> id = chartTarget(action);
    if (!id) return false;
    const UIElementInfo* was = before.element(*id);
    const UIElementInfo* now = after.element(*id);
    return was && now && *was == *now && now->enabled && !now->secure && !now->seen;
}

// --- The review screen -------------------------------------------------------------

ChartReading<PhysicianReview::Screen> PhysicianReview::Screen::read(const Observation& observation) {
    // A truncated element list is refused outright, since a second field with the same label could
    // be among those cut and would go unnoticed.
    if (!observation.app || !observation.app->bundleID || observation.elementsTruncated)
        return refuse<Screen>(incompleteRefusal);
    Screen screen{.app = *observation.app, .url = observation.url};
    for (const auto& e : observation.elements) {
        if (e.label.empty()) continue;
        // A text field counts even when empty, while static text counts only if it carries a
        // value, so plain captions are not mistaken for facts. A repeated label is refused because
        // it would be unclear which value holds.
        if (e.role == "textfield" || (e.role == "statictext" && !e.value.empty())) {
            if (e.secure || e.seen || screen.fields.contains(e.label)) return refuse<Screen>(ambiguousRefusal);
            screen.fields[e.label] = e.value;
        } else if (e.role == "textarea") {
            if (e.secure || e.seen || !e.enabled || screen.drafts.contains(e.label))
                return refuse<Screen>(draftsRefusal);
            screen.drafts[e.label] = e.value;
        }
    }
    return {.chart = std::move(screen)};
}

std::string PhysicianReview::Screen::value(std::string_view label) const {
    static constexpr std::string_view placeholders[] = {"unknown", "n/a", "pending", "unverified", "-"};
    const auto found = fields.find(std::string(label));
    // The placeholder test ignores case and needs the whole value to match: "Pending" is refused,
    // "Pending review" is not refused by it. Values with outer spaces or a trailing ellipsis are
    // rejected, not tidied, so what is returned is exactly what was on screen.
    const auto usable = [&](const std::string& text) {
        if (!WorkflowStep::clean(text, maxValueBytes) || text.ends_with("\u2026") || Text::trimmed(text) != text)
            return false;
        const std::string lowered = Text::lowercased(text);
        return std::find(std::begin(placeholders), std::end(placeholders), lowered) == std::end(placeholders);
    };
    // A value the element reader cut, or one longer than a fact may be, is
    // said to be too long: checking the field would not show why.
    if (found != fields.end() &&
        (found->second.find(ToviCore::valueCutMarker) != std::string::npos || found->second.size() > maxValueBytes))
        throw Stop("The visible field \u201C" + std::string(label) + "\u201D is too long to read whole.");
    if (found == fields.end() || !usable(found->second))
        throw Stop("Check the visible field \u201C" + std::string(label) + "\u201D.");
    return found->second;
}

// The topic must be given in lower case, because only the screen's condition is lowered before the
// comparison. The review mode has to match exactly, and any of the facts that cannot be read stops
// the run, so the list never comes back partly filled.
std::vector<std::string> PhysicianReview::Screen::identity(std::string_view topic) const {
    if (Text::lowercased(value("Condition")) != topic) throw Stop(modeRefusal);
    if (value("Review mode") != "Unsigned drafts only") throw Stop(modeRefusal);
    return {value("MRN"), value("Date of birth"), value("Encounter"), value("Revision")};
}

}  // namespace ToviAgent
