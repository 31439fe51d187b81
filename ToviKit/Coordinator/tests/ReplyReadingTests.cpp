/*
 * Drives the reading aloud of replies through a coordinator on a simulated desktop, then checks
 * the choice of a voice by itself. Tasks are put straight into the model, the model's readReply
 * action toggles a reading, and a pump lets queued work run before the reading mark, the notice
 * and the simulator's utterances are compared. An utterance stays unfinished until a test finishes
 * or stops it, so a reading can be interrupted at a known point. The last tests hand chooseVoice a
 * made-up voice list and need no desktop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ToviKit/Coordinator/ActionWiring.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviKit/ReadingAloud/ReplyReader.h"
#include "ToviKit/ReadingAloud/ReplyReading.h"
#include "ToviKit/CompanionSide/CompanionSide.h"
#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"

namespace ToviKit::CoordinatorTesting {
namespace {

using ToviPlatform::SpeechVoice;
using ToviUI::UITaskState;

// One text answers all the refusals caused by something else being in use. It is compared whole,
// so a rewording in the coordinator has to be repeated here.
constexpr const char* busy =
    "Finish the task, turn off listening and end Live or sharing before reading a reply aloud.";
// Expected both when no voice is usable and when the desktop has no speech at all.
constexpr const char* noVoice = "No system voice is available. Add a voice in System Settings \u203A Accessibility.";
// Samantha and Anna are expected from the simulated desktop's own voice list; tests that don't
// call setSpeechVoices depend on it holding both.
constexpr const char* samantha = "com.apple.voice.compact.en-US.Samantha";
constexpr const char* anna = "com.apple.voice.compact.de-DE.Anna";

// The coordinator on the simulated desktop, whose speech it reads with.
struct ReadingDesk {
    // The actions must be wired before a test calls readReply or stop through the model. The body
    // runs after the members below are built, so the coordinator already exists.
    ReadingDesk() { fillActions(*desk.coordinator); }

    // Appends rather than replaces, so a test can hold several replies at once. The state defaults
    // to done because a reply in the other states tried here is not read.
    void task(const std::string& id, const std::string& reply, UITaskState state = UITaskState::done) {
        desk.model->tasks.modify([&](std::vector<ToviUI::UITask>& tasks) {
            tasks.push_back({.id = id, .text = "request " + id, .state = state, .reply = reply});
        });
    }
    // This is a toggle: a second call with the same id stops the reading. The pump runs what the
    // call has queued, so the checks after it see a settled state.
    void read(const std::string& id) {
        desk.model->actions().readReply(id);
        desk.pump();
    }
    // Ends the current utterance in the simulator, then pumps so that its completion reaches the
    // coordinator. The simulator's result is dropped because one test calls this when nothing is
    // left to finish.
    void finish() {
        (void)sim.finishSpeaking();
        desk.pump();
    }
    std::optional<std::string> reading() const { return desk.model->readingReply(); }
    // Also checks in passing that the message is a notice. A message of another kind fails the
    // test but is still returned, so the caller's comparison runs too.
    std::optional<std::string> shown() const {
        const auto& message = desk.model->message();
        if (!message) return std::nullopt;
        EXPECT_EQ(message->kind, ToviUI::UIMessageKind::notice);
        return message->text;
    }
    // Joins text and voice as "text / voice", so one comparison covers both. A check on the text
    // alone has to use starts_with.
    std::vector<std::string> spoken() const {
        std::vector<std::string> out;
        for (const auto& utterance : sim.spokenUtterances()) out.push_back(utterance.text + " / " + utterance.voice);
        return out;
    }

    // The order of these four members matters: the simulator needs the clock, the installed
    // desktop needs the simulator, and the desk is built on the installed desktop. Destruction
    // runs backwards, so the desk goes while its desktop is still in place.
    ToviCore::ManualClock clock{100};
    // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    ToviSim::SimDesktop sim{clock, ToviSim::Scene()};
    ToviPlatform::ScopedDesktop installed{sim.desktop()};
    Desk desk;
};

// The mark is checked before and after finish, because a mark that was never set would pass the
// second check alone. A reading that ends normally leaves no message.
TEST(ReplyReading, AFinishedReplyIsReadAndTheTaskIsMarkedUntilItEnds) {
    ReadingDesk d;
    d.task("A", "The file is saved in your folder.");
    d.read("A");
    EXPECT_EQ(d.reading(), "A");
    EXPECT_EQ(d.spoken(), std::vector<std::string>{std::string("The file is saved in your folder. / ") + samantha});
    d.finish();
    EXPECT_EQ(d.reading(), std::nullopt);
    EXPECT_EQ(d.shown(), std::nullopt);
}

// One stop and still one utterance show that the second toggle ended the reading without starting
// it again.
TEST(ReplyReading, TogglingTheReplyBeingReadStopsItAndStartsNothing) {
    ReadingDesk d;
    d.task("A", "Done and saved.");
    d.read("A");
    d.read("A");
    EXPECT_EQ(d.reading(), std::nullopt);
    EXPECT_EQ(d.sim.speechStops(), 1u);
    EXPECT_EQ(d.spoken().size(), 1u);
}

// By the time B is checked, the pump has already delivered A's cancellation. If that late end were
// taken for B's, it would clear the mark and reading() would be empty instead of "B".
TEST(ReplyReading, AnotherRepliesToggleStopsTheFirstWithoutItsCompletionAndReadsTheSecond) {
    ReadingDesk d;
    d.task("A", "The first reply is here.");
    d.task("B", "The second reply is here.");
    d.read("A");
    d.read("B");  // A's cancellation reaches the main thread meanwhile and calls nothing
    EXPECT_EQ(d.reading(), "B");
    EXPECT_EQ(d.sim.speechStops(), 1u);
    // An ASSERT, because the next line indexes the second utterance and would run past the end of
    // a shorter list.
    ASSERT_EQ(d.spoken().size(), 2u);
    EXPECT_TRUE(d.spoken()[1].starts_with("The second reply is here."));
    d.finish();
    EXPECT_EQ(d.reading(), std::nullopt);
}

// Silent means that neither the notice nor the message appears, unlike a refusal for being busy.
// In the last case a finished reply exists, but under the id U while T is asked for.
TEST(ReplyReading, ATaskThatIsNotDoneOrHasNoReplyIsLeftAloneSilently) {
    const std::vector<std::pair<const char*, std::function<void(ReadingDesk&)>>> cases = {
        {"running", [](ReadingDesk& d) { d.task("T", "Working.", UITaskState::running); }},
        {"failed", [](ReadingDesk& d) { d.task("T", "It failed.", UITaskState::failed); }},
        {"stopped", [](ReadingDesk& d) { d.task("T", "Stopped.", UITaskState::stopped); }},
        {"asked", [](ReadingDesk& d) { d.task("T", "Which one?", UITaskState::asked); }},
        {"an empty reply", [](ReadingDesk& d) { d.task("T", ""); }},
        {"no such task", [](ReadingDesk& d) { d.task("U", "Another task's reply."); }},
    };
    for (const auto& [name, before] : cases) {
        SCOPED_TRACE(name);
        // A new desk for each case, so no task, notice or utterance carries over to the next one.
        ReadingDesk d;
        before(d);
        d.read("T");
        EXPECT_EQ(d.reading(), std::nullopt);
        EXPECT_EQ(d.shown(), std::nullopt);
        EXPECT_EQ(d.desk.model->notice(), std::nullopt);
        EXPECT_TRUE(d.spoken().empty());
    }
}

// The reply itself is finished and readable, so the one condition set by each case is what causes
// the refusal.
TEST(ReplyReading, AnythingElseUsingTheVoiceOrTheScreenRefusesWithTheNotice) {
    using ToviUI::UIListenerState;
    // Returns a set-up step for the table. The mode is captured by value because the step runs
    // after this call has returned. The settings are copied, changed in one field and sent back
    // whole, so the others keep their values.
    const auto listening = [](ToviUI::UIListenMode mode) {
        return [mode](ReadingDesk& d) {
            ToviSettings next = d.desk.coordinator->settings();
            next.listenMode = mode;
            d.desk.coordinator->settingsSide().update(next);
        };
    };
    // Sets the listener's state in the model and leaves the listening mode alone, so the state by
    // itself has to be enough to refuse.
    const auto listener = [](UIListenerState state) {
        return [state](ReadingDesk& d) { d.desk.model->listener.set(state); };
    };
    const std::vector<std::pair<const char*, std::function<void(ReadingDesk&)>>> cases = {
        {"the engine runs a task", [](ReadingDesk& d) { d.desk.engine->running = true; }},
        {"the window shows a task running", [](ReadingDesk& d) { d.desk.model->isRunning.set(true); }},
        {"a request waits",
         [](ReadingDesk& d) {
             // Here a request is queued while neither the engine nor the window shows a running
             // task, so the check has to look at the waiting requests as well.
             d.desk.coordinator->events().book().pendingOrigins.emplace_back("open notes", Source::typed);
         }},
        {"a confirmation card",
         [](ReadingDesk& d) { d.desk.model->confirm.set(ToviUI::UIConfirm{.id = "c", .question = "Send it?"}); }},
        {"a question", [](ReadingDesk& d) { d.desk.model->question.set("Which file?"); }},
        {"the screen is locked",
         [](ReadingDesk& d) { d.desk.coordinator->machine().setScreenUnavailable("Stopped: the screen locked."); }},
        {"Live is set",
         [](ReadingDesk& d) {
             ToviSettings next = d.desk.coordinator->settings();
             next.liveModel = "omni";
             d.desk.coordinator->settingsSide().update(next);
         }},
        {"the companion", [](ReadingDesk& d) { d.desk.model->companionOpen.set(true); }},
        {"continuous listening", listening(ToviUI::UIListenMode::continuous)},
        {"wake-word listening", listening(ToviUI::UIListenMode::wakeWord)},
        {"the listener starting", listener(UIListenerState::starting("the microphone"))},
        {"the listener unavailable", listener(UIListenerState::unavailable("no microphone"))},
        {"the listener listening", listener(UIListenerState{UIListenerState::Listening{}})},
        {"the listener hearing", listener(UIListenerState{UIListenerState::Hearing{}})},
        {"the talk key held", [](ReadingDesk& d) { d.desk.model->talkHeld.set(true); }},
    };
    for (const auto& [name, before] : cases) {
        SCOPED_TRACE(name);
        ReadingDesk d;
        d.task("T", "The file is saved.");
        before(d);
        // Clears any message the set-up left behind, so the one compared below comes from the
        // reading request. It has to stand between before and read.
        d.desk.model->dismissMessage();
        d.read("T");
        EXPECT_EQ(d.reading(), std::nullopt);
        EXPECT_EQ(d.desk.model->notice(), busy);
        EXPECT_EQ(d.shown(), busy);
        EXPECT_TRUE(d.spoken().empty());
    }
}

// Toggling B first stops A and then meets the held talk key. The outcome is one stop, one
// utterance, the notice and nothing being read; A is not resumed after the refusal.
TEST(ReplyReading, ARefusalComesAfterTheReplyBeingReadHasStopped) {
    ReadingDesk d;
    d.task("A", "The first reply is here.");
    d.task("B", "The second reply is here.");
    d.read("A");
    d.desk.model->talkHeld.set(true);
    d.read("B");
    EXPECT_EQ(d.reading(), std::nullopt);
    EXPECT_EQ(d.sim.speechStops(), 1u);
    EXPECT_EQ(d.desk.model->notice(), busy);
    EXPECT_EQ(d.spoken().size(), 1u);
}

TEST(ReplyReading, ALongReplyIsSpokenWholeAndOnlyItsBeginningDecidesTheLanguage) {
    ReadingDesk d;
    // 1500 characters with no language, then German: read whole, it would be German.
    std::string reply(1500, '7');
    while (reply.size() < 2000) reply += " Die Datei ist gespeichert und das Fenster ist nicht mehr offen.";
    // Each added sentence is 64 bytes with its leading space, so eight of them bring 1500 to 2012
    // and this cuts off 12. The text is plain ASCII, so the cut cannot split a character.
    reply.resize(2000);
    d.task("A", reply);
    d.read("A");
    const auto spoken = d.sim.spokenUtterances();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text.size(), 2000u);
    EXPECT_EQ(spoken[0].text, reply);
    // With no language found in the beginning, the choice falls back to the person's language,
    // which gives the English voice although German fills the last 500 characters.
    EXPECT_EQ(spoken[0].voice, samantha);
}

// The same sentence as in the long reply, but now at the beginning, where it does decide the
// language.
TEST(ReplyReading, AGermanReplyIsReadInAGermanVoice) {
    ReadingDesk d;
    d.task("A", "Die Datei ist gespeichert und das Fenster ist nicht mehr offen.");
    d.read("A");
    ASSERT_EQ(d.sim.spokenUtterances().size(), 1u);
    EXPECT_EQ(d.sim.spokenUtterances()[0].voice, anna);
}

TEST(ReplyReading, OnlyNoveltyOrPersonalVoicesGiveTheVoiceNotice) {
    ReadingDesk d;
    // The voices carry the platform's prefix and an English tag, so their traits alone rule them
    // out: 1 is novelty, 2 is personal and 3 is both bits together.
    d.sim.setSpeechVoices({
        {.identifier = "com.apple.speech.synthesis.voice.Bubbles", .name = "Bubbles", .language = "en-US", .traits = 1},
        {.identifier = "com.apple.voice.personal.Me", .name = "Me", .language = "en-US", .traits = 2},
        {.identifier = "com.apple.voice.both", .name = "Both", .language = "en-US", .traits = 3},
    });
    d.task("A", "The file is saved.");
    d.read("A");
    EXPECT_EQ(d.reading(), std::nullopt);
    EXPECT_EQ(d.desk.model->notice(), noVoice);
    EXPECT_EQ(d.shown(), noVoice);
    EXPECT_TRUE(d.spoken().empty());
}

// ReadingDesk installs the full simulated desktop, so this test builds its own parts in the same
// order. It copies the desktop and clears the speech facility in the copy before the coordinator
// is created.
TEST(ReplyReading, WithoutSpeechOnTheDesktopNoVoiceIsAvailable) {
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim{clock, ToviSim::Scene()};
    auto bare = std::make_shared<ToviPlatform::Desktop>(*sim.desktop());
    bare->speechSynthesisFacility = nullptr;
    ToviPlatform::ScopedDesktop installed{bare};
    Desk desk;
    fillActions(*desk.coordinator);
    desk.model->tasks.set({{.id = "A", .state = UITaskState::done, .reply = "Saved."}});
    // No pump follows: the notice has to be there as soon as the action returns.
    desk.model->actions().readReply("A");
    EXPECT_EQ(desk.model->readingReply(), std::nullopt);
    EXPECT_EQ(desk.model->notice(), noVoice);
}

// Neither replies().stop() nor stopEverything may reach the speech facility while no reply is
// being read, hence the count of 0. The stop action during a reading then raises it to exactly 1.
TEST(ReplyReading, StopWithNothingBeingReadLeavesTheSpeechAloneAndStopsAReading) {
    ReadingDesk d;
    d.task("A", "The file is saved.");
    d.desk.coordinator->replies().stop();
    (void)d.desk.coordinator->stopEverything("stopped");
    EXPECT_EQ(d.sim.speechStops(), 0u);
    d.read("A");
    d.desk.model->actions().stop();
    d.desk.pump();
    EXPECT_EQ(d.reading(), std::nullopt);
    EXPECT_EQ(d.sim.speechStops(), 1u);
    d.finish();  // the stopped utterance was cancelled: nothing is left to finish
    EXPECT_EQ(d.reading(), std::nullopt);
}

// The routes differ, but each must clear the mark and stop the speech exactly once. A second stop
// for the same reading would fail the count.
TEST(ReplyReading, EveryStopAndEveryNewTaskEndsTheReading) {
    const std::vector<std::pair<const char*, std::function<void(ReadingDesk&)>>> cases = {
        {"the stop action", [](ReadingDesk& d) { d.desk.model->actions().stop(); }},
        {"a request admitted",
         [](ReadingDesk& d) { EXPECT_EQ(d.desk.handle("open the downloads folder and sort it"), "submitted"); }},
        {"the engine starting a task",
         [](ReadingDesk& d) {
             // Stands for a task that no request announced: the engine's event goes straight to
             // the handler returned by attachEngine, so the start event alone has to end the
             // reading.
             ToviAgent::TaskRecord task;
             task.id = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11";
             task.text = "a rule's task";
             d.desk.coordinator->attachEngine()(ToviAgent::AgentEvent::taskStarted(task));
         }},
        {"the screen going away",
         [](ReadingDesk& d) { d.desk.coordinator->screenBecameUnavailable("Stopped: the screen locked."); }},
        {"sharing with the phone starting",
         [](ReadingDesk& d) {
             // A channel that does nothing, since opening the companion needs one and the test is
             // about the start of sharing, not what is sent.
             struct Channel final : CompanionChannel {
                 void send(const CompanionWire::Message&) override {}
                 void stop() override {}
             };
             d.desk.coordinator->companionSide().open(std::make_shared<Channel>(),
                                                      {.name = "Mail", .bundleID = "com.apple.mail", .pid = 321});
         }},
    };
    for (const auto& [name, stop] : cases) {
        SCOPED_TRACE(name);
        ReadingDesk d;
        d.task("A", "The file is saved.");
        d.read("A");
        // Without this, a desk that never began to read would pass the check for an empty mark
        // after the stop.
        ASSERT_EQ(d.reading(), "A");
        stop(d);
        d.desk.pump();
        EXPECT_EQ(d.reading(), std::nullopt);
        EXPECT_EQ(d.sim.speechStops(), 1u);
    }
}

// The voice of the steps: the platform's own usable voices, in order.
TEST(ReplyVoice, TheFirstUsableVoiceOfTheBestRuleIsChosen) {
    // The order is part of the test, because the first match within a rule wins: A comes before B
    // for the fallback, and C before C2 for German. The first three entries must be passed over in
    // all cases.
    const std::vector<SpeechVoice> voices = {
        {.identifier = "org.other.fr", .name = "Other", .language = "fr-FR"},
        {.identifier = "com.apple.nov", .name = "Novelty", .language = "it-IT", .traits = 1},
        {.identifier = "com.apple.pers", .name = "Personal", .language = "de-DE", .traits = 2},
        {.identifier = "com.apple.a", .name = "A", .language = "en-US"},
        {.identifier = "com.apple.b", .name = "B", .language = "en-GB"},
        {.identifier = "com.apple.c", .name = "C", .language = "de-DE"},
        {.identifier = "com.apple.e", .name = "E", .language = "-"},
        {.identifier = "com.apple.c2", .name = "C2", .language = "de-CH"},
    };
    struct Case {
        std::optional<std::string> text;
        std::string person;
        std::optional<std::string> voice;
    };
    // Take text "de" with person "de-AT": the languages agree but no voice has that exact tag, so
    // the first German voice, com.apple.c, is chosen. With "de-CH" the exact tag exists and
    // com.apple.c2 wins although it comes later.
    const Case cases[] = {
        {std::nullopt, "en-US", "com.apple.a"},                                  // no language found: the person's
        {"en", "en-US", "com.apple.a"},         {"en", "en-GB", "com.apple.b"},  // they agree: the person's exactly
        {"de", "en-US", "com.apple.c"},                                          // they differ: the text's language
        {"de", "de-CH", "com.apple.c2"},                                         // agree, and the person's exists
        {"de", "de-AT", "com.apple.c"},          // agree, none exactly: the text's language
        {"fr", "en-GB", "com.apple.b"},          // none in the text's (another maker's is left out)
        {"it", "pt-BR", "com.apple.a"},          // nothing fits: the first (the novelty one is left out)
        {std::nullopt, "pt-BR", "com.apple.e"},  // no language found matches a tag of no pieces
        {"pers", "pt-BR", "com.apple.a"},
    };
    for (const auto& c : cases) {
        // The prefix decides which voices count as the platform's own, which is why the French
        // voice from org.other is not chosen for "fr".
        const auto chosen = chooseVoice(voices, "com.apple.", c.text, c.person);
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->identifier) : std::nullopt, c.voice)
            << c.text.value_or("(none)") << " " << c.person;
    }
}

// All three voices match the language, and each fails for one reason: the maker's prefix, the
// novelty trait or the personal trait. The second call covers an empty list.
TEST(ReplyVoice, NoVoiceWhenNoneIsThePlatformsOwnAndUsable) {
    const std::vector<SpeechVoice> voices = {
        {.identifier = "org.other.en", .name = "Other", .language = "en-US"},
        {.identifier = "com.apple.nov", .name = "Novelty", .language = "en-US", .traits = 1},
        {.identifier = "com.apple.pers", .name = "Personal", .language = "en-US", .traits = 2},
    };
    EXPECT_EQ(chooseVoice(voices, "com.apple.", "en", "en-US"), std::nullopt);
    EXPECT_EQ(chooseVoice({}, "com.apple.", std::nullopt, "en-US"), std::nullopt);
}

}  // namespace
}  // namespace ToviKit::CoordinatorTesting
