/*
 * Drives an AppModel and collects what ServerAnnouncements posts when the server or its hours
 * change. Tests set starting values, call watch(), change the model and drain the result with
 * take(). The manual scheduler is never advanced, so an announcement has to be posted by the time
 * set() returns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ToviUI/Settings/ModelServerPresentation.h"
#include "ToviUI/Settings/ServerAnnouncements.h"

namespace ToviUI {
namespace {

using ToviPlatform::Date;

class ServerAnnouncementsTest : public ::testing::Test {
protected:
    // 2026-12-21 13:00 UTC, a Monday.
    static constexpr double monday = 1798203600;

    std::shared_ptr<ManualUIScheduler> scheduler = std::make_shared<ManualUIScheduler>();
    AppModel model{scheduler};
    std::vector<Announcement> posted;

    void watch() {
        // Kept out of the fixture's construction so that a test can first choose the values the
        // observer starts from.
        announcements = std::make_unique<ServerAnnouncements>(
            model, ServerAnnouncements::Setup{.now = [] { return Date{monday}; },
                                              .post = [this](const Announcement& a) { posted.push_back(a); }});
    }
    // Empties the list as it returns it, so a later check sees only newer posts.
    std::vector<Announcement> take() { return std::exchange(posted, {}); }

    // Declared last and so destroyed first, while the model and the list its callback writes to
    // still exist.
    std::unique_ptr<ServerAnnouncements> announcements;
};

TEST_F(ServerAnnouncementsTest, OnlyAnotherCaseOfTheServerAnnouncesAtHighPriority) {
    model.modelLabel.set("Fast");
    model.modelServer.set(UIModelServer::down(false));
    watch();
    struct Step {
        UIModelServer server;
        std::vector<Announcement> expected;
    };
    const Announcement starting{.text = "Starting the model server", .priority = Announcement::high};
    // The steps build on one another. Going from down(false) to down(true) counts as a change,
    // while new text within starting or failed does not. The move to notApplicable is a change
    // with nothing to say.
    const Step steps[] = {
        {UIModelServer::down(true), {{.text = "Model server is off", .priority = Announcement::high}}},
        {UIModelServer::starting("Booting"), {starting}},
        {UIModelServer::starting("Loading the model"), {}},
        {UIModelServer::failed("No quota."), {{.text = "Couldn't start the model server", .priority = 90}}},
        {UIModelServer::failed("Still no quota."), {}},
        {UIModelServer::up(), {{.text = "Model server is up", .priority = Announcement::high}}},
        {UIModelServer::notApplicable(), {}},
    };
    for (const auto& step : steps) {
        model.modelServer.set(step.server);
        EXPECT_EQ(take(), step.expected) << ModelServerPresentation::kind(step.server);
    }
}

TEST_F(ServerAnnouncementsTest, AnotherCaseOfTheServerHoursAnnouncesItsSummaryAtMediumPriority) {
    watch();
    model.serverHours.set(UIServerHoursState::holding(Date{monday + 4 * 3600}));
    const auto first = take();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].priority, Announcement::medium);
    // rfind from position 0 tests for a prefix; the size check then requires some summary after
    // it.
    EXPECT_EQ(first[0].text.rfind("Server hours: ", 0), 0u) << first[0].text;
    EXPECT_GT(first[0].text.size(), std::string("Server hours: ").size());

    // Only the end time moves, from four to five hours ahead, so the state is still holding.
    model.serverHours.set(UIServerHoursState::holding(Date{monday + 5 * 3600}));
    EXPECT_TRUE(take().empty()) << "the same case";
    model.serverHours.set(UIServerHoursState::off());
    EXPECT_TRUE(take().empty()) << "off has no summary";
}

TEST_F(ServerAnnouncementsTest, TheStartingValuesAnnounceNothing) {
    model.modelServer.set(UIModelServer::up());
    model.serverHours.set(UIServerHoursState::waiting(Date{monday + 3600}));
    watch();
    // Setting the same values again must stay silent as well, since they match what watch()
    // started from.
    model.modelServer.set(UIModelServer::up());
    model.serverHours.set(UIServerHoursState::waiting(Date{monday + 3600}));
    EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace ToviUI
