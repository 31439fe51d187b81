#pragma once
// The model provider form's working copy and decisions: where requests
// go, which rows show, saving (with the typed key) and testing. Nothing is
// written until Save; the key leaves the form only through the save.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviUI/Values/UIModelServer.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviUI {

namespace ModelProviders {
// "Your own model server", "ChatGPT plan" …
[[nodiscard]] std::string_view label(UIProvider provider);
// The help line under the provider picker.
[[nodiscard]] std::string help(UIProvider provider);
[[nodiscard]] bool needsKey(UIProvider provider);
[[nodiscard]] bool hasTier(UIProvider provider);
// The model field's placeholder.
[[nodiscard]] std::string_view modelPrompt(UIProvider provider);
// The model a provider is chosen with when the person names none: the own
// server's model on the own server; else empty, the provider's default.
[[nodiscard]] std::string defaultModel(const UIModelSettings& settings);

struct Choice {
    std::string_view title;
    std::string_view value;
};
extern const std::array<Choice, 4> presets;   // address presets
extern const std::array<Choice, 5> efforts;   // "Thinking effort"
extern const std::array<Choice, 4> thinking;  // "Effort when a task needs thought"
extern const std::array<Choice, 2> accountModels;

// Points the settings at a server address, with the own server's defaults
// when it is the own server and none otherwise.
void useServer(UIModelSettings& settings, std::string_view address);
// "the Lanternfly GPU tunnel", "10.0.0.5:8000", "an unspecified server".
// The tunnel is named only where `tunnel` says the app's own serves its
// addresses; else such an address is "this computer (127.0.0.1:18000)".
[[nodiscard]] std::string destination(std::string_view address, bool tunnel);
// "Requests and screen context go to … ." and where clicks go.
[[nodiscard]] std::string screenDestinations(const UIModelSettings& settings, bool tunnel);
[[nodiscard]] bool isOwnServer(const UIModelSettings& settings);
[[nodiscard]] bool isAccountModel(const UIModelSettings& settings);
// The first run's sentence on the model in effect: ready with the account
// only when the account's model is chosen and the person is signed in.
[[nodiscard]] std::string inEffectCaption(const UIModelSettings& settings, bool signedIn);
}  // namespace ModelProviders

class ModelSettingsForm {
public:
    struct Hooks {
        // The app model's stored model settings.
        std::function<UIModelSettings()> stored;
        // Stores the settings and, when given, the key; false on failure.
        std::function<bool(const UIModelSettings&, const std::optional<std::string>& key)> saveModel;
        std::function<void()> testModel;
        std::function<void()> loadModels;
        // The e-mail address of the account signed in; empty without one.
        std::function<std::string()> account;
    };

    explicit ModelSettingsForm(Hooks hooks);

    [[nodiscard]] const UIModelSettings& draft() const { return draft_; }
    [[nodiscard]] const UIModelSettings& base() const { return base_; }
    [[nodiscard]] bool hasTypedKey() const { return !key_.empty(); }
    bool showDecision = false;

    // First appearance: the stored settings become draft and base.
    void appear();
    // An edit of the working copy; a new address or provider forgets a
    // typed key, and a new provider with the model left as it was takes
    // that provider's default model.
    void setDraft(UIModelSettings value);
    // The address field: a different address also drops the decision model.
    void setBaseURL(std::string_view address);
    void usePreset(std::string_view address);
    // Only with an account signed in; without one the choice is no dead end.
    void useAccountModel();
    void useOtherProviders() { setDraft(UIModelSettings::ownServer()); }
    void setKey(std::string key) {
        key_ = std::move(key);
        keyWanted_ = false;
    }
    // The stored settings changed: merged in, the person's edits winning.
    void storedChanged(const UIModelSettings& incoming);

    [[nodiscard]] bool dirty() const;
    [[nodiscard]] bool sameEndpoint() const;
    // True when nothing was unsaved or the save went through. A provider
    // that needs a key is not saved without one: the key's row asks for it.
    bool save();
    void test();
    void refreshModels();

    // "Test" or "Save & test".
    [[nodiscard]] std::string_view testTitle() const;
    [[nodiscard]] std::string_view refreshHelp() const;
    [[nodiscard]] std::string keyDetail() const;
    // The last save was refused for want of a key, or the key was asked
    // for (a request failed without it): the key's field is wanted.
    [[nodiscard]] bool keyWanted() const { return keyWanted_; }
    void askForKey() { keyWanted_ = showsKey() && !hasTypedKey(); }
    // The account's model can be chosen: an account is signed in.
    [[nodiscard]] bool canUseAccountModel() const;
    // The detail of the row that offers the account's model.
    [[nodiscard]] std::string accountOffer() const;
    // The detail of the row of the account's model when it is chosen.
    [[nodiscard]] std::string accountDetail() const;
    [[nodiscard]] std::string_view keyPrompt() const;
    // The key row's own control that removes a key stored for this endpoint.
    [[nodiscard]] bool showsRemoveKey() const { return showsKey() && keyStoredForEndpoint(); }
    // The ids to pick from, or nothing (the menu then says "Refresh to load
    // models").
    [[nodiscard]] std::vector<std::string> modelMenu(const std::vector<std::string>& available) const;
    // Rows of the connection section.
    [[nodiscard]] bool showsAddress() const { return draft_.provider == UIProvider::selfHosted; }
    [[nodiscard]] bool showsModel() const { return draft_.provider != UIProvider::demo; }
    [[nodiscard]] bool showsKey() const { return ModelProviders::needsKey(draft_.provider); }
    [[nodiscard]] bool showsTier(bool condensed) const {
        return !condensed && ModelProviders::hasTier(draft_.provider);
    }
    [[nodiscard]] bool showsDecision() const { return draft_.provider == UIProvider::selfHosted; }

    // The "Lanternfly server" section and its parts (never when condensed).
    [[nodiscard]] bool showsServerSection(const UISettings& settings, bool sharedServer) const;
    // Both the draft and the stored settings are the own server.
    [[nodiscard]] bool bothOwnServer() const;
    [[nodiscard]] bool showsServerStatus(const UIModelServer& server) const {
        return bothOwnServer() && !server.isNotApplicable();
    }
    [[nodiscard]] bool showsHostPicker(bool sharedServer) const { return bothOwnServer() && !sharedServer; }
    [[nodiscard]] bool showsHours(bool sharedServer) const { return !sharedServer; }
    [[nodiscard]] bool canEditHours() const { return bothOwnServer(); }
    // The "Server status" section, for another self-hosted server already saved.
    [[nodiscard]] bool showsOtherServerStatus(const UIModelServer& server) const;

    static constexpr std::string_view noModelsItem = "Refresh to load models";
    static constexpr std::string_view testNote = "Test sends one request and times the reply.";
    static constexpr std::string_view testing = "Testing\u2026";

    // The left part of the action line: the note while there are unsaved
    // edits or before any test, else the last test's state; a failure on
    // the own server comes with the server hint.
    struct TestResult {
        enum class Look { note, running, passed, failed };
        Look look = Look::note;
        std::string text;
        bool serverHint = false;
        bool operator==(const TestResult&) const = default;
    };
    [[nodiscard]] TestResult testResult(const UIModelTest& test) const;

private:
    [[nodiscard]] bool keyStoredForEndpoint() const;
    // The working copy as it comes; a new address or provider forgets a typed key.
    void replaceDraft(UIModelSettings value);
    Hooks hooks_;
    UIModelSettings draft_;
    UIModelSettings base_;
    std::string key_;
    bool keyWanted_ = false;
};

}  // namespace ToviUI
