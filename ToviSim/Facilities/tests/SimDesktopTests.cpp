/*
 * Drives a simulated Mac desktop through its facilities (accessibility, events, workspace, hot
 * keys, audio, system programs) and compares what they answer with the state the simulation itself
 * reports. Input goes in as events from a marked source, as accessibility calls, or as acts of the
 * simulated person; results are read back through the facilities or straight from the SimDesktop.
 * Time comes from a ManualClock that the tests advance by hand, so a call that waits runs in the
 * background while the test moves the clock. Tests that need their own scene build it first and
 * then construct a SimDesktop from it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include <unistd.h>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Library/Scenes.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

// Stamped on the events made from the fixture's source. It has to differ from 0, because the
// simulated person's events carry 0 as user data and the tap test tells the two apart by this
// value alone.
constexpr std::int64_t kMarker = 0x546F7669;

// Gives each test a fresh workday scene, a clock of its own and a marked event source. The helpers
// act through desktop(), the facility set that scoped puts in place, while sim is there to arrange
// conditions and look at results from behind the facilities.
class SimWorkday : public ::testing::Test {
protected:
    SimWorkday() : sim(clock, Scenes::workday()), scoped(sim.desktop()) {
        // This runs in the constructor body because desktop() may be used only once scoped has
        // been built. The value() call assumes the source is granted, which the workday scene's
        // permissions allow.
        source = desktop().events().createEventSource(-1).value();
        source.userData = kMarker;
    }

    Accessibility& ax() { return desktop().accessibility(); }
    std::string str(const Element& e, std::string_view attribute) {
        auto r = ax().copyAttributeValue(e, attribute);
        return r.ok() && r.value && r.value->as<std::string>() ? *r.value->as<std::string>() : "<none>";
    }
    // Posts one move and then a down and an up per click, with the click state counting from 1. A
    // single click is therefore 3 events, and clicks = 2 gives 5: move, down 1, up 1, down 2, up
    // 2. Tests that count posted events depend on this.
    void click(Point p, int clicks = 1) {
        Event move = makeMouseEvent(&source, EventType::mouseMoved, p, MouseButton::left);
        desktop().events().post(EventTapLocation::hid, move);
        for (int i = 1; i <= clicks; ++i)
            for (auto type : {EventType::leftMouseDown, EventType::leftMouseUp}) {
                Event e = makeMouseEvent(&source, type, p, MouseButton::left);
                e.setIntegerField(EventField::mouseEventClickState, i);
                desktop().events().post(EventTapLocation::hid, e);
            }
    }
    // Posts two events, the down and then the up, both with the same flags. The flags are
    // assigned, not merged, so whatever makeKeyboardEvent put there is replaced.
    void key(std::uint16_t code, std::uint64_t flags = 0) {
        for (bool down : {true, false}) {
            Event e = makeKeyboardEvent(&source, code, down);
            e.flags = flags;
            desktop().events().post(EventTapLocation::hid, e);
        }
    }
    // Puts the whole text on a single key-down event with no key-up, so it counts as one posted
    // event however long the text is. The key code 0 is only a carrier: the attached string is
    // what gets typed.
    void typeUnicode(const std::string& text) {
        Event e = makeKeyboardEvent(&source, 0, true);
        setUnicodeString(e, text);
        desktop().events().post(EventTapLocation::hid, e);
    }
    // Reads the frame at the moment of the call, so a click follows an element that has moved. The
    // key must name an element of the scene that has a frame; neither is checked here.
    Point centerOf(const std::string& key) { return sim.element(key)->frame->center(); }

    // The declaration order matters. sim takes the clock, scoped takes sim's desktop, and the
    // constructor makes source through scoped, so each member must be built before the next.
    // Destruction runs in reverse, which keeps the clock alive until sim is gone.
    ToviTesting::ManualClock clock;
    SimDesktop sim;
    ScopedDesktop scoped;
    EventSource source;
};

TEST_F(SimWorkday, ReadsClicksTypesAndFiresShortcutsWithEveryEventMarked) {
    // The tree through the facility.
    const pid_t32 editor = *sim.pidOf("editor");
    ASSERT_EQ(desktop().workspace().frontmostApplication()->pid, editor);
    Element app = ax().applicationElement(editor);
    auto windows = ax().copyAttributeValue(app, AXAttr::windows);
    ASSERT_TRUE(windows.ok());
    ASSERT_EQ(windows.value->as<AttributeValue::Array>()->size(), 1u);  // the sheet is not shown yet
    Element doc = *windows.value->as<AttributeValue::Array>()->front().as<Element>();
    EXPECT_EQ(str(doc, AXAttr::title), "Notes");
    EXPECT_EQ(str(doc, AXAttr::subrole), "AXStandardWindow");
    auto bar = ax().copyAttributeValue(app, AXAttr::menuBar);
    ASSERT_TRUE(bar.ok());
    EXPECT_EQ(str(*bar.value->as<Element>(), AXAttr::role), "AXMenuBar");
    Element browserApp = ax().applicationElement(*sim.pidOf("browser"));
    // The hit test is asked of the browser's own application element, so it is answered from the
    // browser's tree although the editor is the frontmost app.
    auto web = ax().copyElementAtPosition(browserApp, 700, 500);
    ASSERT_TRUE(web.ok());
    EXPECT_EQ(str(*web.value, AXAttr::role), "AXWebArea");
    auto dockTiles = ax().copyAttributeValue(sim.axElement("dock.list"), AXAttr::children);
    ASSERT_TRUE(dockTiles.ok());
    EXPECT_EQ(dockTiles.value->as<AttributeValue::Array>()->size(), 6u);  // five apps and the Trash

    // A click at the Save button's frame shows the save sheet.
    click(centerOf("editor.save"));
    EXPECT_TRUE(sim.window("editor.saveSheet")->onScreen);
    click(centerOf("editor.saveCancel"));
    EXPECT_FALSE(sim.window("editor.saveSheet")->onScreen);

    // Unicode text at the selection of the focused text area.
    typeUnicode(" wörld 🙂 e\u0301");
    // The last character is written as e followed by the combining accent U+0301, two code points
    // that form one visible character. The insertion must keep them as they were typed, since the
    // next step deletes them as one.
    EXPECT_EQ(*sim.element("editor.body")->value->as<std::string>(), "Hello wörld 🙂 e\u0301");
    key(51);  // Delete takes the whole e + combining accent
    EXPECT_EQ(*sim.element("editor.body")->value->as<std::string>(), "Hello wörld 🙂 ");

    // ⌘S fires File ▸ Save…
    key(1, EventFlags::command);
    EXPECT_TRUE(sim.window("editor.saveSheet")->onScreen);

    // Everything the test did up to here is in this list, because each helper posts at the HID
    // tap. The count adds up as 3 events for each of the two clicks, 1 for the Unicode text, and 2
    // for each of the two keys: 3 + 3 + 1 + 2 + 2 = 11. A change to a helper or an added step
    // changes it.
    const auto events = sim.postedEvents();
    ASSERT_EQ(events.size(), 11u);
    for (const auto& e : events) {
        EXPECT_EQ(e.event.integerField(EventField::eventSourceUserData), kMarker);
        EXPECT_FALSE(e.byPerson);
        // A pid is recorded only for events aimed at one process, as postToPid does, so events
        // that went through the HID tap carry none.
        EXPECT_FALSE(e.pid);
    }
}

TEST_F(SimWorkday, ClickingAnotherAppsWindowBringsItForward) {
    const pid_t32 browser = *sim.pidOf("browser");
    // Part of the browser window shows left of the editor.
    click({150, 400});
    EXPECT_EQ(sim.frontmostPid(), browser);
    EXPECT_EQ(sim.windowsFrontToBack().front().key, "dock.window");  // the Dock's row floats above
    EXPECT_EQ(sim.windowsFrontToBack()[1].key, "browser.window");
    click(centerOf("browser.address"));
    EXPECT_TRUE(sim.element("browser.address")->focused);
    // Typing replaces the selection, so the old address has to be selected first. The URL checked
    // after Return equals the typed text alone, which holds only if the range from 0 with length
    // 20 covers the whole old address.
    ASSERT_EQ(ax().setAttributeValue(sim.axElement("browser.address"), AXAttr::selectedTextRange,
                                     AttributeValue(TextRange{0, 20})),
              AXErrors::success);
    typeUnicode("https://lanternfly.example/");
    key(36);
    EXPECT_EQ(sim.element("browser.web")->url, "https://lanternfly.example/");
    // A web field takes the accessibility write and keeps its value.
    Element search = sim.axElement("browser.search");
    // The write reports success although the field's value stays empty, so the error code alone
    // does not prove that a value has changed. The next line has to read it back from the
    // simulation.
    EXPECT_EQ(ax().setAttributeValue(search, AXAttr::value, AttributeValue("cats")), AXErrors::success);
    EXPECT_EQ(*sim.element("browser.search")->value->as<std::string>(), "");
}

// A line break typed is Return: the field's default action, then the keys after it go where the keyboard is.
TEST_F(SimWorkday, ALineBreakTypedIntoAFieldIsItsReturn) {
    click({150, 400});
    click(centerOf("browser.address"));
    // Unlike the web field in the test above, the address field does accept an accessibility
    // write. It is emptied so that the text typed next is the whole address and not an addition to
    // the old one.
    ASSERT_EQ(ax().setAttributeValue(sim.axElement("browser.address"), AXAttr::value, AttributeValue("")),
              AXErrors::success);
    typeUnicode("https://lanternfly.example/\n");
    EXPECT_EQ(sim.element("browser.web")->url, "https://lanternfly.example/");
    EXPECT_EQ(*sim.element("browser.address")->value->as<std::string>(), "https://lanternfly.example/");
    // In the terminal's text view, Return runs the line typed before it.
    ASSERT_EQ(ax().setAttributeValue(ax().applicationElement(*sim.pidOf("terminal")), AXAttr::frontmost,
                                     AttributeValue(true)),
              AXErrors::success);
    // One event carries both lines. The line break runs "ls", which prints "done" and a new
    // prompt; "clear" has no line break after it, so it stays on the prompt unrun.
    typeUnicode("ls\nclear");
    EXPECT_EQ(*sim.element("terminal.screen")->value->as<std::string>(),
              "person@mac ~ % ls\ndone\nperson@mac ~ % clear");
}

TEST_F(SimWorkday, TapsSeeTheAgentsMarkedEventsAndThePersonsUnmarkedOnes) {
    // The tap's callback runs on the serial queue below while the test body reads the same vector,
    // so both sides take this lock.
    std::mutex m;
    std::vector<std::pair<std::uint32_t, std::int64_t>> seen;
    auto tap = desktop().events().createListenOnlyTap(EventTapLocation::session, ~std::uint64_t{0},
                                                      [&](std::uint32_t type, const Event& e) {
                                                          std::lock_guard lock(m);
                                                          seen.emplace_back(type, e.userData());
                                                      });
    ASSERT_TRUE(tap);
    ToviPlatform::SerialQueue loop("tovi.test.tap");
    // The tap hands its deliveries to this function as jobs, and each one is run on the queue.
    // Posting an event therefore does not mean the callback has run yet; flush() is what makes the
    // test wait for it.
    tap->addToRunLoop([&loop](std::function<void()> job) { loop.async(std::move(job)); });
    key(0);
    sim.person().pressKey(53);
    sim.person().moveMouse({10, 10});
    loop.flush();
    std::lock_guard lock(m);
    // The agent's key gives a down and an up, the person's key another down and up, and the mouse
    // move one more: 2 + 2 + 1 = 5. Entry 3, the person's key-up, is covered by the count only.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], (std::pair<std::uint32_t, std::int64_t>{EventType::keyDown, kMarker}));
    EXPECT_EQ(seen[1], (std::pair<std::uint32_t, std::int64_t>{EventType::keyUp, kMarker}));
    EXPECT_EQ(seen[2], (std::pair<std::uint32_t, std::int64_t>{EventType::keyDown, 0}));
    EXPECT_EQ(seen[4], (std::pair<std::uint32_t, std::int64_t>{EventType::mouseMoved, 0}));
    // An event posted to one process does not pass the session's taps.
    desktop().events().postToPid(*sim.pidOf("terminal"), makeKeyboardEvent(&source, 0, true));
    loop.flush();
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(SimWorkday, HotKeysTakenByAnotherAppGiveTheSystemsStatusAndFireForThePerson) {
    // The combination is taken before the test registers anything, so the first registration below
    // collides with it. The second uses the same key with another modifier and succeeds: key and
    // modifiers together decide a collision.
    sim.takeHotKey({49, CarbonModifier::controlKey, "Spotlight"});
    auto& hk = desktop().hotKeys();
    EXPECT_EQ(hk.registerHotKey(49, CarbonModifier::controlKey, {fourCharCode("Tovi"), 1}).status,
              HotKeyStatus::eventHotKeyExistsErr);
    auto mine = hk.registerHotKey(49, CarbonModifier::optionKey, {fourCharCode("Tovi"), 2});
    ASSERT_EQ(mine.status, HotKeyStatus::noErr);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heard;
    hk.installHandler([&](std::uint32_t kind, HotKeyID id) {
        heard.emplace_back(kind, id.id);
        return HotKeyStatus::noErr;
    });
    // Kept for comparison after the press. If the hot key leaked through to the frontmost app, the
    // editor's text would be where it showed.
    const std::string before = *sim.element("editor.body")->value->as<std::string>();
    sim.person().pressHotKey(49, CarbonModifier::optionKey);
    // One press by the person reaches the handler twice, as kind 5 and then kind 6. Both carry id
    // 2 from the registration that succeeded; id 1, which was refused, never appears.
    EXPECT_EQ(heard, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 2}, {6, 2}}));
    EXPECT_EQ(*sim.element("editor.body")->value->as<std::string>(), before);  // the app never saw it
}

TEST_F(SimWorkday, SlowAppsAnswerWithinTheTimeoutAndHungOnesFailAfterIt) {
    sim.setResponseDelay("terminal", 0.1);
    Element term = ax().applicationElement(*sim.pidOf("terminal"));
    ax().setMessagingTimeout(term, 0.25f);
    // The read blocks until the simulated app answers, and only this test moves the clock, so it
    // has to run in the background. Called directly it would wait for an advance that never comes.
    auto slow = ToviTesting::runAsync([&] { return ax().copyAttributeValue(term, AXAttr::title).error; });
    // Wait until the read is really asleep on the clock before advancing. If the clock moved
    // first, the read would start its 0.1 s afterwards and nothing would wake it. The same order
    // is kept around each background read in these tests.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.1);
    ASSERT_TRUE(ToviTesting::settles(slow));
    EXPECT_EQ(slow.get(), AXErrors::success);

    // The delay is cleared first so that the time-out alone decides when the next read ends.
    sim.setResponseDelay("terminal", 0);
    sim.setHung("terminal", true);
    auto batch = ToviTesting::runAsync([&] {
        return ax().copyMultipleAttributeValues(term, {"AXRole", "AXTitle"}).error;
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    // The two advances meet the 0.25 s time-out exactly: at 0.249 the read must still be asleep,
    // and the last 0.001 must end it. An early failure would show as a sleeper count of 0.
    clock.advance(0.249);
    EXPECT_EQ(clock.sleeperCount(), 1u) << "answered before the time-out";
    clock.advance(0.001);
    ASSERT_TRUE(ToviTesting::settles(batch));
    EXPECT_EQ(batch.get(), AXErrors::cannotComplete);
}

// Several elements read at once: a slow app answers them all in one
// answer's time, each as it answers alone; a hung one times them all out
// at the shortest of their time-outs.
TEST_F(SimWorkday, ElementsReadTogetherCostOneAnswer) {
    Element term = ax().applicationElement(*sim.pidOf("terminal"));
    const auto windows = ax().copyAttributeValue(term, AXAttr::windows);
    ASSERT_TRUE(windows.ok());
    std::vector<Element> elements{term};
    for (const auto& w : *windows.value->as<AttributeValue::Array>()) elements.push_back(*w.as<Element>());
    // With a single element the test would prove nothing about sharing, so at least the app and
    // one of its windows are required.
    ASSERT_GE(elements.size(), 2u);
    // The made-up attribute is there so that the comparison also covers a name the app does not
    // support, not just values.
    const std::vector<std::string> names{"AXRole", "AXTitle", "AXNoSuchAttribute"};
    std::vector<AXResult<AttributeValue::Array>> alone;
    // The baseline is read before any delay is set. These calls run on the test's own thread,
    // where a delayed answer would block with nobody left to advance the clock.
    for (const auto& e : elements) alone.push_back(ax().copyMultipleAttributeValues(e, names));
    for (const auto& e : elements) ax().setMessagingTimeout(e, 0.25f);
    sim.setResponseDelay("terminal", 0.1);
    const double start = clock.now();
    auto together = ToviTesting::runAsync([&] { return ax().copyMultipleAttributeValuesOfElements(elements, names); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.1);
    ASSERT_TRUE(ToviTesting::settles(together));
    const auto read = together.get();
    // The whole read takes 0.1 s however many elements are in it. Asking one after another would
    // take 0.1 s for each, so 0.2 s for an app and one window, and the single advance above would
    // not have finished it.
    EXPECT_DOUBLE_EQ(clock.now() - start, 0.1);
    ASSERT_EQ(read.size(), elements.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].error, alone[i].error) << i;
        EXPECT_EQ(read[i].value, alone[i].value) << i;
    }

    sim.setResponseDelay("terminal", 0);
    sim.setHung("terminal", true);
    // Only the last element gets the shorter time-out; the others keep 0.25. An advance of 0.1
    // then has to end the read for all of them, wherever in the list the shortest time-out stands.
    ax().setMessagingTimeout(elements.back(), 0.1f);
    auto hung = ToviTesting::runAsync([&] { return ax().copyMultipleAttributeValuesOfElements(elements, names); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.1);
    ASSERT_TRUE(ToviTesting::settles(hung));
    for (const auto& r : hung.get()) EXPECT_EQ(r.error, AXErrors::cannotComplete);
}

TEST_F(SimWorkday, ActivationThatDoesNotTakeAndActivationThatTakesLate) {
    auto& ws = desktop().workspace();
    const pid_t32 terminal = *sim.pidOf("terminal");
    sim.setActivationRefused("terminal", true);
    // activate() returns true even though the app does not come forward, so its result says only
    // that the request was accepted. Whether it took has to be read from frontmostApplication().
    EXPECT_TRUE(ws.activate(terminal, ActivationOptions::none));
    EXPECT_NE(ws.frontmostApplication()->pid, terminal);
    sim.setActivationRefused("terminal", false);
    sim.setActivationDelay("terminal", 0.3);
    EXPECT_TRUE(ws.activate(terminal, ActivationOptions::none));
    // The delay counts from the second activate() call. At 0.299 the old app is still in front,
    // and the step to 0.3 brings the terminal forward without another request.
    clock.advance(0.299);
    EXPECT_NE(ws.frontmostApplication()->pid, terminal);
    clock.advance(0.001);
    EXPECT_EQ(ws.frontmostApplication()->pid, terminal);
}

TEST_F(SimWorkday, LaunchingAnInstalledAppCompletesWithItsPid) {
    auto& ws = desktop().workspace();
    EXPECT_TRUE(ws.runningApplications("com.apple.mail").empty());
    auto path = ws.applicationPath("com.apple.mail");
    ASSERT_EQ(path, "/Applications/Mail.app");
    // The optional separates a completion that was never called from one that was called with a
    // failure. It is checked straight after openApplication() with no clock advance, so here the
    // completion has to arrive before that call returns.
    std::optional<OpenOutcome> outcome;
    std::vector<std::string> launched;
    // The observer goes in before the app is opened; added later, it would miss the launch it is
    // meant to record.
    ws.addObserver(WorkspaceNotification::didLaunchApplication,
                   [&](const RunningApplication& a) { launched.push_back(*a.bundleIdentifier); });
    ws.openApplication(*path, OpenConfiguration{}, [&](OpenOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome && outcome->pid);
    EXPECT_EQ(ws.frontmostApplication()->pid, *outcome->pid);
    EXPECT_EQ(launched, std::vector<std::string>{"com.apple.mail"});
    std::optional<OpenOutcome> missing;
    ws.openApplication("/Applications/Nothing.app", OpenConfiguration{}, [&](OpenOutcome o) { missing = o; });
    ASSERT_TRUE(missing);
    // A bundle that does not exist still completes, with an error in place of a pid. A caller
    // waiting for the completion is not left hanging.
    EXPECT_FALSE(missing->pid);
    EXPECT_TRUE(missing->error);
    EXPECT_TRUE(ws.terminate(*outcome->pid));
    // processExists() returns an errno value and not a truth value: ESRCH is the POSIX code for no
    // such process, so a non-zero result here means that the app is gone.
    EXPECT_EQ(ws.processExists(*outcome->pid), ESRCH);
}

TEST_F(SimWorkday, MenusOpenLazilyAndRowsSelectAndDisclose) {
    Element app = ax().applicationElement(*sim.pidOf("editor"));
    auto bar = *ax().copyAttributeValue(app, AXAttr::menuBar).value->as<Element>();
    auto items = *ax().copyAttributeValue(bar, AXAttr::children).value->as<AttributeValue::Array>();
    ASSERT_GE(items.size(), 4u);
    Element file = *items[2].as<Element>();  // after the Apple menu and the app menu
    EXPECT_EQ(str(file, AXAttr::title), "File");
    // A closed menu has no children to read. Code that looks for a menu item must press the menu
    // bar item first and read the children again, as the next steps do.
    EXPECT_TRUE(ax().copyAttributeValue(file, AXAttr::children).value->as<AttributeValue::Array>()->empty());
    ASSERT_EQ(ax().performAction(file, AXAction::press), AXErrors::success);
    auto menu = *ax().copyAttributeValue(file, AXAttr::children).value->as<AttributeValue::Array>();
    ASSERT_EQ(menu.size(), 1u);
    auto entries =
        *ax().copyAttributeValue(*menu[0].as<Element>(), AXAttr::children).value->as<AttributeValue::Array>();
    EXPECT_EQ(str(*entries[0].as<Element>(), AXAttr::menuItemCmdChar), "S");
    // The open menu is a window row of its app at the pop-up menu layer.
    auto rows = *desktop().windows().copyWindowInfo(WindowListOption::onScreenOnly);
    EXPECT_EQ(rows.front().at("kCGWindowLayer").number(), 101);
    // Key 53 is Escape. It closes the menu, and the children vanish again, so elements taken from
    // the open menu should not be relied on past this point.
    key(53);
    EXPECT_TRUE(ax().copyAttributeValue(file, AXAttr::children).value->as<AttributeValue::Array>()->empty());

    Element docs = sim.axElement("finder.row.Documents");
    EXPECT_EQ(ax().setAttributeValue(docs, AXAttr::selected, AttributeValue(true)), AXErrors::success);
    EXPECT_TRUE(sim.element("finder.row.Documents")->selected);
    EXPECT_EQ(ax().setAttributeValue(docs, AXAttr::disclosing, AttributeValue(true)), AXErrors::success);
    EXPECT_EQ(sim.element("finder.row.Documents")->disclosing, true);
    auto selected = ax().copyAttributeValue(sim.axElement("finder.outline"), AXAttr::selectedRows);
    ASSERT_EQ(selected.value->as<AttributeValue::Array>()->size(), 1u);
    // Elements compare by what they refer to: the row taken from the outline's answer equals the
    // one obtained by key.
    EXPECT_EQ(*selected.value->as<AttributeValue::Array>()->front().as<Element>(), docs);
}

TEST_F(SimWorkday, UnsupportedAttributesAndDeniedTrustAreErrorsNotValues) {
    sim.setUnsupported("editor.body", "AXValue");
    Element body = sim.axElement("editor.body");
    EXPECT_EQ(ax().copyAttributeValue(body, AXAttr::value).error, AXErrors::attributeUnsupported);
    // One unsupported attribute does not fail the batch. The call succeeds, and each slot answers
    // for its own name: slot 1 holds an error value, slot 2 holds AXNull. Slots keep the order in
    // which the names were asked for, so they are read by index.
    auto batch = ax().copyMultipleAttributeValues(body, {"AXRole", "AXValue", "AXHelp"});
    ASSERT_TRUE(batch.ok());
    EXPECT_EQ((*batch.value)[1].as<AXErrorValue>()->code, AXErrors::attributeUnsupported);
    EXPECT_TRUE((*batch.value)[2].is<AXNull>());  // supported, no value
    PermissionsSpec none{.accessibility = false, .listenEvents = false, .postEvents = false};
    // Permissions can change while the desktop is running. The element and the event source
    // obtained earlier stay in the caller's hands, but calls made with them are refused from here
    // on.
    sim.setPermissions(none);
    EXPECT_EQ(ax().copyAttributeValue(body, AXAttr::role).error, AXErrors::apiDisabled);
    EXPECT_FALSE(desktop().events().createListenOnlyTap(EventTapLocation::session, ~0ull, [](auto, const auto&) {}));
    EXPECT_FALSE(desktop().events().preflightPostEventAccess());
    const std::string before = *sim.element("editor.body")->value->as<std::string>();
    // Posting without permission reports nothing to the caller; the event simply has no effect.
    // Only the unchanged text shows that it was dropped, which is why preflightPostEventAccess()
    // matters.
    typeUnicode("dropped");
    EXPECT_EQ(*sim.element("editor.body")->value->as<std::string>(), before);
}

// An answer as late as the time-out is too late, whatever float the time-out was given in.
TEST_F(SimWorkday, AnAnswerAsLateAsTheTimeOutIsTooLate) {
    sim.setResponseDelay("terminal", 0.3);
    Element term = ax().applicationElement(*sim.pidOf("terminal"));
    // As a double, 0.3f is about 0.300000012, slightly more than 0.3. Compared as it stands, an
    // answer at 0.3 would count as in time; the test requires the two to be treated as the same
    // moment, and a tie goes to the time-out.
    ax().setMessagingTimeout(term, 0.3f);
    auto late = ToviTesting::runAsync([&] { return ax().copyAttributeValue(term, AXAttr::title).error; });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.3);
    ASSERT_TRUE(ToviTesting::settles(late));
    EXPECT_EQ(late.get(), AXErrors::cannotComplete);
    sim.setResponseDelay("terminal", 0.299);
    auto inTime = ToviTesting::runAsync([&] { return ax().copyAttributeValue(term, AXAttr::title).error; });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.299);
    ASSERT_TRUE(ToviTesting::settles(inTime));
    EXPECT_EQ(inTime.get(), AXErrors::success);
}

// A pop-up's options are chosen from its open menu only; a disabled pop-up opens none and takes none.
TEST(SimControls, ADisabledPopUpCannotBePressedNorItsOptionsChosen) {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Form", "org.lanternfly.form", "form"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Form", makeRect(100, 100, 600, 400), "form.window"));
    // Builds two pop-ups that differ only in key, enabled state and position, so a different
    // result further down can come only from the enabled state.
    for (const auto& [key, enabled, y] : {std::tuple{"size", true, 140.0}, std::tuple{"locked", false, 180.0}}) {
        auto popUp = NodeSpec::popUpButton("Size", "Medium", {}).withKey(key).withFrame(makeRect(120, y, 160, 24));
        popUp.enabled = enabled;
        auto menu = NodeSpec::make(std::string(AXRoles::menu));
        // A menu in the scene starts closed by being hidden. Its options already exist and can be
        // addressed by key, which is what lets the test press one while the menu is closed.
        menu.hidden = true;
        for (const char* option : {"Small", "Medium", "Large"})
            menu.add(NodeSpec::menuItem(option).withKey(std::string(key) + "." + option));
        popUp.add(std::move(menu));
        w.add(std::move(popUp));
    }
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    Accessibility& ax = sim.desktop()->accessibility();
    auto shows = [&](const std::string& key) { return *sim.element(key)->value->as<std::string>(); };
    // Tells an open menu by the pop-up having children, since a closed menu is not listed among
    // them. A failed read counts as closed.
    auto menuOpen = [&](const std::string& key) {
        auto children = ax.copyAttributeValue(sim.axElement(key), AXAttr::children);
        return children.ok() && !children.value->as<AttributeValue::Array>()->empty();
    };

    // The disabled one: pressed, asked for its menu or clicked, it opens nothing.
    EXPECT_NE(ax.performAction(sim.axElement("locked"), AXAction::press), AXErrors::success);
    EXPECT_NE(ax.performAction(sim.axElement("locked"), AXAction::showMenu), AXErrors::success);
    // The third way in is a real click by the person, which goes through event handling and not
    // through the accessibility action, so the disabled state has to be respected on both paths.
    sim.person().click(sim.element("locked")->frame->center());
    EXPECT_FALSE(menuOpen("locked"));
    // Nor does one of its options, pressed where it lies hidden, choose anything.
    (void)ax.performAction(sim.axElement("locked.Large"), AXAction::press);
    EXPECT_EQ(shows("locked"), "Medium");

    // An enabled pop-up's option is chosen from its open menu, not from the closed one.
    (void)ax.performAction(sim.axElement("size.Large"), AXAction::press);
    EXPECT_EQ(shows("size"), "Medium");
    // The order is the rule under test: press the pop-up, see its menu open, then press the
    // option. The same option press that did nothing a moment ago now sets the value, and choosing
    // also closes the menu.
    ASSERT_EQ(ax.performAction(sim.axElement("size"), AXAction::press), AXErrors::success);
    ASSERT_TRUE(menuOpen("size"));
    ASSERT_EQ(ax.performAction(sim.axElement("size.Large"), AXAction::press), AXErrors::success);
    EXPECT_EQ(shows("size"), "Large");
    EXPECT_FALSE(menuOpen("size"));
}

// A control of the scene may close whatever menu is open; other controls leave it open.
TEST(SimControls, AClosingControlClosesTheOpenMenuAndOthersLeaveItOpen) {
    Scene scene;
    auto& app = scene.addApp(AppSpec::make("Menus", "org.lanternfly.menus", "menus"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Menus", makeRect(100, 100, 600, 400), "menus.window"));
    auto menu = NodeSpec::make(std::string(AXRoles::menu));
    // Hidden until the More button's showMenu effect opens it, like the pop-up menus in the test
    // above.
    menu.hidden = true;
    menu.add(NodeSpec::menuItem("First").withKey("more.First"));
    w.add(NodeSpec::button("More")
              .withKey("more")
              .withFrame(makeRect(120, 140, 80, 30))
              .withChildren({menu})
              .on("press", Effect::showMenu()));
    // The Mark button changes the status text so that the test can tell a press that worked and
    // left the menu open from a press that did nothing at all.
    w.add(NodeSpec::button("Mark")
              .withKey("mark")
              .withFrame(makeRect(120, 300, 80, 30))
              .on("press", Effect::setValue("status", AttributeValue("marked"))));
    w.add(NodeSpec::button("Done")
              .withKey("done")
              .withFrame(makeRect(220, 300, 80, 30))
              .on("press", Effect::closeMenu()));
    w.add(NodeSpec::staticText("idle").withKey("status").withFrame(makeRect(320, 300, 200, 24)));
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    Accessibility& ax = sim.desktop()->accessibility();
    auto menuOpen = [&] {
        auto children = ax.copyAttributeValue(sim.axElement("more"), AXAttr::children);
        return children.ok() && !children.value->as<AttributeValue::Array>()->empty();
    };

    ASSERT_EQ(ax.performAction(sim.axElement("more"), AXAction::press), AXErrors::success);
    ASSERT_TRUE(menuOpen());
    ASSERT_EQ(ax.performAction(sim.axElement("mark"), AXAction::press), AXErrors::success);
    EXPECT_EQ(*sim.element("status")->value->as<std::string>(), "marked");
    EXPECT_TRUE(menuOpen());
    ASSERT_EQ(ax.performAction(sim.axElement("done"), AXAction::press), AXErrors::success);
    EXPECT_FALSE(menuOpen());
    // The button that opened the menu must not stay selected once another control has closed it,
    // so closing has to reset the opener as well as the menu.
    EXPECT_FALSE(sim.element("more")->selected);
}

// What is due 0.2 s after 0.1 s happens when the clock reads 0.3 s.
TEST(SimTimes, ADelayComesDueOnTheMillisecondItEnds) {
    // The window is due 0.2 s after the simulation starts, not when the clock reads 0.2. Starting
    // at 0.1 separates the two: after the first advance the clock reads 0.2 and the window must
    // still be off screen. In doubles 0.1 + 0.2 comes out slightly above 0.3, so a due time
    // compared without allowance could be missed by a clock that reads exactly 0.3.
    Scene scene = Scenes::workday();
    auto late = WindowSpec::make("Downloads", makeRect(100, 100, 300, 200), "late");
    late.appearAfter = 0.2;
    scene.apps[0].addWindow(late);
    ToviTesting::ManualClock clock(0.1);
    SimDesktop sim(clock, scene);
    clock.advance(0.1);
    EXPECT_FALSE(sim.window("late")->onScreen);
    clock.advance(0.1);
    EXPECT_TRUE(sim.window("late")->onScreen);
}

TEST_F(SimWorkday, LateWindowsAppearOnTheClock) {
    Scene scene = Scenes::workday();
    auto late = WindowSpec::make("Downloads", makeRect(100, 100, 300, 200), "late");
    late.appearAfter = 1.5;
    scene.apps[0].addWindow(late);
    ToviTesting::ManualClock lateClock;
    // A second simulation with its own clock, beside the fixture's. It is questioned only through
    // other, because desktop() still leads to the fixture's desktop.
    SimDesktop other(lateClock, scene);
    EXPECT_FALSE(other.window("late")->onScreen);
    lateClock.advance(1.4);
    EXPECT_FALSE(other.window("late")->onScreen);
    lateClock.advance(0.1);
    EXPECT_TRUE(other.window("late")->onScreen);
}

}  // namespace
}  // namespace ToviSim

namespace ToviSim {
namespace {

TEST(SimDetails, TapsHearTheDisabledNoticeAndTheMenuItemShowsSelectedWhileOpen) {
    ToviTesting::ManualClock clock;
    Scene scene = Scenes::workday();
    // Two entries are needed: attributes gives the app the attribute and its first value, and
    // settable allows it to be written. Only this one app gets them, so the last check of the test
    // can show that the editor does not support the name.
    scene.apps[2].attributes.emplace("AXManualAccessibility", false);
    scene.apps[2].settable.insert("AXManualAccessibility");
    SimDesktop sim(clock, scene);
    auto& ax = sim.desktop()->accessibility();

    std::vector<std::uint32_t> types;
    auto tap = sim.desktop()->events().createListenOnlyTap(
        EventTapLocation::session, ~0ull, [&](std::uint32_t type, const Event&) { types.push_back(type); });
    // Deliveries run inline in the posting call here, so the vector needs no lock and there is no
    // queue to flush.
    tap->addToRunLoop(inlineRunLoop());
    sim.disableTaps();
    sim.person().pressKey(0);
    // The tap hears the notice once and then nothing of the key press that follows. A listener has
    // to react to the notice by enabling the tap again, or it stays deaf.
    EXPECT_EQ(types, std::vector<std::uint32_t>{EventType::tapDisabledByTimeout});
    tap->enable(true);
    sim.person().pressKey(0);
    // The notice plus the down and up of the second key press make 3. The press made while the tap
    // was disabled is lost, not delivered late.
    EXPECT_EQ(types.size(), 3u);

    Element app = ax.applicationElement(*sim.pidOf("editor"));
    Element bar = *ax.copyAttributeValue(app, AXAttr::menuBar).value->as<Element>();
    // The item at index 1 will do here: the check needs a menu bar item whose selected state is
    // false while its menu is closed and true once it has been pressed.
    Element file = *(*ax.copyAttributeValue(bar, AXAttr::children).value->as<AttributeValue::Array>())[1].as<Element>();
    EXPECT_EQ(*ax.copyAttributeValue(file, AXAttr::selected).value->as<bool>(), false);
    ax.performAction(file, AXAction::press);
    EXPECT_EQ(*ax.copyAttributeValue(file, AXAttr::selected).value->as<bool>(), true);

    Element browser = ax.applicationElement(*sim.pidOf("browser"));
    EXPECT_TRUE(*ax.isAttributeSettable(browser, "AXManualAccessibility").value);
    EXPECT_EQ(ax.setAttributeValue(browser, "AXManualAccessibility", AttributeValue(true)), AXErrors::success);
    EXPECT_EQ(*ax.copyAttributeValue(browser, "AXManualAccessibility").value->as<bool>(), true);
    EXPECT_EQ(ax.copyAttributeValue(app, "AXManualAccessibility").error, AXErrors::attributeUnsupported);
}

TEST(SimDetails, SecureFieldsNeverShowTheirValueAndSlidersStep) {
    ToviTesting::ManualClock clock;
    Scene scene = Scene::standard();
    auto& s = scene.addApp(Scenes::settings());
    s.frontmost = true;
    SimDesktop sim(clock, scene);
    auto& ax = sim.desktop()->accessibility();
    Element secret = sim.axElement("settings.password");
    EXPECT_EQ(*ax.copyAttributeValue(secret, AXAttr::value).value->as<std::string>(), "");
    EXPECT_EQ(*ax.copyAttributeValue(secret, AXAttr::selectedText).value->as<std::string>(), "");
    // The simulation does hold the real text, so the empty strings above come from the
    // accessibility layer hiding it, not from an empty field.
    EXPECT_EQ(*sim.element("settings.password")->value->as<std::string>(), "hunter2");
    Element volume = sim.axElement("settings.volume");
    EXPECT_EQ(ax.performAction(volume, AXAction::increment), AXErrors::success);
    EXPECT_EQ(ax.copyAttributeValue(volume, AXAttr::value).value->number(), 60);
    // A number beyond the slider's range is accepted and clamped: writing 500 succeeds and reads
    // back as 100. Success does not mean that the exact number was stored.
    EXPECT_EQ(ax.setAttributeValue(volume, AXAttr::value, AttributeValue(500)), AXErrors::success);
    EXPECT_EQ(ax.copyAttributeValue(volume, AXAttr::value).value->number(), 100);
    Element wifi = sim.axElement("settings.wifi");
    ax.performAction(wifi, AXAction::press);
    EXPECT_EQ(ax.copyAttributeValue(wifi, AXAttr::value).value->number(), 0);
}

TEST(SimDetails, AudioPropertiesAndMediaKeysMoveTheSameVolume) {
    ToviTesting::ManualClock clock;
    Scene scene = Scene::standard();
    scene.audio.volume = 0.5;
    SimDesktop sim(clock, scene);
    auto& audio = sim.desktop()->audio();
    std::uint32_t device = 0;
    // The output device's id is not fixed, so it is first asked of the system object. The volume
    // is then addressed to that device.
    ASSERT_EQ(audio.getUInt32(kAudioObjectSystemObject,
                              {AudioProperty::defaultOutputDevice, AudioProperty::scopeGlobal, 0}, device),
              AudioStatus::noErr);
    const AudioPropertyAddress main{AudioProperty::virtualMainVolume, AudioProperty::scopeOutput, 0};
    bool settable = false;
    ASSERT_EQ(audio.isPropertySettable(device, main, settable), AudioStatus::noErr);
    EXPECT_TRUE(settable);
    EXPECT_EQ(audio.setFloat(device, main, 0.25f), AudioStatus::noErr);
    EXPECT_DOUBLE_EQ(sim.volume(), 0.25);
    // Volume up as a media key: press and release at the HID tap.
    for (std::int64_t state : {0xA, 0xB}) {
        // The key state goes in the second byte, in the flags and in the data alike: 0xA << 8 is
        // 0xA00 for the press and 0xB << 8 is 0xB00 for the release. The upper half of the data
        // holds the key, 0 for volume up.
        Event e = makeSystemDefinedEvent({0, 0}, state << 8, 8, (0 << 16) | (state << 8), -1);
        sim.desktop()->events().post(EventTapLocation::hid, e);
    }
    // The press and release together move the volume by one step of 1/16: 0.25 + 0.0625 = 0.3125.
    // If both events counted, it would be 0.375.
    EXPECT_DOUBLE_EQ(sim.volume(), 0.3125);
    // This device has no volume scalar on element 1, so code that looks for it there has to fall
    // back on the virtual main volume used above.
    EXPECT_FALSE(audio.hasProperty(device, {AudioProperty::volumeScalar, AudioProperty::scopeOutput, 1}));
}

TEST(SimDetails, SystemProgramsAnswerTheirFormsAndRecordThem) {
    ToviTesting::ManualClock clock;
    Scene scene = Scenes::workday();
    scene.shortcuts = {"Do Not Disturb On"};
    scene.permissions.automation["com.apple.finder"] = AutomationStatus::eventNotPermitted;
    SimDesktop sim(clock, scene);
    auto& programs = sim.desktop()->systemPrograms();
    EXPECT_FALSE(programs.serves("/bin/ls"));
    // A program that is not served gives no result at all, which differs from one that ran and
    // failed: that one returns a result with a non-zero exit status, as the refused osascript does
    // below.
    EXPECT_EQ(programs.run({"/bin/ls", {}}), std::nullopt);
    EXPECT_EQ(programs.run({std::string(SystemProgram::shortcuts), {"list"}})->standardOutput, "Do Not Disturb On\n");
    EXPECT_EQ(programs.run({std::string(SystemProgram::pmset), {"displaysleepnow"}})->exitStatus, 0);
    EXPECT_TRUE(sim.displayAsleep());
    auto trash =
        programs.run({std::string(SystemProgram::osascript), {"-e", "tell application \"Finder\" to empty trash"}});
    EXPECT_EQ(trash->exitStatus, 1);
    // -1743 is the Apple Event error for automation that is not permitted. It must appear in the
    // error text, because the exit status of 1 does not say why the script failed.
    EXPECT_NE(trash->standardError.find("-1743"), std::string::npos);
    auto open = programs.run({std::string(SystemProgram::open), {"-a", "/System/Applications/Utilities/Terminal.app"}});
    EXPECT_EQ(open->exitStatus, 0);
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("terminal"));
    // The four are shortcuts, pmset, osascript and open. The refused osascript counts too: calls
    // are recorded whether or not they succeed.
    EXPECT_EQ(sim.programCalls().size(), 4u);  // the unserved program is not recorded
}

}  // namespace
}  // namespace ToviSim

namespace ToviSim {
namespace {

TEST_F(SimWorkday, ScrollAreasMoveTheirContentUnderThePointer) {
    const Rect before = *sim.element("editor.body")->frame;
    // Making the event has no effect until it is posted. The mouse move is posted before it, since
    // scrolling acts on whatever lies under the pointer at that time.
    Event scroll = makeScrollWheelEvent(&source, ScrollUnit::line, 1, -5);
    desktop().events().post(EventTapLocation::hid,
                            makeMouseEvent(&source, EventType::mouseMoved, {600, 400}, MouseButton::left));
    desktop().events().post(EventTapLocation::hid, scroll);
    const Rect after = *sim.element("editor.body")->frame;
    // Five lines down move the content up by 80 points, so a line is worth 16 points.
    EXPECT_EQ(after.origin.y, before.origin.y - 80);
    auto pos = ax().copyAttributeValue(sim.axElement("editor.body"), AXAttr::position);
    EXPECT_EQ(pos.value->as<Point>()->y, after.origin.y);
    // Scrolling up past the top stops at the top.
    desktop().events().post(EventTapLocation::hid, makeScrollWheelEvent(&source, ScrollUnit::line, 1, 50));
    EXPECT_EQ(sim.element("editor.body")->frame->origin.y, before.origin.y);
}

TEST_F(SimWorkday, EventsPostedToAProcessReachItAndAreRecordedWithTheirPid) {
    const pid_t32 terminal = *sim.pidOf("terminal");
    for (std::uint16_t code : {37, 1}) {  // "ls"
        desktop().events().postToPid(terminal, makeKeyboardEvent(&source, code, true));
        desktop().events().postToPid(terminal, makeKeyboardEvent(&source, code, false));
    }
    // Only the key-down is sent, and it is enough to run the line. That makes the recorded count 2
    // × 2 + 1 = 5.
    desktop().events().postToPid(terminal, makeKeyboardEvent(&source, 36, true));
    EXPECT_EQ(*sim.element("terminal.screen")->value->as<std::string>(), "person@mac ~ % ls\ndone\nperson@mac ~ % ");
    EXPECT_NE(sim.frontmostPid(), terminal);  // nothing came forward
    const auto events = sim.agentEvents();
    ASSERT_EQ(events.size(), 5u);
    for (const auto& e : events) EXPECT_EQ(e.pid, terminal);
}

TEST_F(SimWorkday, ObserversHearTheirAppOnTheirOwnQueue) {
    const pid_t32 editor = *sim.pidOf("editor");
    std::mutex m;
    std::vector<std::string> heard;
    auto observer = ax().createObserver(editor, [&](const Element&, const std::string& name) {
        std::lock_guard lock(m);
        heard.push_back(name);
    });
    ASSERT_TRUE(observer.ok());
    Element app = ax().applicationElement(editor);
    for (auto name : {AXNotification::windowCreated, AXNotification::sheetCreated, AXNotification::valueChanged})
        ASSERT_EQ((*observer.value)->addNotification(app, name), AXErrors::success);
    ToviPlatform::SerialQueue loop("tovi.test.axobserver");
    click(centerOf("editor.save"));  // before the run loop: nothing is delivered
    (*observer.value)->addToRunLoop([&loop](std::function<void()> job) { loop.async(std::move(job)); });
    // Confirming closes the sheet, so that pressing Save next shows it anew and produces fresh
    // window and sheet notifications.
    click(centerOf("editor.saveConfirm"));
    ax().performAction(sim.axElement("editor.save"), AXAction::press);
    typeUnicode("!");
    // Flush before taking the lock: the callback needs the same mutex, so holding it while waiting
    // for the queue could leave both sides stuck.
    loop.flush();
    std::lock_guard lock(m);
    // Only what happened after addToRunLoop() is here. Had the first click on Save been kept for
    // later, its window and sheet notifications would stand ahead of these.
    EXPECT_EQ(heard, (std::vector<std::string>{"AXWindowCreated", "AXSheetCreated", "AXValueChanged"}));
    EXPECT_EQ(ax().createObserver(editor, nullptr).error, AXErrors::illegalArgument);
}

TEST_F(SimWorkday, DockTilesBringTheirAppForwardAndStartItWhenNeeded) {
    click(centerOf("dock.Safari"));
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("browser"));
    // An app that is not running has no pid, so pidOf() comes back empty. This proves that the
    // tile's press below starts the app and does not merely raise it.
    EXPECT_FALSE(sim.pidOf("mail"));
    ax().performAction(sim.axElement("dock.Mail"), AXAction::press);
    ASSERT_TRUE(sim.pidOf("mail"));
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("mail"));
    auto rows = desktop().windows().copyWindowInfo(WindowListOption::onScreenOnly);
    bool dockRow = false;
    for (const auto& r : *rows)
        if (*r.at("kCGWindowOwnerName").as<std::string>() == "Dock" && r.at("kCGWindowLayer").number() == 20)
            dockRow = true;
    EXPECT_TRUE(dockRow);
}

// A kept tile points at the app's own bundle, wherever the app lives, as the
// workspace finds it by its bundle identifier.
TEST_F(SimWorkday, DockTilesKeepWhereTheirAppIs) {
    const auto kept = desktop().preferences().copyValue("persistent-apps", "com.apple.dock");
    ASSERT_TRUE(kept && kept->as<PlistArray>());
    std::map<std::string, std::string> paths;
    for (const auto& tile : *kept->as<PlistArray>()) {
        // Each step down the nested dictionaries assumes that the key exists and has the expected
        // type. A tile of another shape would throw or crash here and not fail as a tidy
        // expectation.
        const auto& data = *tile.as<PlistDict>()->at("tile-data").as<PlistDict>();
        const auto& url = *data.at("file-data").as<PlistDict>()->at("_CFURLString").as<std::string>();
        const auto path = FileURLs::path(url);
        ASSERT_TRUE(path) << url;
        const auto& bundleID = *data.at("bundle-identifier").as<std::string>();
        // The stored URL ends in a slash, as directory URLs do, while applicationPath() returns
        // none, so one is added before comparing. An app that is not found becomes "/" and fails
        // the comparison with its bundle identifier shown.
        EXPECT_EQ(desktop().workspace().applicationPath(bundleID).value_or("") + "/", *path) << bundleID;
        paths[*data.at("file-label").as<std::string>()] = *path;
    }
    // A map sorts by label, so this checks which tiles there are and where they point, not their
    // order in the Dock.
    EXPECT_EQ(paths, (std::map<std::string, std::string>{{"Mail", "/Applications/Mail.app/"},
                                                         {"Safari", "/Applications/Safari.app/"},
                                                         {"Terminal", "/System/Applications/Utilities/Terminal.app/"},
                                                         {"TextEdit", "/System/Applications/TextEdit.app/"}}));
}

}  // namespace
}  // namespace ToviSim

namespace ToviSim {
namespace {

TEST(SimDetails, ScreencaptureWritesThePaintedMainDisplayAsPng) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, Scenes::workday());
    // The process id in the name keeps test processes running at the same time from writing to
    // each other's file.
    const auto path =
        (std::filesystem::temp_directory_path() / ("tovi-sim-shot-" + std::to_string(::getpid()) + ".png")).string();
    auto& programs = sim.desktop()->systemPrograms();
    auto shot = programs.run({std::string(SystemProgram::screencapture), {"-x", path}});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->exitStatus, 0) << shot->standardError;
    std::ifstream in(path, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    // These eight bytes are the signature that opens every PNG file. The explicit length makes the
    // comparison cover exactly the bytes read; if the file is missing, head keeps its zeros and
    // the check fails.
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8));
    // Removed before the refused run, so that a file found at this path afterwards could only have
    // come from that run.
    std::filesystem::remove(path);

    PermissionsSpec denied;
    denied.screenCapture = false;
    sim.setPermissions(denied);
    auto refused = programs.run({std::string(SystemProgram::screencapture), {"-x", path}});
    EXPECT_EQ(refused->exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Facilities kept past their SimDesktop keep the world alive; the world
// must not reach for the clock once the SimDesktop has shut it down.
TEST(SimDesktopLifetime, TheFacilitiesMayOutliveTheSimulationAndItsClock) {
    // Both live behind unique_ptr so that the test can choose the order in which they die: first
    // the simulation, which uses the clock, then the clock.
    auto clock = std::make_unique<ToviTesting::ManualClock>();
    auto sim = std::make_unique<SimDesktop>(*clock, Scenes::workday());
    std::shared_ptr<const Desktop> kept = sim->desktop();
    sim.reset();
    clock.reset();
    // The last release tears down what the facilities kept alive, with the clock already gone.
    // There is no expectation to check: the test passes if this finishes without touching the
    // destroyed clock.
    kept.reset();
}

}  // namespace
}  // namespace ToviSim
