// Words spoken while a task runs, heard by the real speech listener over
// scripted sound and a scripted recogniser on virtual time, and handed to
// the coordinator: what steers nothing is dropped, and a stop, a control
// phrase or an answer to the card is carried out on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviKit/VoicePipeline/ListenerDriving.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviVoice/Listener/tests/ListenerTestKit.h"

namespace ToviKit::CoordinatorTesting {
namespace {

using Strings = std::vector<std::string>;

// The coordinator's clock follows the listener's.
struct SpokenDesk {
    SpokenDesk() {
        rig.script = [](ToviVoice::ScriptedRecognizer& r) { r.autoClose(true); };
        ToviSettings settings = Desk::granted();
        settings.listenMode = ToviUI::UIListenMode::continuous;
        settings.sounds = false;
        const auto driven = std::make_shared<DrivenListener<ToviVoice::VoiceListener>>(rig.listener);
        desk.emplace(settings, std::make_shared<MemorySecrets>(), DeskParts{.listener = driven});
        desk->now = rig.clock.now();
        // The finals counted once the coordinator has them on its main queue.
        rig.listener->setOnEvent([this, inner = driven->onEvent()](const ToviVoice::VoiceEvent& event) {
            if (inner) inner(event);
            if (std::holds_alternative<ToviVoice::VoiceEvent::Final>(event.value)) ++finals;
        });
        rig.listener->setMode(ToviVoice::ListenMode::continuous);
        desk->taskRow("wait here until I say stop");
        desk->engine->running = true;
        // A quiet room for the endpointer to learn before anyone speaks.
        pass(0.5, quiet);
    }
    ~SpokenDesk() {
        rig.listener->setOnEvent({});
        rig.listener->setMode(ToviVoice::ListenMode::off);
        desk.reset();
    }

    // Sound for `seconds` in 10 ms buffers, the clocks moving with them.
    void pass(double seconds, float rms) {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            rig.source()->deliver(ToviVoice::audio(0.01, ToviVoice::syllabic(rms, rig.clock.now())));
            rig.clock.advance(0.01);
            desk->now = rig.clock.now();
            desk->pump();
        }
    }
    // `words` said for `seconds`, the recogniser's guess growing with them,
    // then the end silence and a little more.
    void say(const std::string& words, double seconds = 0.8) {
        pass(seconds / 2, loud);
        const int session = rig.recognizer()->currentSession();
        const double at = rig.clock.now();
        rig.recognizer()->say(session, words.substr(0, words.find(' ')), at - seconds / 2, at, false);
        pass(seconds / 2, loud);
        rig.recognizer()->say(rig.recognizer()->currentSession(), words, at - seconds / 2, rig.clock.now(), false);
        const std::size_t before = finals;
        pass(1.0, quiet);
        // The final comes from the listener's worker thread.
        EXPECT_TRUE(ToviTesting::eventually([&] {
            desk->pump();
            return finals > before;
        })) << "no final for “"
            << words << "”";
        desk->pump();
    }
    [[nodiscard]] Strings engineCalls() const {
        Strings kept;
        for (const auto& call : desk->engine->calls())
            if (!call.starts_with("prepare")) kept.push_back(call);
        return kept;
    }

    static constexpr float loud = 0.1f, quiet = 0.001f;
    std::atomic<std::size_t> finals{0};
    ToviVoice::ListenerRig rig;
    std::optional<Desk> desk;
};

struct SpokenCase {
    std::string name;
    Strings said;
    bool card = false;
    Strings engine;  // what the engine was asked, leaving out the warm-ups
    bool listening = true;
    std::optional<bool> confirmed;
    std::size_t rows = 1;  // task rows left
};

class SpokenDuringATask : public ::testing::TestWithParam<SpokenCase> {};

TEST_P(SpokenDuringATask, IsCarriedOutOnItsOwnOrDropped) {
    const auto& c = GetParam();
    SpokenDesk spoken;
    auto& desk = *spoken.desk;
    std::shared_ptr<ConfirmReply> reply;
    if (c.card) {
        reply = ConfirmReply::make({.clock = desk.serverClock, .sleeper = desk.serverClock}, 60);
        desk.coordinator->cards()->beginConfirm({.question = "Send the message?", .reason = "It goes to Ana."},
                                                *desk.coordinator->events().book().currentTaskID, reply);
        spoken.pass(0.5, SpokenDesk::quiet);
    }
    for (const auto& words : c.said) spoken.say(words);
    EXPECT_EQ(spoken.engineCalls(), c.engine);
    EXPECT_EQ(spoken.rig.listener->mode() == ToviVoice::ListenMode::continuous, c.listening);
    EXPECT_EQ(desk.model->tasks().size(), c.rows) << "nothing said started a task of its own";
    if (c.confirmed) {
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value(), c.confirmed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Voice, SpokenDuringATask,
    ::testing::Values(
        // Words that do not name the assistant steer nothing; the stop after them stops.
        SpokenCase{.name = "StopAfterWordsForTheTask",
                   .said = {"check the weather too", "stop"},
                   .engine = {"hold 3", "stop stopped"}},
        // A control phrase is performed, not handed to the task.
        SpokenCase{
            .name = "PauseListening", .said = {"pause listening"}, .engine = {"hold 3", "release"}, .listening = false},
        SpokenCase{
            .name = "NewConversation", .said = {"new conversation"}, .engine = {"stop stopped", "reset"}, .rows = 0},
        // The card's answer with the wake word answers the card.
        SpokenCase{.name = "YesToTheCard", .said = {"lanternfly yes"}, .card = true, .engine = {}, .confirmed = true},
        SpokenCase{.name = "NoToTheCard", .said = {"no"}, .card = true, .engine = {}, .confirmed = false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ToviKit::CoordinatorTesting
