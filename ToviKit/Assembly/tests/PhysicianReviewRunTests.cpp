// The physician review end to end on the simulated chart: the source document
// and the draft view opened, both drafts typed into their empty areas and read
// back exactly, only the two named buttons pressed, and no patient text in the
// step records, events, history or audit.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ToviAgent/Clinical/tests/ReviewTestSupport.h"
#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"

#include <algorithm>

namespace ToviKit {
namespace {

using ToviAgent::AgentEvent;
using ToviAgent::TaskState;

// The bar parts the condition from the workflow's name. A request in this form starts without the
// question about the recipe.
constexpr const char* written =
    "Physician review: type 2 diabetes | Compare serial labs and prepare a results review task";
// This one has no bar and paraphrases the workflow, so the recipe is only a suggestion and has to
// be confirmed before the first step.
constexpr const char* proposed = "Physician review: type 2 diabetes, from the lab trends into a task draft";
constexpr const char* success = "Verified two unsigned drafts. Review both before use. Nothing was sent or signed.";

// The chart shows the worked example's values.
const std::string& addendum = ToviAgent::ReviewTesting::labTrendAddendum;
// Both names are references to the support header's strings, so a change to the worked example
// there moves these expectations with it.
const std::string& task = ToviAgent::ReviewTesting::labTrendTask;

// The chart with the person's answers, keeping every event's text.
struct Review {
    // Guards events and confirmations. The desk's callback takes it in keep, so a test takes it
    // too before reading either list, and only once run has returned: holding it during a run
    // would block the callback.
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<ToviCore::ConfirmRequest> confirmations;
    // Declared last so that it is built after the lock and the lists its callback writes to, and
    // destroyed before them.
    Testing::TaskDesk desk;

    // Answers are given in the order of the questions. The written form asks four times: for the
    // source button, the drafts button, the first draft and the second draft. A proposed recipe
    // adds one question in front, so it takes five. The callback holds this, so a Review has to
    // stay where it was built.
    Review(const std::string& request, std::vector<std::string> answers, bool keepAudit = true,
           ToviAgent::EngineSettings settings = {}, ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced,
           const std::string& scene = "chart")
        : desk(ModelScript{.scene = scene, .request = request, .answers = std::move(answers)}, std::move(settings),
               autonomy, [this](const AgentEvent& event) { keep(event); }) {
        // Typed text is kept in the audit by choice: patient text still is not.
        if (keepAudit) {
            desk.system->audit().setEnabled(true);
            desk.system->audit().setIncludeText(true);
        }
    }
    // Two kinds of event leave text here: a confirmation gives its question and reason, a finished
    // step its summary and message. Other kinds pass without a trace, so the search for patient
    // text covers these two.
    void keep(const AgentEvent& event) {
        std::lock_guard guard(lock);
        if (const auto* asked = std::get_if<AgentEvent::Confirming>(&event.value)) {
            confirmations.push_back(asked->request);
            events.push_back(asked->request.question + "\n" + asked->request.reason);
        }
        if (const auto* step = std::get_if<AgentEvent::StepFinished>(&event.value))
            events.push_back(step->step.summary + " " + step->step.message);
    }
    // A missing element, a missing value and a value that is not a string all read as "", the same
    // as an empty area. Where a test expects "", it therefore says that no text is there, not that
    // the area exists.
    [[nodiscard]] std::string draft(const std::string& key) const {
        const auto element = desk.sim->element(key);
        const auto* text = element && element->value ? element->value->as<std::string>() : nullptr;
        return text ? *text : "";
    }
};

// Keeps the order of the steps, so comparing the whole list also catches an extra, missing or
// swapped step.
std::vector<std::string> summaries(const ToviAgent::TaskRecord& record) {
    std::vector<std::string> out;
    for (const auto& step : record.steps) out.push_back(step.summary);
    return out;
}

// The full path without trouble: four answers, four steps, both areas holding exactly the expected
// text. It then looks for leaks in each place where a run leaves words behind.
TEST(PhysicianReviewRun, TheWrittenFormLeavesTwoVerifiedDrafts) {
    Review review(written, std::vector<std::string>(4, "y"));
    const auto record = review.desk.system->run(written);
    EXPECT_EQ(record.kind, "reflex");
    EXPECT_EQ(record.state, TaskState::done) << record.reply;
    EXPECT_EQ(record.reply, success);
    EXPECT_EQ(record.error, std::nullopt);
    EXPECT_EQ(review.draft("chart.addendum"), addendum);
    EXPECT_EQ(review.draft("chart.task"), task);
    // Only the two named buttons, and the two areas typed into by length alone.
    EXPECT_EQ(
        summaries(record),
        (std::vector<std::string>{
            "Click Lab trends", "Click Unsigned drafts",
            "Type " + std::to_string(ToviPlatform::Text::clusterCount(addendum)) + " chars into EHR addendum draft",
            "Type " + std::to_string(ToviPlatform::Text::clusterCount(task)) + " chars into Task draft"}));
    // The line feeds of the drafts went into their areas: no Return reached another control.
    EXPECT_EQ(*review.desk.sim->element("chart.labs")->value->as<std::int64_t>(), 0) << "the triangle untouched";
    // The page is still the same patient's chart, so none of the presses or typed text led away
    // from it.
    EXPECT_EQ(review.desk.sim->element("safari.page")->url, "https://ehr.example.org/patients/004512/chart");
    // Has to come before the files are read below, so that entries still waiting to be written are
    // in them.
    review.desk.system->flush();
    // No confirmation of the recipe: the request named it.
    std::lock_guard guard(review.lock);
    for (const auto& asked : review.confirmations) EXPECT_NE(asked.question, "Use the suggested review workflow?");
    // Patient text stays in the chart: not in the events, the history or the audit.
    const std::string patient = "A1c change";
    for (const auto& line : review.events) EXPECT_EQ(line.find(patient), std::string::npos) << line;
    for (const auto& path : {review.desk.system->history().url(), review.desk.system->audit().url()}) {
        const auto read = ToviPlatform::Files::read(path);
        ASSERT_TRUE(read.ok()) << path;
        // Proves that the file really holds this run's steps. Without it, an empty file would pass
        // the search for patient text on the next line.
        EXPECT_NE(read.data.find("Unsigned drafts"), std::string::npos) << path;
        EXPECT_EQ(read.data.find(patient), std::string::npos) << path;
    }
}

// Five answers: one for the recipe and four for the steps.
TEST(PhysicianReviewRun, AProposedRecipeIsConfirmedOnceWithItsReason) {
    Review review(proposed, std::vector<std::string>(5, "y"));
    const auto record = review.desk.system->run(proposed);
    EXPECT_EQ(record.state, TaskState::done) << record.reply;
    EXPECT_EQ(record.reply, success);
    EXPECT_EQ(review.draft("chart.task"), task);
    std::lock_guard guard(review.lock);
    // Stops the test here when nothing was asked, since indexing an empty vector below would be
    // undefined.
    ASSERT_FALSE(review.confirmations.empty());
    // Being first matters: the person agrees to the workflow before being asked about any single
    // step of it.
    EXPECT_EQ(review.confirmations[0].question, "Use the suggested review workflow?");
    EXPECT_EQ(review.confirmations[0].reason,
              "Use this fixed workflow only? Other instructions will not run.\n"
              "Compare serial labs and prepare a results review task\n"
              "Check Lab trends for type 2 diabetes against the visible patient.\n"
              "Prepare EHR addendum draft and Task draft for review. No signing or sending.");
    // The four later questions must be about the steps, so the recipe's question may appear once
    // and no more.
    EXPECT_EQ(std::count_if(review.confirmations.begin(), review.confirmations.end(),
                            [](const auto& c) { return c.question == "Use the suggested review workflow?"; }),
              1);
}

// The one answer goes to the recipe's question. The reply has no sentence about partial drafts,
// because nothing was typed yet.
TEST(PhysicianReviewRun, DecliningTheProposalStopsBeforeAnyStep) {
    Review review(proposed, {"n"});
    const auto record = review.desk.system->run(proposed);
    EXPECT_EQ(record.state, TaskState::stopped);
    EXPECT_EQ(record.reply, "Review stopped.");
    EXPECT_TRUE(record.steps.empty());
    EXPECT_EQ(review.draft("chart.addendum"), "");
}

TEST(PhysicianReviewRun, ARequestNotAddressedToTheAgentIsRefusedBeforeAnyLook) {
    Review review(written, {});
    // The false marks the request as not addressed to the agent. The text is the same written form
    // that succeeds above, so this flag alone causes the refusal.
    const auto record = review.desk.system->run(written, false);
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, "Start this review explicitly in an action mode.");
    EXPECT_TRUE(record.steps.empty());
}

TEST(PhysicianReviewRun, GuideModeIsRefusedBeforeAnyLook) {
    ToviAgent::EngineSettings settings;
    // The mode is given twice, as the engine's label here and as the desk's autonomy on the next
    // line, and the two have to agree for the test to mean guide mode.
    settings.autonomyLabel = "guide";
    Review review(written, {}, true, settings, ToviUI::UIAutonomy::guide);
    const auto record = review.desk.system->run(written);
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, "Start this review explicitly in an action mode.");
    EXPECT_TRUE(record.steps.empty());
}

// With a limit of 3, the two buttons and the first draft use up the calls, and the second draft is
// the fourth. All four answers are yes, so it is the limit that stops the run and not a refusal.
TEST(PhysicianReviewRun, TheTasksStepLimitStopsTheNextChartStep) {
    ToviAgent::EngineSettings settings;
    settings.maxToolCalls = 3;
    Review review(written, std::vector<std::string>(4, "y"), true, settings);
    const auto record = review.desk.system->run(written);
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, "Check task limits and the current mode. Check the partial drafts before retrying.");
    EXPECT_EQ(record.steps.size(), 3u);
    EXPECT_EQ(review.draft("chart.addendum"), addendum);
    EXPECT_EQ(review.draft("chart.task"), "");
}

// Both buttons are still pressed, since the areas are checked after the drafts view has been
// opened and before the first typing. The person's words stay, and the other, empty area gets
// nothing either.
TEST(PhysicianReviewRun, ADraftAlreadyHoldingTextIsNeverTypedInto) {
    Review review(written, std::vector<std::string>(4, "y"));
    auto person = review.desk.sim->person();
    // The click puts the focus in the addendum area, so the typing that follows lands there.
    person.click(review.desk.sim->element("chart.addendum")->frame->center());
    person.type("Seen today.");
    const auto record = review.desk.system->run(written);
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, "Both draft fields must be available and empty.");
    EXPECT_EQ(summaries(record), (std::vector<std::string>{"Click Lab trends", "Click Unsigned drafts"}));
    EXPECT_EQ(review.draft("chart.addendum"), "Seen today.");
    EXPECT_EQ(review.draft("chart.task"), "");
}

// The chart's revision changes while the person is asked about the second draft: the step is not delivered.
TEST(PhysicianReviewRun, ARevisionChangedBeforeTheSecondDraftStopsIt) {
    Review review(written, std::vector<std::string>(4, "y"));
    int asked = 0;
    review.desk.onAsked = [&] {
        // The fourth question is the one about the second draft. By then the first draft is in
        // place, so the change falls between the two.
        if (++asked != 4) return;
        auto person = review.desk.sim->person();
        person.click(review.desk.sim->element("chart.Revision")->frame->center());
        person.type("b");
    };
    const auto record = review.desk.system->run(written);
    // Shows that the change was really made: with fewer questions the callback would have returned
    // early each time and the revision would have stayed as it was.
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply,
              "The screen changed or the step failed. Check the workspace. Check the partial drafts before "
              "retrying.");
    EXPECT_EQ(review.draft("chart.addendum"), addendum);
    EXPECT_EQ(review.draft("chart.task"), "");
}

// A refusal ends as stopped, while a limit or a changed screen ends as failed. The first draft is
// not taken back, which is why the reply asks the person to check it.
TEST(PhysicianReviewRun, ADeclinedStepStopsTheReviewAndKeepsWhatWasTyped) {
    // Yes to the two buttons and the first draft, no to the second.
    Review review(written, {"y", "y", "y", "n"});
    const auto record = review.desk.system->run(written);
    EXPECT_EQ(record.state, TaskState::stopped);
    EXPECT_EQ(record.reply, "Review stopped. Check the partial drafts before retrying.");
    EXPECT_EQ(review.draft("chart.addendum"), addendum);
    EXPECT_EQ(review.draft("chart.task"), "");
}

// The literature index that ships with the simulated chart, as the store folder holds it.
enum class Index { none, asShipped, sixDaysOld, sevenDaysOld };

// Must run before the task does, so that the review finds the file. With none, the store gets no
// index at all. A failed ASSERT leaves just this function: the caller goes on and runs without the
// index, with the failure already noted.
void placeIndex(const Testing::TaskDesk& desk, Index index) {
    if (index == Index::none) return;
    const auto shipped =
        ToviPlatform::Files::read(std::filesystem::path(TOVI_SOURCE_ROOT) / "share/lanternfly/pubmed-demo.json");
    ASSERT_TRUE(shipped.ok());
    std::string bytes = shipped.data;
    // The shipped bytes are written unchanged; just the dated variants are parsed and encoded
    // again.
    if (index != Index::asShipped) {
        // The desk's day is 2026-01-01; the shipped index is dated after it.
        auto json = ToviPlatform::JsonCoding::parse(bytes);
        // Counted back from the desk's day, 2025-12-26 is six days old and still accepted, while
        // 2025-12-25 is seven and refused. The first date also stands in researchAddendum, so the
        // two have to change together.
        ASSERT_TRUE(json);
        (*json)["asOf"] = index == Index::sixDaysOld ? "2025-12-26" : "2025-12-25";
        bytes = ToviPlatform::JsonCoding::encode(*json);
    }
    ToviPlatform::Files::createFolder(desk.store());
    ToviPlatform::Files::writeAtomic(desk.store() / "pubmed.json", bytes);
}

// Builds the summary a typing step must have. It gives the length and the field's name but none of
// the text, which keeps patient text out of the records. The count is by character and not by
// byte: the bullet in these drafts is one character but three bytes in UTF-8.
std::string typed(const std::string& text, const std::string& into) {
    return "Type " + std::to_string(ToviPlatform::Text::clusterCount(text)) + " chars into " + into;
}

constexpr const char* portalRequest =
    "Physician review: type 2 diabetes | Prepare a discharge call and a patient portal draft";
// Names no condition, yet the drafts expected below do, so the condition has to come from
// elsewhere than the request.
constexpr const char* researchRequest = "Find the latest research for this disease from PubMed and draft an EHR update";

const std::string portalAddendum =
    "Unsigned draft for clinician review \u2022 type 2 diabetes\n"
    "Transition call \u2022 2025-04-01\n"
    "Discharge change \u2014 Metformin dose raised to 1000 mg twice daily\n"
    "Home support \u2014 Daughter visits daily\n"
    "Call concern \u2014 Mild dizziness in the mornings\n"
    "Signed plan \u2014 Continue metformin\n"
    "Follow-up \u2014 Visit in 3 months\n"
    "Verify understanding of the change and any barriers by phone.";
// Shares the follow-up with the addendum but leaves out the condition's name, the call concern and
// the home support, which belong in the clinician's draft alone.
const std::string portalLetter =
    "Hello,\n\nHere is the plan from your visit.\nTake metformin with breakfast and dinner.\n\nNext step\n"
    "Visit in 3 months\n\nPlease contact the care team with questions about your plan.";

// The opening that both research drafts share. It ends in a line feed because more lines are
// joined to it directly. It and researchQuestion have to stay above the two drafts: strings at
// this level are built in the order they are written, and the drafts copy from them.
const std::string researchLines =
    "Unsigned draft for clinician review \u2022 type 2 diabetes\n"
    "Visit history \u2022 2025-04-01\n"
    "Visit findings \u2014 A1c 7.4 % on 2025-04-01, down from 8.1 %\n"
    "Open question \u2014 Whether to add a structured exercise program\n"
    "Pending item \u2014 Retinal screening due\n"
    "Research focus \u2014 glycemic control\n";
const std::string researchQuestion = "Check population, outcomes and limitations before updating the assessment.";
// The first article names the condition alone; the second names the focus too.
const std::string researchAddendum =
    researchLines +
    "Signed plan \u2014 Continue metformin\n"
    "Follow-up \u2014 Visit in 3 months\n"
    "PubMed search dated 2025-12-26 \u2022 systematic review \u2022 Demonstration Reviews (2026)\n"
    "Structured exercise and glycemic control in type 2 diabetes: a systematic review\n"
    "https://pubmed.ncbi.nlm.nih.gov/990000012/\n"
    "Abstract conclusion quoted for clinician review only\n"
    "\u201CDemonstration entry for the simulated chart, not a published finding: supervised exercise lowered A1c "
    "modestly.\u201D\n"
    "Title match only. Check the full paper, population, harms and applicability. No treatment change proposed.\n" +
    researchQuestion;
// Has neither the signed plan nor the PubMed lines, and the follow-up comes after the question
// instead of before it.
const std::string researchHandoff = researchLines + researchQuestion + "\nFollow-up \u2014 Visit in 3 months";

// The chart's variants: what the run meets on them, and what it leaves in the two draft areas.
TEST(PhysicianReviewRun, ChartVariantsEndWithTheirSentences) {
    struct Case {
        const char* scene;
        std::string request;
        std::vector<std::string> answers;
        Index index;
        TaskState state;
        std::string reply;
        std::vector<std::string> steps;
        // The second is whatever the chart.task area holds; its label changes with the recipe,
        // from Task draft to Portal draft or Handoff draft.
        std::string addendum, second;
    };
    const std::vector<std::string> yes(4, "y");
    // A reply asks to check the partial drafts just where something was typed, as in the altering
    // draft case. The research failures have one step, so the index is checked after the source is
    // opened and before the drafts view is.
    const Case cases[] = {
        // Two "Lab trends" buttons: no button is pressed.
        {"chart-two-sources",
         written,
         {},
         Index::none,
         TaskState::failed,
         "Check the empty draft or unique control \u201CLab trends\u201D.",
         {},
         "",
         ""},
        // The addendum area keeps its own text: the readback tells, and the task draft is never typed.
        {"chart-altering-draft",
         written,
         yes,
         Index::none,
         TaskState::failed,
         "The draft readback did not match. Inspect the workspace. Check the partial drafts before retrying.",
         {"Click Lab trends", "Click Unsigned drafts", typed(addendum, "EHR addendum draft")},
         "Reviewed.",
         ""},
        // A second MRN that differs: nothing is pressed.
        {"chart-two-mrns",
         written,
         {},
         Index::none,
         TaskState::failed,
         "Ambiguous or unavailable chart data.",
         {},
         "",
         ""},
        // A plan not yet signed: nothing is pressed.
        {"chart-unsigned-plan",
         written,
         {},
         Index::none,
         TaskState::failed,
         "Review urgency and the signed plan directly with the clinician.",
         {},
         "",
         ""},
        // A patient destination: the second draft is the fixed letter with the patient instructions.
        {"chart-portal",
         portalRequest,
         yes,
         Index::none,
         TaskState::done,
         success,
         {"Click Transition call", "Click Unsigned drafts", typed(portalAddendum, "EHR addendum draft"),
          typed(portalLetter, "Portal draft")},
         portalAddendum,
         portalLetter},
        // A research recipe by its direct phrasing: the addendum carries the six-line note, the handoff does not.
        {"chart-research",
         researchRequest,
         yes,
         Index::sixDaysOld,
         TaskState::done,
         success,
         {"Click Visit history", "Click Unsigned drafts", typed(researchAddendum, "EHR addendum draft"),
          typed(researchHandoff, "Handoff draft")},
         researchAddendum,
         researchHandoff},
        // The index stops the drafts before anything is typed: dated after today, a week old, or missing.
        {"chart-research",
         researchRequest,
         yes,
         Index::asShipped,
         TaskState::failed,
         "Refresh the dated PubMed index before using this review.",
         {"Click Visit history"},
         "",
         ""},
        {"chart-research",
         researchRequest,
         yes,
         Index::sevenDaysOld,
         TaskState::failed,
         "Refresh the dated PubMed index before using this review.",
         {"Click Visit history"},
         "",
         ""},
        {"chart-research",
         researchRequest,
         yes,
         Index::none,
         TaskState::failed,
         "No usable PubMed index. Refresh the public review list first.",
         {"Click Visit history"},
         "",
         ""},
    };
    for (const Case& c : cases) {
        // The scene alone would not tell the four research cases apart, so the index is added as
        // its number: "chart-research 3" is the one that is seven days old.
        SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(static_cast<int>(c.index)));
        // A new desk for each case, so no draft, index or history is carried over from the case
        // before.
        Review review(c.request, c.answers, true, {}, ToviUI::UIAutonomy::balanced, c.scene);
        placeIndex(review.desk, c.index);
        const auto record = review.desk.system->run(c.request);
        EXPECT_EQ(record.state, c.state);
        EXPECT_EQ(record.reply, c.reply);
        EXPECT_EQ(summaries(record), c.steps);
        EXPECT_EQ(review.draft("chart.addendum"), c.addendum);
        EXPECT_EQ(review.draft("chart.task"), c.second);
    }
}

}  // namespace
}  // namespace ToviKit
