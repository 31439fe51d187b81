/*
 * Compares new settings with those in force to decide what a change reaches, then hands them on
 * through the callbacks in Parts. update() swaps the settings, saves them and runs applyModules(),
 * which the first push also enters, with no old settings. amend() keeps off that path, so what it
 * changes reaches no module. The usingTamarin_ flag decides whether effective() returns the stored
 * settings or a copy pointed at the local tunnel; the stored ones are not rewritten for it.
 */
#include "ToviKit/SettingsSide/SettingsSide.h"

#include <utility>

#include "ToviAgent/Records/AuditLog.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviKit/ModelServer/TunnelEligibility.h"
#include "ToviKit/Settings/SettingsMapping.h"

namespace ToviKit {

// parts_ is declared before settings_ and so is already filled here; parts_.settings is moved from
// and not to be read afterwards.
SettingsSide::SettingsSide(Parts parts) : parts_(std::move(parts)), settings_(std::move(parts_.settings)) {}

void SettingsSide::update(ToviSettings next) {
    const ToviSettings& now = settings_;
    const bool engineBound = now.hiddenApps != next.hiddenApps || now.provider != next.provider ||
                             now.baseURL != next.baseURL || now.decisionURL != next.decisionURL ||
                             now.liveModel != next.liveModel || now.liveURL != next.liveURL ||
                             now.liveModelName != next.liveModelName || now.liveActions != next.liveActions ||
                             now.liveHostedOK != next.liveHostedOK || now.liveHostedFor != next.liveHostedFor;
    const bool limits =
        now.autonomy != next.autonomy || now.taskMinutes != next.taskMinutes || now.taskRounds != next.taskRounds;
    if (engineBound || limits) {
        parts_.stopWork("Task controls changed");
        if (engineBound && parts_.engine)
            if (const auto engine = parts_.engine->get()) engine->resetConversation();
    }
    // `now` refers to settings_, so every comparison has to come before this exchange.
    ToviSettings old = std::exchange(settings_, std::move(next));
    if (parts_.save) parts_.save(settings_);
    applyModules(settings_, old);
}

void SettingsSide::amend(const std::function<void(ToviSettings&)>& change, bool show) {
    change(settings_);
    if (parts_.save) parts_.save(settings_);
    if (show) parts_.model->settings.set(settings_.ui());
}

void SettingsSide::applyModules(const ToviSettings& next, const std::optional<ToviSettings>& old) {
    parts_.model->settings.set(next.ui());
    parts_.model->onboardingDone.set(next.onboardingDone);
    if (parts_.live) parts_.live->apply(next);
    if (const auto engine = parts_.engine ? parts_.engine->get() : nullptr) {
        engine->setAutonomy(next.autonomy);
        engine->update(SettingsMapping::engine(next, engine->settings()));
    }
    parts_.voiceFollows(next);
    if (parts_.audit) {
        parts_.audit->setEnabled(next.auditLog);
        parts_.audit->setIncludeText(next.auditIncludesTypedText);
    }
    if (old) {
        if (old->serverHost != next.serverHost) {
            if (usingTamarin_) {
                // Cleared before the two calls below: the back-end goes in for effective(), which
                // reads this flag and would still give the tunnel's address.
                usingTamarin_ = false;
                parts_.configureServer(settings_, true);
                parts_.installBackend();
            } else {
                parts_.configureServer(next, false);
            }
        }
        // effective() is worked out after the host branch, so a tunnel just left is no longer in
        // it.
        parts_.serverFollows(next, effective());
    }
    parts_.gateChanged();
    if (old && old->listenMode != next.listenMode) parts_.listenModeChanged();
    // With no `old`, on the first push, the wake word is told, but not the listen mode or the
    // shortcuts.
    if (!old || old->wakeWord != next.wakeWord) parts_.wakeWordChanged();
    if (old && (old->talkShortcut != next.talkShortcut || old->stopShortcut != next.stopShortcut ||
                old->summonShortcut != next.summonShortcut))
        parts_.shortcutsChanged();
}

// MARK: - The shared server's tunnel

ToviSettings SettingsSide::effective() const {
    ToviSettings settings = settings_;
    if (!usingTamarin_) return settings;
    settings.baseURL = "http://127.0.0.1:" + std::to_string(TamarinTunnel::localPort) + "/v1";
    settings.model = std::string(TamarinTunnel::modelID);
    settings.reasoningEffort = "low";
    settings.thinkingEffort = "low";
    settings.decisionURL.clear();
    settings.decisionModel.clear();
    return settings;
}

bool SettingsSide::selectTamarin(bool wanted) {
    // Comes before the refusals: asking for the choice already in force succeeds even while a task
    // runs.
    if (wanted == usingTamarin_) return true;
    if (parts_.running() || !parts_.backendFollows) return false;
    // Only taking the tunnel needs eligibility, judged on the stored settings; going back to the
    // configured server does not.
    if (wanted && !TamarinTunnel::eligible(ModelServerMonitor::tunnelChoice(settings_))) return false;
    usingTamarin_ = wanted;
    if (parts_.engine)
        if (const auto engine = parts_.engine->get()) engine->resetConversation();
    parts_.installBackend();
    return true;
}

// Unlike selectTamarin(false), this installs no back-end and resets no conversation.
void SettingsSide::useConfiguredServer() {
    usingTamarin_ = false;
    parts_.configureServer(settings_, true);
}

}  // namespace ToviKit
