// Pasteboard, preferences, hot keys, keyboard layouts, audio, permissions
// and system programs over the world.
#include <algorithm>

#include "ToviSim/Facilities/internal/Facilities.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviSim {
namespace {

// A handle on one named board of the world. It keeps just the world and the name, so handles made
// separately for one name read and change the same items and the same change count.
class SimPasteboard : public Pasteboard {
public:
    SimPasteboard(std::shared_ptr<World> world, std::string name) : world_(std::move(world)), name_(std::move(name)) {}

    std::int64_t changeCount() override {
        World::Tx tx(*world_);
        return board().changeCount;
    }
    // Empties the board and counts that as a change even if it was empty already. The new count is
    // returned, so a caller can later compare it with changeCount() to learn whether anybody wrote
    // since.
    std::int64_t clearContents() override {
        World::Tx tx(*world_);
        auto& b = board();
        b.items.clear();
        return ++b.changeCount;
    }
    std::size_t itemCount() override {
        World::Tx tx(*world_);
        return board().items.size();
    }
    std::vector<std::string> types(std::size_t item) override {
        World::Tx tx(*world_);
        std::vector<std::string> out;
        auto& b = board();
        // An item index past the end gives an empty list, the same answer as an item with no
        // entries.
        if (item < b.items.size())
            for (const auto& [type, bytes] : b.items[item].entries) out.push_back(type);
        return out;
    }
    // Reads in two transactions with the simulated owner's delay between them. With handOverDelay
    // 0.2 at clock time 5.0, the caller sleeps until 5.2 and then sees the board as it is at that
    // moment, not as it was when it asked.
    std::optional<std::string> data(std::size_t item, std::string_view type) override {
        double delay;
        {
            World::Tx tx(*world_);
            delay = board().handOverDelay;
        }
        if (delay > 0) {
            const double until = world_->clock.now() + delay;
            // The sleep holds no transaction, so the rest of the world can go on, and it gives up
            // early once the world is stopping. Either way the read below still takes place.
            world_->clock.sleepUntil(until, [this] { return world_->stopping.load(); });
        }
        World::Tx tx(*world_);
        auto& b = board();
        // The item is looked up afresh here because the board may have been cleared or refilled
        // during the sleep. A missing item and a missing type both give nullopt.
        if (item >= b.items.size()) return std::nullopt;
        if (auto d = b.items[item].data(type)) return *d;
        return std::nullopt;
    }
    // Works on the first item, making one if the board is empty. A type already present keeps its
    // place and gets new bytes; a new type goes to the end, so types() lists types in the order
    // they were first set. Other types and later items stay as they are.
    bool setData(std::string_view type, std::string bytes) override {
        World::Tx tx(*world_);
        auto& b = board();
        if (b.items.empty()) b.items.emplace_back();
        auto& entries = b.items.front().entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == type; });
        if (it != entries.end()) {
            it->second = std::move(bytes);
        } else {
            entries.emplace_back(std::string(type), std::move(bytes));
        }
        ++b.changeCount;
        return true;
    }
    bool setString(std::string_view text, std::string_view type) override { return setData(type, std::string(text)); }
    // Appends to what is there, so a caller who means to replace the contents has to call
    // clearContents() first. The count goes up by one per call, however many items come in: two
    // items written to a board at count 7 leave it at 8.
    bool writeItems(const std::vector<PasteboardItem>& items) override {
        World::Tx tx(*world_);
        auto& b = board();
        b.items.insert(b.items.end(), items.begin(), items.end());
        ++b.changeCount;
        return true;
    }
    // Looks at the first item alone, and reads it at once without the hand-over delay that data()
    // waits out.
    std::optional<std::string> string() override {
        World::Tx tx(*world_);
        auto& b = board();
        if (b.items.empty()) return std::nullopt;
        if (auto d = b.items.front().data(PasteboardType::string)) return *d;
        return std::nullopt;
    }

private:
    // Call this with a transaction open and drop the reference before it closes. A name not seen
    // before gets an empty board here, so even a read such as changeCount() creates the entry.
    Board& board() { return world_->boards[name_]; }
    std::shared_ptr<World> world_;
    std::string name_;
};

class SimPasteboards : public Pasteboards {
public:
    explicit SimPasteboards(std::shared_ptr<World> world) : world_(std::move(world)) {}
    std::shared_ptr<Pasteboard> general() override { return named(""); }
    std::shared_ptr<Pasteboard> named(std::string_view name) override {
        // The general board is stored under the empty key. Mapping its public name to that key
        // makes general() and named(generalPasteboardName) reach one board instead of two.
        std::string key = name == generalPasteboardName ? std::string() : std::string(name);
        return std::make_shared<SimPasteboard>(world_, key);
    }

private:
    std::shared_ptr<World> world_;
};

// Preferences kept in the world as a map of domains, each a map from key to value. Tests can make
// a number of writes fail through failingPreferenceWrites.
class SimPreferences : public Preferences {
public:
    explicit SimPreferences(std::shared_ptr<World> world) : world_(std::move(world)) {}
    // Writes land in the world's map directly, so there is nothing to flush and every domain
    // counts as synchronized.
    bool synchronize(std::string_view) override { return true; }
    std::optional<PlistValue> copyValue(std::string_view key, std::string_view domain) override {
        World::Tx tx(*world_);
        // Uses find and not the subscript, so that asking about an unknown domain does not create
        // it. Unknown domain and unknown key look alike to the caller.
        auto d = world_->preferences.find(std::string(domain));
        if (d == world_->preferences.end()) return std::nullopt;
        auto it = d->second.find(key);
        if (it == d->second.end()) return std::nullopt;
        return it->second;
    }
    // A value sets the key and nullopt removes it. Removing a key that is not there still
    // succeeds.
    bool setValue(std::string_view key, std::optional<PlistValue> value, std::string_view domain) override {
        World::Tx tx(*world_);
        // Each failing call uses up one of the planned failures and changes nothing else. With the
        // counter at 2, the next two calls return false, removals included, and the third goes
        // through.
        if (world_->failingPreferenceWrites > 0) {
            --world_->failingPreferenceWrites;
            return false;
        }
        auto& d = world_->preferences[std::string(domain)];
        if (value) {
            d[std::string(key)] = std::move(*value);
        } else if (auto it = d.find(key); it != d.end()) {
            d.erase(it);
        }
        return true;
    }

private:
    std::shared_ptr<World> world_;
};

// Hot keys and their handlers as two lists in the world. This class just keeps the lists;
// registering a key does not tie it to a particular handler.
class SimHotKeys : public HotKeys {
public:
    explicit SimHotKeys(std::shared_ptr<World> world) : world_(std::move(world)) {}

    HotKeyRegistration registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                      std::uint32_t) override {
        World::Tx tx(*world_);
        World& w = *world_;
        // Key codes run from 0 to 127. This test comes before the searches, so a code of 128 is
        // reported as invalid whether or not something claims it.
        if (keyCode > 127) return {HotKeyStatus::eventHotKeyInvalidErr, std::nullopt};
        // A combination is the pair of key code and modifiers, and both must match for a clash.
        // The keys held outside the app and the app's own registrations give the same error. The
        // caller's id is not compared, so two different combinations may carry the same id.
        for (const auto& taken : w.takenHotKeys)
            if (taken.keyCode == keyCode && taken.modifiers == modifiers)
                return {HotKeyStatus::eventHotKeyExistsErr, std::nullopt};
        for (const auto& mine : w.hotKeys)
            if (mine.keyCode == keyCode && mine.modifiers == modifiers)
                return {HotKeyStatus::eventHotKeyExistsErr, std::nullopt};
        // The ref comes from the world's id counter, which also numbers handlers and layout
        // observers. It is what unregisterHotKey() needs later.
        HotKeyRecord r{w.newId(), keyCode, modifiers, id};
        w.hotKeys.push_back(r);
        return {HotKeyStatus::noErr, r.ref};
    }
    OSStatus unregisterHotKey(HotKeyRef ref) override {
        World::Tx tx(*world_);
        auto& keys = world_->hotKeys;
        auto it = std::find_if(keys.begin(), keys.end(), [&](const HotKeyRecord& r) { return r.ref == ref; });
        // A ref that was already unregistered is no longer in the list, so a second call gets
        // paramErr and changes nothing.
        if (it == keys.end()) return HotKeyStatus::paramErr;
        keys.erase(it);
        return HotKeyStatus::noErr;
    }
    std::optional<EventHandlerRef> installHandler(Handler handler) override {
        // An empty function is refused up front, because calling one later would throw
        // std::bad_function_call.
        if (!handler) return std::nullopt;
        World::Tx tx(*world_);
        auto ref = world_->newId();
        world_->hotKeyHandlers.emplace_back(ref, std::move(handler));
        return ref;
    }
    OSStatus removeHandler(EventHandlerRef ref) override {
        World::Tx tx(*world_);
        auto& hs = world_->hotKeyHandlers;
        auto it = std::find_if(hs.begin(), hs.end(), [&](const auto& h) { return h.first == ref; });
        if (it == hs.end()) return HotKeyStatus::paramErr;
        hs.erase(it);
        return HotKeyStatus::noErr;
    }

private:
    std::shared_ptr<World> world_;
};

// Keyboard layouts of the world. The current layout, keyFor() and the observers use the world's
// state, while translate() works from the source it is handed.
class SimKeyboardLayouts : public KeyboardLayouts {
public:
    explicit SimKeyboardLayouts(std::shared_ptr<World> world) : world_(std::move(world)) {}

    std::optional<InputSource> currentKeyboardLayoutSource() override {
        World::Tx tx(*world_);
        const KeyLayout& l = world_->layout();
        return InputSource{l.sourceID, l.localizedName, l.asciiCapable, true};
    }
    std::optional<InputSource> currentASCIICapableKeyboardLayoutSource() override {
        return currentKeyboardLayoutSource();
    }
    std::uint32_t keyboardType() override { return 40; }  // ANSI
    // Turns a key press into UTF-16 text under the layout named by `source`, which need not be the
    // current one. It touches no world state and so opens no transaction. Any id other than the
    // German one is translated with the US layout.
    KeyTranslation translate(const InputSource& source, std::uint16_t keyCode, KeyAction action,
                             std::uint32_t modifierState, std::uint32_t, bool, std::uint32_t& deadKeyState,
                             std::size_t maxLength) override {
        // Cleared before any return, so a caller that passes the state from call to call carries
        // no pending dead key forward.
        deadKeyState = 0;
        if (!source.hasLayoutData) return {-50, {}};
        const KeyLayout& l = source.id == InputSourceID::german ? KeyLayout::german() : KeyLayout::us();
        // Releasing a key, like pressing one that has no text in this layout, is a success with an
        // empty result and not an error.
        if (action == KeyAction::up) return {0, {}};
        auto text = l.translate(keyCode, modifierState);
        if (!text) return {0, {}};
        std::u16string u = Text::toUTF16(*text);
        // The limit counts UTF-16 units, not characters. A character outside the basic plane takes
        // two units, so with maxLength 1 it is refused whole and not cut in half.
        if (u.size() > maxLength) return {-25, {}};  // kUCOutputBufferTooSmall
        return {0, u};
    }
    std::optional<std::pair<std::uint16_t, std::uint32_t>> keyFor(std::string_view character) override {
        World::Tx tx(*world_);
        return world_->layout().keyFor(character);
    }
    ObserverToken addSourceChangedObserver(std::function<void()> callback) override {
        World::Tx tx(*world_);
        auto id = world_->newId();
        // The token is the map key, so removal with an unknown or already used token erases
        // nothing and does no harm.
        world_->sourceObservers[id] = std::move(callback);
        return id;
    }
    void removeSourceChangedObserver(ObserverToken token) override {
        World::Tx tx(*world_);
        world_->sourceObservers.erase(token);
    }

private:
    std::shared_ptr<World> world_;
};

// One simulated output device plus the system object that names it. Each getter and setter first
// asks has() whether the object carries the property, and only then looks at the selector, so a
// property that is absent and one of the wrong value type give different errors.
class SimAudio : public Audio {
public:
    explicit SimAudio(std::shared_ptr<World> world) : world_(std::move(world)) {}
    static constexpr AudioObjectID device = 73;

    bool hasProperty(AudioObjectID object, const AudioPropertyAddress& address) override {
        World::Tx tx(*world_);
        return has(object, address);
    }
    OSStatus isPropertySettable(AudioObjectID object, const AudioPropertyAddress& address, bool& settable) override {
        World::Tx tx(*world_);
        if (!has(object, address)) return AudioStatus::unknownProperty;
        // Properties of the device can be set; the system object's default device cannot.
        // `settable` is left untouched when the property is unknown.
        settable = object == device;
        return AudioStatus::noErr;
    }
    OSStatus getUInt32(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t& out) override {
        World::Tx tx(*world_);
        if (!has(object, address)) return AudioStatus::unknownProperty;
        if (address.selector == AudioProperty::defaultOutputDevice) {
            out = device;
            return AudioStatus::noErr;
        }
        if (address.selector == AudioProperty::mute) {
            out = world_->audio.muted ? 1 : 0;
            return AudioStatus::noErr;
        }
        // Reached when the property exists but is not an integer, such as a volume asked for
        // through this getter.
        return AudioStatus::unsupportedOperation;
    }
    OSStatus getFloat(AudioObjectID object, const AudioPropertyAddress& address, float& out) override {
        World::Tx tx(*world_);
        if (!has(object, address)) return AudioStatus::unknownProperty;
        auto& a = world_->audio;
        if (address.selector == AudioProperty::virtualMainVolume) {
            out = static_cast<float>(a.volume);
            return AudioStatus::noErr;
        }
        if (address.selector == AudioProperty::volumeScalar) {
            // Elements count from 1 and the vector from 0. The index is in range because has() has
            // already refused element 0 and anything above the channel count.
            out = static_cast<float>(a.channels[address.element - 1]);
            return AudioStatus::noErr;
        }
        return AudioStatus::unsupportedOperation;
    }
    OSStatus setUInt32(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t value) override {
        World::Tx tx(*world_);
        // The second test shuts out the system object, for which has() can be true. The default
        // device is therefore readable but cannot be changed here.
        if (!has(object, address) || object != device) return AudioStatus::unknownProperty;
        if (address.selector != AudioProperty::mute) return AudioStatus::unsupportedOperation;
        world_->audio.muted = value != 0;
        world_->settingsChanged(tx);
        return AudioStatus::noErr;
    }
    OSStatus setFloat(AudioObjectID object, const AudioPropertyAddress& address, float value) override {
        World::Tx tx(*world_);
        if (!has(object, address) || object != device) return AudioStatus::unknownProperty;
        auto& a = world_->audio;
        // Out-of-range requests are pulled to the nearest end and still succeed: 1.5 is stored as
        // 1, and -0.2 as 0.
        const double v = std::clamp<double>(value, 0, 1);
        if (address.selector == AudioProperty::virtualMainVolume) {
            a.volume = v;
        } else if (address.selector == AudioProperty::volumeScalar) {
            a.channels[address.element - 1] = v;
            // The main volume follows the channels as their mean. With channels at 0.4 and 0.8,
            // setting element 1 to 1.0 gives (1.0 + 0.8) / 2 = 0.9.
            double sum = 0;
            for (double c : a.channels) sum += c;
            a.volume = sum / static_cast<double>(a.channels.size());
        } else {
            // Returns before the notice below, so a refused write does not announce a change of
            // settings.
            return AudioStatus::unsupportedOperation;
        }
        world_->settingsChanged(tx);
        return AudioStatus::noErr;
    }

private:
    // Lock held.
    bool has(AudioObjectID object, const AudioPropertyAddress& address) {
        // Decides which properties exist. Without a device even the system object has none. Main
        // volume and mute sit on element 0 of the output scope and can be switched off one by one;
        // channel volumes sit on elements 1 up to the number of channels, so a stereo device has
        // elements 1 and 2.
        const auto& a = world_->audio;
        if (object == kAudioObjectSystemObject)
            return address.selector == AudioProperty::defaultOutputDevice && a.hasDevice;
        if (object != device || !a.hasDevice) return false;
        if (address.selector == AudioProperty::virtualMainVolume)
            return a.hasMainVolume && address.scope == AudioProperty::scopeOutput && address.element == 0;
        if (address.selector == AudioProperty::mute)
            return a.hasMute && address.scope == AudioProperty::scopeOutput && address.element == 0;
        if (address.selector == AudioProperty::volumeScalar)
            return address.scope == AudioProperty::scopeOutput && address.element >= 1 &&
                   address.element <= a.channels.size();
        return false;
    }
    std::shared_ptr<World> world_;
};

// The person's answers to permission prompts. Preflight and status calls read with read intent;
// request calls may change the stored answer, and grantOnPrompt decides what the person says.
class SimPermissions : public Permissions {
public:
    explicit SimPermissions(std::shared_ptr<World> world) : world_(std::move(world)) {}
    bool preflightScreenCaptureAccess() override { return get(&PermissionsSpec::screenCapture); }
    bool requestScreenCaptureAccess() override { return ask(&PermissionsSpec::screenCapture); }
    bool preflightListenEventAccess() override { return get(&PermissionsSpec::listenEvents); }
    bool requestListenEventAccess() override { return ask(&PermissionsSpec::listenEvents); }
    AuthorizationStatus captureAuthorizationStatus(CaptureMedia media) override {
        World::Tx tx(*world_, World::Tx::Intent::read);
        return media == CaptureMedia::audio ? world_->permissions.microphone : world_->permissions.camera;
    }
    void requestCaptureAccess(CaptureMedia media, std::function<void(bool)> completion) override {
        bool granted;
        {
            World::Tx tx(*world_);
            auto& p = world_->permissions;
            auto& status = media == CaptureMedia::audio ? p.microphone : p.camera;
            // The person is asked once. After that the stored answer stands, so a denied
            // microphone stays denied on later requests even if grantOnPrompt has since become
            // true.
            if (status == AuthorizationStatus::notDetermined)
                status = p.grantOnPrompt ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
            granted = status == AuthorizationStatus::authorized;
        }
        // Runs on the calling thread before this method returns, but after the transaction above
        // has closed, so the callback can use the world itself.
        if (completion) completion(granted);
    }
    AuthorizationStatus speechAuthorizationStatus() override {
        World::Tx tx(*world_, World::Tx::Intent::read);
        return world_->permissions.speech;
    }
    void requestSpeechAuthorization(std::function<void(AuthorizationStatus)> completion) override {
        AuthorizationStatus status;
        {
            World::Tx tx(*world_);
            auto& p = world_->permissions;
            if (p.speech == AuthorizationStatus::notDetermined)
                p.speech = p.grantOnPrompt ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
            status = p.speech;
        }
        if (completion) completion(status);
    }
    // An app with no entry counts as already granted, and no entry is made for it. Where consent
    // is still needed, `ask` decides: false reports that state unchanged, true settles it and
    // stores the answer for later calls.
    std::int32_t determinePermissionToAutomate(std::string_view bundleIdentifier, bool ask) override {
        World::Tx tx(*world_);
        auto& p = world_->permissions;
        auto it = p.automation.find(std::string(bundleIdentifier));
        std::int32_t status = it == p.automation.end() ? AutomationStatus::granted : it->second;
        if (status == AutomationStatus::wouldRequireUserConsent && ask) {
            status = p.grantOnPrompt ? AutomationStatus::granted : AutomationStatus::eventNotPermitted;
            p.automation[std::string(bundleIdentifier)] = status;
        }
        return status;
    }

private:
    bool get(bool PermissionsSpec::*flag) {
        World::Tx tx(*world_, World::Tx::Intent::read);
        return world_->permissions.*flag;
    }
    // Turns the flag on if the person would grant it. A refusal leaves no trace, unlike the
    // capture and speech requests, so a later call can still succeed once grantOnPrompt is true.
    bool ask(bool PermissionsSpec::*flag) {
        World::Tx tx(*world_);
        auto& p = world_->permissions;
        if (!(p.*flag) && p.grantOnPrompt) p.*flag = true;
        return p.*flag;
    }
    std::shared_ptr<World> world_;
};

}  // namespace

// The makers below each wrap the world in a new object. The state stays in the world, so objects
// made twice from one world agree with each other.
std::shared_ptr<Pasteboards> makePasteboards(std::shared_ptr<World> world) {
    return std::make_shared<SimPasteboards>(std::move(world));
}
std::shared_ptr<Preferences> makePreferences(std::shared_ptr<World> world) {
    return std::make_shared<SimPreferences>(std::move(world));
}
std::shared_ptr<HotKeys> makeHotKeys(std::shared_ptr<World> world) {
    return std::make_shared<SimHotKeys>(std::move(world));
}
std::shared_ptr<KeyboardLayouts> makeKeyboardLayouts(std::shared_ptr<World> world) {
    return std::make_shared<SimKeyboardLayouts>(std::move(world));
}
std::shared_ptr<Audio> makeAudio(std::shared_ptr<World> world) { return std::make_shared<SimAudio>(std::move(world)); }
std::shared_ptr<Permissions> makePermissions(std::shared_ptr<World> world) {
    return std::make_shared<SimPermissions>(std::move(world));
}

}  // namespace ToviSim
