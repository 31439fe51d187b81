// The model side of the window: the model's name, a test of the model and
// the list of models its server offers. The slow parts run on the
// coordinator's own threads; an answer about a back-end that has been
// replaced meanwhile is dropped.
#include <algorithm>
#include <cmath>

#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Backends/BackendWrappers.h"
#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviUI/Settings/ModelSettingsForm.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/Secrets/KeyEntry.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/OpenAI/OpenAICompatibleClient.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

// Stores the person's choice of model and key, rebuilds the back-end from it and passes the new
// one to the engine and the window. saveModel and forgetModelKey change what is stored and then go
// through installBackend, which swaps the back-end and resets the shown state through
// loadModelState. refreshHasKey, testModel and loadModels run their slow part through offMain and,
// before touching the window, compare what they started from with the current settings_ or
// backend_.
constexpr double modelTestSeconds = 90;
// Carries a name placeholder, so it must pass through AssistantName::named before it is shown.
constexpr const char* noModelList =
    "@NAME@ could not get the list of models. Check the address and the key, or type the model's name.";

// The models the back-end offers, looked for through the wrappers the
// factory puts around it: an OpenAI-style server's list sorted, the local
// Codex's ids in its own order; none for every other back-end.
std::optional<std::vector<std::string>> listedModels(std::shared_ptr<ToviCore::ModelBackend> backend) {
    // The wrappers are peeled from the outside in: what a lazy back-end resolves to may itself be
    // a ServerErrorBackend, which the reverse order would leave wrapped, and both casts below
    // would then miss.
    if (auto* lazy = dynamic_cast<LazyBackend*>(backend.get())) backend = lazy->resolved();
    if (auto* server = dynamic_cast<ServerErrorBackend*>(backend.get())) backend = server->inner();
    if (auto* codex = dynamic_cast<ToviModels::CodexBackend*>(backend.get())) {
        std::vector<std::string> ids;
        for (const auto& info : codex->listModels()) ids.push_back(info.id);
        return ids;
    }
    const auto* client = dynamic_cast<ToviModels::ClientBackend*>(backend.get());
    // No value means that this back-end cannot list models; loadModels treats it like an empty
    // list.
    if (!client) return std::nullopt;
    auto* openAI = dynamic_cast<ToviModels::OpenAICompatibleClient*>(client->client().get());
    if (!openAI) return std::nullopt;
    auto models = openAI->listModels();
    std::sort(models.begin(), models.end());
    return models;
}

}  // namespace

// Rebuilds the window's model state from the settings in force. The last test result and the list
// of models are emptied because they described the back-end before this one.
void Coordinator::loadModelState(std::optional<bool> hasKey) {
    const auto& shown = model_->modelSettings();
    // Without an explicit flag, the shown key mark is carried over only while the provider is
    // unchanged; after a switch it falls back to false until a lookup says otherwise.
    const bool known = hasKey.value_or(shown.provider == settings_.provider && shown.hasKey);
    model_->modelSettings.set(
        effectiveSettings().modelUI(known && SettingsMapping::keyProvider(settings_.provider).has_value()));
    model_->modelLabel.set(backend_ ? backend_->label() : std::string());
    model_->modelTest.set(ToviUI::UIModelTest{});
    model_->availableModels.set({});
}

// Makes a back-end from the effective settings and moves every user of it across. Without a
// makeBackend the current one stays, but the window's state is still reset and the back-end
// warmed.
void Coordinator::installBackend(std::optional<bool> hasKey) {
    // A question already waiting on the old back-end starts its time again, so the wait spent
    // there does not count against the new one.
    if (engineAwaitingAnswer()) {
        events_->book().askedAt = now();
        events_->book().awaitingAnswerUntil.reset();
    }
    const ToviSettings effective = effectiveSettings();
    if (deps_.makeBackend) {
        auto old = std::exchange(backend_, deps_.makeBackend(effective));
        if (server_ && server_->builtDriver()) server_->builtDriver()->setKeepAlive(deps_.makeKeepAlive(effective));
        clearServerNotices();
        // The chosen model and the engine's back-end change inside one modify call, so that both
        // move to the same back-end together.
        chosenModel_->modify([&](std::shared_ptr<ToviCore::ModelBackend>& chosen) {
            chosen = backend_;
            if (const auto engine = engineBox_->get(); engine && backend_) {
                engine->swap(backend_);
                engine->setClickRouter(BackendFactory::clickRouter(effective));
            }
        });
        // Shut down last, once the engine has been given the new back-end. The comparison covers a
        // factory that returns the same object again, which must stay running.
        if (old && old != backend_) old->shutdown();
    }
    loadModelState(hasKey);
    warmBackend();
}

// Saves the key first, then the settings, then installs the back-end. False means that nothing but
// possibly the notice has changed, since every failing exit comes before the settings are touched.
bool Coordinator::saveModel(const ToviUI::UIModelSettings& choice, const std::optional<std::string>& key) {
    const bool shared = choice.provider == ToviUI::UIProvider::selfHosted &&
                        choice.baseURL == ToviUI::UIModelSettings::sharedModelURL();
    // The shared model's address takes no key from the person, so a choice that brings one is
    // refused outright.
    if (shared && key) return false;
    std::optional<bool> keyFlag;
    // A typed key is stored trimmed; blank text is no key and leaves the
    // stored one (removing it is forgetModelKey).
    if (const auto kind = SettingsMapping::keyProvider(choice.provider); key && kind) {
        const auto keys = deps_.secrets ? keysFor(deps_.secrets, choice.baseURL) : nullptr;
        // With no secret store the entry counts as failed, so a key that cannot be kept stops the
        // save.
        const auto entry = keys ? saveEnteredKey(*keys, *key, *kind) : KeyEntry::failed;
        if (entry == KeyEntry::failed) {
            model_->notice.set(keySaveFailedSentence());
            return false;
        }
        if (entry == KeyEntry::saved) keyFlag = true;
    }
    ToviSettings next = settings_;
    next.apply(choice);
    if (deps_.settingsStore) deps_.settingsStore->markProviderChosenByPerson();
    update(next);
    // Written from settings_, not from next, so update(next) has to run first.
    if (deps_.settingsStore)
        for (const char* name : {"provider", "baseURL", "model", "tier", "decisionURL", "decisionModel",
                                 "reasoningEffort", "thinkingEffort"})
            deps_.settingsStore->saveKey(name, settings_);
    // Must be read before installBackend, where loadModelState overwrites the shown settings with
    // the new ones.
    const bool addressChanged = model_->modelSettings().baseURL != settings_.baseURL;
    usingTamarin_ = false;
    server().monitor().configure(settings_, true);
    // A key just saved shows as present. Otherwise a changed address shows none, as the old mark
    // belonged to the old address, and an unchanged address lets loadModelState decide.
    installBackend(keyFlag ? keyFlag : (addressChanged ? std::optional<bool>(false) : std::nullopt));
    // A provider that needs a key, saved without one, says so.
    const bool mayLackKey = ToviUI::ModelProviders::needsKey(settings_.provider) && !keyFlag;
    // mayLackKey is also true when a key was stored earlier, so the lookup decides: the
    // missing-key notice appears only if none is found.
    if ((addressChanged && !key) || mayLackKey) refreshHasKey(mayLackKey);
    return true;
}

// False when the provider takes no key, when there is no secret store or when the removal fails.
// In each case the back-end is left as it was.
bool Coordinator::forgetModelKey() {
    const auto kind = SettingsMapping::keyProvider(settings_.provider);
    if (!kind || !deps_.secrets) return false;
    const auto keys = keysFor(deps_.secrets, effectiveSettings().baseURL);
    if (!keys->setSecret("", *kind)) {
        model_->notice.set(ToviPlatform::AssistantName::named("@NAME@ could not remove the key from the Keychain."));
        return false;
    }
    model_->modelSettings.modify([](ToviUI::UIModelSettings& shown) { shown.hasKey = false; });
    // Rebuilds the back-end after the removal, with the key mark passed as false so that it is not
    // carried over.
    installBackend(false);
    return true;
}

// Looks the key up off the main thread and corrects the shown mark when the answer arrives.
void Coordinator::refreshHasKey(bool sayMissing) {
    const auto kind = SettingsMapping::keyProvider(settings_.provider);
    if (!kind || !deps_.secrets) return;
    const auto provider = settings_.provider;
    const auto address = effectiveSettings().baseURL;
    const auto keys = keysFor(deps_.secrets, address);
    offMain<bool>([keys, kind] { return keys->hasSecret(*kind); },
                  [provider, address, kind, sayMissing](Coordinator& self, bool stored) {
                      // The person may have switched provider or address during the lookup; the
                      // answer would then describe another key, so it is dropped.
                      if (self.settings_.provider != provider || self.effectiveSettings().baseURL != address) return;
                      self.model_->modelSettings.modify([&](ToviUI::UIModelSettings& shown) { shown.hasKey = stored; });
                      if (sayMissing && !stored) self.showNotice(ToviModels::ModelBackends::missingKeySentence(*kind));
                  });
}

void Coordinator::testModel() {
    if (!backend_) {
        model_->modelTest.set({ToviUI::UIModelTest::Failed{"Testing the model is not available yet."}});
        return;
    }
    model_->modelTest.set({ToviUI::UIModelTest::Running{}});
    // Holding the pointer keeps the back-end alive during the test, and its address cannot be
    // reused, so comparing pointers below reliably tells whether it was replaced.
    const auto tried = backend_;
    offMain<ToviModels::SelfTestResult>(
        [tried] { return ToviModels::selfTest(*tried, modelTestSeconds); },
        [tried](Coordinator& self, const ToviModels::SelfTestResult& result) {
            // Nothing needs tidying here: installBackend has already reset the running mark
            // through loadModelState.
            if (self.backend_ != tried) return;
            if (result.ok) {
                // The time is rounded to whole milliseconds, so 812.6 reads as 813 ms.
                self.model_->modelTest.set({ToviUI::UIModelTest::Passed{
                    "Works. First reply in " + std::to_string(std::llround(result.ms)) + " ms."}});
            } else {
                self.model_->modelTest.set({ToviUI::UIModelTest::Failed{result.detail}});
            }
        });
}

void Coordinator::loadModels() {
    // The demo provider has one fixed entry and asks no back-end.
    if (settings_.provider == ToviUI::UIProvider::demo) {
        model_->availableModels.set({"Demo model"});
        return;
    }
    const auto asked = backend_;
    offMain<std::optional<std::vector<std::string>>>(
        [asked]() -> std::optional<std::vector<std::string>> {
            // A missing back-end and a thrown error both become no value, so they end in the same
            // notice as an empty list.
            if (!asked) return std::nullopt;
            try {
                return listedModels(asked);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [asked](Coordinator& self, std::optional<std::vector<std::string>> models) {
            if (self.backend_ != asked) return;
            if (models && !models->empty()) {
                self.model_->availableModels.set(std::move(*models));
                return;
            }
            self.model_->availableModels.set({});
            self.model_->notice.set(ToviPlatform::AssistantName::named(noModelList));
        });
}

}  // namespace ToviKit
