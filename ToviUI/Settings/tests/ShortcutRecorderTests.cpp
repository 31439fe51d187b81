/*
 * Plays keys, clicks, window changes and time against a RecorderSession and the ShortcutRecorder
 * on top of it. The session takes each event, decides whether to swallow it or pass it on, runs
 * the time-out and tells the window when recording starts and ends. The recorder keeps the
 * shortcut, hint and labels, and hands a changed shortcut to its callback. The anchor window and
 * wire() come first, then press() starts a recording.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ToviUI/Settings/ShortcutRecorder.h"

namespace ToviUI {
namespace {

using Kind = RecorderEvent::Kind;
using D = RecorderSession::Disposition;
using M = ShortcutModifiers;

class Recorder : public ::testing::Test {
protected:
    ManualUIScheduler scheduler;
    std::vector<bool> flags;  // what the window was told
    std::vector<std::string> stored;
    // Stands after the scheduler and flags it uses and before the recorder built on it, since
    // members are built in this order.
    RecorderSession session{scheduler, [this](bool on) { flags.push_back(on); }};
    ShortcutRecorder recorder{session, "⌃Space", "Talk", [this](const std::string& s) { stored.push_back(s); }};

    void SetUp() override {
        // The window the control sits in. Events count as the recorder's own only when they carry
        // this number, so the tests use 4 for a foreign window.
        session.anchorWindow = 3;
        recorder.wire();
    }
    D key(std::uint16_t code, std::optional<std::string> characters, M modifiers = {}) {
        // Goes in through the session, not the recorder, so each key also passes the window check.
        return session.handle(
            {.kind = Kind::keyDown, .modifiers = modifiers, .keyCode = code, .characters = characters, .window = 3});
    }
};

TEST_F(Recorder, ASetShortcutEndsTheRecording) {
    recorder.press();
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.buttonText(), "Type shortcut");
    EXPECT_EQ(recorder.accessibilityValue(), "Recording. Press the keys, Escape to cancel.");
    EXPECT_FALSE(recorder.showsRemove());
    // Modifiers alone finish nothing, but they are swallowed and shown as a preview. The key that
    // follows carries its own modifiers.
    EXPECT_EQ(session.handle({.kind = Kind::modifiersChanged, .modifiers = M{M::option | M::control}, .window = 3}),
              D::swallow);
    EXPECT_EQ(recorder.buttonText(), "⌃⌥…");
    EXPECT_EQ(key(40, "k", M{M::control | M::option}), D::swallow);
    EXPECT_FALSE(recorder.recording());
    EXPECT_FALSE(session.active());
    EXPECT_EQ(recorder.shortcut(), "⌃⌥K");
    EXPECT_EQ(stored, std::vector<std::string>{"⌃⌥K"});
    // One true and one false: the window hears of each start and each end once.
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder.buttonText(), "⌃⌥K");
    EXPECT_EQ(recorder.accessibilityValue(), "Control Option K");
}

TEST_F(Recorder, ARefusalStaysUntilTheNextRecording) {
    recorder.press();
    key(12, "q", M{M::command});
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.hint(), "⌘Q is used by macOS");
    // A second refusal replaces the first hint, and the recording goes on.
    key(0, "a");
    EXPECT_EQ(recorder.hint(), "Add ⌃, ⌥ or ⌘");
    key(53, "\x1b");  // Escape
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.shortcut(), "⌃Space");
    EXPECT_TRUE(stored.empty());
    ASSERT_TRUE(recorder.note("Taken by another app"));
    // The recorder's own hint goes before the note given from outside, even after the recording
    // was cancelled.
    EXPECT_EQ(recorder.note("Taken by another app")->text, "Add ⌃, ⌥ or ⌘");
    recorder.press();
    EXPECT_EQ(recorder.hint(), std::nullopt);
    // With the hint cleared by the new recording, the outside note shows through.
    EXPECT_EQ(recorder.note("Taken by another app")->isHint, false);
}

TEST_F(Recorder, DeleteClearsTheShortcut) {
    recorder.press();
    key(51, "\x7f");
    EXPECT_EQ(recorder.shortcut(), "");
    // An empty shortcut changes the button to an invitation and leaves nothing for a remove button
    // to do.
    EXPECT_EQ(recorder.buttonText(), "Record shortcut");
    EXPECT_EQ(recorder.accessibilityValue(), "None");
    EXPECT_FALSE(recorder.showsRemove());
}

TEST_F(Recorder, TenSecondsWithoutAKeyEndTheRecording) {
    recorder.press();
    scheduler.advance(9.9);
    key(0, "a");  // a refused press does not restart the time-out
    EXPECT_TRUE(recorder.recording());
    // Completes ten seconds from the press, not from the refused key at 9.9.
    scheduler.advance(0.1);
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.shortcut(), "⌃Space");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(Recorder, ClicksAndOtherWindows) {
    struct Case {
        const char* name;
        RecorderEvent event;
        D disposition;
        bool stillRecording;
    };
    // Clicks are passed on in every case, so they still reach what was clicked. Being inside the
    // control counts only together with the right window: the click in window 4 ends the recording
    // despite insideAnchor. A key in another window is left alone and doesn't end it.
    const Case cases[] = {
        {"click on the control", {.kind = Kind::leftMouseDown, .window = 3, .insideAnchor = true}, D::passOn, true},
        {"click elsewhere in the window", {.kind = Kind::rightMouseDown, .window = 3}, D::passOn, false},
        {"click in another window", {.kind = Kind::leftMouseDown, .window = 4, .insideAnchor = true}, D::passOn, false},
        {"click outside every window", {.kind = Kind::leftMouseDown}, D::passOn, false},
        {"key in another window",
         {.kind = Kind::keyDown, .keyCode = 0, .characters = "a", .window = 4},
         D::passOn,
         true},
    };
    for (const auto& c : cases) {
        recorder.press();
        EXPECT_EQ(session.handle(c.event), c.disposition) << c.name;
        EXPECT_EQ(recorder.recording(), c.stillRecording) << c.name;
        // Press works as a switch, so a recording left on would be turned off, not started, by the
        // next case.
        if (recorder.recording()) recorder.press();  // the button ends it
        EXPECT_FALSE(session.active()) << c.name;
    }
}

TEST_F(Recorder, EndingPaths) {
    recorder.press();
    // Only the loss of the recorder's own window counts; window 4 losing the keyboard changes
    // nothing.
    session.windowResignedKey(4);
    EXPECT_TRUE(recorder.recording());
    session.windowResignedKey(3);
    EXPECT_FALSE(recorder.recording());
    recorder.press();
    session.appDeactivated();
    EXPECT_FALSE(recorder.recording());
    session.end(true);  // twice is harmless
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(key(0, "a", M{M::control}), D::passOn);  // not recording
    recorder.press();
    // Without an anchor window no key can belong to the recorder, so it is passed on even while
    // recording is on.
    session.anchorWindow.reset();
    EXPECT_EQ(key(0, "a", M{M::control}), D::passOn);
    recorder.disappear();
    EXPECT_FALSE(recorder.recording());
}

TEST_F(Recorder, RemoveAndLabels) {
    EXPECT_TRUE(recorder.showsRemove());
    EXPECT_EQ(recorder.accessibilityLabel(), "Talk shortcut");
    EXPECT_EQ(recorder.removeLabel(), "Remove Talk shortcut");
    recorder.remove();
    // Removing goes through the same callback as recording, with an empty text.
    EXPECT_EQ(stored, std::vector<std::string>{""});
    EXPECT_EQ(recorder.note(std::nullopt), std::nullopt);
    EXPECT_EQ(recorder.note(""), std::nullopt);
}

TEST(RecorderSessionLifetime, ASessionGoneWhileRecordingTellsTheWindowLater) {
    ManualUIScheduler scheduler;
    // Declared outside the session's scope, because the window callback is called once more after
    // the session is gone.
    std::vector<bool> flags;
    int ended = 0;
    {
        RecorderSession session(scheduler, [&](bool on) { flags.push_back(on); });
        session.onEnd = [&] { ++ended; };
        session.begin();
        session.begin();  // ends the first without telling onEnd
        EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
    }
    // Destroying the session does not call the window at once; the last false waits on the
    // scheduler until it next runs, even with no time passing.
    EXPECT_EQ(flags.size(), 3u);
    scheduler.advance(0);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false}));
    scheduler.advance(20);  // the time-out went with the session
    EXPECT_EQ(flags.size(), 4u);
    // Neither the restart nor the destruction counts as an end for onEnd.
    EXPECT_EQ(ended, 0);
}

}  // namespace
}  // namespace ToviUI
