#pragma once
// Keyboard layouts and text input sources (Text Input Sources and
// UCKeyTranslate): the current keyboard-layout source, what a key code
// types under a modifier state, and the notice that the selected source
// changed.
//
// The modifier state of a translation is the Carbon modifier mask shifted
// right by 8: 2 Shift, 8 Option, 10 Shift and Option, 16 Control, 1 Command.
// Two layouts come with the platform: US ("com.apple.keylayout.US") and
// German ("com.apple.keylayout.German").
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ToviPlatform {

namespace InputSourceID {
inline constexpr std::string_view us = "com.apple.keylayout.US";
inline constexpr std::string_view german = "com.apple.keylayout.German";
}  // namespace InputSourceID

// The distributed notification of a source change.
inline constexpr std::string_view selectedKeyboardInputSourceChangedNotification =
    "com.apple.Carbon.TISNotifySelectedKeyboardInputSourceChanged";

namespace ModifierState {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t command = 1;
inline constexpr std::uint32_t shift = 2;
inline constexpr std::uint32_t capsLock = 4;
inline constexpr std::uint32_t option = 8;
inline constexpr std::uint32_t control = 16;
}  // namespace ModifierState

// What each key types: (key code, modifier state) → UTF-8 text. Dead keys
// give their spacing accent with dead-key processing off.
struct KeyLayout {
    std::string sourceID;
    std::string localizedName;
    bool asciiCapable = true;
    std::map<std::pair<std::uint16_t, std::uint32_t>, std::string> keys;

    // The text of a key press, modifier states other than Shift and Option
    // read as their Shift/Option part; absent when the key types nothing.
    [[nodiscard]] std::optional<std::string> translate(std::uint16_t keyCode, std::uint32_t modifierState) const;
    // The first key press that types `character`: typing keys before the
    // keypad and other keys, then none, Shift, Option, Shift+Option, then
    // the lowest key code.
    [[nodiscard]] std::optional<std::pair<std::uint16_t, std::uint32_t>> keyFor(std::string_view character) const;

    static const KeyLayout& us();
    static const KeyLayout& german();
};

struct InputSource {
    std::string id;
    std::string localizedName;
    bool asciiCapable = true;
    bool hasLayoutData = true;  // kTISPropertyUnicodeKeyLayoutData present
    bool operator==(const InputSource&) const = default;
};

// UCKeyTranslate's key actions.
enum class KeyAction : std::uint16_t { down = 0, up = 1, autoKey = 2, display = 3 };

struct KeyTranslation {
    std::int32_t status = 0;  // 0 = noErr
    std::u16string text;
};

class KeyboardLayouts {
public:
    virtual ~KeyboardLayouts() = default;
    using ObserverToken = std::uint64_t;

    // TISCopyCurrentKeyboardLayoutInputSource.
    virtual std::optional<InputSource> currentKeyboardLayoutSource() = 0;
    // TISCopyCurrentASCIICapableKeyboardLayoutInputSource.
    virtual std::optional<InputSource> currentASCIICapableKeyboardLayoutSource() = 0;
    // LMGetKbdType.
    virtual std::uint32_t keyboardType() = 0;
    // UCKeyTranslate with dead-key processing off when `noDeadKeys`; at most
    // `maxLength` UTF-16 units.
    virtual KeyTranslation translate(const InputSource& source, std::uint16_t keyCode, KeyAction action,
                                     std::uint32_t modifierState, std::uint32_t keyboardType, bool noDeadKeys,
                                     std::uint32_t& deadKeyState, std::size_t maxLength) = 0;
    // The key press that types `character` on the current source.
    virtual std::optional<std::pair<std::uint16_t, std::uint32_t>> keyFor(std::string_view character) = 0;
    // The selected source changed; callbacks run on the thread that changed it.
    virtual ObserverToken addSourceChangedObserver(std::function<void()> callback) = 0;
    virtual void removeSourceChangedObserver(ObserverToken token) = 0;
};

}  // namespace ToviPlatform
