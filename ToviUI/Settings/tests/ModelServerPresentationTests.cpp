/*
 * Checks how a server state, a base URL, a host, the server hours and the sign-in turn into the
 * row a person sees: indicator, title, detail, controls and spoken announcement. Most checks call
 * make and compare either the whole presentation or the parts that matter. The hours tests go
 * through a fixture with a fixed clock, zone and locale, so their times do not depend on the
 * machine. The last two tests cover how often a refresh of the server state may be asked for.
 */
#include <gtest/gtest.h>

#include "ToviUI/Settings/ModelServerPresentation.h"

namespace ToviUI {
namespace {

using P = ModelServerPresentation;
using I = P::Indicator;
using C = P::Control;
using ToviPlatform::Date;

const std::string own = std::string(UIModelSettings::toviServerURL);
const std::string sharedModel = std::string(UIModelSettings::sharedModelURL());
// Both wait texts begin with their host's capacityWaitPrefix, and that is what turns a starting
// state into a wait. Rewording them here without the prefix would make the capacity cases fail.
const std::string awsWait = "AWS has no machine free right now. Trying again at 9:05 AM.";
const std::string runpodWait = "Runpod has no GPU free right now. Trying again at 9:05 AM.";

// One row of the table below. The shared flag is separate from the base URL: the flag marks a
// server the person connects to but does not start, while the shared model is recognised by its
// address.
struct FirstCase {
    const char* name;
    UIModelServer server;
    std::string baseURL;
    bool shared;
    std::optional<P> expected;
};

// Builds an expected presentation. The announcement falls back to the title, so a case spells it
// out just where the spoken text differs, as when the title ends in an ellipsis or carries a host.
// resumeHelp stays empty, which fits rows without a Resume control.
P p(I indicator, std::string title, std::string detail, int lines, std::vector<C> controls,
    std::string announcement = {}) {
    // Has to copy the title before the return statement moves it away.
    if (announcement.empty()) announcement = title;
    return {indicator, std::move(title), std::move(detail), lines, std::move(controls), std::move(announcement), ""};
}

TEST(ModelServerPresentation, FirstPresentationOfEveryState) {
    const std::string reach = "Can't reach the model server";
    // The same state reads differently by address and flag. For example, down(true) offers Start
    // on the own server, but Check again at the shared model's address, although the state says it
    // can be started. The port is part of the unreachable title when the address has one, and the
    // announcement leaves the host out.
    const FirstCase cases[] = {
        {"shared down", UIModelServer::down(true), sharedModel, false,
         p(I::warning, "Shared model unavailable", "Check your connection or ask your admin to check the server.", 2,
           {C::checkAgain})},
        {"shared failed", UIModelServer::failed("x"), sharedModel, true,
         p(I::problem, "Shared model access denied", "Sign out from the Lanternfly menu, then sign in again.", 2,
           {C::checkAgain})},
        {"shared up", UIModelServer::up(), sharedModel, false, p(I::ok, "Signed in", "Fast", 1, {})},
        {"shared starting", UIModelServer::starting("Booting"), sharedModel, false,
         p(I::busy, "Starting the model server…", "Booting", 1, {C::cancel}, "Starting the model server")},
        {"shared checking", UIModelServer::checking(), sharedModel, false,
         p(I::busy, "Checking the model server…", "", 1, {}, "Checking the model server")},
        {"connection failed", UIModelServer::failed("Refused."), own, true,
         p(I::problem, "Can't connect to the model server", "Refused.", 2, {C::checkAgain})},
        {"connection off", UIModelServer::down(false), own, true,
         p(I::warning, "Model server is off", "Lanternfly connects by itself when it is back on.", 2, {C::checkAgain})},
        {"connection startable", UIModelServer::down(true), own, true,
         p(I::warning, "Model server is off", P::startDetail(UIServerHost::aws), 2, {C::start})},
        {"start failed", UIModelServer::failed("No quota."), own, false,
         p(I::problem, "Couldn't start the model server", "No quota.", 2, {C::start, C::checkAgain})},
        {"startable", UIModelServer::down(true), own, false,
         p(I::warning, "Model server is off",
           "Starting takes a few minutes. It turns itself off after 30 minutes without use.", 2, {C::start})},
        {"unreachable with port", UIModelServer::down(false), "  http://10.0.0.5:8080/v1 ", false,
         p(I::warning, reach + " at 10.0.0.5:8080", "", 1, {C::checkAgain, C::settings}, reach)},
        {"unreachable without port", UIModelServer::down(false), "https://models.example.org/v1", false,
         p(I::warning, reach + " at models.example.org", "", 1, {C::checkAgain, C::settings}, reach)},
        {"unreachable, no URL", UIModelServer::down(false), "not an address", false,
         p(I::warning, reach, "", 1, {C::checkAgain, C::settings})},
        {"capacity wait aws", UIModelServer::starting(awsWait), own, false,
         p(I::warning, "Waiting for a free GPU", awsWait, 1, {C::cancel})},
        {"capacity wait runpod", UIModelServer::starting(runpodWait), own, false,
         p(I::warning, "Waiting for a free GPU", runpodWait, 1, {C::cancel})},
        {"phrase later in the text", UIModelServer::starting("Note: " + awsWait), own, false,
         p(I::busy, "Starting the model server…", "Note: " + awsWait, 1, {C::cancel}, "Starting the model server")},
        {"up", UIModelServer::up(), own, false, p(I::ok, "Model server is up", "Fast", 1, {})},
        {"not applicable", UIModelServer::notApplicable(), own, false, std::nullopt},
        {"not applicable, shared model", UIModelServer::notApplicable(), sharedModel, false, std::nullopt},
    };
    // Compares the optional as a whole, so an unexpected control or announcement fails too, and
    // notApplicable has to give no row at all. The last argument says the person is signed in.
    for (const auto& c : cases)
        EXPECT_EQ(P::make(c.server, "Fast", c.baseURL, UIServerHost::aws, c.shared, true), c.expected) << c.name;
    // The start detail depends on the host: about 20 minutes on Runpod against a few minutes on
    // AWS in the table above.
    EXPECT_EQ(P::make(UIModelServer::down(true), "Fast", own, UIServerHost::runpod, false, true)->detail,
              "Starting takes about 20 minutes. It turns itself off after 30 minutes without use.");
}

// Without an account its model is no dead end: the row points to another.
TEST(ModelServerPresentation, WithoutAnAccountTheAccountsModelPointsToAnother) {
    // Expected for the shared model's address without a sign-in, whatever the server state. Its
    // one control leads to the settings, since checking again could not help.
    const P needed =
        p(I::warning, "Lanternfly Fast needs an account", "Choose another model in Model settings.", 2, {C::settings});
    for (const auto& server : {UIModelServer::failed("x"), UIModelServer::down(true), UIModelServer::down(false)}) {
        // The two calls differ in the sign-in argument alone, which shows that the sign-in and not
        // the server state brings up this row.
        EXPECT_EQ(P::make(server, "Fast", sharedModel, UIServerHost::aws, false, false), needed);
        EXPECT_NE(P::make(server, "Fast", sharedModel, UIServerHost::aws, false, true), needed);
    }
    EXPECT_EQ(P::make(UIModelServer::failed("x"), "Fast", own, UIServerHost::aws, false, false)->title,
              "Couldn't start the model server")
        << "another server is no account's";
}

// A screen reader should hear the same words on either host. Details may name times that differ by
// host, so host wording has to stay out of the announcement.
TEST(ModelServerPresentation, TheHostChangesNoAnnouncement) {
    for (const auto& server : {UIModelServer::down(true), UIModelServer::down(false), UIModelServer::failed("x"),
                               UIModelServer::starting("y"), UIModelServer::checking(), UIModelServer::up()})
        EXPECT_EQ(P::make(server, "M", own, UIServerHost::aws, false, true)->announcement,
                  P::make(server, "M", own, UIServerHost::runpod, false, true)->announcement)
            << P::kind(server);
}

// Pins the names that kind gives the states, with down split in two by whether the server can be
// started. It also pins the edges of the capacity wait match and of the host and port reading.
TEST(ModelServerPresentation, KindsAndCapacityWaits) {
    EXPECT_EQ(P::kind(UIModelServer::down(true)), "down-startable");
    EXPECT_EQ(P::kind(UIModelServer::down(false)), "down");
    EXPECT_EQ(P::kind(UIModelServer::starting("")), "starting");
    EXPECT_EQ(P::kind(UIModelServer::failed("")), "failed");
    EXPECT_EQ(P::kind(UIModelServer::notApplicable()), "notApplicable");
    EXPECT_EQ(P::kind(UIModelServer::checking()), "checking");
    EXPECT_EQ(P::kind(UIModelServer::up()), "up");
    EXPECT_TRUE(P::isCapacityWait(P::capacityWaitPrefix(UIServerHost::aws) + " 9:05 AM."));
    EXPECT_TRUE(P::isCapacityWait(P::capacityWaitPrefix(UIServerHost::runpod)));
    // The first sentence alone is not enough: the prefix runs on into the retry part. The next two
    // checks show that the match is exact, since a doubled space inside or a single space in front
    // breaks it.
    EXPECT_FALSE(P::isCapacityWait("AWS has no machine free right now."));
    EXPECT_FALSE(P::isCapacityWait("AWS has no machine free right now.  Trying again at 9"));
    EXPECT_FALSE(P::isCapacityWait(" " + awsWait));
    // An IPv6 host keeps its brackets, so the port stays readable after the last colon. An address
    // without a host gives an empty text, which lets the unreachable title drop its "at" part.
    EXPECT_EQ(P::hostPort("http://[::1]:18000/v1"), "[::1]:18000");
    EXPECT_EQ(P::hostPort("http:///v1"), "");
    EXPECT_EQ(P::hostPort(""), "");
}

// Gives the hours tests a fixed moment and calendar. Relative words such as "tomorrow" and clock
// times such as "9:00 AM" depend on now, the zone and the locale, so all three are passed in.
class WithHours : public ::testing::Test {
protected:
    UICalendar calendar{.zone = *ToviPlatform::TimeZone::named("America/New_York")};
    Date at(int day, int hour) {
        return ToviPlatform::Dates::fromParts({.year = 2026, .month = 12, .day = day, .hour = hour}, calendar.zone);
    }
    // Monday 21 December 2026, 8 AM.
    Date now = at(21, 8);
    std::optional<P> make(const UIModelServer& server, const UIServerHoursState& hours,
                          UIServerHost host = UIServerHost::aws, bool shared = false) {
        return P::make(server, hours, "Fast", own, host, shared, true, now, calendar, "en_US");
    }
};

// While waiting, the next start is put in front of the usual detail, and the row otherwise stays
// what the server state makes it.
TEST_F(WithHours, Waiting) {
    const auto tomorrow = UIServerHoursState::waiting(at(22, 9));
    auto off = make(UIModelServer::down(true), tomorrow);
    // From the 21st, the 22nd reads as "tomorrow". The 25th is four days on and reads by its
    // weekday, Friday.
    EXPECT_EQ(off->detail, "Next tomorrow at 9:00 AM. " + P::startDetail(UIServerHost::aws));
    EXPECT_EQ(off->detailLines, 2);
    EXPECT_EQ(make(UIModelServer::down(false), UIServerHoursState::waiting(at(25, 9)))->detail,
              "Next on Friday at 9:00 AM.");
    // A server that is up gains nothing from a coming start, and a row that does not apply is not
    // brought back by the hours.
    EXPECT_EQ(make(UIModelServer::up(), tomorrow), make(UIModelServer::up(), UIServerHoursState::off()));
    EXPECT_EQ(make(UIModelServer::notApplicable(), tomorrow), std::nullopt);
}

// While the hours are getting a server, Skip today takes the place of Start and Cancel, because
// the hours do the starting themselves.
TEST_F(WithHours, Acquiring) {
    const auto hours = UIServerHoursState::acquiring(at(21, 9), at(21, 17));
    const std::string line = "For your server hours, until 5:00 PM";

    // A failure is softened here from a problem to a warning, as the hours go on trying. The
    // server's own message stays on the first line and the end of the attempts goes on the second.
    const auto failed = make(UIModelServer::failed("Quota reached."), hours);
    EXPECT_EQ(failed, p(I::warning, "Getting a GPU for your server hours", "Quota reached.\nTrying until 5:00 PM.", 2,
                        {C::skipToday}));

    // The hours line replaces the start detail completely: with no Start button, how long a start
    // takes would mislead.
    const auto startable = make(UIModelServer::down(true), hours, UIServerHost::runpod);
    EXPECT_EQ(startable->detail, line);
    EXPECT_EQ(startable->controls, std::vector<C>{C::skipToday});

    // A connection to a shared server keeps Check again, and its own detail stays above the hours
    // line.
    const auto through = make(UIModelServer::down(false), hours, UIServerHost::aws, true);
    EXPECT_EQ(through->detail, "Lanternfly connects by itself when it is back on.\n" + line);
    EXPECT_EQ(through->controls, (std::vector<C>{C::checkAgain, C::skipToday}));

    const auto starting = make(UIModelServer::starting("Booting"), hours);
    EXPECT_EQ(starting->detail, "Booting\n" + line);
    EXPECT_EQ(starting->controls, std::vector<C>{C::skipToday});
    EXPECT_EQ(starting->indicator, I::busy);

    // Checking has no detail of its own, so the hours line must stand alone without a leading line
    // break.
    EXPECT_EQ(make(UIModelServer::checking(), hours)->detail, line);
    EXPECT_EQ(make(UIModelServer::up(), hours), make(UIModelServer::up(), UIServerHoursState::off()));
}

// Once the server is up, the end of the hours replaces the model label as the detail, and Skip
// today is offered. While checking, holding leaves the row as it is without hours.
TEST_F(WithHours, Holding) {
    const auto hours = UIServerHoursState::holding(at(21, 17));
    EXPECT_EQ(make(UIModelServer::up(), hours), p(I::ok, "Model server is up", "On until 5:00 PM", 1, {C::skipToday}));
    EXPECT_EQ(make(UIModelServer::checking(), hours), make(UIModelServer::checking(), UIServerHoursState::off()));
}

TEST_F(WithHours, Paused) {
    const auto skipped = make(UIModelServer::down(true), UIServerHoursState::paused("", at(21, 17)));
    // The title speaks of the hours but the announcement still speaks of the server. The detail
    // tells the two buttons apart: Resume holds the server until 5:00 PM, Start leaves it to turn
    // off when unused.
    EXPECT_EQ(skipped,
              (P{.indicator = I::warning,
                 .title = "Server hours skipped until 5:00 PM",
                 .detail = "Resume keeps the server on until 5:00 PM. Start server turns itself off after 30 minutes "
                           "without use.",
                 .detailLines = 2,
                 .controls = {C::resume, C::start},
                 .announcement = "Model server is off",
                 .resumeHelp = "Keeps the server on until 5:00 PM"}));

    // The reason for the pause becomes the detail and displaces the server's own "x". The title
    // then says paused instead of skipped.
    const auto failed = make(UIModelServer::failed("x"), UIServerHoursState::paused("No GPU was free", at(21, 17)));
    EXPECT_EQ(failed->title, "Server hours paused until 5:00 PM");
    EXPECT_EQ(failed->detail, "No GPU was free");
    EXPECT_EQ(failed->controls, (std::vector<C>{C::resume, C::start}));

    // Resume is added to whatever the server state allows: nothing else while checking, and after
    // Check again and Model settings when the server can't be reached. The indicator is a warning
    // here, not the busy one that checking has without hours.
    const auto checking = make(UIModelServer::checking(), UIServerHoursState::paused("", at(21, 17)));
    EXPECT_EQ(checking->controls, std::vector<C>{C::resume});
    EXPECT_EQ(checking->indicator, I::warning);
    EXPECT_EQ(checking->announcement, "Checking the model server");

    const auto unreachable = make(UIModelServer::down(false), UIServerHoursState::paused("", at(21, 17)));
    EXPECT_EQ(unreachable->controls, (std::vector<C>{C::checkAgain, C::settings, C::resume}));

    // A running server hides the pause, so Resume is not offered there.
    EXPECT_EQ(make(UIModelServer::up(), UIServerHoursState::paused("", at(21, 17))),
              make(UIModelServer::up(), UIServerHoursState::off()));
}

// The interval counts from the last allowed request, not from the last one asked. With 1005
// allowed, 1009.9 is 4.9 seconds later and refused, while 1010 is exactly 5 and allowed, so the
// limit itself is included.
TEST(RefreshThrottle, AllowsOncePerInterval) {
    RefreshThrottle throttle{.interval = 5.0};
    const Date t0{1000};
    EXPECT_TRUE(throttle.allow(t0));
    EXPECT_FALSE(throttle.allow(t0.addingSeconds(4.9)));
    EXPECT_TRUE(throttle.allow(t0.addingSeconds(5.0)));
    EXPECT_FALSE(throttle.allow(t0));  // earlier than the last allowed
    EXPECT_FALSE(throttle.allow(t0.addingSeconds(9.9)));
    EXPECT_TRUE(throttle.allow(t0.addingSeconds(10)));
}

// Asking depends on the state and the provider together. A state that does not apply is worth
// asking about just for a self-hosted provider, while one that does apply is asked about with
// another provider too.
TEST(ModelServerRefresh, AsksOnlyWhenUsefulAndDue) {
    struct Case {
        UIModelServer server;
        UIProvider provider;
        bool asks;
    };
    const Case cases[] = {
        {UIModelServer::notApplicable(), UIProvider::openAI, false},
        {UIModelServer::notApplicable(), UIProvider::selfHosted, true},
        {UIModelServer::down(false), UIProvider::anthropic, true},
        {UIModelServer::up(), UIProvider::selfHosted, true},
    };
    for (const auto& c : cases) {
        // A new throttle for each case keeps one case from using up the next one's turn. The
        // second request comes one second after the first, inside the five, so a useful case still
        // asks exactly once.
        RefreshThrottle throttle{.interval = 5.0};
        int asked = 0;
        ModelServerRefresh::requestIfDue(
            c.server, c.provider, Date{0}, [&] { ++asked; }, throttle);
        ModelServerRefresh::requestIfDue(
            c.server, c.provider, Date{1}, [&] { ++asked; }, throttle);
        EXPECT_EQ(asked, c.asks ? 1 : 0) << P::kind(c.server);
    }
    EXPECT_EQ(ModelServerRefresh::throttle().interval, 5.0);
    // Comparing addresses shows that callers share one throttle. A new object on each call would
    // limit nothing.
    EXPECT_EQ(&ModelServerRefresh::throttle(), &ModelServerRefresh::throttle());
}

}  // namespace
}  // namespace ToviUI
