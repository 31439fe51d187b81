#pragma once
// What the chart-drafting questions carry to and from the model: the chart
// input (compact JSON, sorted members, "/" plain), the answer schema of each
// step (sorted members, "/" written "\/"), the six fixed step instructions
// and the strict reading of an answer into its reply record. Plain values and
// pure functions; nothing here touches the screen or keeps state.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ToviAgent {

namespace PhysicianReview {

// Why a clinical run stops: one sentence for the person.
struct Stop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace PhysicianReview

namespace ClinicalPlanning {

// The chart's text under one section label.
struct DataBlock {
    std::string section;
    std::string text;
    bool operator==(const DataBlock&) const = default;
};

// The model's reading of the evidence before it drafts.
struct Assessment {
    std::vector<std::string> open;  // sections still needed
    std::string anchor;             // the section holding the patient's own constraint, or empty
    std::string findings;
    std::string choice;
    std::string basis;
    bool operator==(const Assessment&) const = default;
};

struct Input {
    std::string request;
    std::vector<std::string> headings;
    std::vector<DataBlock> evidence;
    std::vector<std::string> availableSections;
    std::vector<std::string> fields;
    std::optional<Assessment> preliminary;

    // Compact JSON, members sorted, "/" plain, no "preliminary" member when there is none.
    [[nodiscard]] std::string json() const;
    // The evidence sections and the empty text, each once, ascending.
    [[nodiscard]] std::vector<std::string> anchors() const;
    // The answer schema of the step whose instruction this is exactly; else throws Stop.
    [[nodiscard]] std::string schema(std::string_view instruction) const;
};

struct Selection {
    std::vector<std::string> open;
    std::vector<std::string> fields;
};

struct Sources {
    std::vector<std::string> open;
};

struct Draft {
    std::string field;
    std::string text;
    bool operator==(const Draft&) const = default;
};

struct Documents {
    std::vector<Draft> drafts;
};

// One JSON object, optionally in a code fence, with raw line feeds inside strings allowed; every member of
// the record required, others ignored. Throws Stop(incompleteAnswer) for anything else.
template <class Reply>
[[nodiscard]] Reply decode(std::string_view answer);

inline constexpr const char* incompleteAnswer = "The model returned an incomplete chart response.";
inline constexpr const char* unsupportedRequest = "Unsupported chart request.";

// The fixed step instructions, compared whole.
namespace Instructions {
extern const std::string sourceSelection;
extern const std::string moreSources;
extern const std::string assessment;
extern const std::string cutOffCheck;  // the assessment's short retry, asked without thinking
extern const std::string drafting;
extern const std::string recomposeDrafting;  // the drafting instruction and a paragraph on excluded details
}  // namespace Instructions

}  // namespace ClinicalPlanning

}  // namespace ToviAgent
