/*
 * Routes one command line to its handler and turns the outcome into an Exit. The handlers receive
 * the whole argument list, command word included, so their length checks count that word. They
 * share no state: a handler that needs settings builds its own SettingsStore over
 * tool.preferences. Changing a setting goes through a dictionary, the ToviSettings record and
 * back, so the record itself decides what a value becomes, and the result is read back before
 * success is printed. Results go to out and complaints to err.
 */
#include "tools/lanternfly-settings/SettingsTool.h"

#include <algorithm>

#include "ToviKit/Secrets/KeyEntry.h"
#include "ToviKit/Secrets/KeychainSecrets.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviKit/Settings/SettingsStore.h"
#include "ToviUI/Settings/ModelSettingsForm.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace LanternflySettings {

namespace {

using ToviKit::SettingsStore;
using ToviKit::ToviSettings;
using ToviPlatform::PlistValue;

// The kind of a value, compared so that a setting keeps the type it has now: a number cannot be
// replaced by a list.
enum class Shape { text, number, boolean, list, object, other };

Shape shapeOf(const PlistValue& value) {
    if (value.as<std::string>()) return Shape::text;
    if (value.isNumber()) return Shape::number;
    if (value.as<bool>()) return Shape::boolean;
    if (value.as<ToviPlatform::PlistArray>()) return Shape::list;
    if (value.as<ToviPlatform::PlistDict>()) return Shape::object;
    return Shape::other;
}

// The bare name usage is the help text; Exit::usage is the exit status 2.
Exit misuse(std::ostream& err) {
    err << usage;
    return Exit::usage;
}

std::string shown(const PlistValue& value) {
    // Text comes out as JSON, in quotes; a value with no plain JSON form is shown as a question
    // mark.
    auto json = ToviPlatform::plainJson(value);
    return json ? ToviPlatform::JsonCoding::encode(*json) : "?";
}

bool isSetting(const std::string& key) {
    const auto& keys = ToviSettings::keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// What the stored file holds for the key now, read afresh.
std::optional<PlistValue> storedValue(const Tool& tool, const std::string& key) {
    SettingsStore store(tool.preferences, std::nullopt);
    tool.preferences->synchronize(store.suite());
    return tool.preferences->copyValue(key, store.suite());
}

// Without a name it lists every key that has a value; with one it prints that value alone.
Exit get(const std::vector<std::string>& words, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (words.size() > 2) return misuse(err);
    // What the programs run with: the demo model until a provider is stored.
    const auto values = SettingsStore(tool.preferences, std::nullopt).inEffect().dictionary();
    if (words.size() == 2) {
        const auto it = values.find(words[1]);
        if (it == values.end()) {
            err << "lanternfly-settings: there is no setting \"" << words[1] << "\".\n";
            return Exit::usage;
        }
        // A single text value is printed bare, so `get model` gives qwen4-35b-a3b, while the full
        // list shows the same value in quotes. An empty text gives an empty line.
        if (const auto* text = it->second.as<std::string>())
            out << *text << "\n";
        else
            out << shown(it->second) << "\n";
        return Exit::ok;
    }
    // Walking keys() gives the list its order; a key the record does not hold is left out.
    for (const auto& key : ToviSettings::keys())
        if (auto it = values.find(key); it != values.end()) out << key << " = " << shown(it->second) << "\n";
    return Exit::ok;
}

Exit set(const std::vector<std::string>& words, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (words.size() != 3) return misuse(err);
    const std::string& key = words[1];
    if (!isSetting(key)) {
        err << "lanternfly-settings: there is no setting \"" << key << "\".\n";
        return Exit::usage;
    }
    // The edit starts from load(), not from inEffect(), so the demo model that stands in before a
    // provider is stored is not taken as the base of the change.
    SettingsStore store(tool.preferences, std::nullopt);
    auto values = store.load().dictionary();
    // The key is a known one here, so its absence means the record could not supply it. The
    // values.at(key) calls below rely on this check.
    if (!values.contains(key)) {
        err << "lanternfly-settings: the settings cannot be read; nothing was changed.\n";
        return Exit::failed;
    }
    // The present value tells which type the setting takes; there is no separate table of types to
    // keep in step.
    const Shape shape = shapeOf(values.at(key));
    // Text is taken as typed, without parsing: `set wakeWord true` stores the text "true", not a
    // boolean.
    PlistValue wanted(words[2]);
    if (shape != Shape::text) {
        // Anything but text must parse as JSON of the same shape. For taskMinutes the argument
        // "30" with its quotes parses, but as text, so it is refused with the present value as the
        // example.
        auto json = ToviPlatform::JsonCoding::parse(words[2]);
        try {
            if (json) wanted = ToviPlatform::plistFromJson(*json);
        } catch (const std::exception&) {
            // A failed conversion is treated like a failed parse, so both end in the same message.
            json.reset();
        }
        if (!json || shapeOf(wanted) != shape) {
            err << "lanternfly-settings: " << key << " takes a value like " << shown(values.at(key)) << ".\n";
            return Exit::usage;
        }
    }
    values[key] = wanted;
    // The record reads the whole dictionary, and reading it back further down shows what it made
    // of the new value.
    ToviSettings changed = ToviSettings::fromDictionary(values);
    // What was in effect, not what was loaded: with nothing stored that is the demo provider, so
    // choosing the default provider still counts as a change.
    const ToviSettings before = store.inEffect();
    // Another provider takes its own default model (a model is named with `set model`).
    const bool newProvider = key == "provider" && changed.provider != before.provider;
    if (newProvider) {
        changed.model = ToviUI::ModelProviders::defaultModel(changed.modelUI(false));
        changed.tier.clear();
    }
    // Taken after the model and tier were adjusted, so it describes exactly what is saved.
    const auto now = changed.dictionary();
    if (!now.contains(key)) {
        err << "lanternfly-settings: the settings cannot be read; nothing was changed.\n";
        return Exit::failed;
    }
    // For example, 500 for taskMinutes comes back as 240 and is accepted, being a number. `[1]`
    // for hiddenApps has the right shape, a list, but comes back different and is refused.
    const PlistValue& taken = now.at(key);
    // Only numbers may come back otherwise (kept to their limits), and
    // objects (read member by member); any other difference means the
    // value names nothing the setting can hold.
    if (!ToviSettings::same(taken, wanted) && shape != Shape::number && shape != Shape::object) {
        err << "lanternfly-settings: \"" << words[2] << "\" is no value of " << key << ".\n";
        return Exit::usage;
    }
    store.save(changed);
    // Set on purpose, so stored even when it is the default: a default
    // provider is not in effect until one is stored.
    store.saveKey(key, changed);
    // Marked even when the provider is the same as before, since naming it again is still a
    // choice.
    if (key == "provider") store.markProviderChosenByPerson();
    // Success is judged by reading the key back, as no result of the saves is looked at. The
    // comparison is with taken, not wanted, because a limited number is stored as 240 and not as
    // the 500 typed.
    if (auto stored = storedValue(tool, key); !stored || !ToviSettings::same(*stored, taken)) {
        err << "lanternfly-settings: could not store " << key << "; it is unchanged.\n";
        return Exit::failed;
    }
    out << key << " = " << shown(taken) << "\n";
    // The model changed without being asked for, so it is reported too.
    if (newProvider) {
        out << "model = " << shown(PlistValue(changed.model))
            << (changed.model.empty() ? " (the provider's default)" : "") << "\n";
        // Only a reminder: the provider is already stored and the exit stays ok. The key store is
        // opened last, after the provider is known to need a key.
        const auto kind = ToviKit::SettingsMapping::keyProvider(changed.provider);
        if (kind && ToviUI::ModelProviders::needsKey(changed.provider) && tool.secrets &&
            !tool.secrets(changed)->secret(*kind))
            err << "lanternfly-settings: " << ToviCore::displayName(*kind)
                << " needs an API key: run lanternfly-settings key set " << ToviCore::rawValue(*kind) << ".\n";
    }
    return Exit::ok;
}

Exit wipe(const std::vector<std::string>& words, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (words.size() != 1) return misuse(err);
    SettingsStore store(tool.preferences, std::nullopt);
    store.wipe();
    tool.preferences->synchronize(store.suite());
    // One key that still has a value is enough to report failure.
    for (const auto& key : ToviSettings::keys())
        if (tool.preferences->copyValue(key, store.suite())) {
            err << "lanternfly-settings: could not remove every stored setting.\n";
            return Exit::failed;
        }
    out << "The stored settings are removed; keys in the keychain are kept.\n";
    return Exit::ok;
}

Exit key(const std::vector<std::string>& words, const Tool& tool, std::ostream& out, std::ostream& err) {
    // A key typed as a fourth word fails the count, and the usage text printed does not repeat it.
    if (words.size() != 3 || words[1] != "set") return misuse(err);
    const auto kind = ToviCore::fromRaw<ToviCore::ProviderKind>(words[2]);
    if (!kind || *kind == ToviCore::ProviderKind::chatGPTPlan) {
        err << "lanternfly-settings: there is no key for \"" << words[2]
            << "\": use openai, anthropic, gemini, openrouter or local.\n";
        return Exit::usage;
    }
    // Supplies the base address, used both to name the local server and to scope the key store.
    const ToviSettings settings = SettingsStore(tool.preferences, std::nullopt).load();
    std::string whose = ToviCore::displayName(*kind) + " key";
    if (*kind == ToviCore::ProviderKind::local) {
        // That address's key is the sign-in, which only signing in sets.
        if (settings.baseURL == ToviKit::KeychainSecrets::sharedModelURL()) {
            err << "lanternfly-settings: the shared model uses your sign-in; it has no key to set.\n";
            return Exit::failed;
        }
        whose = "key of the model server at " + settings.baseURL;
    }
    const EnteredKey entered = tool.readKey("The " + whose + " (not shown): ");
    // Checked before the text, since an interrupted read has none either and would otherwise end
    // with status 1 instead of 130. The leading newline leaves the prompt's line.
    if (entered.interrupted) {
        err << "\nlanternfly-settings: stopped; the stored key is unchanged.\n";
        return Exit::interrupted;
    }
    if (!entered.text) {
        err << "lanternfly-settings: no key was given; the stored key is unchanged.\n";
        return Exit::failed;
    }
    auto secrets = tool.secrets(settings);
    switch (ToviKit::saveEnteredKey(*secrets, *entered.text, *kind)) {
        case ToviKit::KeyEntry::saved:
            out << "The " << whose << " is saved in the keychain.\n";
            return Exit::ok;
        case ToviKit::KeyEntry::noKey:
            err << "lanternfly-settings: the key was blank; the stored key is unchanged.\n";
            return Exit::failed;
        // Falls out to the shared ending, which adds the reason when one is known.
        case ToviKit::KeyEntry::failed:
            break;
    }
    err << ToviKit::keySaveFailedSentence() << "\n";
    if (tool.keychainMissing)
        if (auto why = tool.keychainMissing()) err << *why << "\n";
    return Exit::failed;
}

Exit apps(const std::vector<std::string>& words, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (words.size() != 1) return misuse(err);
    // An unset function and one returning none both mean no list. An empty list is a success that
    // prints nothing.
    const auto listed = tool.installedApps ? tool.installedApps() : std::nullopt;
    if (!listed) {
        err << "lanternfly-settings: no desktop here tells its installed apps (is DISPLAY set?).\n";
        return Exit::failed;
    }
    for (const auto& app : *listed) out << app.name << "\t" << app.bundleID << "\n";
    return Exit::ok;
}

}  // namespace

Exit run(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) return misuse(err);
    const std::string& command = arguments[0];
    // Asked-for help goes to out with ok; the same text after a mistake goes to err with status 2.
    if (command == "--help" || command == "-h" || command == "help") {
        out << usage;
        return Exit::ok;
    }
    if (command == "get") return get(arguments, tool, out, err);
    if (command == "set") return set(arguments, tool, out, err);
    if (command == "wipe") return wipe(arguments, tool, out, err);
    if (command == "key") return key(arguments, tool, out, err);
    if (command == "apps") return apps(arguments, tool, out, err);
    err << "lanternfly-settings: unknown command \"" << command << "\" (see --help).\n";
    return Exit::usage;
}

}  // namespace LanternflySettings
