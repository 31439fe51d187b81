/*
 * Checks the model settings form and the provider texts and presets it draws on. The form holds a
 * draft apart from the stored settings and a typed key apart from both. Test and refresh save the
 * draft first when it has changes, and go on only if the save worked. The fixture stands in for
 * the app by recording saves and counting tests and loads, and its stored settings change only
 * when a save succeeds or a test sets them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ToviUI/Settings/ModelSettingsForm.h"

namespace ToviUI {
namespace {

namespace MP = ModelProviders;

// A preset replaces what belongs to the server: address, model, decision model and effort. The
// tier and the key flag are set beforehand to show that they survive.
TEST(ModelProviders, PresetsSetTheServerDefaults) {
    UIModelSettings s = UIModelSettings::ownServer();
    s.tier = "flex";
    s.hasKey = true;
    s.decisionModel = "small";
    // Ollama has no preset model or decision server, so the own server's values must be cleared. A
    // decision address left behind would still send click targets to the old server.
    MP::useServer(s, MP::presets[1].value);  // Ollama
    EXPECT_EQ(s.baseURL, "http://localhost:11434/v1");
    EXPECT_EQ(s.model, "");
    EXPECT_EQ(s.decisionURL, "");
    EXPECT_EQ(s.decisionModel, "");
    EXPECT_EQ(s.effort, "");
    EXPECT_EQ(s.thinkingEffort, "off");
    EXPECT_EQ(s.provider, UIProvider::selfHosted);
    EXPECT_EQ(s.tier, "flex");
    EXPECT_TRUE(s.hasKey);
    // Going back to the first preset brings its values in again, so switching loses nothing that a
    // preset defines.
    MP::useServer(s, MP::presets[0].value);
    EXPECT_EQ(s.model, "qwen4-35b-a3b");
    EXPECT_EQ(s.decisionURL, "http://127.0.0.1:18001");
    EXPECT_EQ(s.effort, "none");
    EXPECT_EQ(s.thinkingEffort, "low");
}

TEST(ModelProviders, WhereRequestsGo) {
    struct Case {
        const char* address;
        const char* destination;
    };
    const Case cases[] = {
        {"http://[::1]:18001", "the Lanternfly GPU tunnel"},
        {" http://LocalHost:18001/x ", "the Lanternfly GPU tunnel"},
        {"http://127.0.0.1:18002", "127.0.0.1:18002"},
        {"ftp://files.example.org", "an unspecified server"},
        {"HTTP://Models.Example.ORG:9000/v1", "Models.Example.ORG:9000"},
        {"https://api.example.org/v1", "api.example.org"},
        {"not a url", "an unspecified server"},
        {"", "an unspecified server"},
    };
    for (const auto& c : cases) EXPECT_EQ(MP::destination(c.address, true), c.destination) << c.address;

    EXPECT_EQ(MP::screenDestinations(UIModelSettings::ownServer(), true),
              "Requests and screen context go to the Lanternfly GPU tunnel. Click targets can also go to the "
              "Lanternfly GPU tunnel.");
    // A decision address of nothing but white space counts as none, so the sentence says that
    // click routing is off.
    UIModelSettings other{
        .provider = UIProvider::openAI, .baseURL = "https://api.example.org/v1", .decisionURL = " \n"};
    EXPECT_EQ(MP::screenDestinations(other, true),
              "Requests and screen context go to api.example.org. Click routing is off.");
    // The tunnel flag affects loopback addresses at the tunnel's ports and must leave a remote
    // server's text alone.
    EXPECT_EQ(MP::screenDestinations(other, false), MP::screenDestinations(other, true));
}

// Without the app's own tunnel, its loopback addresses are served by
// whatever runs on this computer, and are named so.
TEST(ModelProviders, WhereRequestsGoWithoutTheTunnel) {
    // The own server uses two ports, 18000 for requests and 18001 for click targets, and the
    // sentence names both.
    EXPECT_EQ(MP::screenDestinations(UIModelSettings::ownServer(), false),
              "Requests and screen context go to this computer (127.0.0.1:18000). Click targets can also go to "
              "this computer (127.0.0.1:18001).");
    EXPECT_EQ(MP::destination("http://[::1]:18001", false), "this computer ([::1]:18001)");
    // Port 18002 is not one of the tunnel's, so it reads the same with or without the tunnel.
    EXPECT_EQ(MP::destination("http://127.0.0.1:18002", false), "127.0.0.1:18002");
    EXPECT_EQ(MP::destination("https://api.example.org/v1", false), "api.example.org");
}

// The first run says which model answers; "ready with your account" only
// with the account's model and a sign-in.
TEST(ModelProviders, TheModelInEffectIsSaid) {
    const UIModelSettings demo{.provider = UIProvider::demo};
    struct Case {
        UIModelSettings settings;
        bool signedIn;
        std::string caption;
    };
    // The first two cases differ in the sign-in alone: signed out, the account's model is
    // described like a self-hosted one, with its model name. The demo case is signed in and still
    // must not be called ready with the account. Anthropic has no model set, so its caption stops
    // at the provider.
    const std::vector<Case> cases{
        {UIModelSettings::sharedModel(), true,
         "Lanternfly Fast is ready with your account. You can change your model in Settings."},
        {UIModelSettings::sharedModel(), false,
         "Lanternfly uses Your own model server \u00B7 " + UIModelSettings::sharedModel().model +
             ". You can change your model in Settings."},
        {demo, true,
         "The demo model answers for now: it only plays the requests its scenes know. Choose a model here or later "
         "in Settings."},
        {UIModelSettings::ownServer(), false,
         "Lanternfly uses Your own model server \u00B7 qwen4-35b-a3b. You can change your model in Settings."},
        {{.provider = UIProvider::anthropic},
         false,
         "Lanternfly uses Anthropic. You can change your model in Settings."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelProviders::inEffectCaption(c.settings, c.signedIn), c.caption) << rawValue(c.settings.provider);
}

TEST(ModelProviders, LabelsAndRows) {
    EXPECT_EQ(MP::label(UIProvider::demo), "Demo (no model)");
    EXPECT_EQ(MP::help(UIProvider::gemini), "Needs an API key. Screenshots go to this provider.");
    EXPECT_EQ(MP::help(UIProvider::chatGPTPlan), "Uses the Codex app's sign-in on this Mac. No key.");
    for (auto p : {UIProvider::openAI, UIProvider::anthropic, UIProvider::gemini, UIProvider::openRouter})
        EXPECT_TRUE(MP::needsKey(p));
    for (auto p : {UIProvider::selfHosted, UIProvider::chatGPTPlan, UIProvider::demo}) EXPECT_FALSE(MP::needsKey(p));
    EXPECT_TRUE(MP::hasTier(UIProvider::chatGPTPlan));
    EXPECT_FALSE(MP::hasTier(UIProvider::anthropic));
    EXPECT_EQ(MP::modelPrompt(UIProvider::anthropic), "e.g. claude-sonnet");
    EXPECT_EQ(MP::modelPrompt(UIProvider::openRouter), "Model name");
    // The account's model and the own server are told apart even though the captions above use the
    // same provider label for both, so the provider alone does not decide it.
    EXPECT_TRUE(MP::isAccountModel(UIModelSettings::sharedModel()));
    EXPECT_FALSE(MP::isOwnServer(UIModelSettings::sharedModel()));
}

// The form reaches the app through these callbacks, which read the fixture's members when called.
// A test can therefore change stored, saveWorks or account halfway and the form sees it at its
// next call.
class Form : public ::testing::Test {
protected:
    UIModelSettings stored = UIModelSettings::ownServer();
    bool saveWorks = true;
    std::vector<std::pair<UIModelSettings, std::optional<std::string>>> saves;
    int tests = 0;
    int loads = 0;
    ModelSettingsForm form{{.stored = [this] { return stored; },
                            .saveModel =
                                [this](const UIModelSettings& s, const std::optional<std::string>& key) {
                                    // Recorded before the outcome is decided, so a refused save is
                                    // counted too. An empty saves list means that the form did not
                                    // even try.
                                    saves.emplace_back(s, key);
                                    if (saveWorks) {
                                        stored = s;
                                        // A key reaches the store as its own argument, and the
                                        // settings carry just the fact that there is one. Once
                                        // set, the flag stays set through later saves that bring
                                        // no key.
                                        stored.hasKey = stored.hasKey || key.has_value();
                                    }
                                    return saveWorks;
                                },
                            .testModel = [this] { ++tests; },
                            .loadModels = [this] { ++loads; },
                            .account = [this] { return account; }}};
    // Constructed after the form, so the form's constructor must not ask for the account. The
    // appear call in SetUp runs once the whole fixture exists.
    std::string account = "ada@example.com";

    void SetUp() override { form.appear(); }
};

// With nothing changed, the test runs straight against the stored settings and writes nothing.
TEST_F(Form, TestWithoutChangesDoesNotSave) {
    EXPECT_FALSE(form.dirty());
    EXPECT_EQ(form.testTitle(), "Test");
    form.test();
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(tests, 1);
}

// A changed provider and a typed key make both buttons promise a save. The key goes out with that
// one save and is then dropped from the form, so it can't be sent again or stay in memory as typed
// text.
TEST_F(Form, SaveCarriesTheTypedKeyOnceAndForgetsIt) {
    UIModelSettings next = form.draft();
    next.provider = UIProvider::openAI;
    form.setDraft(next);
    form.setKey("sk-123");
    EXPECT_EQ(form.testTitle(), "Save & test");
    EXPECT_EQ(form.refreshHelp(), "Save changes and refresh models");
    EXPECT_EQ(form.keyDetail(), "Lanternfly stores your key in Keychain.");
    // Refreshing saves first, because the models have to be loaded with the new provider and key.
    form.refreshModels();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].second, "sk-123");
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(form.hasTypedKey());
    EXPECT_FALSE(form.dirty());
    EXPECT_EQ(form.keyDetail(), "Saved in Keychain.");
    EXPECT_EQ(form.keyPrompt(), "Type to replace");
}

// A refused save stops the test, which would otherwise run against the old settings and seem to
// speak for the new ones. The key and the edits stay so that the person can try again.
TEST_F(Form, AFailedSaveKeepsEverything) {
    saveWorks = false;
    form.setBaseURL("http://10.0.0.9:8000/v1");
    form.setKey("k");
    form.test();
    EXPECT_EQ(tests, 0);
    EXPECT_TRUE(form.hasTypedKey());
    EXPECT_EQ(form.draft().baseURL, "http://10.0.0.9:8000/v1");
    EXPECT_TRUE(form.dirty());
}

// A typed key belongs to one destination. Changing the address or the provider drops it, so a key
// meant for one server is not sent to another.
TEST_F(Form, AddressAndProviderEdits) {
    form.setKey("k");
    // Setting the same address again is no change: it must not cost the person the typed key or
    // the decision address.
    form.setBaseURL(form.draft().baseURL);
    EXPECT_TRUE(form.hasTypedKey());
    EXPECT_EQ(form.draft().decisionURL, "http://127.0.0.1:18001");
    // A new address also clears the decision address, which belonged to the old server, but keeps
    // the model name.
    form.setBaseURL("http://10.0.0.9:8000/v1");
    EXPECT_FALSE(form.hasTypedKey());
    EXPECT_EQ(form.draft().decisionURL, "");
    EXPECT_EQ(form.draft().model, "qwen4-35b-a3b");

    UIModelSettings next = form.draft();
    next.provider = UIProvider::openAI;
    next.tier = "flex";
    form.setDraft(next);
    form.setKey("k2");
    // A change of provider drops "k2" but keeps the address and the tier, so they are still there
    // when the person goes back.
    next.provider = UIProvider::anthropic;
    form.setDraft(next);
    EXPECT_FALSE(form.hasTypedKey());
    EXPECT_EQ(form.draft().baseURL, "http://10.0.0.9:8000/v1");
    EXPECT_EQ(form.draft().tier, "flex");
}

// A provider chosen with the model left as it was takes its own default;
// a model the person names goes with it.
TEST_F(Form, AnotherProviderTakesItsDefaultModelUnlessOneIsNamed) {
    ASSERT_EQ(form.draft().model, "qwen4-35b-a3b");
    UIModelSettings next = form.draft();
    next.provider = UIProvider::anthropic;
    // The model text was not touched, so it would be a self-hosted name at Anthropic. The form
    // empties it, which leaves the choice to the provider.
    form.setDraft(next);
    EXPECT_EQ(form.draft().model, "") << "the provider's own default";
    next = form.draft();
    next.provider = UIProvider::openAI;
    next.model = "gpt-named";
    // Here provider and model change in the same draft, which counts as naming a model, so the
    // name is kept.
    form.setDraft(next);
    EXPECT_EQ(form.draft().model, "gpt-named");
    next = form.draft();
    next.model = "gpt-other";
    form.setDraft(next);
    EXPECT_EQ(form.draft().model, "gpt-other") << "the same provider keeps what is typed";
    next = form.draft();
    next.provider = UIProvider::selfHosted;
    next.baseURL = std::string(UIModelSettings::toviServerURL);
    // The model is again left as it was, "gpt-other", and gives way to the default that goes with
    // the own server's address.
    form.setDraft(next);
    EXPECT_EQ(form.draft().model, "qwen4-35b-a3b") << "the own server's model";
}

// The loaded list describes the stored endpoint. For a self-hosted draft, another address means
// another list, so the menu is empty until that address is stored. The names keep the order in
// which they were loaded.
TEST_F(Form, ModelMenuOnlyForTheStoredEndpoint) {
    const std::vector<std::string> loaded{"b", "a"};
    EXPECT_EQ(form.modelMenu(loaded), loaded);
    form.setBaseURL("http://10.0.0.9:8000/v1");
    EXPECT_TRUE(form.modelMenu(loaded).empty());
    stored.provider = UIProvider::openAI;
    stored.baseURL = "x";
    // The stored address is now "x" while the draft had its own address typed in. The menu still
    // shows, since for OpenAI a matching provider is enough.
    form.storedChanged(stored);
    UIModelSettings next = form.draft();
    next.provider = UIProvider::openAI;
    form.setDraft(next);
    EXPECT_EQ(form.modelMenu(loaded), loaded);  // other providers need only the same provider
}

// A merge by field: the model was edited in the form, so "mine" beats "theirs", while effort and
// the key flag were not edited and follow the store. The base becomes the new stored settings, so
// later edits are measured against them.
TEST_F(Form, OutsideChangesMergeUnderThePersonsEdits) {
    UIModelSettings next = form.draft();
    next.model = "mine";
    form.setDraft(next);
    stored.effort = "high";
    stored.model = "theirs";
    stored.hasKey = true;
    form.storedChanged(stored);
    EXPECT_EQ(form.draft().model, "mine");
    EXPECT_EQ(form.draft().effort, "high");
    EXPECT_TRUE(form.draft().hasKey);
    EXPECT_EQ(form.base(), stored);
}

// Choosing the account's model changes just the draft. Going back restores the own server, which
// is what the store still holds, so nothing is left to save.
TEST_F(Form, AccountModelAndBack) {
    EXPECT_TRUE(form.canUseAccountModel());
    EXPECT_EQ(form.accountOffer(), "No personal API key needed.");
    form.useAccountModel();
    EXPECT_TRUE(MP::isAccountModel(form.draft()));
    EXPECT_EQ(form.accountDetail(), "ada@example.com");
    form.useOtherProviders();
    EXPECT_EQ(form.draft(), UIModelSettings::ownServer());
    EXPECT_FALSE(form.dirty());
}

// Without an account its model is no dead end: it cannot be chosen, the
// row says what it needs, and once chosen before it points elsewhere.
TEST_F(Form, WithoutAnAccountItsModelSaysWhatItNeeds) {
    account.clear();
    EXPECT_FALSE(form.canUseAccountModel());
    EXPECT_EQ(form.accountOffer(), "Needs a Lanternfly account. Without one, choose a provider below.");
    // Without an account this call has to leave the draft alone, not just be hidden by the button,
    // so the form does not even become dirty.
    form.useAccountModel();
    EXPECT_FALSE(MP::isAccountModel(form.draft()));
    EXPECT_FALSE(form.dirty());
    // The account's model can already be stored from an earlier sign-in. The detail then says why
    // it does not work and points to other providers.
    stored = UIModelSettings::sharedModel();
    form.appear();
    EXPECT_EQ(form.accountDetail(), "Not signed in: Lanternfly Fast needs an account. Choose other providers.");
}

// A provider that needs a key is not saved without one: the key's row
// asks for it until one is typed or the provider changes.
TEST_F(Form, AProviderThatNeedsAKeyIsNotSavedWithoutOne) {
    UIModelSettings next = form.draft();
    next.provider = UIProvider::anthropic;
    form.setDraft(next);
    // The refusal comes from the form itself, before saveModel is called, and turns on the request
    // for a key. Typing one turns it off again and lets the save through.
    EXPECT_FALSE(form.save());
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(form.keyWanted());
    EXPECT_EQ(form.keyDetail(), "Add your Anthropic API key here to use it.");
    form.setKey("sk-ant");
    EXPECT_FALSE(form.keyWanted());
    EXPECT_TRUE(form.save());
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].second, "sk-ant");
    // Once stored with its key, another edit saves without one.
    next = form.draft();
    next.model = "claude-named";
    form.setDraft(next);
    // Works without a typed key because the earlier save set hasKey in the store, and the form
    // goes by that flag.
    EXPECT_TRUE(form.save());
    EXPECT_EQ(saves.size(), 2u);
    // A request that failed for want of the key asks for it too.
    stored.hasKey = false;
    form.appear();
    // The request for a key can also come from outside, without a failed save. The text is the
    // same as when the form refuses.
    form.askForKey();
    EXPECT_EQ(form.keyDetail(), "Add your Anthropic API key here to use it.");
}

}  // namespace
}  // namespace ToviUI

namespace ToviUI {
namespace {

// The sections depend on different things: the server section on the draft's address or on hours
// being enabled, the status of another server on what is stored. That is why the unsaved address
// below hides one but does not yet show the other.
TEST_F(Form, SectionsFollowTheDraftAndTheStoredChoice) {
    UISettings settings;
    EXPECT_TRUE(form.showsServerSection(settings, false));
    EXPECT_TRUE(form.showsServerSection(settings, true));
    EXPECT_TRUE(form.showsServerStatus(UIModelServer::down(true)));
    EXPECT_FALSE(form.showsServerStatus(UIModelServer::notApplicable()));
    EXPECT_TRUE(form.showsHostPicker(false));
    EXPECT_FALSE(form.showsHostPicker(true));
    EXPECT_FALSE(form.showsHours(true));
    EXPECT_TRUE(form.canEditHours());
    EXPECT_FALSE(form.showsOtherServerStatus(UIModelServer::up()));

    form.setBaseURL("http://10.0.0.9:8000/v1");  // unsaved
    EXPECT_FALSE(form.showsServerSection(settings, false));
    // Enabled hours keep the section in view even with another address, so they can still be
    // turned off, but they can't be edited there. When the second argument is true this exception
    // does not apply.
    settings.serverHours.enabled = true;
    EXPECT_TRUE(form.showsServerSection(settings, false));
    EXPECT_FALSE(form.showsServerSection(settings, true));
    EXPECT_FALSE(form.canEditHours());
    EXPECT_FALSE(form.showsOtherServerStatus(UIModelServer::up()));  // not saved yet
    // A self-hosted provider needs no key, so this save goes through. Now that the other address
    // is stored, its status may show.
    form.save();
    EXPECT_TRUE(form.showsOtherServerStatus(UIModelServer::up()));
    EXPECT_FALSE(form.showsOtherServerStatus(UIModelServer::notApplicable()));
}

// Which rows appear follows from the draft's provider alone. The same form goes through the cases
// in turn, so fields left from the previous provider must not matter.
TEST_F(Form, RowsByProvider) {
    struct Case {
        UIProvider provider;
        bool address, model, key, tier, decision;
    };
    const Case cases[] = {
        {UIProvider::selfHosted, true, true, false, false, true},
        {UIProvider::chatGPTPlan, false, true, false, true, false},
        {UIProvider::openAI, false, true, true, true, false},
        {UIProvider::anthropic, false, true, true, false, false},
        {UIProvider::demo, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        UIModelSettings next = form.draft();
        next.provider = c.provider;
        form.setDraft(next);
        EXPECT_EQ(form.showsAddress(), c.address) << rawValue(c.provider);
        EXPECT_EQ(form.showsModel(), c.model) << rawValue(c.provider);
        EXPECT_EQ(form.showsKey(), c.key) << rawValue(c.provider);
        EXPECT_EQ(form.showsTier(false), c.tier) << rawValue(c.provider);
        // A true argument hides the tier, even for the providers that have one.
        EXPECT_FALSE(form.showsTier(true));
        EXPECT_EQ(form.showsDecision(), c.decision) << rawValue(c.provider);
    }
}

// A result speaks for the stored settings, so it shows just while the draft equals them. The
// server hint goes with a failed test and not with the other outcomes.
TEST_F(Form, TheTestResultHidesWhileThereAreUnsavedEdits) {
    using Look = ModelSettingsForm::TestResult::Look;
    struct Case {
        UIModelTest test;
        Look look;
        std::string text;
        bool hint;
    };
    const std::string note(ModelSettingsForm::testNote);
    for (const Case& c : {Case{UIModelTest::none(), Look::note, note, false},
                          Case{UIModelTest::running(), Look::running, "Testing\u2026", false},
                          Case{UIModelTest::passed("Replied in 1.2 s"), Look::passed, "Replied in 1.2 s", false},
                          Case{UIModelTest::failed("No answer"), Look::failed, "No answer", true}}) {
        const auto result = form.testResult(c.test);
        EXPECT_EQ(result.look, c.look) << c.text;
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.serverHint, c.hint) << c.text;
    }
    // An unsaved edit shows the note whatever the last test said.
    UIModelSettings next = form.draft();
    // Changing the provider is enough to make the draft differ. Both an old failure and a test
    // still running then give way to the note.
    next.provider = UIProvider::openAI;
    form.setDraft(next);
    EXPECT_EQ(form.testResult(UIModelTest::failed("No answer")).look, Look::note);
    EXPECT_EQ(form.testResult(UIModelTest::running()).text, note);
}

}  // namespace
}  // namespace ToviUI
