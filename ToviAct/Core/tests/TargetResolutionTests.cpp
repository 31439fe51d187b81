// Targets of real looks at the simulated desktop turned into places to act:
// ids through the registry of the look they came from, moved rows re-found,
// stale ids, covered windows, hung apps, a second display, the Dock, and
// points mapped from the screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviAct/Core/tests/ResolutionScene.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using Testing::windowRow;
using ToviCore::Point;
using ToviCore::Rect;
using ToviCore::Target;
namespace P = ToviPlatform;
using Registry = ToviAX::AXElementRegistry;
using Resolved = MacActuator::Resolved;

// Holds one of two outcomes: a resolved target with an empty failure text, or no target and the
// message of the ActFailure that was thrown. Tests print failure when an assertion on resolved
// breaks, so an unexpected refusal shows its reason.
struct Resolution {
    std::optional<Resolved> resolved;
    std::string failure;
};

// Runs resolveRaw and turns a thrown ActFailure into text the tests can compare. Other exception
// types are not caught, so they fail the test. The defaults are the stricter path: a hit test is
// made and the point is meant for a press, which matters on the Dock.
Resolution resolve(ActDesk& desk, const Target& target, const ToviCore::Observation* look, bool hitTest = true,
                   DockPointUse use = DockPointUse::press) {
    // The context is built anew for each call, with a fresh token and the companionPID the
    // settings hold at that moment. A test that changes companionPID through updateSettings
    // therefore sees the effect at its next resolve.
    ActContext context(ToviCore::CancelToken::make(), desk.actuator->settings().companionPID);
    try {
        return {desk.actuator->resolveRaw(target, look, hitTest, use, context), {}};
    } catch (const ActFailure& failure) {
        return {std::nullopt, failure.message};
    }
}

// The screenshot pixel of a global point in a look.
Target at(const ToviCore::Observation& look, double x, double y) {
    // Converts with the look's own map, so that the resolver's mapping back to the screen lands on
    // the same global point. Tests can then write screen coordinates whatever the image scale.
    return Target::point(look.map.toImage(Point{x, y}));
}

// Passes a missing element on as an empty optional, so comparing with a role name fails as an
// ordinary expectation and nothing empty is dereferenced.
std::optional<std::string> roleOf(const std::optional<P::Element>& element) {
    return element ? ToviAX::AX::role(*element) : std::nullopt;
}

// A look stored by hand: its entries and the windows it recorded.
ToviCore::Observation storedLook(std::uint64_t id, std::int32_t pid, std::map<std::int64_t, Registry::Entry> entries,
                                 std::vector<Registry::WindowRecord> windows = {}) {
    // The snapshot goes into the shared registry under the same id the returned look carries. That
    // id is what ties the two together, so each hand-made look in these tests uses its own number.
    Registry::shared().store(Registry::Snapshot{
        .observationID = id, .pid = pid, .entries = std::move(entries), .windows = std::move(windows)});
    ToviCore::Observation look;
    look.id = id;
    look.app = ToviCore::AppInfo{"Mail", "com.apple.mail", pid};
    // The display is 1440 by 900 points and the image twice that on each side, so two pixels make
    // one point: pixel (300, 300) is global (150, 150).
    look.map = ToviCore::ScreenMap{Rect{0, 0, 1440, 900}, 2880, 1800};
    return look;
}

// The frame and label are whatever the caller claims, not what the live element reports. Tests use
// the difference to stand for an element that moved or was relabelled after the look. The roles
// are fixed to a button even when the element is something else.
Registry::Entry entryOf(ActDesk& desk, const std::string& key, P::Rect frame, std::string label = "x") {
    return Registry::Entry{.element = desk.sim->axElement(key),
                           .frame = frame,
                           .role = "button",
                           .label = std::move(label),
                           .rawRole = "AXButton"};
}

// Every window on screen now, as a look would have recorded it.
std::vector<Registry::WindowRecord> windowsNow() {
    std::vector<Registry::WindowRecord> out;
    // Rows keep the order readWindows gives them.
    for (const auto& row : Desktop::readWindows())
        out.push_back(
            Registry::WindowRecord{.pid = row.pid,
                                   .windowNumber = row.id,
                                   .frame = P::makeRect(row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h),
                                   .layer = row.layer});
    return out;
}

TEST(ElementTargets, IdsResolveThroughTheRegistryOfTheirLook) {
    ActDesk desk(Testing::mailScene());
    const auto first = desk.look();
    const auto id = ActDesk::idOf(first, "Reply");
    ASSERT_GT(id, 0);
    const auto reply = resolve(desk, Target::element(id), &first);
    ASSERT_TRUE(reply.resolved) << reply.failure;
    const Resolved& r = *reply.resolved;
    EXPECT_EQ(r.element, desk.sim->axElement("reply"));
    // The point is the centre of the frame: 120 + 60/2 = 150 and 140 + 24/2 = 152.
    EXPECT_EQ(r.point, (Point{150, 152}));
    EXPECT_EQ(r.frame, (Rect{120, 140, 60, 24}));
    EXPECT_EQ(r.pid, desk.pid("mail"));
    EXPECT_EQ(r.role, "AXButton");
    EXPECT_EQ(r.key, MacActuator::elementKey(desk.sim->axElement("reply")));
    // rfind with start position 0 can match at index 0 alone, so this is a starts-with check: the
    // key begins with the process id and a colon. The dereference relies on the equality just
    // above having found a key.
    EXPECT_EQ(r.key->rfind(std::to_string(desk.pid("mail")) + ":", 0), 0u);
    EXPECT_EQ(r.label, "Reply");
    EXPECT_TRUE(r.hasPoint);
    EXPECT_FALSE(r.underOwnWindow);
    // No window has to be brought forward here. The covered-window test below shows the case where
    // expectedTop is set.
    EXPECT_FALSE(r.expectedTop);

    // A later look of another app numbers its own elements; each id goes with its look.
    desk.sim->apply(ToviSim::Effect::activateApp("notes"));
    const auto second = desk.look();
    // Stops the test if the look is not of Notes, because the ids compared below would then come
    // from the wrong app.
    ASSERT_EQ(second.app->pid, desk.pid("notes"));
    const auto add = ActDesk::idOf(second, "Add");
    EXPECT_EQ(resolve(desk, Target::element(add), &second).resolved->element, desk.sim->axElement("add"));
    // The older look is still kept, so its id leads to Mail's button although Notes is now in
    // front and a newer look exists.
    EXPECT_EQ(resolve(desk, Target::element(id), &first).resolved->element, desk.sim->axElement("reply"));
    // Without a look, the newest one.
    EXPECT_EQ(resolve(desk, Target::element(add), nullptr).resolved->element, desk.sim->axElement("add"));
}

// Two ways to the same refusal: an id that a kept look never handed out, and a real id whose look
// has been dropped. Both messages tell the caller to look again, since an id means nothing without
// its snapshot.
TEST(ElementTargets, AnIdOfALookNoLongerKeptIsStale) {
    ActDesk desk(Testing::mailScene());
    const auto first = desk.look();
    const auto id = ActDesk::idOf(first, "Reply");
    EXPECT_EQ(resolve(desk, Target::element(999), &first).failure,
              "element 999 is not in the latest look at the screen; look again and use a current id");
    // The registry keeps a limited number of looks. Twenty more are enough to push the first one
    // out, which the next expectation depends on.
    for (int i = 0; i < 20; ++i) (void)desk.look();
    // The element is still there; the look is not.
    EXPECT_EQ(
        resolve(desk, Target::element(id), &first).failure,
        "element " + std::to_string(id) + " is not in the latest look at the screen; look again and use a current id");
}

TEST(ElementTargets, AMovedRowIsFoundAgainAmongItsSiblings) {
    ActDesk desk(Testing::mailScene());
    const auto look = desk.look();
    const auto alpha = ActDesk::idOf(look, "Alpha report");
    // Re-sorted: the row that showed Alpha now shows Beta, and the next one Alpha.
    desk.sim->apply(ToviSim::Effect::setValue("rowA.text", P::AttributeValue("Beta report")));
    // After both writes the recorded element, rowA, is alive but carries another text, while
    // exactly one sibling, rowB, carries the recorded one. The resolver follows the text, not the
    // element it stored.
    desk.sim->apply(ToviSim::Effect::setValue("rowB.text", P::AttributeValue("Alpha report")));
    const auto moved = resolve(desk, Target::element(alpha), &look);
    ASSERT_TRUE(moved.resolved) << moved.failure;
    EXPECT_EQ(moved.resolved->element, desk.sim->axElement("rowB"));
    // The point has to belong to the row that was found. Keeping the place recorded for rowA would
    // press the Beta row.
    EXPECT_EQ(moved.resolved->point, (Point{420, 243}));
    EXPECT_EQ(moved.resolved->label, "Alpha report");
}

// The counterpart of the moved row: when the recorded text has no single new home, the resolver
// refuses and does not fall back on the element it stored.
TEST(ElementTargets, ARowThatChangedAndCannotBeFoundIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> texts;
        std::string label;
        std::string failure;  // $ stands for the id
    };
    // First case: no row shows the old text any more. Second case: rowB and rowC both show it, so
    // picking one would be a guess. Third case: the part before the bar, Mail, is shared by
    // several rows, and the reading after it went from 12 KB to 20 KB, so neither the name nor the
    // number tells which row was meant.
    const Case cases[] = {
        {"renamed",
         {{"rowA.text", "Delta report"}},
         "Alpha report",
         "element $ was \u201CAlpha report\u201D and is now \u201CDelta report\u201D; look again"},
        {"two exact matches",
         {{"rowA.text", "Delta report"}, {"rowB.text", "Alpha report"}, {"rowC.text", "Alpha report"}},
         "Alpha report",
         "element $ was \u201CAlpha report\u201D and is now \u201CDelta report\u201D; look again"},
        {"a shared key",
         {{"size1.text", "Mail | 20 KB"}},
         "Mail | 12 KB",
         "element $: several rows are named \u201CMail\u201D and their numbers have changed, so I cannot tell which "
         "one you meant; look again (or narrow the list with search)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own desk, because the text changes of one would spoil the rows of the
        // next.
        ActDesk desk(Testing::mailScene());
        const auto look = desk.look();
        const auto id = ActDesk::idOf(look, c.label);
        for (const auto& [key, text] : c.texts)
            desk.sim->apply(ToviSim::Effect::setValue(key, P::AttributeValue(text)));
        std::string want = c.failure;
        // Replaces the first $ and no other, so a failure text may hold one placeholder. A text
        // without any would make replace throw out_of_range, as find would return npos.
        want.replace(want.find('$'), 1, std::to_string(id));
        EXPECT_EQ(resolve(desk, Target::element(id), &look).failure, want);
    }
}

// The text splits at the bar into a stable name and a changing reading. Report names one row, so
// going from 12 KB to 13 KB leaves no doubt and the same element is accepted. The shared name Mail
// in the test above is refused for the same kind of change.
TEST(ElementTargets, AVolatileReadingOfTheOnlyRowWithItsKeyMayChange) {
    ActDesk desk(Testing::mailScene());
    const auto look = desk.look();
    const auto id = ActDesk::idOf(look, "Report | 12 KB");
    desk.sim->apply(ToviSim::Effect::setValue("unique.text", P::AttributeValue("Report | 13 KB")));
    const auto same = resolve(desk, Target::element(id), &look);
    ASSERT_TRUE(same.resolved) << same.failure;
    EXPECT_EQ(same.resolved->element, desk.sim->axElement("unique"));
}

TEST(ElementTargets, AHungAppIsActedOnAtTheRecordedFrameWithinItsTimeOuts) {
    ActDesk desk(Testing::mailScene());
    const auto look = desk.look();
    const auto id = ActDesk::idOf(look, "Reply");
    desk.sim->setHung("mail", true);
    const double start = desk.clock.now();
    // Runs the call on virtual time, so the accessibility time-outs pass on desk.clock. The
    // elapsed time checked at the end is read from that same clock.
    const auto hung = desk.onVirtualTime([&] { return resolve(desk, Target::element(id), &look); });
    ASSERT_TRUE(hung.resolved) << hung.failure;
    // With no live answer from the app, the point is the centre of the frame stored in the
    // snapshot, the same 150, 152 as for a responsive Mail.
    EXPECT_EQ(hung.resolved->point, (Point{150, 152}));
    EXPECT_EQ(hung.resolved->frame, (Rect{120, 140, 60, 24}));
    EXPECT_EQ(hung.resolved->role, "AXButton");  // the recorded role
    EXPECT_TRUE(hung.resolved->hasPoint);
    // Two reads of 0.25 s each, no more.
    EXPECT_LE(desk.clock.now() - start, 0.55);
}

// Uses a hand-made snapshot, because a real look would not record frames and labels that disagree
// with the live elements in these ways. The app is quit last, since the earlier checks need its
// elements alive.
TEST(ElementTargets, GoneOwnAndDegenerateElements) {
    ActDesk desk(Testing::mailScene());
    const auto mail = desk.pid("mail");
    const std::string long_(50, 'L');
    // Entries 2 to 4 point at the same collapsed element and differ in label alone, to show how a
    // message names it: quoted, left out when empty, and cut to 40 characters when it has 50.
    auto look = storedLook(9001, mail,
                           {{1, entryOf(desk, "self", P::makeRect(0, 0, 10, 10))},
                            {2, entryOf(desk, "flat", P::makeRect(200, 560, 50, 20), "Flat")},
                            {3, entryOf(desk, "flat", P::makeRect(200, 560, 50, 20), "")},
                            {4, entryOf(desk, "flat", P::makeRect(200, 560, 50, 20), long_)},
                            {5, entryOf(desk, "nowhere", P::makeRect(300, 560, 50, 20), "Nowhere")},
                            {6, entryOf(desk, "reply", P::makeRect(121, 140, 60, 24), "Reply")},
                            {7, entryOf(desk, "wide", P::makeRect(0, 0, 10, 10), "Wide")}});
    EXPECT_EQ(resolve(desk, Target::element(1), &look).failure,
              "element 1 is part of Lanternfly's own window; act on the app behind it instead");
    EXPECT_EQ(resolve(desk, Target::element(2), &look).failure,
              "element 2 (\u201CFlat\u201D) has no size any more (hidden or collapsed); look again");
    EXPECT_EQ(resolve(desk, Target::element(3), &look).failure,
              "element 3 has no size any more (hidden or collapsed); look again");
    EXPECT_EQ(
        resolve(desk, Target::element(4), &look).failure,
        "element 4 (\u201C" + std::string(40, 'L') + "\u201D) has no size any more (hidden or collapsed); look again");
    const auto nowhere = resolve(desk, Target::element(5), &look);
    ASSERT_TRUE(nowhere.resolved) << nowhere.failure;
    // An element without a position still resolves, but without point or frame, and noPointReason
    // says why. Code that wants to click must look at hasPoint before it uses point; success alone
    // is not enough.
    EXPECT_FALSE(nowhere.resolved->hasPoint);
    EXPECT_FALSE(nowhere.resolved->frame);
    EXPECT_EQ(nowhere.resolved->noPointReason, "element 5 (\u201CNowhere\u201D) has no position on screen");
    // Moved by at most a point: the recorded frame is used.
    EXPECT_EQ(resolve(desk, Target::element(6), &look).resolved->frame, (Rect{121, 140, 60, 24}));
    // Moved elsewhere and partly outside its window: the part inside.
    const auto wide = resolve(desk, Target::element(7), &look).resolved;
    // The recorded frame at 0, 0 is ignored because the live one is far from it. What remains is
    // the part up to x = 800, and the point is the centre of that part, 700 + 50 and 450 + 12, so
    // a click stays inside the window.
    EXPECT_EQ(wide->frame, (Rect{700, 450, 100, 24}));
    EXPECT_EQ(wide->point, (Point{750, 462}));

    desk.sim->apply(ToviSim::Effect::quitApp("mail"));
    // Same entry as the one that resolved above; with its app gone, the recorded frame is not used
    // as a substitute. A hung app differs: there the element may still exist, so its recorded
    // frame is accepted.
    EXPECT_EQ(resolve(desk, Target::element(6), &look).failure,
              "element 6 (\u201CReply\u201D) is no longer on screen; look again");
}

TEST(ElementTargets, ASecondDisplayAndOffScreen) {
    ActDesk desk(Testing::secondDisplayScene());
    const auto look = desk.look();
    // The second display lies to the left of the main one, so its x coordinates run from -1280 to
    // 0. Negative coordinates are ordinary here and must not be taken for off screen.
    EXPECT_EQ(look.map.displayFrame, (Rect{-1280, 0, 1280, 800}));
    const auto id = ActDesk::idOf(look, "Restore");
    const auto restore = resolve(desk, Target::element(id), &look);
    ASSERT_TRUE(restore.resolved) << restore.failure;
    EXPECT_EQ(restore.resolved->point, (Point{-940, 152}));
    EXPECT_TRUE(restore.resolved->hasPoint);
    const auto point = resolve(desk, Target::point(300, 152), &look, false);
    ASSERT_TRUE(point.resolved) << point.failure;
    // The pixel is counted from the display's own corner: -1280 + 300 = -980, while y stays 152
    // because the display starts at 0. Leaving out the display's origin would put the click on the
    // main display.
    EXPECT_EQ(point.resolved->point, (Point{-980, 152}));
    EXPECT_EQ(point.resolved->pid, desk.pid("mail"));

    // Moved off every display.
    ASSERT_EQ(ToviAX::AX::set(desk.sim->axElement("archive"), "AXPosition", P::Point{5000, 100}), 0);
    // The button moved along with its window and keeps its offset of 20 by 40: 5000 + 20 and 100 +
    // 40. The live frame is read, yet no display contains it.
    const auto off = resolve(desk, Target::element(id), &look);
    ASSERT_TRUE(off.resolved) << off.failure;
    // Off screen is reported through hasPoint and a reason, not as a failure, and unlike the
    // element with no position this one keeps its frame.
    EXPECT_FALSE(off.resolved->hasPoint);
    EXPECT_EQ(off.resolved->frame, (Rect{5020, 140, 80, 24}));
    EXPECT_EQ(off.resolved->noPointReason,
              "element " + std::to_string(id) + " (\u201CRestore\u201D) is off screen; scroll it into view first");
    EXPECT_FALSE(off.resolved->underOwnWindow);
}

TEST(PointTargets, MappedFromTheScreenshotWithOnePixelOfSlack) {
    ActDesk desk(Testing::mailScene());
    const auto mail = desk.pid("mail");
    // Records the windows as they are now, so the check of what lies on top at a point agrees with
    // the screen and the cases below test the mapping alone.
    auto look = storedLook(9100, mail, {}, windowsNow());
    struct Case {
        Point pixel;
        std::optional<Point> global;
        std::string failure;
    };
    const std::string inf = "inf";
    // Two pixels make one point. Up to one pixel outside the image is accepted and pulled back to
    // the display: (-1, -1) gives (0, 0) and (2881, 1801) gives (1439, 899), the last whole point
    // inside. From -1.5 on it is refused. Messages cut decimals toward zero, so -1.5 reads -1 and
    // -2881.7 reads -2881, and they must also cope with NaN, infinity and 1e20, which fits no
    // 64-bit integer.
    const Case cases[] = {
        {{1000, 500}, Point{500, 250}, {}},
        {{-1, -1}, Point{0, 0}, {}},
        {{2881, 1801}, Point{1439, 899}, {}},
        {{-1.5, 0}, std::nullopt, "the point -1,0 is outside the screenshot (2880\u00D71800); use a point inside it"},
        {{std::nan(""), 5},
         std::nullopt,
         "the point NaN,5 is outside the screenshot (2880\u00D71800); use a point inside it"},
        {{5, std::numeric_limits<double>::infinity()},
         std::nullopt,
         "the point 5,inf is outside the screenshot (2880\u00D71800); use a point inside it"},
        {{1e20, 5},
         std::nullopt,
         "the point 100000000000000000000,5 is outside the screenshot (2880\u00D71800); use a point inside it"},
        {{-2881.7, 5},
         std::nullopt,
         "the point -2881,5 is outside the screenshot (2880\u00D71800); use a point inside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixel.x) + "," + std::to_string(c.pixel.y));
        const auto r = resolve(desk, Target::point(c.pixel), &look, false);
        if (c.global) {
            ASSERT_TRUE(r.resolved) << r.failure;
            EXPECT_EQ(r.resolved->point, *c.global);
            EXPECT_TRUE(r.resolved->hasPoint);
            EXPECT_TRUE(r.resolved->label.empty());
            // Without a hit test nothing is asked of the accessibility tree, so the result is a
            // bare point with neither element nor label.
            EXPECT_FALSE(r.resolved->element);
        } else {
            EXPECT_EQ(r.failure, c.failure);
        }
    }
    // An image side of 0 maps that axis at scale 1.
    look.map = ToviCore::ScreenMap{Rect{0, 0, 1440, 900}, 0, 1800};
    // The x side has length 0, so pixel 1 stays 1 and no division by zero takes place. The y side
    // still scales: 1000 * 900 / 1800 = 500.
    EXPECT_EQ(resolve(desk, Target::point(1, 1000), &look, false).resolved->point, (Point{1, 500}));
    // A pixel has a meaning only through the map of its look. Elements can fall back on the newest
    // look when none is given; points cannot.
    EXPECT_EQ(resolve(desk, Target::point(1, 1), nullptr).failure,
              "a point needs the screenshot it was read from; look at the screen first");
    // A target given by description is not searched for here: the refusal quotes the words and
    // asks for an id.
    EXPECT_EQ(resolve(desk, Target::named("the blue button"), &look).failure,
              "\"the blue button\" was not matched to an element on screen; look again and use its id");
}

TEST(PointTargets, AHitElementMustHoldThePoint) {
    ActDesk desk(Testing::mailScene());
    const auto look = desk.look();
    const auto reply = resolve(desk, at(look, 150, 150), &look);
    ASSERT_TRUE(reply.resolved) << reply.failure;
    EXPECT_EQ(reply.resolved->element, desk.sim->axElement("reply"));
    EXPECT_EQ(reply.resolved->frame, (Rect{120, 140, 60, 24}));
    EXPECT_EQ(reply.resolved->role, "AXButton");
    EXPECT_EQ(reply.resolved->pid, desk.pid("mail"));
    // resolvedTop records which window lay on top at the point when it was resolved, as process id
    // and window number.
    EXPECT_EQ(reply.resolved->resolvedTop, (WindowRef{desk.pid("mail"), 412}));
    // The element says its frame begins 1 point right of the point: kept; 2 points: dropped.
    const auto edge = resolve(desk, at(look, 600.5, 150), &look);
    // The point at 600.5 lies just outside the frame the element reports, but within the slack of
    // 1, so the element is kept.
    EXPECT_EQ(edge.resolved->element, desk.sim->axElement("edge"));
    const auto off = resolve(desk, at(look, 680.5, 150), &look);
    ASSERT_TRUE(off.resolved) << off.failure;
    // A hit whose frame begins 2 points away is dropped, not refused. The target still resolves as
    // a bare point, without the frame of something that does not hold it.
    EXPECT_FALSE(off.resolved->element);
    EXPECT_FALSE(off.resolved->frame);
    // No hit test: no element.
    EXPECT_FALSE(resolve(desk, at(look, 150, 150), &look, false).resolved->element);
}

// The app that is in front decides. If the look's app is behind, activating it can uncover the
// window. If it is in front already and still covered, activating would change nothing, so the
// resolver refuses.
TEST(PointTargets, ACoveredWindowIsBroughtForwardUnlessItsAppIsInFront) {
    ActDesk desk(Testing::mailScene());
    const auto look = desk.look();
    const auto mail = desk.pid("mail"), notes = desk.pid("notes");
    desk.sim->apply(ToviSim::Effect::activateApp("notes"));  // Notes now covers part of Mail's window
    const auto covered = resolve(desk, at(look, 450, 243), &look);
    ASSERT_TRUE(covered.resolved) << covered.failure;
    EXPECT_EQ(covered.resolved->pid, mail);
    // expectedTop names the Mail window that must be on top before acting, and resolvedTop the
    // Notes window that is there now. The two differ exactly because Mail has yet to be brought
    // forward.
    EXPECT_EQ(covered.resolved->expectedTop, (WindowRef{mail, 412}));
    EXPECT_EQ(covered.resolved->resolvedTop, (WindowRef{notes, 500}));
    // The element is asked of Mail alone, not of the window on top.
    ASSERT_TRUE(covered.resolved->element);
    EXPECT_EQ(ToviAX::AX::pid(*covered.resolved->element), mail);

    // Mail in front again, but another app's window on top there: the screen changed.
    desk.sim->apply(ToviSim::Effect::activateApp("mail"));
    // Puts a foreign window ahead of the other rows. It spans x 400 to 600 and y 200 to 300, so it
    // covers (450, 243) but not (150, 150), which the last check uses.
    desk.rows->front = {windowRow(7700, 7700, P::makeRect(400, 200, 200, 100), 0, 1, "Popup")};
    EXPECT_EQ(resolve(desk, at(look, 450, 243), &look).failure,
              "the screen changed since I looked (another window is on top there now); look again");
    EXPECT_TRUE(resolve(desk, at(look, 150, 150), &look).resolved);  // elsewhere Mail is still on top
}

TEST(PointTargets, LooksWithoutARecordOfWindows) {
    ActDesk desk(Testing::mailScene());
    const auto mail = desk.pid("mail"), notes = desk.pid("notes");
    // An app-only look (id 0) keeps no snapshot: only the look's app may be on top.
    ToviCore::Observation appOnly;
    appOnly.app = ToviCore::AppInfo{"Mail", "com.apple.mail", mail};
    // Image and display have the same size here, so pixels equal global points.
    appOnly.map = ToviCore::ScreenMap{Rect{0, 0, 1440, 900}, 1440, 900};
    desk.actuator->observeForActivations(0);
    EXPECT_EQ(resolve(desk, Target::point(150, 150), &appOnly, false).resolved->pid, mail);
    // At (850, 300) a window of another app lies on top. With no snapshot to compare against, the
    // owner's process id is all there is to judge by.
    EXPECT_EQ(resolve(desk, Target::point(850, 300), &appOnly, false).failure,
              "the screen changed since I looked (another window is on top there now); look again");

    // A stored look that recorded no windows: an app activated during it may be on top too.
    auto stored = storedLook(9200, mail, {});
    // Starts noting activations for look 9200. The order matters: noteActivated below counts for
    // that look because observation has begun.
    desk.actuator->observeForActivations(9200);
    EXPECT_FALSE(resolve(desk, Target::point(1700, 600), &stored, false).resolved);
    // The pixel (1700, 600) maps to (850, 300), the place refused above. Once Notes is noted as
    // activated since the look, its window there is expected, and the same target resolves to its
    // process.
    desk.actuator->noteActivated(notes);
    const auto activated = resolve(desk, Target::point(1700, 600), &stored, false);
    ASSERT_TRUE(activated.resolved) << activated.failure;
    EXPECT_EQ(activated.resolved->pid, notes);

    // A recorded window number of 0 agrees with any.
    auto unnumbered = storedLook(
        9201, mail, {},
        {Registry::WindowRecord{.pid = mail, .windowNumber = 0, .frame = P::makeRect(100, 100, 700, 500), .layer = 0}});
    // Pixel (300, 300) is global (150, 150), inside the recorded frame. The live window has a real
    // number, 412, so a strict comparison with 0 would wrongly report a changed screen.
    EXPECT_EQ(resolve(desk, Target::point(300, 300), &unnumbered, false).resolved->pid, mail);
}

TEST(PointTargets, TheDockIsNeverPressedByPosition) {
    ActDesk desk(Testing::mailScene());
    const auto look = desk.look();
    const auto mailTile = at(look, 99, 865), trash = at(look, 223, 865);
    // Joins the names in the order of the look's Dock list, as the refusal lists them. The
    // assertion after it makes sure that list is not empty, or the expected sentence would end in
    // nothing.
    std::string names;
    for (const auto& name : look.dock) names += (names.empty() ? "" : ", ") + name;
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(resolve(desk, mailTile, &look).failure,
              "that point is on the Dock (Mail); Lanternfly never clicks the Dock by position. To open or switch "
              "to an app use open with its name. Dock: " +
                  names);
    // Reading or scrolling there is no press: the Dock's element is the target.
    const auto read = resolve(desk, mailTile, &look, true, DockPointUse::other);
    ASSERT_TRUE(read.resolved) << read.failure;
    EXPECT_EQ(roleOf(read.resolved->element), "AXDockItem");
    // The same point that a press is refused gives the tile itself, so the refusal depends on the
    // use passed in, not on the place.
    EXPECT_EQ(read.resolved->element, desk.sim->axElement("dock.Mail"));
    // The Trash is no app.
    EXPECT_EQ(resolve(desk, trash, &look).resolved->element, desk.sim->axElement("dock.Trash"));
    // In the companion mode the sentence names neither the tile nor the Dock.
    desk.actuator->updateSettings([&](ActuatorSettings& s) { s.companionPID = desk.pid("mail"); });
    // The list of names from the look is left out as well, so the message carries nothing read
    // from the Dock.
    EXPECT_EQ(resolve(desk, mailTile, &look).failure,
              "that point is on the Dock; Lanternfly never clicks the Dock by position. To open or switch to an "
              "app use open with its name");
    // Restores the ordinary mode before the next part, which must not be decided by the companion
    // setting.
    desk.actuator->updateSettings([&](ActuatorSettings& s) { s.companionPID.reset(); });

    // Under one of the program's own windows no Dock check is made, and the system-wide lookup is skipped.
    const P::Rect panel = P::makeRect(60, 840, 100, 50);
    // The program's own window is set up in both places where the resolver can learn of it: the
    // window list and the ownWindows callback. The panel spans x 60 to 160 and y 840 to 890, so it
    // covers the Mail tile at (99, 865).
    desk.rows->front = {windowRow(ActDesk::ownPID, 7800, panel, 3, 1, "Lanternfly")};
    desk.actuator->updateSettings([](ActuatorSettings& s) {
        s.ownWindows = [] { return std::vector<Rect>{{60, 840, 100, 50}}; };
    });
    const auto own = resolve(desk, mailTile, &look);
    ASSERT_TRUE(own.resolved) << own.failure;
    // The target resolves, where the bare Dock tile was refused, and the flag tells the caller
    // that one of the program's windows lies over the point.
    EXPECT_TRUE(own.resolved->underOwnWindow);
    EXPECT_FALSE(own.resolved->element);  // Mail has nothing there
}

}  // namespace
}  // namespace ToviAct
