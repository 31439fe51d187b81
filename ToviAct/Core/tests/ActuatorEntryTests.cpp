// The actuator's entry: every verb reaches the dispatch and answers a
// result worded for the model; the checks around a verb (cancellation, the
// companion scope, a checked paste's clipboard, picture-read targets); the
// finishing of a result; the memory of documents read.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <variant>

#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviTesting/Looks.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::ActionResult;

// The scene behind the tests below. The expected sentences depend on its details: Save must come
// out as element 1 of a look, and TextEdit must be the app in front. The keys "editor" and "doc"
// are how tests find the process and the window again, so renaming a key breaks those lookups.
ToviSim::Scene editorScene() {
    auto scene = ToviSim::Scene::standard();
    auto& editor = scene.addApp(ToviSim::AppSpec::make("TextEdit", "com.apple.TextEdit", "editor"));
    editor.frontmost = true;
    auto& doc = editor.addWindow(ToviSim::WindowSpec::make("Notes", ToviPlatform::makeRect(200, 120, 800, 600), "doc"));
    doc.add(ToviSim::NodeSpec::textArea("body", "Hello").withFrame(ToviPlatform::makeRect(200, 160, 800, 560)));
    doc.add(ToviSim::NodeSpec::button("Save").withKey("save").withFrame(ToviPlatform::makeRect(210, 130, 70, 24)));
    scene.addDock({"Finder", "TextEdit"});
    return scene;
}

// The three parts of a result that are compared for each verb; the start time is checked
// separately against the clock.
struct Answer {
    bool ok;
    std::string via;
    std::string message;
};

// The plain fields hold the answer expected without a look. They also apply with a look unless
// withLook is set, as for Scroll, which has no app to send to without one and scrolls 3 notches
// with it.
struct Verb {
    Action action;
    bool ok;
    std::string via;
    std::string message;
    std::optional<Answer> withLook;  // when the look changes the answer
};

// One action of each case of Action, in declaration order.
std::vector<Verb> everyVerb() {
    using T = ToviCore::Target;
    // Shorthand for verbs the actuator merely acknowledges: they succeed with "noop" and the same
    // sentence, with or without a look.
    const auto engine = [](Action a) { return Verb{std::move(a), true, "noop", "handled by the engine"}; };
    return {
        Verb{Action::Click{T::element(1)}, true, "ax-press", "pressed \u201CSave\u201D (button)"},
        Verb{Action::Hover{T::element(1)}, true, "hid-events", "pointer over \u201CSave\u201D (button)"},
        Verb{Action::Type{"hi", std::nullopt, false, false}, false, "none",
             "there is no app in front to send that to; open or switch to an app first",
             Answer{true, "key-events",
                    "typed 2 characters; this app shows Lanternfly no text, so it cannot be read back: look to see it, "
                    "and do not type it again"}},
        Verb{Action::Key{"cmd+shift+q", 1}, false, "none",
             "cmd+shift+q logs the person out; it is never sent. Quit an app with the app tool instead."},
        Verb{Action::Scroll{std::nullopt, 0, 3}, false, "none",
             "there is no app in front to send that to; open or switch to an app first",
             Answer{true, "hid-events", "scrolled 3 notches down"}},
        Verb{Action::Drag{T::element(1), T::element(9999)}, false, "none",
             "element 9999 is not in the latest look at the screen; look again and use a current id"},
        Verb{Action::Stroke{{T::point(1, 1)}, {}}, false, "none", "a stroke needs at least two points"},
        Verb{Action::HoldKey{"shift", 300}, false, "none",
             "\u201Cshift\u201D is not a key combo; write it like right, space, shift+a"},
        Verb{Action::HoldPress{T::element(99), 300}, false, "none",
             "element 99 is not in the latest look at the screen; look again and use a current id"},
        Verb{Action::SetValue{1, "on"}, false, "none",
             "\u201CSave\u201D (button) has no value to set; click or type instead"},
        Verb{Action::Menu{{"File", "Save"}, std::nullopt}, false, "none",
             "there is no app in front to send that to; open or switch to an app first",
             Answer{false, "none", "no \u201CFile\u201D in the menu bar of TextEdit. It has: Apple, TextEdit"}},
        // No browser here: the workspace's own answer, nothing faked.
        Verb{Action::Open{"https://example.com"}, false, "none",
             "could not open https://example.com: There is no application set to open the URL."},
        Verb{Action::App{ToviCore::AppVerb::activate, "Mail"}, false, "none",
             "Mail is not running. Running: Finder, TextEdit"},
        Verb{Action::Window{ToviCore::WindowVerb::minimize}, false, "none",
             "there is no app in front to send that to; open or switch to an app first",
             Answer{true, "ax-value", "minimized TextEdit's window"}},
        Verb{Action::SwitchWindow{2}, false, "none",
             "there is no window w2 in the latest look; look again and use a number from the Windows line"},
        Verb{Action::System{ToviCore::SystemVerb::mute, std::nullopt}, true, "coreaudio", "muted"},
        Verb{Action::Read{std::nullopt}, false, "none",
             "there is no app in front to send that to; open or switch to an app first",
             Answer{true, "ax-read", "read 16 characters from the window of TextEdit"}},
        Verb{Action::Shell{"true"}, true, "shell", "exit 0"},
        Verb{Action::AppleScript{"beep"}, false, "applescript", "exit 1"},
        Verb{Action::Wait{0}, true, "noop", "waited 0 ms"},
        engine(Action::Say{"hello"}),
        engine(Action::Ask{"which one?"}),
        engine(Action::Remember{"a note"}),
        Verb{Action::Capture{ToviCore::CaptureArea{}}, false, "none",
             "this copy of Lanternfly cannot save pictures of the screen; tell the person"},
        Verb{Action::Record{5, ToviCore::CaptureArea{}}, false, "none",
             "this copy of Lanternfly cannot record the screen; tell the person"},
        engine(Action::Rule{ToviCore::SoundTrigger::snap, "lights"}),
        Verb{Action::Write{"text"}, false, "none",
             "write needs a document read first in this task: read it (no id), then write in your next reply"},
        engine(Action::Done{"finished", ToviCore::ReplyNext::done}),
        Verb{Action(ToviCore::EachSpec{}), false, "none", "this runs in the engine, not here"},
        Verb{Action::Watch{2, std::nullopt, std::nullopt}, false, "none", "this runs in the engine, not here"},
        engine(Action::Camera{}),
    };
}

// Runs each verb of the table twice on one desk, so the verbs share state: what an earlier one
// leaves on the desktop is what later ones meet. A changed order in the table can therefore change
// answers.
TEST(ActuatorEntry, EveryVerbReachesTheDispatchAndNeverFakesSuccess) {
    ActDesk desk(editorScene());
    const auto verbs = everyVerb();
    // Fails as soon as Action gains a case without a row in the table. The count alone would let a
    // doubled row hide a missing one; the set of variant indices, compared after the loop, rules
    // that out.
    ASSERT_EQ(verbs.size(), std::variant_size_v<Action::Value>);
    std::set<std::size_t> cases;
    // Taken once, before the first verb, and passed to each of them. The ids in the table, such as
    // element 1, are those of this look.
    const auto look = desk.look();
    for (const auto& verb : verbs) {
        cases.insert(verb.action.value.index());
        // The run without a look comes first. The cast gives both items of the braced list one
        // type, since nullptr and the address of look would not deduce to the same one.
        for (const ToviCore::Observation* observation : {static_cast<const ToviCore::Observation*>(nullptr), &look}) {
            SCOPED_TRACE(verb.action.name());
            // Verbs that act wait on the desk's clock (an app coming forward, a value read back).
            const double started = desk.clock.now();
            // Makes a fresh token for each call, so no verb can inherit a cancellation from an
            // earlier one.
            const auto perform = [&] {
                return desk.actuator->perform(verb.action, observation, ToviCore::CancelToken::make());
            };
            // The desk's clock moves only when told to. A verb that sleeps on it would block this
            // thread for good if called directly, so it goes through onVirtualTime. A verb that
            // begins to wait has to be added here. Wait itself is absent because the table asks
            // for 0 ms.
            const bool waits = verb.action.is<Action::Click>() || verb.action.is<Action::Hover>() ||
                               verb.action.is<Action::Scroll>() || verb.action.is<Action::SetValue>() ||
                               verb.action.is<Action::Menu>() || verb.action.is<Action::Type>();
            const auto result = waits ? desk.onVirtualTime(perform) : perform();
            // Events posted now are taken up before the next verb, which then need not wait for them.
            if (waits) desk.clock.advance(0.2);
            // The special answer applies only when a look was passed and the verb has one;
            // otherwise the plain fields are expected in both runs.
            const Answer want = observation && verb.withLook ? *verb.withLook : Answer{verb.ok, verb.via, verb.message};
            EXPECT_EQ(result.ok, want.ok);
            EXPECT_EQ(result.via, want.via);
            EXPECT_EQ(result.message, want.message);
            // Exact equality of doubles is sound here: started was read just before the call, and
            // the manual clock does not drift between that reading and the verb's own.
            EXPECT_EQ(result.startedUptime, started);
        }
    }
    // Equal sizes mean that no index came up twice. Together with the check against the variant's
    // size, each case of Action is covered exactly once.
    EXPECT_EQ(cases.size(), verbs.size());
    // Nothing was posted but the hover's, the scroll's and the typed text's.
    for (const auto& posted : desk.sim->agentEvents())
        EXPECT_TRUE(posted.event.type == ToviPlatform::EventType::scrollWheel ||
                    posted.event.type == ToviPlatform::EventType::mouseMoved ||
                    (posted.event.isKeyboard() && posted.event.unicodeText() == "hi"));
    EXPECT_TRUE(desk.sim->window("doc")->minimized);  // the window verb's success is what the desktop shows
}

TEST(ActuatorEntry, ACancelledTokenStopsBeforeAnything) {
    // Atomic because the hook that raises it is called from inside the actuator, which other tests
    // here drive from a second thread.
    std::atomic<int> ended{0};
    MacActuator::Setup setup;
    // The hook must be in place before setup is moved into the desk; the actuator gets its
    // settings from there.
    setup.settings.actionEnded = [&] { ++ended; };
    ActDesk desk(editorScene(), std::move(setup));
    auto token = ToviCore::CancelToken::make();
    // Cancelled before the call, so what is tested is the check on entry and not an interruption.
    token->cancel("stop");
    const auto result = desk.actuator->perform(Action::Say{"hi"}, nullptr, token);
    ActionResult want = ActionResult::failure("stopped", "none");
    // The desk's clock starts at 10 and has not moved. The whole result is compared, so even a
    // refused action must carry its start time.
    want.startedUptime = 10;
    EXPECT_EQ(result, want);
    // The early return skips the hook. Code that relies on actionEnded to pair up with each call
    // has to allow for this case.
    EXPECT_EQ(ended.load(), 0);
    // Every later path calls it once.
    (void)desk.actuator->perform(Action::Say{"hi"}, nullptr, ToviCore::CancelToken::make());
    EXPECT_EQ(ended.load(), 1);
}

TEST(ActuatorEntry, WaitIsClampedAndRunsOnTheClock) {
    ActDesk desk(editorScene());
    // Other threads of the desk may already be asleep on the clock, so the tests wait for one
    // sleeper more than this count, not for an absolute number.
    const auto others = desk.clock.sleeperCount();
    auto waited = ToviTesting::runAsync(
        [&] { return desk.actuator->perform(Action::Wait{20000}, nullptr, ToviCore::CancelToken::make()); });
    // The action has to be asleep before the clock moves. If the clock were advanced first, the
    // wait would be reckoned from the later time and would still be running after the full 10
    // seconds.
    ASSERT_TRUE(desk.clock.waitForSleepers(others + 1));
    // The request is 20000 ms but the limit is 10000. Stopping at 9.999 s and then adding 0.001 s
    // pins the end from both sides: still waiting just before it, done at it.
    desk.clock.advance(9.999);
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    desk.clock.advance(0.001);
    ASSERT_TRUE(ToviTesting::settles(waited));
    const auto result = waited.get();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.via, "noop");
    EXPECT_EQ(result.message, "waited 10000 ms");
    // The measured time agrees with the limited wait, not with the 20000 ms asked for.
    EXPECT_EQ(result.ms, 10000);

    // A negative wait becomes 0 and returns at once. That is why it can be called on this thread,
    // where nobody would move the clock.
    EXPECT_EQ(desk.actuator->perform(Action::Wait{-5}, nullptr, ToviCore::CancelToken::make()).message, "waited 0 ms");
    // The smallest 64-bit value cannot be negated without overflow, so it must be raised to 0
    // before any arithmetic on it. This call also shows that a null token is accepted.
    EXPECT_EQ(desk.actuator->perform(Action::Wait{std::numeric_limits<std::int64_t>::min()}, nullptr, nullptr).message,
              "waited 0 ms");

    auto token = ToviCore::CancelToken::make();
    auto stopped = ToviTesting::runAsync([&] { return desk.actuator->perform(Action::Wait{2000}, nullptr, token); });
    ASSERT_TRUE(desk.clock.waitForSleepers(others + 1));
    // The clock is not moved after this, so only the cancellation can end the 2000 ms wait.
    token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(stopped));
    const auto cut = stopped.get();
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.message, "stopped");
    EXPECT_EQ(cut.via, "none");
}

// A pin records the clipboard text seen when a step was checked. The paste goes ahead only if the
// clipboard still holds the same, where "no text" is a value of its own.
TEST(ActuatorEntry, ACheckedPasteRefusesAChangedClipboard) {
    std::atomic<int> ended{0};
    MacActuator::Setup setup;
    // The setup keeps only a pointer to it. Declared before the desk, it is destroyed after it, so
    // the pointer stays valid for the actuator's whole life.
    ClipboardPins pins;
    setup.clipboardPins = &pins;
    setup.settings.actionEnded = [&] { ++ended; };
    ActDesk desk(editorScene(), std::move(setup));
    auto board = ToviPlatform::desktop().pasteboards().general();
    const Action paste = Action::Key{"cmd+v", 1};
    const std::string refusal =
        "The clipboard changed since this step was checked, so Lanternfly did not paste what it holds now. Nothing "
        "was pasted; look again and retry.";
    struct Case {
        std::optional<std::string> checked;
        std::optional<std::string> now;
        bool refused;
    };
    // The rows cover text changed, kept, appeared and vanished, and no text both times. The last
    // one passes: nothing recorded and nothing there now count as equal, so an empty clipboard is
    // not in itself a reason to refuse.
    const Case cases[] = {
        {"first", "second", true},        {"first", "first", false},           {std::nullopt, "appeared", true},
        {"vanished", std::nullopt, true}, {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checked.value_or("(none)") + " / " + c.now.value_or("(none)"));
        (void)board->clearContents();
        // When now is unset the clipboard stays as cleared above, so text from the previous row
        // cannot leak into this one.
        if (c.now) (void)board->setString(*c.now);
        pins.record(paste, c.checked);
        // The counter runs on over all rows, so each is measured against its own start.
        const int before = ended.load();
        const auto result = desk.actuator->perform(paste, nullptr, ToviCore::CancelToken::make());
        // Both outcomes fail, since no look is passed and the key has no app to go to. Only the
        // message tells a refusal from a paste that got past the check.
        EXPECT_FALSE(result.ok);
        // Past the check the key verb itself answers: no look, no app to press it in.
        EXPECT_EQ(result.message,
                  c.refused ? refusal : "there is no app in front to send that to; open or switch to an app first");
        // Unlike a token cancelled beforehand, a refused paste does call the hook, and just once.
        EXPECT_EQ(ended.load(), before + 1);
        EXPECT_FALSE(pins.pin(paste));  // each check allows one paste
    }
}

// A click may have to wait until an earlier paste has put the clipboard back. The settings can
// change during that wait, so the companion scope is compared again after it, before anything is
// pressed.
TEST(ActuatorEntry, OpeningTheCompanionModeWhileWaitingForARestoreStops) {
    std::atomic<int> ended{0};
    MacActuator::Setup setup;
    setup.settings.actionEnded = [&] { ++ended; };
    ActDesk desk(editorScene(), std::move(setup));
    auto restore = ToviCore::OneShotSignal::make();
    // From here on the click and the typing below wait for this signal.
    desk.actuator->setPasteRestore(restore);
    const auto others = desk.clock.sleeperCount();
    auto clicked = ToviTesting::runAsync([&] {
        return desk.actuator->perform(Action::Click{ToviCore::Target::element(1)}, nullptr,
                                      ToviCore::CancelToken::make());
    });
    // Makes sure the click is already waiting. Changing the settings earlier would test a click
    // begun in companion mode instead, which is another path.
    ASSERT_TRUE(desk.clock.waitForSleepers(others + 1));
    desk.actuator->updateSettings([&](ActuatorSettings& s) { s.companionPID = desk.pid("editor"); });
    // Lets the waiting click go on. The clock is not moved, so the click ends by this signal and
    // not by a time limit.
    restore->resolve({});
    ASSERT_TRUE(ToviTesting::settles(clicked));
    const auto result = clicked.get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "stopped");
    EXPECT_EQ(result.via, "none");
    // Even an action stopped after its wait reports its end once, unlike one refused on entry.
    EXPECT_EQ(ended.load(), 1);

    // A cancellation during the wait ends it at once.
    auto pending = ToviCore::OneShotSignal::make();
    // The first signal is resolved and would hold nothing back, so a new one is needed. It is
    // never resolved, which leaves the cancellation as the only way out for the typing.
    desk.actuator->setPasteRestore(pending);
    auto token = ToviCore::CancelToken::make();
    auto typed = ToviTesting::runAsync([&] {
        return desk.actuator->perform(Action::Type{"x", std::nullopt, false, false}, nullptr, token);
    });
    ASSERT_TRUE(desk.clock.waitForSleepers(others + 1));
    token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(typed));
    EXPECT_EQ(typed.get().message, "stopped");
    // Verbs that do not paste do not wait for it.
    EXPECT_EQ(desk.actuator->perform(Action::Scroll{}, nullptr, nullptr).message, "nothing to scroll (0 notches)");
}

// An element marked seen was read from the picture and cannot take a value. The refusal comes
// before the verb starts, which is why the hook is not called.
TEST(ActuatorEntry, APictureReadTargetIsRefusedFirst) {
    std::atomic<int> ended{0};
    MacActuator::Setup setup;
    setup.settings.actionEnded = [&] { ++ended; };
    ActDesk desk(editorScene(), std::move(setup));
    auto look = ToviTesting::look(
        {.elements = {ToviTesting::element({.id = 1001, .role = "text", .label = "Total", .seen = true})}});
    const auto result = desk.actuator->perform(Action::SetValue{1001, "3"}, &look, ToviCore::CancelToken::make());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.via, "none");
    // The wording is taken from the action's own check and so is not fixed here. What is tested is
    // that the actuator passes on that sentence unchanged; the dereference requires the check to
    // report a problem for this look.
    EXPECT_EQ(result.message, *Action(Action::SetValue{1001, "3"}).seenTargetProblem(&look));
    EXPECT_EQ(ended.load(), 0);
}

// finish turns a verb's bare result into the full one: it adds the notes, the start, the duration
// and the app, and lets a late cancellation override a success.
TEST(ActuatorEntry, FinishingAResult) {
    ActDesk desk(editorScene());
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    context.addNote("a");
    context.addNote("b");
    context.setPID(desk.pid("editor"));
    desk.clock.advance(0.5);
    // The clock began at 10 and was moved by 0.5 s, so a start of 10 yields 500 ms. The two notes
    // are joined as "(a; b)" behind the sentence, in the order they were added.
    const auto done = desk.actuator->finish(ActionResult::success("clicked Save", "ax-press"), context, 10, 10000);
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.message, "clicked Save (a; b)");
    EXPECT_EQ(done.startedUptime, 10);
    EXPECT_EQ(done.ms, 500);
    ASSERT_TRUE(done.app);
    EXPECT_EQ(done.app->name, "TextEdit");
    EXPECT_EQ(done.app->pid, desk.pid("editor"));

    // The same context still holds both notes, yet a failure's sentence stays as it is: notes go
    // only with a success.
    const auto failed = desk.actuator->finish(ActionResult::failure("no such button", "none"), context, 10, 10000);
    EXPECT_EQ(failed.message, "no such button");

    // A token cancelled while the verb ran turns even success into "stopped", its via kept.
    context.cancel->cancel("stop");
    const auto cut = desk.actuator->finish(ActionResult::success("clicked Save", "ax-press"), context, 10, 10000);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.message, "stopped");
    EXPECT_EQ(cut.via, "ax-press");

    // A process that has quit names no app.
    ActContext gone(ToviCore::CancelToken::make(), std::nullopt);
    // The pid is noted while the editor still runs; the app is looked up when the result is
    // finished, and by then the process is gone.
    gone.setPID(desk.pid("editor"));
    desk.sim->apply(ToviSim::Effect::quitApp("editor"));
    EXPECT_FALSE(desk.actuator->finish(ActionResult::success("ok", "ax"), gone, 10, 10000).app);
}

TEST(ActuatorEntry, DocumentsReadAreKeptPerTaskAndGoWithIt) {
    ActDesk desk(editorScene());
    std::vector<std::shared_ptr<ToviCore::CancelToken>> tasks;
    // One more task than is kept. The pids run from 600 to 616, so each memo can be told apart by
    // its number.
    for (int i = 0; i < 17; ++i) {
        tasks.push_back(ToviCore::CancelToken::make());
        desk.actuator->rememberFileRead(FileReadMemo{.task = tasks.back(), .pid = 600 + i, .digest = "d"});
    }
    EXPECT_FALSE(desk.actuator->fileRead(tasks[0]));  // the 17th dropped the oldest
    // The second task is still there, so exactly one memo made room: the limit is 16.
    EXPECT_EQ(desk.actuator->fileRead(tasks[1])->pid, 601);
    // A second memo for a known task takes the place of the first, so a task has one document at a
    // time, the last one read.
    desk.actuator->rememberFileRead(FileReadMemo{.task = tasks[1], .pid = 700, .digest = "e"});
    EXPECT_EQ(desk.actuator->fileRead(tasks[1])->pid, 700);  // the same task's memo replaced
    EXPECT_EQ(desk.actuator->fileRead(tasks[1])->digest, "e");
    // Another token is another task, whatever it holds.
    EXPECT_FALSE(desk.actuator->fileRead(ToviCore::CancelToken::make()));
    EXPECT_FALSE(desk.actuator->fileRead(nullptr));
    // A finished task's memo does not keep its token alive.
    std::weak_ptr<ToviCore::CancelToken> watch = tasks[5];
    // The vector held the only strong reference left. Memo 5 has not been dropped by the limit, so
    // the token can expire only if memos do not own it; an owning pointer there would keep
    // finished tasks alive.
    tasks[5].reset();
    EXPECT_TRUE(watch.expired());
}

TEST(ActuatorEntry, ReleaseAllFromAnotherThreadWhileAnActionRuns) {
    ActDesk desk(editorScene());
    const auto editor = EventDestination::pid(desk.pid("editor"));
    // Posts a key press without its release, which leaves the poster holding a key for releaseAll
    // to let go.
    ASSERT_TRUE(desk.actuator->poster().keys({{56, true, 0x20000}}, editor, nullptr));  // shift held
    const auto others = desk.clock.sleeperCount();
    auto waiting = ToviTesting::runAsync(
        [&] { return desk.actuator->perform(Action::Wait{1000}, nullptr, ToviCore::CancelToken::make()); });
    // The wait must be under way before releaseAll is called, or the two would not overlap.
    ASSERT_TRUE(desk.clock.waitForSleepers(others + 1));
    // Joined at once, while the wait can end only by the clock moved further down. If releaseAll
    // needed a lock that a running action holds, this join would never return.
    std::thread([&] { desk.actuator->releaseAll(); }).join();
    EXPECT_TRUE(desk.actuator->poster().heldKeys().empty());
    desk.clock.advance(1);
    ASSERT_TRUE(ToviTesting::settles(waiting));
    // Releasing the keys does not cancel the action: the wait runs its full second and succeeds.
    EXPECT_TRUE(waiting.get().ok);
    const auto events = desk.sim->agentEvents();
    // Just the press and its release. The wait adds no events, and the release is posted once.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event.type, ToviPlatform::EventType::keyUp);
}

TEST(ActuatorEntry, WhetherEventsMayBePosted) {
    ActDesk desk(editorScene());
    EXPECT_TRUE(desk.actuator->canPostEvents());
    // Both sources of the right are taken away here, the permission to post and, on the next line,
    // the accessibility trust. Either one alone is enough, so leaving one in place would keep the
    // answer true.
    desk.sim->setPermissions(ToviSim::PermissionsSpec{.accessibility = false, .postEvents = false});
    desk.sim->setTrusted(false);
    EXPECT_FALSE(desk.actuator->canPostEvents());
    desk.sim->setTrusted(true);  // a trusted accessibility client may post too
    EXPECT_TRUE(desk.actuator->canPostEvents());
    // The raw names are fixed as text, so renaming an enumerator must not change them.
    EXPECT_EQ(rawValue(InputStyle::reliable), "reliable");
    EXPECT_EQ(rawValue(InputStyle::background), "background");
}

// Follows two memories of the actuator: the last click with its mark for having had no effect, and
// the log of apps brought forward since a look.
TEST(ActuatorEntry, TheLookAndTheLastClick) {
    ActDesk desk(editorScene());
    desk.actuator->noteLastClickHadNoVisibleEffect();  // nothing to mark
    EXPECT_FALSE(desk.actuator->lastClick());
    // noEffect is not given and is set only by the call that follows, which changes the stored
    // record in place.
    desk.actuator->setLastClick(ClickRecord{.key = "501:7", .point = {10, 10}, .rung = ClickRung::ax, .time = 1});
    desk.actuator->noteLastClickHadNoVisibleEffect();
    EXPECT_TRUE(desk.actuator->lastClick()->noEffect);

    // A look's id starts a log; an older or equal one keeps it; id 0 is an app-only look.
    const auto first = desk.look();
    (void)desk.actuator->perform(ToviCore::Action::Say{"hi"}, &first, nullptr);
    // Performing with a look is what starts the log, even for a verb like Say that touches nothing
    // on the screen.
    EXPECT_EQ(desk.actuator->activations().observationID, first.id);
    desk.actuator->noteActivated(desk.pid("editor"));
    desk.actuator->noteActivated(ActDesk::ownPID);  // never the program itself
    // Two apps were noted but one is listed, since the program's own pid is dropped on the way in.
    EXPECT_EQ(desk.actuator->activations().pids(), (std::vector<std::int32_t>{desk.pid("editor")}));
    // The same id again must not restart the log, or the editor noted above would be forgotten in
    // the middle of a step.
    desk.actuator->observeForActivations(first.id);
    // Id 0 hides the log without erasing it: pids() is empty while appOnly is set, and the editor
    // is back once an observation without an id ends that state.
    desk.actuator->observeForActivations(0);
    EXPECT_TRUE(desk.actuator->activations().appOnly);
    EXPECT_TRUE(desk.actuator->activations().pids().empty());
    desk.actuator->observeForActivations(std::nullopt);
    EXPECT_FALSE(desk.actuator->activations().appOnly);
    EXPECT_EQ(desk.actuator->activations().pids(), (std::vector<std::int32_t>{desk.pid("editor")}));
    const auto second = desk.look();
    (void)desk.actuator->perform(ToviCore::Action::Say{"hi"}, &second, nullptr);
    // A newer look starts over with an empty log, as what came forward before it is already part
    // of what it shows.
    EXPECT_EQ(desk.actuator->activations().observationID, second.id);
    EXPECT_TRUE(desk.actuator->activations().pids().empty());
    // The Dock is no regular app: never recorded.
    desk.actuator->noteActivated(*desk.sim->pidOf("dock"));
    EXPECT_TRUE(desk.actuator->activations().pids().empty());
}

}  // namespace
}  // namespace ToviAct
