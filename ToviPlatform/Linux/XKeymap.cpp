#include "ToviPlatform/Linux/XKeymap.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <array>

namespace ToviPlatform::Linux {

std::unique_ptr<XKeymap> XKeymap::read(xcb_connection_t* connection) {
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return nullptr;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context) return nullptr;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap ? xkb_x11_state_new_from_device(keymap, connection, device) : nullptr;
    if (!state) {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XKeymap>(new XKeymap(context, keymap, state, device));
}

XKeymap::XKeymap(xkb_context* context, xkb_keymap* keymap, xkb_state* state, std::int32_t device)
    : context_(context), keymap_(keymap), state_(state), device_(device) {
    group_ = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
}

XKeymap::~XKeymap() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

namespace {

// The key codes a core request may name.
constexpr xkb_keycode_t firstCode = 8, lastCode = 255;

}  // namespace

std::optional<XKeymap::Stroke> XKeymap::strokeFor(xkb_keysym_t symbol) const {
    if (symbol == XKB_KEY_NoSymbol) return std::nullopt;
    const xkb_mod_mask_t shift = 1u << xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    const xkb_mod_index_t mod5 = xkb_keymap_mod_get_index(keymap_, "Mod5");
    const xkb_mod_mask_t three = mod5 == XKB_MOD_INVALID ? 0 : 1u << mod5;
    const std::array<xkb_mod_mask_t, 4> order = {0, shift, three, shift | three};
    const xkb_keycode_t low = std::max(firstCode, xkb_keymap_min_keycode(keymap_));
    const xkb_keycode_t high = std::min(lastCode, xkb_keymap_max_keycode(keymap_));
    for (const xkb_mod_mask_t wanted : order) {
        for (xkb_keycode_t code = low; code <= high; ++code) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, code, group_);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, group_, level, &syms);
                if (count != 1 || syms[0] != symbol) continue;
                std::array<xkb_mod_mask_t, 8> masks{};
                const std::size_t found =
                    xkb_keymap_key_get_mods_for_level(keymap_, code, group_, level, masks.data(), masks.size());
                for (std::size_t m = 0; m < found; ++m)
                    if (masks[m] == wanted)
                        return Stroke{.code = static_cast<xcb_keycode_t>(code),
                                      .shift = (wanted & shift) != 0,
                                      .levelThree = three != 0 && (wanted & three) != 0};
            }
        }
    }
    return std::nullopt;
}

std::optional<xcb_keycode_t> XKeymap::keyOf(xkb_keysym_t symbol) const {
    const xkb_keycode_t low = std::max(firstCode, xkb_keymap_min_keycode(keymap_));
    const xkb_keycode_t high = std::min(lastCode, xkb_keymap_max_keycode(keymap_));
    for (xkb_keycode_t code = low; code <= high; ++code) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, code);
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap_, code, layout, 0, &syms) >= 1 && syms[0] == symbol)
                return static_cast<xcb_keycode_t>(code);
        }
    }
    return std::nullopt;
}

std::string XKeymap::text(xcb_keycode_t code, bool shift, bool capsLock) const {
    xkb_state* state = xkb_state_new(keymap_);
    if (!state) return {};
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    const xkb_mod_index_t lockIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CAPS);
    xkb_state_update_mask(state, shift ? 1u << shiftIndex : 0, 0, capsLock ? 1u << lockIndex : 0, 0, 0, group_);
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state, code, buffer, sizeof buffer);
    xkb_state_unref(state);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

xkb_keysym_t XKeymap::symbol(xcb_keycode_t code) const {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_, code, group_, 0, &syms) >= 1) return syms[0];
    return XKB_KEY_NoSymbol;
}

std::vector<xcb_keycode_t> XKeymap::spareKeys() const {
    std::vector<xcb_keycode_t> spare;
    for (xkb_keycode_t code = lastCode; code >= firstCode; --code) {
        bool empty = true;
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, code);
        for (xkb_layout_index_t layout = 0; layout < layouts && empty; ++layout) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, code, layout);
            for (xkb_level_index_t level = 0; level < levels && empty; ++level) {
                const xkb_keysym_t* syms = nullptr;
                empty = xkb_keymap_key_get_syms_by_level(keymap_, code, layout, level, &syms) == 0;
            }
        }
        if (empty) spare.push_back(static_cast<xcb_keycode_t>(code));
    }
    return spare;
}

std::string XKeymap::layoutName(std::uint32_t index) const {
    const char* name = xkb_keymap_layout_get_name(keymap_, index);
    return name ? name : "";
}

}  // namespace ToviPlatform::Linux
