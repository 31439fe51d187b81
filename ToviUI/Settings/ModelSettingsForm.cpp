/*
 * Keeps an editable copy of the model settings apart from the stored ones and decides what the
 * form says and shows about it. ModelProviders holds the stateless part: labels, presets, defaults
 * and the wording of where requests go. ModelSettingsForm holds the draft, the base it was started
 * from and a typed key; edits pass through setDraft or replaceDraft, which drop the key when the
 * endpoint changes. The constructor does not call the hooks, so appear has to run before the draft
 * reflects the stored settings. Testing and loading models go through save first, so both run on
 * stored settings.
 */
#include "ToviUI/Settings/ModelSettingsForm.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <utility>

#include "ToviPlatform/Text/Text.h"
#include "ToviUI/Settings/ServerAddress.h"
#include "ToviUI/Settings/ServerHoursEditor.h"
#include "ToviUI/Settings/SettingsAutosave.h"

namespace ToviUI {

namespace Text = ToviPlatform::Text;

namespace ModelProviders {

constexpr std::string_view keyedHelp = "Needs an API key. Screenshots go to this provider.";

std::string_view label(UIProvider provider) {
    switch (provider) {
        case UIProvider::selfHosted:
            return "Your own model server";
        case UIProvider::chatGPTPlan:
            return "ChatGPT plan";
        case UIProvider::openAI:
            return "OpenAI";
        case UIProvider::anthropic:
            return "Anthropic";
        case UIProvider::gemini:
            return "Google Gemini";
        case UIProvider::openRouter:
            return "OpenRouter";
        case UIProvider::demo:
            return "Demo (no model)";
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler that
    // checks switches can point out a provider that was added without a label.
    return "";
}

std::string help(UIProvider provider) {
    switch (provider) {
        case UIProvider::selfHosted:
            return "Use an OpenAI-compatible server on machines you choose.";
        case UIProvider::chatGPTPlan:
            return "Uses the Codex app's sign-in on this Mac. No key.";
        case UIProvider::demo:
            return ToviPlatform::AssistantName::named(
                "A scripted model for trying @NAME@. It does not look at your screen.");
        // Any provider without a case of its own gets the API key text, so this switch must stay
        // in step with needsKey.
        default:
            return std::string(keyedHelp);
    }
}

// showsKey, and through it askForKey and the refusal in save, rests on this list. A provider left
// out of it is saved without being asked for a key.
bool needsKey(UIProvider provider) {
    return provider == UIProvider::openAI || provider == UIProvider::anthropic || provider == UIProvider::gemini ||
           provider == UIProvider::openRouter;
}

bool hasTier(UIProvider provider) { return provider == UIProvider::chatGPTPlan || provider == UIProvider::openAI; }

std::string defaultModel(const UIModelSettings& settings) {
    if (settings.provider == UIProvider::selfHosted && UIModelSettings::isToviServer(settings.baseURL))
        return std::string(UIModelSettings::toviServerModel);
    return {};
}

std::string_view modelPrompt(UIProvider provider) {
    switch (provider) {
        case UIProvider::selfHosted:
            return "e.g. qwen4-35b-a3b";
        case UIProvider::chatGPTPlan:
            return "e.g. gpt-5-codex";
        case UIProvider::anthropic:
            return "e.g. claude-sonnet";
        default:
            return "Model name";
    }
}

// Choice holds only string views, so the composed title needs a string that lives as long as the
// table. It must also stand above the table, because these objects are initialized in the order
// they are written.
const std::string ownServerTitle = ToviPlatform::AssistantName::named("@NAME@ server");
const std::array<Choice, 4> presets{{{ownServerTitle, UIModelSettings::toviServerURL},
                                     {"Ollama", "http://localhost:11434/v1"},
                                     {"LM Studio", "http://localhost:1234/v1"},
                                     {"vLLM", "http://localhost:8000/v1"}}};
const std::array<Choice, 5> efforts{
    {{"Server default", ""}, {"None", "none"}, {"Low", "low"}, {"High", "high"}, {"Extra high", "xhigh"}}};
const std::array<Choice, 4> thinking{{{"Off", "off"}, {"Low", "low"}, {"High", "high"}, {"Extra high", "xhigh"}}};
const std::string fastModelTitle = ToviPlatform::AssistantName::named("@NAME@ Fast");
const std::array<Choice, 2> accountModels{
    {{fastModelTitle, "lanternfly-fast"}, {"Runpod with Fast backup", "qwen4-35b-a3b"}}};

namespace {

// A loopback server that is not the app's own tunnel runs here.
std::string thisComputer(const std::string& place) { return "this computer (" + place + ")"; }

}  // namespace

// The provider is left as it is. For the Ollama address, the model, decision address and effort
// become empty and the thinking effort becomes "off", so nothing of the own server's setup carries
// over.
void useServer(UIModelSettings& settings, std::string_view address) {
    settings.baseURL = std::string(address);
    const bool own = UIModelSettings::isToviServer(address);
    settings.model = own ? std::string(UIModelSettings::toviServerModel) : "";
    settings.decisionURL = own ? std::string(UIModelSettings::toviDecisionURL) : "";
    settings.effort = own ? "none" : "";
    // The fallback is "off" and not empty because the thinking choices, unlike the efforts, have
    // no entry with an empty value.
    settings.thinkingEffort = own ? "low" : "off";
    settings.decisionModel.clear();
}

std::string destination(std::string_view address, bool tunnel) {
    const auto parts = parseServerAddress(address);
    if (!parts) return "an unspecified server";
    const std::string scheme = Text::asciiLowercased(*parts->scheme);
    if (scheme != "http" && scheme != "https") return "an unspecified server";
    // Lowercased for the loopback test only; the text shown keeps the host as it was typed.
    const std::string host = Text::asciiLowercased(parts->host);
    const bool loopback = host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
    const std::string place = parts->port ? parts->host + ":" + std::to_string(*parts->port) : parts->host;
    if (loopback && parts->port == 18001)
        return tunnel ? ToviPlatform::AssistantName::named("the @NAME@ GPU tunnel") : thisComputer(place);
    return place;
}

std::string screenDestinations(const UIModelSettings& settings, bool tunnel) {
    const std::string requests = !isOwnServer(settings) ? destination(settings.baseURL, tunnel)
                                 : tunnel               ? ToviPlatform::AssistantName::named("the @NAME@ GPU tunnel")
                                                        : thisComputer(destination(settings.baseURL, tunnel));
    // Trimmed first, so an address of nothing but spaces reads as click routing being off.
    const std::string decision = Text::trimmed(settings.decisionURL);
    const std::string clicks = decision.empty() ? "Click routing is off."
                                                : "Click targets can also go to " + destination(decision, tunnel) + ".";
    return "Requests and screen context go to " + requests + ". " + clicks;
}

bool isOwnServer(const UIModelSettings& settings) {
    // The provider is checked too, because the address can still be the own server's while another
    // provider is chosen.
    return settings.provider == UIProvider::selfHosted && UIModelSettings::isToviServer(settings.baseURL);
}

bool isAccountModel(const UIModelSettings& settings) {
    // The address must match exactly; even a trailing slash makes it a different server here.
    return settings.provider == UIProvider::selfHosted && settings.baseURL == UIModelSettings::sharedModelURL();
}

std::string inEffectCaption(const UIModelSettings& settings, bool signedIn) {
    using ToviPlatform::AssistantName::named;
    if (isAccountModel(settings) && signedIn)
        return named("@NAME@ Fast is ready with your account. You can change your model in Settings.");
    if (settings.provider == UIProvider::demo)
        return named(
            "The demo model answers for now: it only plays the requests its scenes know. Choose a model "
            "here or later in Settings.");
    // A blank model leaves out the separator as well: "uses OpenAI" rather than "uses OpenAI"
    // followed by a dot and nothing.
    std::string model = Text::trimmed(settings.model);
    return named("@NAME@ uses ") + std::string(label(settings.provider)) + (model.empty() ? "" : " \u00B7 " + model) +
           ". You can change your model in Settings.";
}

}  // namespace ModelProviders

ModelSettingsForm::ModelSettingsForm(Hooks hooks)
    : hooks_(std::move(hooks)), draft_(UIModelSettings::ownServer()), base_(draft_) {}

void ModelSettingsForm::appear() {
    base_ = hooks_.stored();
    // Goes past setDraft so that the stored model is taken as it is, not swapped for a default.
    replaceDraft(base_);
}

// The comparison needs the old draft, so it comes before the replacement. Going from OpenAI to
// Anthropic with the model still "x" empties it, while a value that arrives with model "y" keeps
// "y".
void ModelSettingsForm::setDraft(UIModelSettings value) {
    // Another provider takes its own default model unless another was named.
    if (value.provider != draft_.provider && value.model == draft_.model)
        value.model = ModelProviders::defaultModel(value);
    replaceDraft(std::move(value));
}

void ModelSettingsForm::replaceDraft(UIModelSettings value) {
    // A key belongs to the endpoint it was typed for; clearing it here keeps it from being saved
    // with another provider or address. Other edits, such as a new effort, leave it in place.
    if (value.baseURL != draft_.baseURL || value.provider != draft_.provider) {
        key_.clear();
        keyWanted_ = false;
    }
    draft_ = std::move(value);
}

void ModelSettingsForm::useAccountModel() {
    if (canUseAccountModel()) setDraft(UIModelSettings::sharedModel());
}

bool ModelSettingsForm::canUseAccountModel() const { return hooks_.account && !hooks_.account().empty(); }

std::string ModelSettingsForm::accountOffer() const {
    if (canUseAccountModel()) return "No personal API key needed.";
    return ToviPlatform::AssistantName::named("Needs a @NAME@ account. Without one, choose a provider below.");
}

std::string ModelSettingsForm::accountDetail() const {
    if (canUseAccountModel()) return hooks_.account();
    return ToviPlatform::AssistantName::named("Not signed in: @NAME@ Fast needs an account. Choose other providers.");
}

void ModelSettingsForm::setBaseURL(std::string_view address) {
    // Without this return, setting the same address again would wipe the decision address and
    // model.
    if (address == draft_.baseURL) return;
    UIModelSettings next = draft_;
    next.baseURL = std::string(address);
    next.decisionURL.clear();
    next.decisionModel.clear();
    setDraft(std::move(next));
}

void ModelSettingsForm::usePreset(std::string_view address) {
    UIModelSettings next = draft_;
    ModelProviders::useServer(next, address);
    setDraft(std::move(next));
}

void ModelSettingsForm::storedChanged(const UIModelSettings& incoming) {
    // The merge needs the old base to tell the person's edits from values that merely differ from
    // the incoming ones, so the base moves on only afterwards.
    replaceDraft(SettingsMerge::merge(base_, draft_, incoming));
    base_ = incoming;
}

// A typed key alone counts as unsaved, though it is not part of the draft.
bool ModelSettingsForm::dirty() const { return draft_ != base_ || !key_.empty(); }

bool ModelSettingsForm::sameEndpoint() const {
    const UIModelSettings stored = hooks_.stored();
    if (draft_.provider != stored.provider) return false;
    // The address matters only for a self-hosted server; for the other providers the same provider
    // is the same endpoint.
    return draft_.provider != UIProvider::selfHosted || draft_.baseURL == stored.baseURL;
}

bool ModelSettingsForm::save() {
    if (!dirty()) return true;
    // A key already stored for this endpoint is enough. Otherwise nothing is written, and the flag
    // makes keyDetail ask for the key.
    if (showsKey() && key_.empty() && !keyStoredForEndpoint()) {
        keyWanted_ = true;
        return false;
    }
    // No key is passed when none was typed, which keeps "unchanged" distinct from an empty key.
    const std::optional<std::string> key = key_.empty() ? std::nullopt : std::optional<std::string>(key_);
    // On failure the draft and the typed key stay, so the save can be tried again.
    if (!hooks_.saveModel(draft_, key)) return false;
    // Read back from the store rather than copied from the draft, so the form shows what was
    // really kept and is no longer dirty.
    base_ = hooks_.stored();
    draft_ = base_;
    key_.clear();
    return true;
}

void ModelSettingsForm::test() {
    // A refused or failed save also stops the test, which would otherwise run on settings other
    // than those on screen.
    if (save()) hooks_.testModel();
}

void ModelSettingsForm::refreshModels() {
    if (save()) hooks_.loadModels();
}

std::string_view ModelSettingsForm::testTitle() const { return dirty() ? "Save & test" : "Test"; }

std::string_view ModelSettingsForm::refreshHelp() const {
    return dirty() ? "Save changes and refresh models" : "Refresh models";
}

ModelSettingsForm::TestResult ModelSettingsForm::testResult(const UIModelTest& test) const {
    using Look = TestResult::Look;
    const TestResult note{.look = Look::note, .text = std::string(testNote)};
    // Comes before the stored result is looked at, since that result does not speak for edits made
    // since.
    if (dirty()) return note;
    if (std::holds_alternative<UIModelTest::Running>(test.value))
        return {.look = Look::running, .text = std::string(testing)};
    if (const auto* passed = std::get_if<UIModelTest::Passed>(&test.value))
        return {.look = Look::passed, .text = passed->message};
    if (const auto* failed = std::get_if<UIModelTest::Failed>(&test.value))
        return {.look = Look::failed, .text = failed->message, .serverHint = ModelProviders::isOwnServer(draft_)};
    return note;
}

// hasKey describes the stored provider, so it says nothing about a draft that points elsewhere.
bool ModelSettingsForm::keyStoredForEndpoint() const { return sameEndpoint() && hooks_.stored().hasKey; }

std::string ModelSettingsForm::keyDetail() const {
    if (keyWanted_)
        return "Add your " + std::string(ModelProviders::label(draft_.provider)) + " API key here to use it.";
    return keyStoredForEndpoint() ? "Saved in Keychain."
                                  : ToviPlatform::AssistantName::named("@NAME@ stores your key in Keychain.");
}

std::string_view ModelSettingsForm::keyPrompt() const {
    return keyStoredForEndpoint() ? "Type to replace" : "Paste your key";
}

std::vector<std::string> ModelSettingsForm::modelMenu(const std::vector<std::string>& available) const {
    // The ids on hand are offered only while the draft matches the stored endpoint, as another
    // server may not know them.
    return sameEndpoint() ? available : std::vector<std::string>{};
}

bool ModelSettingsForm::bothOwnServer() const {
    return ModelProviders::isOwnServer(draft_) && ModelProviders::isOwnServer(hooks_.stored());
}

bool ModelSettingsForm::showsServerSection(const UISettings& settings, bool sharedServer) const {
    // With a shared server, the section also needs both the draft and the stored settings to be
    // the own server, so it disappears as soon as the draft moves away.
    return ServerHoursEditor::showsSection(settings, hooks_.stored(), draft_) && (!sharedServer || bothOwnServer());
}

bool ModelSettingsForm::showsOtherServerStatus(const UIModelServer& server) const {
    // The status is about the stored server, so a newly typed address hides it until it is saved.
    return sameEndpoint() && draft_.provider == UIProvider::selfHosted && !ModelProviders::isOwnServer(draft_) &&
           !server.isNotApplicable();
}

}  // namespace ToviUI
