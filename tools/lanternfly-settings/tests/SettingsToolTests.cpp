/*
 * Runs the tool's entry function in process and checks its exit status, its two output streams and
 * what ends up stored. Preferences are real files under a temporary $XDG_CONFIG_HOME, while keys
 * mostly go to an in-memory store and the person's typing is a preset value. Tables of cases cover
 * single settings and key entry; separate tests follow sequences where one command affects the
 * next. A last group saves through a keychain backend and searches the output and files for traces
 * of the key.
 */
#include "tools/lanternfly-settings/SettingsTool.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "ToviKit/Secrets/MemorySecrets.h"
#include "ToviKit/Secrets/tests/SecretsFixture.h"
#include "ToviKit/Settings/SettingsStore.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace LanternflySettings {
namespace {

namespace fs = std::filesystem;
using ToviCore::ProviderKind;
using ToviPlatform::Linux::FilePreferences;

// $XDG_CONFIG_HOME pointed into a temporary folder for the test.
class TemporaryConfig {
public:
    // The folder is made first, then the old value is kept, then the variable is changed.
    TemporaryConfig() : root_("tovi-settings-tool") {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied into a string at once, because setenv may invalidate the pointer that getenv
        // returned. An unset variable leaves saved_ empty, which differs from one set to empty
        // text.
        if (old) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", root_.path().c_str(), 1);
    }
    // The body runs before root_ is destroyed, so the variable stops naming the folder while the
    // folder object still exists.
    ~TemporaryConfig() {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    [[nodiscard]] const fs::path& path() const { return root_.path(); }

private:
    ToviPlatform::Testing::TemporaryFolder root_;
    std::optional<std::string> saved_;
};

// Preferences that refuse every write, as a full disk would.
class RefusingPreferences : public ToviPlatform::Preferences {
public:
    // Reports success, so the refusal shows only in the write and in the read after it.
    bool synchronize(std::string_view) override { return true; }
    // Nothing is ever found, so `set` gets as far as reading its value back and there learns that
    // it was not stored.
    std::optional<ToviPlatform::PlistValue> copyValue(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    bool setValue(std::string_view, std::optional<ToviPlatform::PlistValue>, std::string_view) override {
        return false;
    }
};

// Every byte of every file under the folder.
std::string everyFile(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            // Opened as binary so the bytes are searched as they are on disk.
            std::ifstream in(entry.path(), std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
    return all;
}

// What one command produced, with both streams kept apart so that a test can tell a result from a
// complaint.
struct Ran {
    Exit exit;
    std::string out;
    std::string err;
};

// GoogleTest builds a new fixture for each test and each table case, so none sees settings or keys
// left by another.
class SettingsToolTest : public ::testing::Test {
protected:
    Ran run(std::vector<std::string> arguments) {
        std::ostringstream out, err;
        // Qualified because the member run hides the function of the same name.
        const Exit exit = LanternflySettings::run(arguments, tool, out, err);
        return {exit, out.str(), err.str()};
    }
    // The stored values, read from the file afresh.
    ToviPlatform::PlistDict stored() {
        // A new object rather than tool.preferences, so a value held only in that object's memory
        // would not pass as stored.
        auto fresh = std::make_shared<FilePreferences>();
        ToviPlatform::PlistDict values;
        // Looks up the names in keys() only; anything else kept in the same domain is not counted.
        for (const auto& key : ToviKit::ToviSettings::keys())
            if (auto value = fresh->copyValue(key, ToviKit::SettingsStore::domain)) values.emplace(key, *value);
        return values;
    }

    // Declared before tool, so the variable already points into the temporary folder when
    // FilePreferences is created.
    TemporaryConfig config;
    // The same store is handed out for any settings, so which address it was asked for shows only
    // in secretsFor.
    std::shared_ptr<ToviKit::MemorySecrets> memory = std::make_shared<ToviKit::MemorySecrets>();
    std::optional<std::string> secretsFor;  // the base address the last key store was scoped to
    // Set before a run; left as it is, it stands for input that ended without a line.
    EnteredKey typed;
    // The functions capture the fixture, so a change to typed counts at the next read. With
    // keychainMissing empty, a failed save prints no reason after its sentence.
    Tool tool{.preferences = std::make_shared<FilePreferences>(),
              .secrets = [this](const ToviKit::ToviSettings& settings) -> std::shared_ptr<ToviKit::MutableSecretStore> {
                  secretsFor = settings.baseURL;
                  return memory;
              },
              .readKey = [this](std::string_view) { return typed; },
              .keychainMissing = {}};
};

TEST_F(SettingsToolTest, GetShowsEverySettingOrOne) {
    const auto all = run({"get"});
    EXPECT_EQ(all.exit, Exit::ok);
    // One line a key: text is shown as JSON, where a line break is escaped, so no value can add a
    // line.
    EXPECT_EQ(static_cast<std::size_t>(std::count(all.out.begin(), all.out.end(), '\n')),
              ToviKit::ToviSettings::keys().size());
    EXPECT_NE(all.out.find("autonomy = \"balanced\"\n"), std::string::npos);
    EXPECT_NE(all.out.find("taskMinutes = 240\n"), std::string::npos);
    // Bare here, though the full list above shows text in quotes.
    EXPECT_EQ(run({"get", "model"}).out, "qwen4-35b-a3b\n");
    EXPECT_EQ(run({"get", "hiddenApps"}).out, "[]\n");
    EXPECT_EQ(run({"get", "nothing"}).exit, Exit::usage);
    EXPECT_TRUE(stored().empty()) << "reading writes nothing";
}

struct SetCase {
    std::vector<std::string> arguments;
    Exit exit;
    std::string said;                     // on standard output when it worked, else part of the error
    std::optional<std::string> storedAs;  // none: nothing stored
};

// Joins the fixture with the case table, so every row starts from an empty configuration.
class SetOne : public SettingsToolTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetOne, WritesOneKeyAsTheRecordReadsIt) {
    const auto& c = GetParam();
    const auto ran = run(c.arguments);
    EXPECT_EQ(ran.exit, c.exit) << ran.err;
    const auto values = stored();
    // A refused command must leave nothing stored, not even a partly applied value.
    if (c.exit != Exit::ok) {
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
        EXPECT_TRUE(values.empty());
        return;
    }
    EXPECT_EQ(ran.out, c.said);
    ASSERT_TRUE(c.storedAs);
    // The tool saves the whole record and then the key, yet only the key named may appear in the
    // file.
    ASSERT_EQ(values.size(), 1u) << "one preferences key";
    const auto& [key, value] = *values.begin();
    EXPECT_EQ(key, c.arguments[1]);
    // An optional equals a string only when it holds one, so an empty storedAs could not match.
    EXPECT_EQ(ToviPlatform::JsonCoding::encode(*ToviPlatform::plainJson(value)), c.storedAs);
}

// The accepted rows show text kept with its spaces, numbers moved to a limit (500 to 240, 0 to 1)
// and an object whose missing members are filled in, with startMinutes 5000 brought to 1439. The
// refused rows fail at different steps: `maybe` is not JSON, "30" in quotes has the wrong shape,
// and `reckless` and `[1]` have the right shape but do not come back from the record unchanged.
INSTANTIATE_TEST_SUITE_P(
    Values, SetOne,
    ::testing::Values(
        SetCase{{"set", "autonomy", "careful"}, Exit::ok, "autonomy = \"careful\"\n", "\"careful\""},
        SetCase{{"set", "model", " qwen3 "}, Exit::ok, "model = \" qwen3 \"\n", "\" qwen3 \""},
        SetCase{{"set", "wakeWord", "true"}, Exit::ok, "wakeWord = \"true\"\n", "\"true\""},
        SetCase{{"set", "taskMinutes", "500"}, Exit::ok, "taskMinutes = 240\n", "240"},
        SetCase{{"set", "autonomy", "balanced"}, Exit::ok, "autonomy = \"balanced\"\n", "\"balanced\""},
        SetCase{{"set", "taskMinutes", "30"}, Exit::ok, "taskMinutes = 30\n", "30"},
        SetCase{{"set", "taskRounds", "0"}, Exit::ok, "taskRounds = 1\n", "1"},
        SetCase{{"set", "endSilenceMS", "700.5"}, Exit::ok, "endSilenceMS = 700.5\n", "700.5"},
        SetCase{{"set", "sounds", "false"}, Exit::ok, "sounds = false\n", "false"},
        SetCase{{"set", "hiddenApps", "[\"com.example.bank\"]"},
                Exit::ok,
                "hiddenApps = [\"com.example.bank\"]\n",
                "[\"com.example.bank\"]"},
        SetCase{{"set", "serverHours", "{\"enabled\":true,\"startMinutes\":5000}"},
                Exit::ok,
                "serverHours = {\"enabled\":true,\"endMinutes\":1020,\"repeats\":\"weekdays\",\"startMinutes\":1439}\n",
                "{\"enabled\":true,\"endMinutes\":1020,\"repeats\":\"weekdays\",\"startMinutes\":1439}"},
        SetCase{{"set", "autonomy", "reckless"}, Exit::usage, "\"reckless\" is no value of autonomy", std::nullopt},
        SetCase{{"set", "provider", "7"}, Exit::usage, "is no value of provider", std::nullopt},
        SetCase{{"set", "sounds", "maybe"}, Exit::usage, "sounds takes a value like true", std::nullopt},
        SetCase{{"set", "taskMinutes", "\"30\""}, Exit::usage, "taskMinutes takes a value like 240", std::nullopt},
        SetCase{{"set", "hiddenApps", "[1]"}, Exit::usage, "is no value of hiddenApps", std::nullopt},
        SetCase{{"set", "colour", "red"}, Exit::usage, "there is no setting \"colour\"", std::nullopt},
        SetCase{{"set", "model"}, Exit::usage, "usage:", std::nullopt}));

// Another provider takes its own default model, and one that needs a key
// with none stored says so; a model named afterwards stays.
TEST_F(SettingsToolTest, AnotherProviderTakesItsDefaultModel) {
    // Nothing is stored yet, so demo is in effect and anthropic counts as another provider. The
    // missing key is mentioned on the error stream although the command succeeds.
    auto ran = run({"set", "provider", "anthropic"});
    EXPECT_EQ(ran.exit, Exit::ok) << ran.err;
    EXPECT_EQ(ran.out, "provider = \"anthropic\"\nmodel = \"\" (the provider's default)\n");
    EXPECT_EQ(ran.err, "lanternfly-settings: Anthropic needs an API key: run lanternfly-settings key set anthropic.\n");
    // An empty model prints as an empty line.
    EXPECT_EQ(run({"get", "model"}).out, "\n");
    ASSERT_EQ(run({"set", "model", "claude-named"}).exit, Exit::ok);
    // Put in the store beforehand, so the switch to openAI finds a key and stays silent.
    ASSERT_TRUE(memory->setSecret("sk-test", ProviderKind::openAI));
    ran = run({"set", "provider", "openAI"});
    EXPECT_EQ(ran.err, "") << "its key is stored";
    EXPECT_EQ(run({"get", "model"}).out, "\n");
    ASSERT_EQ(run({"set", "model", "gpt-named"}).exit, Exit::ok);
    // The provider in effect is already openAI, so the model is not reset and the name just given
    // survives.
    ran = run({"set", "provider", "openAI"});
    EXPECT_EQ(run({"get", "model"}).out, "gpt-named\n") << "the same provider keeps its model";
    // This provider's default model is a named one, so the result is not an empty text as with the
    // two before.
    ran = run({"set", "provider", "selfHosted"});
    EXPECT_EQ(run({"get", "model"}).out, "qwen4-35b-a3b\n") << "the own server's model";
}

// Until a provider is stored the programs run the demo model, and `get`
// says so; the default provider set on purpose is stored, and in effect.
TEST_F(SettingsToolTest, TheDefaultProviderSetOnPurposeIsInEffect) {
    // The demo provider is only what is in effect; no command has stored it.
    EXPECT_EQ(run({"get", "provider"}).out, "demo\n");
    EXPECT_NE(run({"get"}).out.find("provider = \"demo\"\n"), std::string::npos);
    const auto ran = run({"set", "provider", "selfHosted"});
    EXPECT_EQ(ran.exit, Exit::ok) << ran.err;
    // The model line appears because the provider moved away from demo, even though selfHosted is
    // the default.
    EXPECT_EQ(ran.out, "provider = \"selfHosted\"\nmodel = \"qwen4-35b-a3b\"\n");
    EXPECT_EQ(ToviPlatform::JsonCoding::encode(*ToviPlatform::plainJson(stored().at("provider"))), "\"selfHosted\"");
    EXPECT_EQ(run({"get", "provider"}).out, "selfHosted\n");
    // A separate store over new preferences sees the choice through the file, not through the
    // object that wrote it.
    ToviKit::SettingsStore store(std::make_shared<FilePreferences>(), std::nullopt);
    EXPECT_EQ(store.inEffect().provider, ToviUI::UIProvider::selfHosted) << "what the programs run";
    EXPECT_TRUE(store.providerChosenByPerson()) << "the account's model does not take its place";
}

TEST_F(SettingsToolTest, SettingAgainWritesNothingNew) {
    // Going back to the default must replace the earlier value. If the default were merely skipped
    // when saving, "careful" would remain in the file.
    ASSERT_EQ(run({"set", "autonomy", "careful"}).exit, Exit::ok);
    ASSERT_EQ(run({"set", "autonomy", "balanced"}).exit, Exit::ok);
    EXPECT_EQ(ToviPlatform::JsonCoding::encode(*ToviPlatform::plainJson(stored().at("autonomy"))), "\"balanced\"");
    EXPECT_EQ(run({"get", "autonomy"}).out, "balanced\n");
}

TEST_F(SettingsToolTest, AWriteThatFailsIsSaidAndNotClaimed) {
    // Swapped before the run, since each handler takes its preferences from tool when it is
    // called.
    tool.preferences = std::make_shared<RefusingPreferences>();
    const auto ran = run({"set", "autonomy", "careful"});
    EXPECT_EQ(ran.exit, Exit::failed);
    // The success line is printed only after the read-back, so a failed write leaves standard
    // output empty.
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find("could not store autonomy; it is unchanged."), std::string::npos) << ran.err;
}

TEST_F(SettingsToolTest, WipeRemovesTheStoredSettings) {
    ASSERT_EQ(run({"set", "autonomy", "careful"}).exit, Exit::ok);
    ASSERT_EQ(run({"set", "onboardingDone", "true"}).exit, Exit::ok);
    // Two stored keys, so a wipe that removed only one would be noticed.
    ASSERT_EQ(stored().size(), 2u);
    const auto ran = run({"wipe"});
    EXPECT_EQ(ran.exit, Exit::ok);
    EXPECT_EQ(ran.out, "The stored settings are removed; keys in the keychain are kept.\n");
    EXPECT_TRUE(stored().empty());
    // With nothing stored the default shows again.
    EXPECT_EQ(run({"get", "autonomy"}).out, "balanced\n");
    // An extra word is refused before anything is removed.
    EXPECT_EQ(run({"wipe", "now"}).exit, Exit::usage);
}

// One attempt to enter a key. The name becomes part of the test's name, and kept is the OpenAI key
// expected in the store afterwards.
struct KeyCase {
    const char* name;
    std::vector<std::string> arguments;
    EnteredKey typed;
    Exit exit;
    std::string said;  // on standard output when saved, else part of the error
    std::optional<std::string> kept;
};

class KeySet : public SettingsToolTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeySet, SavesWhatWasTypedTrimmedAndNeverShowsIt) {
    const auto& c = GetParam();
    // An old key is there in every case, so a refused entry can be shown to leave it alone and a
    // successful one to replace it.
    ASSERT_TRUE(memory->setSecret("sk-old-key-0001", ProviderKind::openAI));
    typed = c.typed;
    const auto ran = run(c.arguments);
    EXPECT_EQ(ran.exit, c.exit) << ran.err;
    if (c.exit == Exit::ok) {
        EXPECT_EQ(ran.out, c.said);
    } else {
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
    }
    EXPECT_EQ(memory->secret(ProviderKind::openAI), c.kept);
    // Neither stream nor any file in the configuration folder may hold a key, on success as on
    // failure.
    for (const auto& text : {ran.out, ran.err, everyFile(config.path())}) {
        // This prefix begins both the old key and the typed ones; the next search also finds a new
        // key whose beginning was cut off.
        EXPECT_EQ(text.find("sk-"), std::string::npos) << text;
        EXPECT_EQ(text.find("new-key"), std::string::npos) << text;
    }
}

// Only the first row saves: the spaces and the carriage return around the key are trimmed. Blank
// text and ended input both fail, but with different messages. The plan is refused by its name
// before any key is asked for, and a key given as an argument fails the word count, so what was
// typed plays no part in those two rows.
INSTANTIATE_TEST_SUITE_P(
    Entries, KeySet,
    ::testing::Values(
        KeyCase{"Saved",
                {"key", "set", "openai"},
                {.text = "  sk-new-key-0002 \r"},
                Exit::ok,
                "The OpenAI key is saved in the keychain.\n",
                "sk-new-key-0002"},
        KeyCase{
            "Blank", {"key", "set", "openai"}, {.text = "   "}, Exit::failed, "the key was blank", "sk-old-key-0001"},
        KeyCase{"InputEnded", {"key", "set", "openai"}, {}, Exit::failed, "no key was given", "sk-old-key-0001"},
        KeyCase{
            "CtrlC", {"key", "set", "openai"}, {.interrupted = true}, Exit::interrupted, "stopped", "sk-old-key-0001"},
        KeyCase{"ThePlanHasNoKey",
                {"key", "set", "chatgpt"},
                {.text = "sk-new-key"},
                Exit::usage,
                "there is no key for \"chatgpt\"",
                "sk-old-key-0001"},
        KeyCase{"NoKeyOnTheCommandLine",
                {"key", "set", "openai", "sk-new-key-0003"},
                {},
                Exit::usage,
                "usage:",
                "sk-old-key-0001"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsToolTest, TheLocalKeyBelongsToTheStoredServer) {
    // Stored first, because the key command loads the address from the settings rather than taking
    // it as an argument.
    ASSERT_EQ(run({"set", "baseURL", "http://10.0.0.5:8443/v1"}).exit, Exit::ok);
    typed = {.text = "sk-server-key"};
    const auto ran = run({"key", "set", "local"});
    EXPECT_EQ(ran.exit, Exit::ok) << ran.err;
    EXPECT_EQ(ran.out, "The key of the model server at http://10.0.0.5:8443/v1 is saved in the keychain.\n");
    // Shows that the key store was requested for the stored address, which the in-memory store
    // would not reveal by itself.
    EXPECT_EQ(secretsFor, "http://10.0.0.5:8443/v1");
    EXPECT_EQ(memory->secret(ProviderKind::local), "sk-server-key");

    // The shared model's key is the sign-in: never set here.
    ASSERT_EQ(run({"set", "baseURL", std::string(ToviUI::UIModelSettings::sharedModelURL())}).exit, Exit::ok);
    // Ready to be read, but the command must stop before asking; the old key still in the store
    // below confirms that this one was not used.
    typed = {.text = "sk-other"};
    const auto shared = run({"key", "set", "local"});
    EXPECT_EQ(shared.exit, Exit::failed);
    EXPECT_NE(shared.err.find("uses your sign-in"), std::string::npos);
    EXPECT_EQ(memory->secret(ProviderKind::local), "sk-server-key");
}

// On the keychain itself: a locked or absent one fails the save with the
// sentence, and nothing of the key is kept anywhere else.
class KeySetOnAKeychain : public ::testing::TestWithParam<ToviKit::SecretsBackend>, protected ToviKit::SecretsTestBase {
protected:
    void SetUp() override {
        std::string why;
        // Where the backend cannot start, the test is skipped with the reason instead of failing.
        if (!start(GetParam(), why)) GTEST_SKIP() << "no keychain here: " << why;
    }
    // GoogleTest calls this after a skip in SetUp too, so stop() also runs when start() did not
    // succeed.
    void TearDown() override { stop(); }
};

TEST_P(KeySetOnAKeychain, SavesOrSaysWhyNot) {
    TemporaryConfig config;
    const std::string service = store().service;
    Tool tool{.preferences = std::make_shared<FilePreferences>(),
              .secrets = [&](const ToviKit::ToviSettings& settings) -> std::shared_ptr<ToviKit::MutableSecretStore> {
                  // Scoped to the settings' base address, as the program does with its own key
                  // store.
                  auto scoped = std::make_shared<ToviKit::KeychainSecrets>(store().scoped(settings.baseURL));
                  forget(*scoped);
                  return scoped;
              },
              .readKey = [](std::string_view) { return EnteredKey{.text = " sk-keychain-key-7 \n"}; },
              .keychainMissing = {}};
    std::ostringstream out, err;
    ASSERT_EQ(run({"key", "set", "anthropic"}, tool, out, err), Exit::ok) << err.str();
    EXPECT_EQ(store().secret(ProviderKind::anthropic), "sk-keychain-key-7");
    // The locked and absent states can be switched on only through the simulation, so other
    // backends check just the successful save.
    if (sim) {
        sim->setKeychainLocked(true);
        std::ostringstream lockedOut, lockedErr;
        EXPECT_EQ(run({"key", "set", "anthropic"}, tool, lockedOut, lockedErr), Exit::failed);
        // The whole error text: with no keychainMissing function set, no reason follows the
        // sentence.
        EXPECT_EQ(lockedErr.str(), "Lanternfly could not save the key in the Keychain.\n");
        // Unlocked again before the keychain is made absent, so each failure has a single cause.
        sim->setKeychainLocked(false);
        sim->setKeychainAbsent(true);
        std::ostringstream absentOut, absentErr;
        EXPECT_EQ(run({"key", "set", "anthropic"}, tool, absentOut, absentErr), Exit::failed);
        EXPECT_EQ(absentErr.str(), "Lanternfly could not save the key in the Keychain.\n");
        sim->setKeychainAbsent(false);
        // Gathers the output of the failed runs, so the search below covers them as well.
        out << lockedOut.str() << lockedErr.str() << absentOut.str() << absentErr.str();
    }
    // The text looked for is the middle of the typed key. The tool's own message ends in
    // "keychain." and so cannot match by accident.
    for (const auto& text : {out.str(), err.str(), everyFile(config.path())})
        EXPECT_EQ(text.find("keychain-key"), std::string::npos);
}

// Each backend is its own suite, so a machine without a secret service skips only those tests and
// still runs the simulated ones.
INSTANTIATE_TEST_SUITE_P(Sim, KeySetOnAKeychain, ::testing::Values(ToviKit::SecretsBackend::sim));
INSTANTIATE_TEST_SUITE_P(SecretService, KeySetOnAKeychain, ::testing::Values(ToviKit::SecretsBackend::secretService));

// The apps installed here, for the hidden apps' identifiers.
TEST_F(SettingsToolTest, AppsListsWhatIsInstalledHereByNameAndIdentifier) {
    tool.installedApps = [] {
        return std::optional<std::vector<Tool::InstalledApp>>(std::vector<Tool::InstalledApp>{
            {.name = "Mousepad", .bundleID = "org.xfce.mousepad"}, {.name = "XTerm", .bundleID = "debian-xterm"}});
    };
    const auto listed = run({"apps"});
    EXPECT_EQ(listed.exit, Exit::ok);
    // Name, tab, identifier, one app a line and in the order the function gave them.
    EXPECT_EQ(listed.out, "Mousepad\torg.xfce.mousepad\nXTerm\tdebian-xterm\n");
    EXPECT_EQ(run({"apps", "more"}).exit, Exit::usage);
    // An empty optional, not an empty list: the tool fails only when there is no list at all.
    tool.installedApps = [] { return std::optional<std::vector<Tool::InstalledApp>>(); };
    const auto none = run({"apps"});
    EXPECT_EQ(none.exit, Exit::failed);
    EXPECT_EQ(none.err, "lanternfly-settings: no desktop here tells its installed apps (is DISPLAY set?).\n");
}

}  // namespace
}  // namespace LanternflySettings
