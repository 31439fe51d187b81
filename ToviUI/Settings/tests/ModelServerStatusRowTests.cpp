/*
 * Checks the status row built on top of the server presentation: when it replaces that
 * presentation with a hint to connect a model, and which controls, detail and button style it
 * shows. The fixture holds inputs that bring up the hint, and tests change one input at a time and
 * build the row again.
 */
#include <gtest/gtest.h>

#include "ToviUI/Settings/ModelServerStatusRow.h"

namespace ToviUI {
namespace {

namespace Row = ModelServerStatusRow;
using C = ModelServerPresentation::Control;
using ToviPlatform::Date;

class StatusRow : public ::testing::Test {
protected:
    UICalendar calendar{.zone = *ToviPlatform::TimeZone::named("America/New_York")};
    Date now = ToviPlatform::Dates::fromParts({.year = 2026, .month = 12, .day = 21, .hour = 8}, calendar.zone);
    // Together these inputs bring up "Connect a model": the own server, startable, not shared,
    // hours off, and not the compact form. Changing a default here changes what the tests below
    // start from.
    Row::Inputs in{
        .server = UIModelServer::down(true),
        .hours = UIServerHoursState::off(),
        .modelLabel = "Qwen",
        .modelSettings = {.provider = UIProvider::selfHosted, .baseURL = std::string(UIModelSettings::toviServerURL)},
        .settings = {},
        .sharedServer = false,
        .compact = false,
        .signedIn = true};
    std::optional<ModelServerPresentation> row() { return Row::presentation(in, now, calendar, "en_US"); }
};

// The hint covers down and failed alike, and its announcement follows the new title. Signing out
// changes the detail, as the account's model could not be chosen then.
TEST_F(StatusRow, MainWindowPointsToTheHostedModelInsteadOfStarting) {
    auto p = row();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "Connect a model");
    EXPECT_EQ(p->announcement, "Connect a model");
    EXPECT_EQ(p->detail, "Choose Lanternfly Fast in Model settings.");
    EXPECT_EQ(p->controls, std::vector<C>{C::settings});
    in.server = UIModelServer::failed("x");
    EXPECT_EQ(row()->title, "Connect a model");
    in.signedIn = false;
    EXPECT_EQ(row()->detail, "Choose a model in Model settings.") << "without an account, not its model";
}

// Each case breaks one condition of the hint and must get the ordinary server title back.
TEST_F(StatusRow, OtherwiseTheServerPresentation) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and get the inputs
        // passed in.
        void (*change)(Row::Inputs&);
        const char* title;
    };
    const Case cases[] = {
        {"settings form", [](Row::Inputs& i) { i.compact = true; }, "Model server is off"},
        {"hours on", [](Row::Inputs& i) { i.settings.serverHours.enabled = true; }, "Model server is off"},
        {"shared server", [](Row::Inputs& i) { i.sharedServer = true; }, "Model server is off"},
        {"not startable", [](Row::Inputs& i) { i.server = UIModelServer::down(false); },
         "Can't reach the model server at 127.0.0.1:18000"},
        {"another server", [](Row::Inputs& i) { i.modelSettings.baseURL = "http://10.0.0.5:8000/v1"; },
         "Model server is off"},
        {"up", [](Row::Inputs& i) { i.server = UIModelServer::up(); }, "Model server is up"},
    };
    for (const auto& c : cases) {
        // Undone at the end of the turn, so that changes do not add up and hide which one
        // mattered.
        Row::Inputs saved = in;
        c.change(in);
        auto p = row();
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->title, c.title) << c.name;
        in = saved;
    }
    // No row in either layout: the hint must not appear for a state that does not apply.
    in.server = UIModelServer::notApplicable();
    EXPECT_EQ(row(), std::nullopt);
    in.compact = true;
    EXPECT_EQ(row(), std::nullopt);
}

TEST_F(StatusRow, PausedHoursPutResumeBeforeANeutralStart) {
    in.settings.serverHours.enabled = true;
    in.hours = UIServerHoursState::paused("", now.addingSeconds(3600));
    auto p = row();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->controls, (std::vector<C>{C::resume, C::start}));
    // With Resume in the row, Start loses its emphasis, so one button stands out. With the hours
    // off again it is back to affirm.
    EXPECT_EQ(Row::startKind(*p), Row::StartKind::neutral);
    in.hours = UIServerHoursState::off();
    EXPECT_EQ(Row::startKind(*row()), Row::StartKind::affirm);
}

TEST_F(StatusRow, ControlsAndDetail) {
    EXPECT_EQ(Row::title(C::start), "Start server");
    EXPECT_EQ(Row::title(C::checkAgain), "Check again");
    EXPECT_EQ(Row::title(C::settings), "Model settings");
    EXPECT_EQ(Row::title(C::cancel), "Cancel");
    EXPECT_EQ(Row::title(C::skipToday), "Skip today");
    EXPECT_EQ(Row::title(C::resume), "Resume server hours");
    // Model settings is dropped when the flag is true, while Start stays.
    EXPECT_FALSE(Row::shows(C::settings, true));
    EXPECT_TRUE(Row::shows(C::settings, false));
    EXPECT_TRUE(Row::shows(C::start, true));
    EXPECT_EQ(Row::startHelp(UIServerHost::runpod), "Starts the server on Runpod");

    // The detail of a server that is up is just the model label, here "Qwen", so it is left out
    // when the flag is true. Checking has an empty detail and shows none even when the flag is
    // false.
    in.server = UIModelServer::up();
    const auto up = *row();
    EXPECT_FALSE(Row::showsDetail(up, true, "Qwen"));
    EXPECT_TRUE(Row::showsDetail(up, false, "Qwen"));
    in.server = UIModelServer::checking();
    EXPECT_FALSE(Row::showsDetail(*row(), false, "Qwen"));
}

}  // namespace
}  // namespace ToviUI
