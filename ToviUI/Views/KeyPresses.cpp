/*
 * Turns a Qt key event into the key name and modifiers a shortcut is written with. asShortcut
 * leads the way: it drops modifier keys, lets keyOf choose between a key code and typed
 * characters, asks ShortcutFormat for the name and adds the result of modifiersOf. Nothing is kept
 * between events.
 */
#include "ToviUI/Views/KeyPresses.h"

#include <array>
#include <utility>

namespace ToviUI::KeyPresses {

namespace {

// The key codes of the named keys.
std::optional<std::uint16_t> namedKeyCode(int key) {
    // Qt reports Shift+Tab as Backtab, so both share code 48 and the Shift shows only in the
    // modifiers.
    static const std::array<std::pair<int, std::uint16_t>, 30> codes{{
        {Qt::Key_Space, 49},   {Qt::Key_Return, 36},    {Qt::Key_Enter, 76},   {Qt::Key_Tab, 48},
        {Qt::Key_Backtab, 48}, {Qt::Key_Backspace, 51}, {Qt::Key_Delete, 117}, {Qt::Key_Escape, 53},
        {Qt::Key_Left, 123},   {Qt::Key_Right, 124},    {Qt::Key_Down, 125},   {Qt::Key_Up, 126},
        {Qt::Key_Home, 115},   {Qt::Key_End, 119},      {Qt::Key_PageUp, 116}, {Qt::Key_PageDown, 121},
        {Qt::Key_F1, 122},     {Qt::Key_F2, 120},       {Qt::Key_F3, 99},      {Qt::Key_F4, 118},
        {Qt::Key_F5, 96},      {Qt::Key_F6, 97},        {Qt::Key_F7, 98},      {Qt::Key_F8, 100},
        {Qt::Key_F9, 101},     {Qt::Key_F10, 109},      {Qt::Key_F11, 103},    {Qt::Key_F12, 111},
        {Qt::Key_F13, 105},    {Qt::Key_F14, 107},
    }};
    if (key == Qt::Key_F15) return 113;
    for (const auto& [qt, code] : codes)
        if (qt == key) return code;
    return std::nullopt;
}

}  // namespace

ShortcutModifiers modifiersOf(Qt::KeyboardModifiers qt) {
    ShortcutModifiers m;
    if (qt & Qt::ControlModifier) m.insert(ShortcutModifiers::control);
    if (qt & Qt::AltModifier) m.insert(ShortcutModifiers::option);
    if (qt & Qt::ShiftModifier) m.insert(ShortcutModifiers::shift);
    if (qt & Qt::MetaModifier) m.insert(ShortcutModifiers::command);
    return m;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Shift || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr;
}

Key keyOf(const QKeyEvent& event) {
    const int key = event.key();
    if (const auto code = namedKeyCode(key)) return {.keyCode = *code};
    // Qt's codes for printable ASCII keys are the characters themselves, with letters as capitals
    // whether or not Shift is down. They are lowered here: Key_A, 65, becomes "a", 97. Space,
    // 0x20, was already taken as a named key.
    if (key >= 0x20 && key < 0x7f)
        return {.characters = std::string(1, static_cast<char>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key))};
    return {.characters = event.text().toStdString()};
}

std::optional<ShortcutFormat::Parsed> asShortcut(const QKeyEvent& event) {
    if (isModifierKey(event.key())) return std::nullopt;
    const Key key = keyOf(event);
    // The characters count only when keyOf found no code; a named key is looked up by its code
    // alone.
    const auto name = ShortcutFormat::keyName(
        key.keyCode, key.keyCode == characterKey ? std::optional<std::string_view>(key.characters) : std::nullopt);
    if (!name) return std::nullopt;
    return ShortcutFormat::Parsed{.modifiers = modifiersOf(event.modifiers()), .key = *name};
}

}  // namespace ToviUI::KeyPresses
