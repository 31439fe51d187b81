// The event poster on the simulated desktop: every event carries the
// program's marker, keys are paced and let go of on failure, held buttons
// and keys are released in a fixed order, and the input monitor never takes
// the poster's events for the person's.
#include <gtest/gtest.h>

#include <atomic>

#include "ToviAct/Core/EventPoster.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviControl/Input/InputMonitor.h"
#include "ToviCore/Gate/ToviInput.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::MouseButton;
using ToviCore::Point;
namespace P = ToviPlatform;
using Posted = std::vector<ToviSim::PostedEvent>;

// Drives the event poster against a simulated desktop and reads back what arrived. The poster
// remembers the keys and buttons it holds down, and that record decides which later calls may post
// and what releaseAll has to lift. Key sequences wait between a down and its up on a virtual
// clock, so a test posting such a pair runs it beside the clock and advances time itself. Some
// tests give a poster a sink of their own in place of the desktop, to inspect or interrupt events
// as they are sent.
constexpr std::uint16_t keyA = 0, keyB = 11, shift = 56, command = 55, escape = 53;

// TextEdit is in front and its window covers the points most mouse tests press on. The events sent
// by process go to this app.
ToviSim::Scene editor() {
    auto scene = ToviSim::Scene::standard();
    auto& app = scene.addApp(ToviSim::AppSpec::make("TextEdit", "com.apple.TextEdit", "editor"));
    app.frontmost = true;
    auto& doc = app.addWindow(ToviSim::WindowSpec::make("Notes", P::makeRect(200, 120, 800, 600), "doc"));
    // The text area has to hold the focus, because the marker test reads typed characters back
    // from its value.
    doc.add(ToviSim::NodeSpec::textArea("body", "").withFrame(P::makeRect(200, 160, 800, 560)).focusedNode());
    return scene;
}

// Writes each event as its type number, then ":key code" or "@x,y", then a space. On macOS 10 and
// 11 are key down and up, 6 and 2 are left drag and up, and 27 and 26 are drag and up of another
// button. The space after the last event is part of the expected strings.
std::string summary(const Posted& events) {
    std::string out;
    for (const auto& e : events) {
        out += std::to_string(e.event.type);
        if (e.event.isKeyboard()) out += ":" + std::to_string(e.event.keyCode());
        if (e.event.isMouse())
            out += "@" + std::to_string(int(e.event.location.x)) + "," + std::to_string(int(e.event.location.y));
        out += " ";
    }
    return out;
}

// Sends one of each sort of event: two keys, two halves of a Unicode character, a move, and a
// media key that makes two events, seven in all.
TEST(EventPoster, EveryEventCarriesTheMarker) {
    ActDesk desk(editor());
    auto& poster = desk.actuator->poster();
    const auto editorPID = EventDestination::pid(desk.pid("editor"));
    // The sequence sleeps between the down and the up, so it needs the helper that advances the
    // virtual clock by 4 ms; called directly it would wait for time that never passes.
    ASSERT_TRUE(desk.onVirtualTime(
        [&] {
            return poster.keys({{keyA, true, 0}, {keyA, false, 0}}, editorPID, nullptr);
        },
        0.004));
    ASSERT_TRUE(poster.unicode("é", true, editorPID, nullptr));
    ASSERT_TRUE(poster.unicode("é", false, editorPID, nullptr));
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::move, .point = {300, 300}}, EventDestination::hid(), std::nullopt,
                             nullptr, false));
    ASSERT_TRUE(poster.mediaKey(0, nullptr));
    const auto events = desk.sim->agentEvents();
    ASSERT_EQ(events.size(), 7u);
    for (const auto& e : events) EXPECT_EQ(e.event.userData(), ToviCore::ToviInput::eventTag);
    EXPECT_EQ(poster.posted(), 7);
    EXPECT_EQ(events[0].pid, desk.pid("editor"));
    EXPECT_FALSE(events[4].pid);  // at the HID tap
    EXPECT_EQ(events[2].event.unicodeText(), "é");
    // The character travels as text, not as a key code: 0 is also the code of the A key, yet the
    // field receives é.
    EXPECT_EQ(events[2].event.keyCode(), 0);
    // One a and one é: a down inserts the character and its up adds nothing.
    EXPECT_EQ(desk.sim->element("body")->value, P::AttributeValue("aé"));
    // The last post went to the HID tap while TextEdit was in front.
    const auto last = poster.lastPost();
    ASSERT_TRUE(last);
    // The clock starts at 10 s and the one key gap adds 4 ms, giving 10004 ms. The Unicode, mouse
    // and media events therefore took no time.
    EXPECT_NEAR(last->ms, 10004, 1e-6);
    // A post to the HID tap names no process, so the app in front is recorded as the one that
    // received it.
    EXPECT_EQ(last->pid, desk.pid("editor"));
}

TEST(EventPoster, KeysWait4msBetweenADownAndItsUp) {
    ActDesk desk(editor());
    auto& poster = desk.actuator->poster();
    const auto to = EventDestination::pid(desk.pid("editor"));
    // Other parts of the desk may already be sleeping on this clock, so the poster's sleep is
    // recognised as one more than this count.
    const auto others = desk.clock.sleeperCount();
    auto typed = ToviTesting::runAsync([&] {
        return poster.keys({{keyA, true, 0}, {keyA, false, 0}, {keyB, true, 0}, {keyB, false, 0}}, to, nullptr);
    });
    // Two rounds, one for the gap inside each key's down and up pair.
    for (int gap = 0; gap < 2; ++gap) {
        // Time may move only after the poster is asleep. Advancing earlier would let it begin its
        // wait from the later time, and it would then never wake.
        ASSERT_TRUE(desk.clock.waitForSleepers(others + 1));
        desk.clock.advance(0.004);
    }
    ASSERT_TRUE(ToviTesting::settles(typed));
    EXPECT_TRUE(typed.get());
    const auto events = desk.sim->agentEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_DOUBLE_EQ(events[0].time, 10);
    EXPECT_DOUBLE_EQ(events[1].time, 10.004);
    EXPECT_DOUBLE_EQ(events[2].time, 10.004);  // no wait between up A and down B
    EXPECT_DOUBLE_EQ(events[3].time, 10.008);
    // Both keys were released by the sequence itself, so the poster's record of held keys is empty
    // again.
    EXPECT_TRUE(poster.heldKeys().empty());
}

// Cancels in two ways: from outside during a key gap, and from inside the posting of the first
// key. In both, what was pressed is lifted and the rest is not sent.
TEST(EventPoster, AStoppedSequenceLetsGoOfWhatItPressed) {
    ActDesk desk(editor());
    auto& poster = desk.actuator->poster();
    const auto to = EventDestination::pid(desk.pid("editor"));
    const auto others = desk.clock.sleeperCount();
    auto token = ToviCore::CancelToken::make();
    auto typed = ToviTesting::runAsync([&] {
        return poster.keys({{keyA, true, 0}, {keyA, false, 0}, {keyB, true, 0}}, to, token.get());
    });
    // Waiting for the sleep guarantees that A is down but its up is not yet posted when the token
    // is cancelled.
    ASSERT_TRUE(desk.clock.waitForSleepers(others + 1));
    token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(typed));
    EXPECT_FALSE(typed.get());
    EXPECT_EQ(summary(desk.sim->agentEvents()), "10:0 11:0 ");  // A down, then A let go of by releaseAll
    EXPECT_TRUE(poster.heldKeys().empty());

    // A sequence that fails after pressing command lifts it.
    desk.sim->clearEvents();
    auto stop = ToviCore::CancelToken::make();
    // The sink cancels on the first key down, so the press of command has gone out by the time the
    // sequence checks the token again.
    EventPoster failing(desk.actuator->time(), [&](const P::Event& event, const EventDestination&) {
        if (event.type == P::EventType::keyDown) stop->cancel("stop");
    });
    // The result is false although command was posted and lifted: the A press after it never went
    // out.
    EXPECT_FALSE(failing.keys({{command, true, 0x100000}, {keyA, true, 0x100000}}, to, stop.get()));
    EXPECT_TRUE(failing.heldKeys().empty());
    EXPECT_EQ(failing.posted(), 2);                // command down, command up
    EXPECT_TRUE(desk.sim->agentEvents().empty());  // a sink: nothing reached the system
}

// Leaves two keys and a dragged button down on purpose, then checks the exact clean-up.
TEST(EventPoster, ReleaseAllLetsGoOfButtonsFirstThenKeysModifiersLast) {
    ActDesk desk(editor());
    auto& poster = desk.actuator->poster();
    const auto to = EventDestination::pid(desk.pid("editor"));
    // Two downs with no up between them need no wait, so this can run without advancing the clock.
    ASSERT_TRUE(poster.keys({{shift, true, 0x20000}, {keyA, true, 0x20000}}, to, nullptr));
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::down, .point = {300, 300}}, to, std::nullopt, nullptr, false));
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::drag, .point = {400, 320}}, to, std::nullopt, nullptr, false));
    desk.sim->clearEvents();
    poster.releaseAll();
    const auto events = desk.sim->agentEvents();
    // The button is first dragged back to its press point and released there, so whatever was held
    // is not dropped halfway. Then A goes up, and shift last, since lifting shift first would
    // leave A held without its modifier.
    EXPECT_EQ(summary(events), "6@300,300 2@300,300 11:0 11:56 ");
    // Measured from the last drag point to the press point: 300 - 400 = -100 and 300 - 320 = -20.
    EXPECT_EQ(events[0].event.integerField(P::EventField::mouseEventDeltaX), -100);
    EXPECT_EQ(events[0].event.integerField(P::EventField::mouseEventDeltaY), -20);
    // A was pressed with the shift flag, but its release during clean-up carries no flags.
    EXPECT_EQ(events[2].event.flags, 0u);
    EXPECT_TRUE(poster.heldKeys().empty());
    EXPECT_TRUE(poster.heldButtons().empty());
    desk.sim->clearEvents();
    poster.releaseAll();  // nothing held: nothing posted
    EXPECT_TRUE(desk.sim->agentEvents().empty());

    // A button lifted in place is released where the pointer is, without a drag back.
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::down, .point = {300, 300}}, to, std::nullopt, nullptr, false));
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::drag, .point = {350, 360}}, to, std::nullopt, nullptr, false));
    // May be set in the middle of a drag; it changes how a later releaseAll lifts the button, not
    // the button's state now.
    poster.liftInPlace(MouseButton::left);
    desk.sim->clearEvents();
    poster.releaseAll();
    EXPECT_EQ(summary(desk.sim->agentEvents()), "2@350,360 ");
}

// Single keys leave the caller to time the repeats and the release. The held check stops a caller
// from repeating or lifting a key that releaseAll has meanwhile let go of.
TEST(EventPoster, OneKeyAtATimeOnlyWhileItIsHeldWhenAsked) {
    ActDesk desk(editor());
    auto& poster = desk.actuator->poster();
    const auto to = EventDestination::hid();
    const EventPoster::KeyPost whileHeld{.onlyIfHeld = true};
    // A repeat is another down of the same key, marked as an autorepeat, and is refused unless the
    // key is already held.
    const EventPoster::KeyPost repeat{.onlyIfHeld = true, .repeat = true};
    EXPECT_FALSE(poster.key({keyA, true, 0}, to, nullptr, repeat)) << "no repeat of a key not down";
    EXPECT_FALSE(poster.key({keyA, false, 0}, to, nullptr, whileHeld)) << "no up of a key not down";
    ASSERT_TRUE(poster.key({keyA, true, 0}, to, nullptr, {}));
    ASSERT_TRUE(poster.key({keyA, true, 0}, to, nullptr, repeat));
    // The repeat adds no second entry, so a single up is enough to release the key.
    EXPECT_EQ(poster.heldKeys(), std::set<std::uint16_t>{keyA});
    // Posts the up itself. The caller's own repeat and up that follow must be refused, or the app
    // would see a stray press or a second release.
    poster.releaseAll();  // as a pause from outside does
    EXPECT_FALSE(poster.key({keyA, true, 0}, to, nullptr, repeat));
    EXPECT_FALSE(poster.key({keyA, false, 0}, to, nullptr, whileHeld));
    const auto token = ToviCore::CancelToken::make();
    token->cancel("test");
    EXPECT_FALSE(poster.key({keyB, true, 0}, to, token.get(), {}));
    const auto events = desk.sim->agentEvents();
    // Three events for eight key calls and one releaseAll would be too many if a refused call had
    // posted, so this also proves that the five refusals sent nothing.
    ASSERT_EQ(summary(events), "10:0 10:0 11:0 ") << "the press, its repeat, the release";
    EXPECT_EQ(events[0].event.integerField(P::EventField::keyboardEventAutorepeat), 0);
    EXPECT_EQ(events[1].event.integerField(P::EventField::keyboardEventAutorepeat), 1);
    EXPECT_TRUE(poster.heldKeys().empty());
}

// Lifting in place is remembered per button and apart from whether the button is held, so it can
// be set before a press and taken back.
TEST(EventPoster, AButtonLeavesTheLiftInPlaceSetOnRequestOrRelease) {
    ActDesk desk(editor());
    auto& poster = desk.actuator->poster();
    const auto to = EventDestination::pid(desk.pid("editor"));
    poster.liftInPlace(MouseButton::left);
    EXPECT_TRUE(poster.liftsInPlace(MouseButton::left));
    EXPECT_FALSE(poster.liftsInPlace(MouseButton::right));
    poster.stopLiftingInPlace(MouseButton::left);
    EXPECT_FALSE(poster.liftsInPlace(MouseButton::left));

    // Taken out again, a held button is dragged back to its press point as before.
    poster.liftInPlace(MouseButton::left);
    poster.stopLiftingInPlace(MouseButton::left);
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::down, .point = {300, 300}}, to, std::nullopt, nullptr, false));
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::drag, .point = {350, 360}}, to, std::nullopt, nullptr, false));
    desk.sim->clearEvents();
    poster.releaseAll();
    // The drag back to (300, 300) returns, in contrast to the release at (350, 360) when lifting
    // in place is set.
    EXPECT_EQ(summary(desk.sim->agentEvents()), "6@300,300 2@300,300 ");
}

// Follows one middle button through press and drag, with checks of moves, extreme points and
// cancelled calls in between. The button stays held until the last step, which depends on it.
TEST(EventPoster, MouseEventsByKindAndButton) {
    ActDesk desk(editor());
    auto& poster = desk.actuator->poster();
    const auto to = EventDestination::pid(desk.pid("editor"));
    // A drag, or a guarded up, of a button that is not held posts nothing.
    EXPECT_FALSE(poster.mouse({.kind = MouseEventKind::drag, .point = {1, 1}}, to, std::nullopt, nullptr, false));
    EXPECT_FALSE(poster.mouse({.kind = MouseEventKind::up, .point = {1, 1}}, to, std::nullopt, nullptr, true));
    EXPECT_TRUE(desk.sim->agentEvents().empty());
    // Without the guard an up is posted even for a button that is not held.
    EXPECT_TRUE(poster.mouse({.kind = MouseEventKind::up, .point = {1, 1}}, to, std::nullopt, nullptr, false));

    ASSERT_TRUE(poster.mouse(
        {.kind = MouseEventKind::down, .point = {500, 400}, .button = MouseButton::middle, .clickState = 2}, to, 77u,
        nullptr, false));
    const auto down = desk.sim->agentEvents().back().event;
    EXPECT_EQ(down.type, P::EventType::otherMouseDown);
    // Buttons are numbered from 0 for left, so middle is 2. Being an "other" button, it is told
    // apart by this field and not by the event type.
    EXPECT_EQ(down.integerField(P::EventField::mouseEventButtonNumber), 2);
    EXPECT_EQ(down.integerField(P::EventField::mouseEventClickState), 2);
    EXPECT_EQ(down.doubleField(P::EventField::mouseEventPressure), 1);
    EXPECT_EQ(down.integerField(P::EventField::mouseEventWindowUnderMousePointer), 77);
    EXPECT_EQ(down.integerField(P::EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent), 77);
    // A click state of 0 was asked for, but the event goes out with 1, the lowest value used for a
    // drag.
    ASSERT_TRUE(poster.mouse(
        {.kind = MouseEventKind::drag, .point = {500, 400}, .button = MouseButton::middle, .clickState = 0}, to,
        std::nullopt, nullptr, true));
    EXPECT_EQ(desk.sim->agentEvents().back().event.integerField(P::EventField::mouseEventClickState), 1);

    // A move to the HID tap measures from the real pointer, not from the last posted point.
    desk.sim->person().moveMouse({100, 100});
    // From (100, 100) to (130, 90) gives 30 and -10. Measured from the last posted point, (500,
    // 400), it would have been -370 and -310.
    ASSERT_TRUE(poster.mouse({.kind = MouseEventKind::move, .point = {130, 90}}, EventDestination::hid(), std::nullopt,
                             nullptr, false));
    const auto move = desk.sim->agentEvents().back().event;
    EXPECT_EQ(move.integerField(P::EventField::mouseEventDeltaX), 30);
    EXPECT_EQ(move.integerField(P::EventField::mouseEventDeltaY), -10);
    // Points far beyond any integer give deltas held to the range, not undefined values.
    std::vector<P::Event> seen;
    // This poster keeps its own held state, last point and count, so its events do not disturb the
    // middle button held by the other one.
    EventPoster recording(desk.actuator->time(),
                          [&](const P::Event& event, const EventDestination&) { seen.push_back(event); });
    ASSERT_TRUE(recording.mouse({.kind = MouseEventKind::move, .point = {1, 1}}, to, std::nullopt, nullptr, false));
    ASSERT_TRUE(
        recording.mouse({.kind = MouseEventKind::move, .point = {1e300, -1e300}}, to, std::nullopt, nullptr, false));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].integerField(P::EventField::mouseEventDeltaX), 0);  // no origin for a process: no deltas
    // Converting 1e300 to a 64-bit integer directly is undefined in C++, so the delta has to be
    // limited before the conversion.
    EXPECT_EQ(seen[1].integerField(P::EventField::mouseEventDeltaX), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(seen[1].integerField(P::EventField::mouseEventDeltaY), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(recording.posted(), 2);

    auto stop = ToviCore::CancelToken::make();
    stop->cancel("stop");
    // Taken before the three cancelled calls, to prove that they post nothing as well as return
    // false.
    const auto count = poster.posted();
    EXPECT_FALSE(poster.mouse({.kind = MouseEventKind::move, .point = {1, 1}}, to, std::nullopt, stop.get(), false));
    EXPECT_FALSE(poster.unicode("x", true, to, stop.get()));
    EXPECT_FALSE(poster.mediaKey(0, stop.get()));
    EXPECT_EQ(poster.posted(), count);
    // A key sequence that cannot start still lets go of what is held: the middle button.
    EXPECT_FALSE(poster.keys({{keyA, true, 0}}, to, stop.get()));
    EXPECT_TRUE(poster.heldButtons().empty());
    // The clean-up is sent even though the token is cancelled. The last move was to (130, 90), so
    // the button is dragged back to its press point (500, 400) before the up. The leading space in
    // the expected tail keeps 27 from matching the end of a longer number.
    const std::string tail = summary(desk.sim->agentEvents());
    EXPECT_TRUE(tail.ends_with(" 27@500,400 26@500,400 ")) << tail;
}

// One call sends a press and its release, both without a process, and the simulated volume shows
// that they were understood.
TEST(EventPoster, MediaKeysAreSystemDefinedEventsAtTheHIDTap) {
    ActDesk desk(editor());
    constexpr std::int32_t volumeUp = 0;
    const double before = desk.sim->volume();
    ASSERT_TRUE(desk.actuator->poster().mediaKey(volumeUp, nullptr));
    const auto events = desk.sim->agentEvents();
    ASSERT_EQ(events.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The first event is the press and the second the release; they differ in these low bits
        // alone.
        const std::int64_t flags = i == 0 ? 0xA00 : 0xB00;
        EXPECT_EQ(events[i].event.type, P::EventType::systemDefined);
        ASSERT_TRUE(events[i].event.systemDefined);
        EXPECT_EQ(events[i].event.systemDefined->subtype, 8);
        // The key code sits above the low 16 bits. Volume up is code 0, so data1 is simply 0xA00
        // and then 0xB00.
        EXPECT_EQ(events[i].event.systemDefined->data1, (std::int64_t{volumeUp} << 16) | flags);
        EXPECT_EQ(events[i].event.systemDefined->data2, -1);
        EXPECT_FALSE(events[i].pid);
    }
    EXPECT_GT(desk.sim->volume(), before);
}

// Escape from the person must trigger the callback, while the same key sent by the poster must
// not.
TEST(EventPoster, TheInputMonitorNeverTakesThemForThePerson) {
    ActDesk desk(editor());
    ToviControl::InputMonitor monitor(desk.clock, desk.clock);
    // Atomic because the callback may run on a different thread from the test that reads the
    // count.
    std::atomic<int> escapes{0};
    monitor.setOnEscape([&] { ++escapes; });
    ASSERT_TRUE(monitor.start());
    // The monitor is started and armed before any key is sent, so a count of zero cannot come from
    // it not listening yet.
    monitor.setArmed(true);
    ASSERT_TRUE(desk.onVirtualTime(
        [&] {
            return desk.actuator->poster().keys({{escape, true, 0}, {escape, false, 0}}, EventDestination::hid(),
                                                nullptr);
        },
        0.004));
    // Wait for the events to be processed before reading the count; otherwise zero could just mean
    // that they had not been looked at.
    ASSERT_TRUE(monitor.waitUntilHandled());
    EXPECT_EQ(escapes.load(), 0);
    // The counter-check: the same key from the person does reach the callback, so the zero above
    // was a real decision by the monitor.
    desk.sim->person().pressKey(escape);
    ASSERT_TRUE(monitor.waitUntilHandled());
    EXPECT_EQ(escapes.load(), 1);
    // Stopped while the counter still exists. Locals are destroyed in reverse order, so escapes
    // goes before monitor, whose callback refers to it.
    monitor.stop();
}

}  // namespace
}  // namespace ToviAct
