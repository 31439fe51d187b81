// The settings on their own, with no coordinator: which of the modules
// that follow them each change reaches, the first push, an amendment that
// is kept and pushed nowhere, and the shared server's tunnel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/TunnelEligibility.h"
#include "ToviKit/ModelServer/tests/MonitorDesk.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviKit {
namespace {

// One string lets a single comparison check both which callbacks ran and their order: "voice" then
// "gate" gives "voice; gate".
std::string joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const auto& call : calls) text += (text.empty() ? "" : "; ") + call;
    return text;
}

// The pattern with each % standing for `address`.
std::string filled(std::string pattern, const std::string& address) {
    // The search resumes past the inserted address, so a % inside the address is not itself
    // replaced, which could go on without end.
    for (auto at = pattern.find('%'); at != std::string::npos; at = pattern.find('%', at + address.size()))
        pattern.replace(at, 1, address);
    return pattern;
}

ToviSettings tunnelEligible() { return MonitorTesting::tunnelEligible({}); }

// A SettingsSide whose callbacks record what they are told: save adds to `saved`, most others add
// a word to `calls`, and `running` is the answer to whether a task runs. The live system, engine
// and audit log are left out, so their branches are not exercised here. The callbacks capture
// `this`, so a desk must stay where it was built.
struct SettingsDesk {
    explicit SettingsDesk(ToviSettings settings = {}, bool backendFollows = true) {
        // `model` has its initialiser, so it exists by now; `side` is read only inside a callback,
        // by which time it has been assigned.
        side = std::make_unique<SettingsSide>(SettingsSide::Parts{
            .model = model,
            .settings = std::move(settings),
            .save = [this](const ToviSettings& kept) { saved.push_back(kept); },
            .running = [this] { return running; },
            .stopWork = [this](const std::string& reason) { calls.push_back("stop " + reason); },
            .backendFollows = backendFollows,
            // The back-end is built for the settings in effect as it goes in.
            .installBackend = [this] { calls.push_back("install " + side->effective().baseURL); },
            .configureServer =
                [this](const ToviSettings& next, bool force) {
                    // "forced" separates leaving the tunnel, where the monitor is told even of the
                    // server it already watches, from a plain change of host.
                    calls.push_back(std::string("configure ") + (force ? "forced " : "") + next.baseURL);
                },
            .serverFollows = [this](const ToviSettings&,
                                    const ToviSettings& effective) { calls.push_back("server " + effective.baseURL); },
            .voiceFollows = [this](const ToviSettings&) { calls.push_back("voice"); },
            .gateChanged = [this] { calls.push_back("gate"); },
            .listenModeChanged = [this] { calls.push_back("listen"); },
            .wakeWordChanged = [this] { calls.push_back("wake"); },
            .shortcutsChanged = [this] { calls.push_back("shortcuts"); },
        });
    }

    std::shared_ptr<ToviUI::AppModel> model =
        std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
    std::vector<ToviSettings> saved;
    std::vector<std::string> calls;
    bool running = false;
    std::unique_ptr<SettingsSide> side;
};

// Without old settings applyModules() skips the host branch and serverFollows, so neither
// "configure" nor "server" is recorded, while "wake" is, though the word did not change.
TEST(SettingsSide, TheFirstPushLeavesTheServerAloneAndKeepsNothing) {
    ToviSettings settings;
    settings.sounds = false;
    SettingsDesk desk(settings);
    desk.side->applyFirst();
    EXPECT_EQ(joined(desk.calls), "voice; gate; wake");
    EXPECT_TRUE(desk.saved.empty());
    EXPECT_EQ(desk.model->settings(), settings.ui());
}

TEST(SettingsSide, EachChangeReachesWhatFollowsIt) {
    // Each row alters one field of the default settings, so its string is the whole effect of that
    // field. Only the task minutes begin with a stop: they are among the limits update() compares,
    // while the other five fields are in neither of its lists.
    const struct {
        const char* name;
        void (*change)(ToviSettings&);
        // Each % becomes the new settings' baseURL; the tunnel is not in use here, so the settings
        // in effect carry that same address.
        const char* calls;
    } cases[] = {
        {"sounds", [](ToviSettings& s) { s.sounds = false; }, "voice; server %; gate"},
        {"listen mode", [](ToviSettings& s) { s.listenMode = ToviUI::UIListenMode::continuous; },
         "voice; server %; gate; listen"},
        {"wake word", [](ToviSettings& s) { s.wakeWord = "Juniper"; }, "voice; server %; gate; wake"},
        {"talk shortcut", [](ToviSettings& s) { s.talkShortcut = "⌥Space"; }, "voice; server %; gate; shortcuts"},
        {"server host", [](ToviSettings& s) { s.serverHost = ToviUI::UIServerHost::runpod; },
         "voice; configure %; server %; gate"},
        {"task minutes", [](ToviSettings& s) { s.taskMinutes = 30; },
         "stop Task controls changed; voice; server %; gate"},
    };
    for (const auto& c : cases) {
        SettingsDesk desk;
        ToviSettings next = desk.side->settings();
        c.change(next);
        desk.side->update(next);
        EXPECT_EQ(joined(desk.calls), filled(c.calls, next.baseURL)) << c.name;
        // One update saves once, whatever the number of modules it reaches.
        ASSERT_EQ(desk.saved.size(), 1u) << c.name;
        EXPECT_EQ(desk.saved.front(), next) << c.name;
        EXPECT_EQ(desk.model->settings(), next.ui()) << c.name;
    }
}

TEST(SettingsSide, AnAmendmentIsKeptAndShownOnlyWhenAskedAndPushedNowhere) {
    SettingsDesk desk;
    // A copy taken beforehand: an amendment without `show` has to leave the model at this value
    // although the stored settings have moved on.
    const auto shown = desk.model->settings();
    desk.side->amend([](ToviSettings& s) { s.serverHoursMemory.pausedReason = "Paused."; }, false);
    EXPECT_EQ(desk.side->settings().serverHoursMemory.pausedReason, "Paused.");
    ASSERT_EQ(desk.saved.size(), 1u);
    EXPECT_EQ(desk.saved.back().serverHoursMemory.pausedReason, "Paused.");
    EXPECT_EQ(desk.model->settings(), shown);

    // Flipped rather than set, so the amendment is a real change whatever the default is.
    desk.side->amend([](ToviSettings& s) { s.serverHours.enabled = !s.serverHours.enabled; }, true);
    EXPECT_EQ(desk.model->settings(), desk.side->settings().ui());
    EXPECT_EQ(desk.saved.size(), 2u);
    EXPECT_TRUE(desk.calls.empty());
}

// Each refused row breaks one condition of selectTamarin() and keeps the others, so a refusal can
// be put down to that condition. The second half leaves the tunnel by changing the host.
TEST(SettingsSide, TheTunnelStandsInOnlyWhereItCanAndLeavesWithTheHost) {
    const struct {
        const char* name;
        ToviSettings settings;
        bool backendFollows;
        bool running;
        bool taken;
    } cases[] = {
        {"eligible", tunnelEligible(), true, false, true},
        {"a back-end that cannot follow", tunnelEligible(), false, false, false},
        {"a task running", tunnelEligible(), true, true, false},
        {"another model",
         [] {
             // Starts from eligible settings and alters the model alone, so nothing else can be
             // the cause of the refusal.
             auto s = tunnelEligible();
             s.model = "another-model";
             return s;
         }(),
         true, false, false},
    };
    const std::string tunnel = "http://127.0.0.1:" + std::to_string(TamarinTunnel::localPort) + "/v1";
    for (const auto& c : cases) {
        SettingsDesk desk(c.settings, c.backendFollows);
        desk.running = c.running;
        // The configured server is already in use, so this returns true even in the rows where a
        // switch would be refused, and it records no call.
        EXPECT_TRUE(desk.side->selectTamarin(false)) << c.name;  // already so
        EXPECT_EQ(desk.side->selectTamarin(true), c.taken) << c.name;
        EXPECT_EQ(desk.side->usingTamarin(), c.taken) << c.name;
        EXPECT_EQ(desk.side->effective().baseURL, c.taken ? tunnel : c.settings.baseURL) << c.name;
        // The stored settings stay the person's own.
        EXPECT_EQ(desk.side->settings(), c.settings) << c.name;
        // A refusal happens before anything is touched, so nothing at all is recorded.
        EXPECT_EQ(joined(desk.calls), c.taken ? "install " + tunnel : "") << c.name;
    }

    // Another host: the configured server again, told to the monitor and
    // then in effect as its back-end goes in.
    SettingsDesk desk(tunnelEligible());
    ASSERT_TRUE(desk.side->selectTamarin(true));
    // Drops the "install" left by taking the tunnel, so that only the update's own calls are
    // compared.
    desk.calls.clear();
    ToviSettings next = desk.side->settings();
    next.serverHost = ToviUI::UIServerHost::aws;
    desk.side->update(next);
    EXPECT_FALSE(desk.side->usingTamarin());
    // settings() gives the stored settings, not the tunnel's, so `next` still holds this address
    // and all three calls below name it.
    const std::string own(TamarinTunnel::ownServerURL);
    // The order matters: the forced configure comes before the install, and "server" comes last of
    // the three, each with the tunnel already out of effective().
    EXPECT_EQ(joined(desk.calls), "voice; configure forced " + own + "; install " + own + "; server " + own + "; gate");
}

}  // namespace
}  // namespace ToviKit
