#pragma once
// The model as the app keeps it: the chosen back-end and the window's model
// pane (the choice with its key, the model's name, a test of the model, the
// models its server offers), and the model each request's task runs on,
// chosen here alone. Main thread; the slow parts run off it through the
// front door, and an answer about a back-end replaced meanwhile is dropped.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviCore/Models/ModelProtocols.h"
#include "ToviKit/LiveSystem/Locked.h"
#include "ToviKit/Secrets/MutableSecretStore.h"
#include "ToviKit/Settings/SettingsStore.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/Observation.h"

namespace ToviKit {

class ModelSide : public std::enable_shared_from_this<ModelSide> {
public:
    using Backend = std::shared_ptr<ToviCore::ModelBackend>;
    // A model of a request's own (a scene's script for the words it
    // scripts); none: the chosen model answers it.
    using RequestModel = std::function<Backend(const std::string& request)>;

    struct Parts {
        // The main thread; it outlives the side.
        ToviPlatform::MainExecutor* main = nullptr;
        std::shared_ptr<ToviUI::AppModel> model;
        // The back-end the engine was built with; none: not known here.
        Backend backend;
        // The back-end for settings; none: the back-end is not rebuilt here.
        std::function<Backend(const ToviSettings&)> makeBackend;
        // The providers' keys, and the store that keeps the choice's own keys;
        // either may be left out.
        std::shared_ptr<MutableSecretStore> secrets;
        std::shared_ptr<SettingsStore> settingsStore;
        RequestModel requestModel;
        // The settings in force, and those in effect (the shared server's
        // tunnel in place of the configured server while it stands in).
        std::function<ToviSettings()> settings;
        std::function<ToviSettings()> effective;
        // New settings in force, as the front door takes them.
        std::function<void(ToviSettings)> update;
        // The configured server again in place of the tunnel, told to the monitor.
        std::function<void()> useConfiguredServer;
        // Before another back-end goes in: a finished task's wait for the
        // person's answer counts from now.
        std::function<void()> beforeInstall;
        // The model server's side follows the settings in effect: its
        // keep-alive, and its notices cleared.
        std::function<void(const ToviSettings& effective)> serverFollows;
        // The engine takes the back-end with the click router of the
        // settings in effect; called under the choice's lock.
        std::function<void(const Backend&, const ToviSettings& effective)> engineTakes;
        std::function<void(const std::string&)> notice;
        // Runs `work` off the main thread, then what it returns on the main
        // thread while the front door lives.
        std::function<void(std::function<std::function<void()>()> work)> offMain;
        // The front door has started and not shut down.
        std::function<bool()> active;
    };
    [[nodiscard]] static std::shared_ptr<ModelSide> make(Parts parts);

    [[nodiscard]] const Backend& backend() const { return backend_; }

    // The model pane: the model choice with whether its key is stored (none:
    // as shown, for the same provider), the model's name, no test result and
    // no model list (both belong to the back-end they were made for).
    void loadState(std::optional<bool> hasKey = std::nullopt);
    // Puts the back-end of the settings in effect into the engine, with the
    // click router that goes with it; the old back-end is shut down. Without
    // `makeBackend` the back-end stays and only the window is brought up to date.
    void installBackend(std::optional<bool> hasKey = std::nullopt);
    // Saves a model choice made in the window, with its key when one was
    // typed (trimmed; blank text is no key and keeps the stored one); false
    // when it was refused.
    bool saveModel(const ToviUI::UIModelSettings& choice, const std::optional<std::string>& key);
    // Removes the stored key of the provider and address in force; false
    // (with a notice) when the keychain refused.
    bool forgetModelKey();
    // Asks the key store, off the main thread, whether the chosen provider's
    // key is stored; the answer is shown only for the same provider and
    // address, and with `sayMissing` a key that is missing is said in a notice.
    void refreshHasKey(bool sayMissing = false);
    // Tries the model once, off the main thread; the result is shown only
    // when the back-end is still the one tried.
    void testModel();
    // The models the server offers, off the main thread; dropped the same way.
    void loadModels();
    // The ChatGPT plan's and the demo's back-end get ready off the main thread.
    void warmBackend();
    // Re-reads the key's state whenever the window opens the model pane.
    void watchPane();
    // Ends the pane's watch and shuts the back-end down; idempotent.
    void shutdown();

    // The run of a request's task on the model it runs on: its own for that
    // task only, the chosen model put back after it under the choice's lock
    // (so a model chosen meanwhile is the one that stays); else the chosen
    // model, as the engine has it. `Run` is a function of the engine, which
    // swaps models.
    template <class Run>
    struct Played {
        Run run;
        // The request has a model of its own: it waits for no model server.
        bool ownModel = false;
    };
    template <class Run>
    [[nodiscard]] Played<Run> runOn(const std::string& request, Run run) const {
        auto own = parts_.requestModel ? parts_.requestModel(request) : nullptr;
        if (!own) return {std::move(run), false};
        return {
            Run([own = std::move(own), run = std::move(run), chosen = chosen_, side = weak_from_this()](auto& engine) {
                answering(side, own->label());
                engine.swap(own);
                auto record = run(engine);
                answering(side, std::nullopt);
                chosen->modify([&](const Backend& model) {
                    if (model) engine.swap(model);
                });
                return record;
            }),
            true};
    }

private:
    explicit ModelSide(Parts parts);
    // The window names the model that answers: a request's own model from
    // its task's start (`label`) until the last such task ends (none), then
    // the chosen one again. From any thread; applied on the main thread.
    static void answering(const std::weak_ptr<const ModelSide>& side, std::optional<std::string> label);
    // `done` on the main thread with what `work` found, while the side lives.
    template <class T>
    void offMain(std::function<T()> work, std::function<void(ModelSide&, T)> done);

    Parts parts_;
    Backend backend_;
    // The chosen model as the task threads read it: installed and put back
    // after a task of a model of its own, one at a time.
    std::shared_ptr<Locked<Backend>> chosen_;
    ToviUI::Observation paneWatch_;
    bool shutDown_ = false;
    // Tasks on a model of their own under way (main thread).
    mutable int ownModelTasks_ = 0;
};

}  // namespace ToviKit
