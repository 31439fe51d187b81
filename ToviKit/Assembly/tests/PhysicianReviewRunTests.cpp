// The physician review end to end on the simulated chart: the source document
// and the draft view opened, both drafts typed into their empty areas and read
// back exactly, only the two named buttons pressed, and no patient text in the
// step records, events, history or audit.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ToviAgent/Clinical/tests/ReviewTestSupport.h"
#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"

#include <algorithm>

namespace ToviKit {
namespace {

using ToviAgent::AgentEvent;
using ToviAgent::TaskState;

constexpr const char* written =
    "Physician review: type 2 diabetes | Compare serial labs and prepare a results review task";
constexpr const char* proposed = "Physician review: type 2 diabetes, from the lab trends into a task draft";
constexpr const char* success = "Verified two unsigned drafts. Review both before use. Nothing was sent or signed.";

// The chart shows the worked example's values.
const std::string& addendum = ToviAgent::ReviewTesting::labTrendAddendum;
const std::string& task = ToviAgent::ReviewTesting::labTrendTask;

// The chart with the person's answers, keeping every event's text.
struct Review {
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<ToviCore::ConfirmRequest> confirmations;
    Testing::TaskDesk desk;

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
    void keep(const AgentEvent& event) {
        std::lock_guard guard(lock);
        if (const auto* asked = std::get_if<AgentEvent::Confirming>(&event.value)) {
            confirmations.push_back(asked->request);
            events.push_back(asked->request.question + "\n" + asked->request.reason);
        }
        if (const auto* step = std::get_if<AgentEvent::StepFinished>(&event.value))
            events.push_back(step->step.summary + " " + step->step.message);
    }
    [[nodiscard]] std::string draft(const std::string& key) const {
        const auto element = desk.sim->element(key);
        const auto* text = element && element->value ? element->value->as<std::string>() : nullptr;
        return text ? *text : "";
    }
};

std::vector<std::string> summaries(const ToviAgent::TaskRecord& record) {
    std::vector<std::string> out;
    for (const auto& step : record.steps) out.push_back(step.summary);
    return out;
}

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
    EXPECT_EQ(review.desk.sim->element("safari.page")->url, "https://ehr.example.org/patients/004512/chart");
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
        EXPECT_NE(read.data.find("Unsigned drafts"), std::string::npos) << path;
        EXPECT_EQ(read.data.find(patient), std::string::npos) << path;
    }
}

TEST(PhysicianReviewRun, AProposedRecipeIsConfirmedOnceWithItsReason) {
    Review review(proposed, std::vector<std::string>(5, "y"));
    const auto record = review.desk.system->run(proposed);
    EXPECT_EQ(record.state, TaskState::done) << record.reply;
    EXPECT_EQ(record.reply, success);
    EXPECT_EQ(review.draft("chart.task"), task);
    std::lock_guard guard(review.lock);
    ASSERT_FALSE(review.confirmations.empty());
    EXPECT_EQ(review.confirmations[0].question, "Use the suggested review workflow?");
    EXPECT_EQ(review.confirmations[0].reason,
              "Use this fixed workflow only? Other instructions will not run.\n"
              "Compare serial labs and prepare a results review task\n"
              "Check Lab trends for type 2 diabetes against the visible patient.\n"
              "Prepare EHR addendum draft and Task draft for review. No signing or sending.");
    EXPECT_EQ(std::count_if(review.confirmations.begin(), review.confirmations.end(),
                            [](const auto& c) { return c.question == "Use the suggested review workflow?"; }),
              1);
}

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
    const auto record = review.desk.system->run(written, false);
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, "Start this review explicitly in an action mode.");
    EXPECT_TRUE(record.steps.empty());
}

TEST(PhysicianReviewRun, GuideModeIsRefusedBeforeAnyLook) {
    ToviAgent::EngineSettings settings;
    settings.autonomyLabel = "guide";
    Review review(written, {}, true, settings, ToviUI::UIAutonomy::guide);
    const auto record = review.desk.system->run(written);
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply, "Start this review explicitly in an action mode.");
    EXPECT_TRUE(record.steps.empty());
}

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

TEST(PhysicianReviewRun, ADraftAlreadyHoldingTextIsNeverTypedInto) {
    Review review(written, std::vector<std::string>(4, "y"));
    auto& person = review.desk.sim->person();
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
        if (++asked != 4) return;
        auto& person = review.desk.sim->person();
        person.click(review.desk.sim->element("chart.Revision")->frame->center());
        person.type("b");
    };
    const auto record = review.desk.system->run(written);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(record.state, TaskState::failed);
    EXPECT_EQ(record.reply,
              "The screen changed or the step failed. Check the workspace. Check the partial drafts before "
              "retrying.");
    EXPECT_EQ(review.draft("chart.addendum"), addendum);
    EXPECT_EQ(review.draft("chart.task"), "");
}

TEST(PhysicianReviewRun, ADeclinedStepStopsTheReviewAndKeepsWhatWasTyped) {
    // Yes to the two buttons and the first draft, no to the second.
    Review review(written, {"y", "y", "y", "n"});
    const auto record = review.desk.system->run(written);
    EXPECT_EQ(record.state, TaskState::stopped);
    EXPECT_EQ(record.reply, "Review stopped. Check the partial drafts before retrying.");
    EXPECT_EQ(review.draft("chart.addendum"), addendum);
    EXPECT_EQ(review.draft("chart.task"), "");
}

// The chart's variants: what the run meets on them, and what it leaves.
TEST(PhysicianReviewRun, ChartVariantsStopTheRunWithTheirSentences) {
    struct Case {
        const char* scene;
        std::vector<std::string> answers;
        std::string reply;
        std::vector<std::string> steps;
        std::string addendum;
    };
    const Case cases[] = {
        // Two "Lab trends" buttons: no button is pressed.
        {"chart-two-sources", {}, "Check the empty draft or unique control \u201CLab trends\u201D.", {}, ""},
        // The addendum area keeps its own text: the readback tells, and the task draft is never typed.
        {"chart-altering-draft",
         std::vector<std::string>(4, "y"),
         "The draft readback did not match. Inspect the workspace. Check the partial drafts before retrying.",
         {"Click Lab trends", "Click Unsigned drafts",
          "Type " + std::to_string(ToviPlatform::Text::clusterCount(addendum)) + " chars into EHR addendum draft"},
         "Reviewed."},
        // A second MRN that differs: nothing is pressed.
        {"chart-two-mrns", {}, "Ambiguous or unavailable chart data.", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        Review review(written, c.answers, true, {}, ToviUI::UIAutonomy::balanced, c.scene);
        const auto record = review.desk.system->run(written);
        EXPECT_EQ(record.state, TaskState::failed);
        EXPECT_EQ(record.reply, c.reply);
        EXPECT_EQ(summaries(record), c.steps);
        EXPECT_EQ(review.draft("chart.addendum"), c.addendum);
        EXPECT_EQ(review.draft("chart.task"), "");
    }
}

}  // namespace
}  // namespace ToviKit
