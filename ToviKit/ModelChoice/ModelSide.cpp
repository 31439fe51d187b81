// The model side: the chosen back-end, the model pane and the model each
// request's task runs on.
#include "ToviKit/ModelChoice/ModelSide.h"

#include <algorithm>
#include <cmath>

#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Backends/BackendWrappers.h"
#include "ToviKit/Secrets/KeyEntry.h"
#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/OpenAI/OpenAICompatibleClient.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviUI/Settings/ModelSettingsForm.h"
#include "ToviUI/State/ToviRouter.h"

namespace ToviKit {

namespace {

constexpr double modelTestSeconds = 90;
// The `@NAME@` mark is filled in by `AssistantName::named` when `loadModels` puts up the notice.
constexpr const char* noModelList =
    "@NAME@ could not get the list of models. Check the address and the key, or type the model's name.";

// The models the back-end offers, looked for through the wrappers the
// factory puts around it: an OpenAI-style server's list sorted, the local
// Codex's ids in its own order; none for every other back-end.
std::optional<std::vector<std::string>> listedModels(std::shared_ptr<ToviCore::ModelBackend> backend) {
    // The lazy wrapper comes off before the server-error one, so a `ServerErrorBackend` inside a
    // `LazyBackend` is reached; a lazy one inside a server-error one is not unwrapped. Should
    // `resolved` give null, every cast below gives null too and the result is none.
    if (auto* lazy = dynamic_cast<LazyBackend*>(backend.get())) backend = lazy->resolved();
    if (auto* server = dynamic_cast<ServerErrorBackend*>(backend.get())) backend = server->inner();
    if (auto* codex = dynamic_cast<ToviModels::CodexBackend*>(backend.get())) {
        std::vector<std::string> ids;
        for (const auto& info : codex->listModels()) ids.push_back(info.id);
        return ids;
    }
    const auto* client = dynamic_cast<ToviModels::ClientBackend*>(backend.get());
    if (!client) return std::nullopt;
    auto* openAI = dynamic_cast<ToviModels::OpenAICompatibleClient*>(client->client().get());
    if (!openAI) return std::nullopt;
    auto models = openAI->listModels();
    std::sort(models.begin(), models.end());
    return models;
}

}  // namespace

// The constructor is private, so `std::make_shared` cannot reach it. The side has to be owned by a
// `shared_ptr`, because `offMain`, `watchPane` and `runOn` take weak pointers to it.
std::shared_ptr<ModelSide> ModelSide::make(Parts parts) {
    return std::shared_ptr<ModelSide>(new ModelSide(std::move(parts)));
}

// The back-end is moved out of `parts_`, so `parts_.backend` is not to be read after this.
// `backend_` is the main thread's copy and `chosen_` the locked one that task threads read;
// `installBackend` has to change both.
ModelSide::ModelSide(Parts parts)
    : parts_(std::move(parts)),
      backend_(std::move(parts_.backend)),
      chosen_(std::make_shared<Locked<Backend>>(backend_)) {}

void ModelSide::answering(const std::weak_ptr<const ModelSide>& side, std::optional<std::string> label) {
    const auto self = side.lock();
    if (!self || !self->parts_.main) return;
    // `ownModelTasks_` is touched only inside this posted block, so it needs no lock. With two
    // such tasks the count goes 1, 2; the first to end brings it to 1 and the label stays as last
    // set, the second brings it to 0 and the chosen back-end's label returns.
    self->parts_.main->post([side, label = std::move(label)] {
        const auto self = side.lock();
        if (!self || self->shutDown_) return;
        auto& shown = self->parts_.model->modelLabel;
        if (label) {
            ++self->ownModelTasks_;
            shown.set(*label);
        } else if (--self->ownModelTasks_ == 0) {
            shown.set(self->backend_ ? self->backend_->label() : std::string());
        }
    });
}

// `work` runs without the side and must capture by value whatever it needs. Its result travels in
// a second closure that runs on the main thread, where the side is locked again; if the side is
// gone or shut down, `done` is not called.
template <class T>
void ModelSide::offMain(std::function<T()> work, std::function<void(ModelSide&, T)> done) {
    std::weak_ptr<ModelSide> weak = weak_from_this();
    parts_.offMain([weak, work = std::move(work), done = std::move(done)]() -> std::function<void()> {
        auto result = work();
        return [weak, done, result = std::move(result)] {
            if (const auto self = weak.lock(); self && !self->shutDown_) done(*self, result);
        };
    });
}

void ModelSide::loadState(std::optional<bool> hasKey) {
    auto& model = *parts_.model;
    const auto settings = parts_.settings();
    const auto& shown = model.modelSettings();
    // Without a given flag the shown one is kept, but only for the same provider: a stored key
    // shown for one provider says nothing about the next. The provider must also have a kind of
    // key at all, or the pane shows none.
    const bool known = hasKey.value_or(shown.provider == settings.provider && shown.hasKey);
    model.modelSettings.set(
        parts_.effective().modelUI(known && SettingsMapping::keyProvider(settings.provider).has_value()));
    model.modelLabel.set(backend_ ? backend_->label() : std::string());
    model.modelTest.set(ToviUI::UIModelTest{});
    model.availableModels.set({});
}

void ModelSide::installBackend(std::optional<bool> hasKey) {
    if (parts_.beforeInstall) parts_.beforeInstall();
    const ToviSettings effective = parts_.effective();
    if (parts_.makeBackend) {
        auto old = std::exchange(backend_, parts_.makeBackend(effective));
        if (parts_.serverFollows) parts_.serverFollows(effective);
        // The new choice and the engine's swap happen under one lock. A task that ends on its own
        // model puts the chosen one back under the same lock, so it runs either before this swap
        // or after it with the new back-end, and cannot bring the old one back.
        chosen_->modify([&](Backend& chosen) {
            chosen = backend_;
            if (backend_ && parts_.engineTakes) parts_.engineTakes(backend_, effective);
        });
        // The old back-end is shut down only once the engine has had the new one. The comparison
        // keeps a back-end running when `makeBackend` returns the same object.
        if (old && old != backend_) old->shutdown();
    }
    loadState(hasKey);
    warmBackend();
}

bool ModelSide::saveModel(const ToviUI::UIModelSettings& choice, const std::optional<std::string>& key) {
    const bool shared = choice.provider == ToviUI::UIProvider::selfHosted &&
                        choice.baseURL == ToviUI::UIModelSettings::sharedModelURL();
    // Any key given for the shared address is refused, even blank text, and before anything is
    // stored.
    if (shared && key) return false;
    auto& model = *parts_.model;
    std::optional<bool> keyFlag;
    // A typed key is stored trimmed; blank text is no key and leaves the
    // stored one (removing it is forgetModelKey).
    if (const auto kind = SettingsMapping::keyProvider(choice.provider); key && kind) {
        // The key goes under the address being saved, not the one still in force. It is stored
        // before the settings change, so a failure, including having no key store, leaves the old
        // choice untouched.
        const auto keys = parts_.secrets ? keysFor(parts_.secrets, choice.baseURL) : nullptr;
        const auto entry = keys ? saveEnteredKey(*keys, *key, *kind) : KeyEntry::failed;
        if (entry == KeyEntry::failed) {
            model.notice.set(keySaveFailedSentence());
            return false;
        }
        if (entry == KeyEntry::saved) keyFlag = true;
    }
    ToviSettings next = parts_.settings();
    next.apply(choice);
    if (parts_.settingsStore) parts_.settingsStore->markProviderChosenByPerson();
    parts_.update(next);
    // Read again after `update`, so the values stored and compared below are those in force rather
    // than `next`.
    const auto settings = parts_.settings();
    if (parts_.settingsStore)
        for (const char* name : {"provider", "baseURL", "model", "tier", "decisionURL", "decisionModel",
                                 "reasoningEffort", "thinkingEffort"})
            parts_.settingsStore->saveKey(name, settings);
    // This has to be worked out before `installBackend`, whose `loadState` overwrites the shown
    // address.
    const bool addressChanged = model.modelSettings().baseURL != settings.baseURL;
    if (parts_.useConfiguredServer) parts_.useConfiguredServer();
    // A key just saved gives true. A new address without one gives false, since keys are kept per
    // address. Otherwise none is passed and `loadState` keeps what is shown.
    installBackend(keyFlag ? keyFlag : (addressChanged ? std::optional<bool>(false) : std::nullopt));
    // A provider that needs a key, saved without one, says so.
    const bool mayLackKey = ToviUI::ModelProviders::needsKey(settings.provider) && !keyFlag;
    // `mayLackKey` is only a suspicion, as a key may have been stored earlier. The key store is
    // asked, and the notice appears only if it has none.
    if ((addressChanged && !key) || mayLackKey) refreshHasKey(mayLackKey);
    return true;
}

bool ModelSide::forgetModelKey() {
    const auto kind = SettingsMapping::keyProvider(parts_.settings().provider);
    if (!kind || !parts_.secrets) return false;
    const auto keys = keysFor(parts_.secrets, parts_.effective().baseURL);
    if (!keys->setSecret("", *kind)) {
        parts_.model->notice.set(
            ToviPlatform::AssistantName::named("@NAME@ could not remove the key from the Keychain."));
        return false;
    }
    parts_.model->modelSettings.modify([](ToviUI::UIModelSettings& shown) { shown.hasKey = false; });
    // With `makeBackend` set this builds a new back-end, as the running one was made while the key
    // was still stored.
    installBackend(false);
    return true;
}

void ModelSide::refreshHasKey(bool sayMissing) {
    const auto provider = parts_.settings().provider;
    const auto kind = SettingsMapping::keyProvider(provider);
    if (!kind || !parts_.secrets) return;
    const auto address = parts_.effective().baseURL;
    const auto keys = keysFor(parts_.secrets, address);
    offMain<bool>(
        [keys, kind] { return keys->hasSecret(*kind); },
        [provider, address, kind, sayMissing](ModelSide& self, bool stored) {
            // Provider and address may have changed while the key store was asked. The effective
            // address also differs when the tunnel starts or stops standing in, and then the
            // answer is about another key.
            if (self.parts_.settings().provider != provider || self.parts_.effective().baseURL != address) return;
            self.parts_.model->modelSettings.modify([&](ToviUI::UIModelSettings& shown) { shown.hasKey = stored; });
            if (sayMissing && !stored) self.parts_.notice(ToviModels::ModelBackends::missingKeySentence(*kind));
        });
}

void ModelSide::testModel() {
    auto& model = *parts_.model;
    if (!backend_) {
        model.modelTest.set({ToviUI::UIModelTest::Failed{"Testing the model is not available yet."}});
        return;
    }
    model.modelTest.set({ToviUI::UIModelTest::Running{}});
    // The copy keeps the back-end alive for the length of the test and serves as the mark to
    // compare with afterwards.
    const auto tried = backend_;
    offMain<ToviModels::SelfTestResult>(
        [tried] { return ToviModels::selfTest(*tried, modelTestSeconds); },
        [tried](ModelSide& self, const ToviModels::SelfTestResult& result) {
            // Dropping the result does not leave the pane on Running, because `installBackend` has
            // already reset the test through `loadState`.
            if (self.backend_ != tried) return;
            if (result.ok) {
                self.parts_.model->modelTest.set({ToviUI::UIModelTest::Passed{
                    "Works. First reply in " + std::to_string(std::llround(result.ms)) + " ms."}});
            } else {
                self.parts_.model->modelTest.set({ToviUI::UIModelTest::Failed{result.detail}});
            }
        });
}

void ModelSide::loadModels() {
    if (parts_.settings().provider == ToviUI::UIProvider::demo) {
        parts_.model->availableModels.set({"Demo model"});
        return;
    }
    const auto asked = backend_;
    offMain<std::optional<std::vector<std::string>>>(
        [asked]() -> std::optional<std::vector<std::string>> {
            if (!asked) return std::nullopt;
            // A failed request becomes none, the same answer as for a back-end that cannot list
            // its models; both end in the notice below, as does an empty list.
            try {
                return listedModels(asked);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [asked](ModelSide& self, std::optional<std::vector<std::string>> models) {
            if (self.backend_ != asked) return;
            auto& model = *self.parts_.model;
            if (models && !models->empty()) {
                model.availableModels.set(std::move(*models));
                return;
            }
            model.availableModels.set({});
            model.notice.set(ToviPlatform::AssistantName::named(noModelList));
        });
}

void ModelSide::warmBackend() {
    const auto provider = parts_.settings().provider;
    if (!backend_ || (provider != ToviUI::UIProvider::chatGPTPlan && provider != ToviUI::UIProvider::demo)) return;
    // `offMain` stores the result of `work`, which cannot be void, so a bool that nobody reads
    // stands in.
    offMain<bool>(
        [warmed = backend_] {
            warmed->warm();
            return true;
        },
        [](ModelSide&, bool) {});
}

void ModelSide::watchPane() {
    std::weak_ptr<ModelSide> weak = weak_from_this();
    paneWatch_ = ToviUI::ToviRouter::shared().destination.observe([weak, main = parts_.main] {
        // Read once the change is done.
        main->post([weak] {
            const auto self = weak.lock();
            if (!self || self->shutDown_ || !self->parts_.active()) return;
            // The router is read again here, not at the time of the change, so after several quick
            // changes each posted block sees the latest destination.
            const auto* settings = ToviUI::ToviRouter::shared().destination().asSettings();
            if (settings && settings->pane == ToviUI::SettingsPane::model) self->refreshHasKey();
        });
    });
}

void ModelSide::shutdown() {
    // The flag is set before anything else, so answers already queued by `offMain` or `answering`
    // find it and do nothing.
    if (std::exchange(shutDown_, true)) return;
    paneWatch_.cancel();
    if (backend_) backend_->shutdown();
}

}  // namespace ToviKit
