#pragma once
// One physician review on the chart: the recipe and condition a request
// resolves to on the first screen, the patient identity it must keep, and
// the exact text of the two unsigned drafts. Every refusal is a Stop.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviAgent/Clinical/Literature.h"
#include "ToviAgent/Clinical/PhysicianReview.h"
#include "ToviAgent/Steps/ChartReadings.h"
#include "ToviPlatform/Data/Dates.h"

namespace ToviAgent::PhysicianReview {

using Drafts = std::vector<std::pair<std::string, std::string>>;

// Where a research recipe's note comes from: the index and the time now.
struct Evidence {
    std::function<Library()> library;
    std::function<ToviPlatform::Date()> now;
};

struct Plan {
    Recipe recipe;
    std::string topic;                  // the condition, lowercased
    Screen first;                       // the screen the plan was made on
    std::vector<std::string> identity;  // MRN, date of birth, encounter, revision
    std::string signedPlan;
    std::string followUp;
    bool patient = false;  // the second draft is a message to the patient

    // `request` trimmed; `approved` the proposal for it, if any. Throws Stop.
    Plan(std::string_view request, const Screen& screen, const std::optional<Recipe>& approved);

    // Still the same app, address, patient, encounter and revision. Throws Stop.
    void validate(const Screen& screen) const;
    // ("EHR addendum draft", addendum) and (destination, second text). Throws Stop.
    [[nodiscard]] Drafts compose(const Screen& screen, const Evidence& evidence) const;

    static constexpr const char* addendumLabel = "EHR addendum draft";
    static constexpr std::size_t maxDraftBytes = 4000;
    static constexpr const char* unnamedRefusal = "Name the visible condition before using a suggested workflow.";
    static constexpr const char* usageRefusal =
        "Use Physician review followed by the condition, | and a supported review request.";
    static constexpr const char* urgencyRefusal = "Review urgency and the signed plan directly with the clinician.";
    static constexpr const char* channelRefusal = "Check the patient's approved communication channel.";
    static constexpr const char* changedRefusal = "The app, patient, encounter or chart revision changed.";
    static constexpr const char* sourceRefusal = "Source identity or verification failed.";
    static constexpr const char* tooLongRefusal = "The draft is too long for review. Nothing was truncated.";
};

// "<analyte> change (current minus prior) — <exact difference> <unit>. …" for two results written
// "<analyte> <value> <unit> on <date> <qualifier>". Throws Stop.
[[nodiscard]] std::string compareResults(std::string_view prior, std::string_view current);

inline constexpr const char* compareRefusal =
    "Cannot compare these results safely. Check the analyte, values and units.";

}  // namespace ToviAgent::PhysicianReview
