#pragma once
// The patient chart as one look shows it, in the two forms a clinical step is
// checked against before it is delivered: the drafting form (identity,
// sections, evidence, the outline of its rows and its draft fields) and the
// review screen (labelled fields and unsigned drafts). Pure readings of the
// accessibility elements: nothing secure, disabled or read from the picture is
// used, and an unreadable chart is a refusal sentence, never a guess.
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Steps/ChartExchange.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

// A chart read from a look, or the sentence that says why it could not be.
template <class Chart>
struct ChartReading {
    std::optional<Chart> chart;
    std::string refusal;
};

namespace ClinicalPlanning {

struct Form {
    ToviCore::AppInfo app;
    std::optional<std::string> url;
    std::string window;
    std::vector<std::string> headings;
    std::map<std::string, std::string> sections;  // disclosure label to "on" or "off"
    std::vector<DataBlock> evidence;
    std::vector<std::string> rows;              // "section <label>" and "text <label>", in list order
    std::map<std::string, std::string> fields;  // draft field label to its content

    bool operator==(const Form&) const = default;

    [[nodiscard]] static ChartReading<Form> read(const ToviCore::Observation& observation);
    // The labels of the draft fields that hold text.
    [[nodiscard]] std::set<std::string> written() const;
    // The labels of the closed sections, ascending.
    [[nodiscard]] std::vector<std::string> collapsed() const;
    // The model's view for one step: the sections still to open and the destinations, which are the
    // request's eligible empty fields until `targets` are chosen.
    [[nodiscard]] Input input(const std::string& request, std::vector<std::string> remaining,
                              const std::optional<std::vector<std::string>>& targets) const;
    // On the form read after opening `section`: only that section opened, its rows inserted right after
    // its own row, nothing else changed. Throws Stop.
    void checkExpansion(const std::string& section, const Form& before) const;
    // Two distinct offered empty fields of this form, one for a note and one for a message. Throws Stop.
    void validate(const Selection& selection, const std::vector<std::string>& offered) const;
    // The action's target is the same element, unchanged and still usable, in both looks; only a plain left
    // click on an element, or typing that replaces an element's text without submitting it.
    [[nodiscard]] static bool sameTarget(const ToviCore::Action& action, const ToviCore::Observation& before,
                                         const ToviCore::Observation& after);

    static constexpr const char* identityRefusal = "Check the chart identity before drafting.";
    static constexpr const char* labelsRefusal = "Check for missing or ambiguous chart labels.";
    static constexpr const char* sectionsRefusal = "Check whether the chart sections are open.";
    static constexpr const char* fieldsRefusal = "Check the chart and draft fields.";
    static constexpr const char* missingSectionRefusal = "Missing chart section.";
    static constexpr const char* changedRefusal =
        "The chart or the previously reviewed evidence changed. Check the active record.";
    static constexpr const char* destinationsRefusal = "Check the two empty draft destinations.";
    static constexpr std::size_t maxLabelBytes = 160;
};

}  // namespace ClinicalPlanning

namespace PhysicianReview {

struct Screen {
    ToviCore::AppInfo app;
    std::optional<std::string> url;
    std::map<std::string, std::string> fields;  // labelled fields by label
    std::map<std::string, std::string> drafts;  // unsigned draft fields by label

    bool operator==(const Screen&) const = default;

    [[nodiscard]] static ChartReading<Screen> read(const ToviCore::Observation& observation);
    // The field's value when it is usable: at most 450 bytes on one line, no white space at either end, no
    // ellipsis at the end, and no placeholder ("unknown", "n/a", "pending", "unverified", "-"). Throws Stop.
    [[nodiscard]] std::string value(std::string_view label) const;
    // MRN, date of birth, encounter and revision, once the condition is the topic and the chart is in
    // unsigned-draft review. Throws Stop.
    [[nodiscard]] std::vector<std::string> identity(std::string_view topic) const;

    static constexpr const char* incompleteRefusal = "A complete accessible chart is required.";
    static constexpr const char* ambiguousRefusal = "Ambiguous or unavailable chart data.";
    static constexpr const char* draftsRefusal = "Check the unsigned draft fields.";
    static constexpr const char* modeRefusal = "Check the condition and switch to unsigned draft review.";
    static constexpr std::size_t maxValueBytes = 450;
};

}  // namespace PhysicianReview

}  // namespace ToviAgent
