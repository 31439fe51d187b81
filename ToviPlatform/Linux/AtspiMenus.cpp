#include "ToviPlatform/Linux/AtspiMenus.h"

#include <algorithm>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiReplies.h"

namespace ToviPlatform::Linux {

using Atspi::ObjectRef;

namespace {

// Menus nest no deeper than this.
constexpr int deepestMenu = 16;

bool isItem(const std::string& role) { return role == AXRoles::menuItem || role == AXRoles::menuBarItem; }

std::optional<MenuTree::Node> nodeOf(MenuTree& tree, const ObjectRef& o) { return std::move(tree.nodes({o}).front()); }

// The item's submenu closed, the open ones below it first.
AXError closeSubmenu(MenuTree& tree, const ObjectRef& item, int depth) {
    const auto submenu = submenuOf(tree, item);
    if (!submenu || !submenu->shown) return AXErrors::success;
    if (depth < deepestMenu)
        if (auto menu = nodeOf(tree, submenu->menu))
            for (const auto& child : menu->children)
                if (AXError e = closeSubmenu(tree, child, depth + 1); e) return e;
    if (AXError e = tree.toggle(item); e) return e;
    const auto after = submenuOf(tree, item);
    return after && after->shown ? AXErrors::cannotComplete : AXErrors::success;
}

// The item a menu hangs from; none for a menu of no item (a context menu).
std::optional<ObjectRef> itemAbove(MenuTree& tree, const MenuTree::Node& menu) {
    if (!menu.parent || menu.parent->isNull()) return std::nullopt;
    auto parent = nodeOf(tree, *menu.parent);
    if (!parent || !isItem(parent->role)) return std::nullopt;
    return menu.parent;
}

}  // namespace

std::optional<Submenu> submenuOf(MenuTree& tree, const ObjectRef& item) {
    auto node = nodeOf(tree, item);
    if (!node) return std::nullopt;
    return submenuAmong(tree, node->children);
}

std::optional<Submenu> submenuAmong(MenuTree& tree, const std::vector<ObjectRef>& children) {
    std::vector<ObjectRef> kids;
    for (const auto& c : children)
        if (!c.isNull()) kids.push_back(c);
    // Its one child; GTK's items with a submenu hold the submenu's items
    // themselves, some of which are menus in their turn.
    if (kids.size() != 1) return std::nullopt;
    const auto only = tree.nodes(kids).front();
    if (!only || only->role != AXRoles::menu) return std::nullopt;
    return Submenu{kids.front(), only->shown};
}

AXError cancelMenu(MenuTree& tree, const ObjectRef& element) {
    auto node = nodeOf(tree, element);
    if (!node) return AXErrors::invalidUIElement;
    if (isItem(node->role)) return closeSubmenu(tree, element, 0);
    if (node->role != AXRoles::menu) return AXErrors::actionUnsupported;
    const auto item = itemAbove(tree, *node);
    if (!item) return AXErrors::actionUnsupported;
    return closeSubmenu(tree, *item, 0);
}

void closeMenusAbove(MenuTree& tree, const ObjectRef& leaf) {
    std::vector<ObjectRef> items;
    auto at = nodeOf(tree, leaf);
    for (int depth = 0; at && at->parent && depth < deepestMenu; ++depth) {
        auto menu = nodeOf(tree, *at->parent);
        if (!menu || menu->role != AXRoles::menu) break;
        const auto item = itemAbove(tree, *menu);
        if (!item) break;
        items.push_back(*item);
        at = nodeOf(tree, *item);
    }
    for (const auto& item : items) (void)closeSubmenu(tree, item, deepestMenu);
}

namespace {

constexpr std::int64_t shiftMask = 1, optionMask = 2, noCommandMask = 8;

enum class Modifier { shift, option, command, unknown };

Modifier modifierNamed(std::string_view word) {
    std::string lower;
    for (char c : word) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (lower == "shift") return Modifier::shift;
    if (lower == "alt" || lower == "mod1") return Modifier::option;
    if (lower == "ctrl" || lower == "control" || lower == "primary") return Modifier::command;
    return Modifier::unknown;
}

// One UTF-8 character, upper-cased where it is an ASCII letter; none for a longer name.
std::optional<std::string> characterOf(std::string_view key) {
    if (key.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(key.front());
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || key.size() != length) return std::nullopt;
    const std::string valid = Atspi::validUtf8(key);
    if (valid != key) return std::nullopt;
    std::string out(key);
    if (length == 1 && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::optional<KeyEquivalent> fromParts(const std::vector<std::string_view>& modifiers, std::string_view key) {
    auto character = characterOf(key);
    if (!character) return std::nullopt;
    KeyEquivalent out{.character = *character, .modifiers = noCommandMask};
    for (auto word : modifiers) switch (modifierNamed(word)) {
            case Modifier::shift:
                out.modifiers |= shiftMask;
                break;
            case Modifier::option:
                out.modifiers |= optionMask;
                break;
            case Modifier::command:
                out.modifiers &= ~noCommandMask;
                break;
            case Modifier::unknown:
                return std::nullopt;
        }
    return out;
}

// GTK's words: "<Control><Shift>s".
std::optional<KeyEquivalent> gtkAccelerator(std::string_view text) {
    std::vector<std::string_view> modifiers;
    while (!text.empty() && text.front() == '<') {
        const auto close = text.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        modifiers.push_back(text.substr(1, close - 1));
        text.remove_prefix(close + 1);
    }
    return fromParts(modifiers, text);
}

// Qt's words: "Shift+Ctrl+S", the last "+" the key's own in "Ctrl++".
std::optional<KeyEquivalent> qtShortcut(std::string_view text) {
    std::vector<std::string_view> modifiers;
    for (auto plus = text.find('+'); plus != std::string_view::npos && plus + 1 < text.size(); plus = text.find('+')) {
        modifiers.push_back(text.substr(0, plus));
        text.remove_prefix(plus + 1);
    }
    return fromParts(modifiers, text);
}

}  // namespace

std::optional<KeyEquivalent> keyEquivalentOf(std::string_view binding) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0; from <= binding.size();) {
        const auto semicolon = std::min(binding.find(';', from), binding.size());
        parts.push_back(binding.substr(from, semicolon - from));
        from = semicolon + 1;
    }
    // GTK's three parts: the mnemonic, the key sequence, the accelerator.
    if (parts.size() == 3) return parts[2].empty() ? std::nullopt : gtkAccelerator(parts[2]);
    const std::string_view first = parts.front();
    if (first.empty()) return std::nullopt;
    return first.front() == '<' ? gtkAccelerator(first) : qtShortcut(first);
}

MenuItemName menuItemName(std::string_view name) {
    const auto tab = name.find('\t');
    if (tab == std::string_view::npos) return {.title = name, .shortcut = {}};
    return {.title = name.substr(0, tab), .shortcut = name.substr(tab + 1)};
}

namespace Atspi {

std::vector<std::string> readActionKeyBindings(GVariant* reply) {
    std::vector<std::string> out;
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(a(sss))"))) return out;
    GVariant* list = g_variant_get_child_value(reply, 0);
    const gsize n = g_variant_n_children(list);
    out.reserve(n);
    for (gsize i = 0; i < n; ++i) {
        GVariant* action = g_variant_get_child_value(list, i);
        GVariant* binding = g_variant_get_child_value(action, 2);
        out.push_back(validUtf8(g_variant_get_string(binding, nullptr)));
        g_variant_unref(binding);
        g_variant_unref(action);
    }
    g_variant_unref(list);
    return out;
}

}  // namespace Atspi

}  // namespace ToviPlatform::Linux
