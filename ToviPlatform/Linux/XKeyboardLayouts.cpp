#include "ToviPlatform/Linux/XKeyboardLayouts.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
// The keyboard extension's header names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XEvents.h"
#include "ToviPlatform/Linux/XKeymap.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

constexpr std::int32_t paramErr = -50;
constexpr std::int32_t outputBufferTooSmall = -25;

// The `index`th comma-separated item of `list` ("" past its end).
std::string_view item(std::string_view list, std::uint32_t index) {
    for (std::uint32_t i = 0; i < index; ++i) {
        const auto comma = list.find(',');
        if (comma == std::string_view::npos) return {};
        list.remove_prefix(comma + 1);
    }
    return list.substr(0, list.find(','));
}

}  // namespace

std::optional<std::string> xkbSourceID(std::string_view names, std::uint32_t index) {
    std::string_view fields[5];
    for (auto& field : fields) {
        const auto end = names.find('\0');
        field = names.substr(0, end);
        names = end == std::string_view::npos ? std::string_view{} : names.substr(end + 1);
    }
    const auto layout = item(fields[2], index);
    if (layout.empty()) return std::nullopt;
    std::string id = "xkb." + Text::sanitizeUTF8(layout);
    if (const auto variant = item(fields[3], index); !variant.empty()) id += "." + Text::sanitizeUTF8(variant);
    return id;
}

struct XKeyboardLayouts::State {
    std::unique_ptr<XConnection> x;
    xcb_atom_t rulesAtom = XCB_ATOM_NONE;
    std::uint8_t xkbEvents = 0;
    int stopSignal = -1;
    std::thread reader;

    std::mutex lock;
    std::unique_ptr<XKeymap> keymap;
    std::optional<InputSource> source;
    std::map<ObserverToken, std::function<void()>> observers;
    ObserverToken next = 1;

    // Lock held.
    void refresh() {
        keymap = XKeymap::read(x->get());
        source.reset();
        if (!keymap) return;
        const std::uint32_t group = keymap->layoutInUse();
        const auto names = x->property(x->root(), rulesAtom, 1u << 16);
        auto id = names ? xkbSourceID(names->bytes, group) : std::nullopt;
        const auto a = keymap->strokeFor(0x61);  // 'a'
        source = InputSource{.id = id.value_or("xkb." + std::to_string(group)),
                             .localizedName = keymap->layoutName(group),
                             .asciiCapable = a && !a->shift && !a->levelThree,
                             .hasLayoutData = true};
    }
    void read();
};

void XKeyboardLayouts::State::read() {
    xcb_connection_t* c = x->get();
    while (true) {
        pollfd waits[2] = {{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0},
                           {.fd = stopSignal, .events = POLLIN, .revents = 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (waits[1].revents) return;
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The layout's name is the root's rules property, which setxkbmap
            // may set after the keymap's last notice.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == rulesAtom)
                changed = true;
            if (event->response_type == xkbEvents) {
                // Byte 1 of the extension's events is its own event type.
                const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(event)[1];
                changed = changed || kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY ||
                          kind == XCB_XKB_STATE_NOTIFY;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            pollfd stop{.fd = stopSignal, .events = POLLIN, .revents = 0};
            (void)::poll(&stop, 1, -1);
            return;
        }
        if (!changed) continue;
        std::vector<std::function<void()>> told;
        {
            std::lock_guard guard(lock);
            const auto before = source;
            refresh();
            // A state change that leaves the layout as it was (a modifier) tells nothing.
            if (source == before) continue;
            for (const auto& [token, callback] : observers) told.push_back(callback);
        }
        for (const auto& callback : told) callback();
    }
}

std::shared_ptr<XKeyboardLayouts> XKeyboardLayouts::open(const std::optional<std::string>& display, std::string* why) {
    auto x = XConnection::open(display, why);
    if (!x) return nullptr;
    auto state = std::make_shared<State>();
    state->rulesAtom = x->atom("_XKB_RULES_NAMES");
    xcb_connection_t* c = x->get();
    state->x = std::move(x);
    {
        std::lock_guard guard(state->lock);
        state->refresh();
        if (!state->keymap) {
            if (why) *why = "the X display has no keyboard extension";
            return nullptr;
        }
    }
    const auto* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    state->xkbEvents = xkb ? xkb->first_event : 0;
    constexpr std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                       XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_KEY_ACTIONS;
    constexpr std::uint16_t groups =
        XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = groups;
    details.stateDetails = groups;
    xcb_xkb_select_events_aux(c, static_cast<xcb_xkb_device_spec_t>(state->keymap->deviceID()), events, 0, 0, mapParts,
                              mapParts, &details);
    const std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, state->x->root(), XCB_CW_EVENT_MASK, &rootEvents);
    xcb_flush(c);
    state->stopSignal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state->reader = std::thread([raw = state.get()] { raw->read(); });
    return std::shared_ptr<XKeyboardLayouts>(new XKeyboardLayouts(std::move(state)));
}

XKeyboardLayouts::XKeyboardLayouts(std::shared_ptr<State> state) : state_(std::move(state)) {}

XKeyboardLayouts::~XKeyboardLayouts() {
    const std::uint64_t one = 1;
    (void)::write(state_->stopSignal, &one, sizeof one);
    if (state_->reader.joinable()) state_->reader.join();
    ::close(state_->stopSignal);
}

std::optional<InputSource> XKeyboardLayouts::currentKeyboardLayoutSource() {
    std::lock_guard guard(state_->lock);
    return state_->source;
}

std::optional<InputSource> XKeyboardLayouts::currentASCIICapableKeyboardLayoutSource() {
    std::lock_guard guard(state_->lock);
    if (state_->source && state_->source->asciiCapable) return state_->source;
    return std::nullopt;
}

KeyTranslation XKeyboardLayouts::translate(const InputSource& source, std::uint16_t keyCode, KeyAction action,
                                           std::uint32_t modifierState, std::uint32_t, bool,
                                           std::uint32_t& deadKeyState, std::size_t maxLength) {
    deadKeyState = 0;
    std::lock_guard guard(state_->lock);
    if (!state_->keymap || !state_->source || source.id != state_->source->id) return {paramErr, {}};
    if (action == KeyAction::up) return {0, {}};
    // Option, Control and Command are shortcut modifiers here: they type nothing.
    if (modifierState & (ModifierState::option | ModifierState::control | ModifierState::command)) return {0, {}};
    const auto code = xKeyCode(keyCode);
    if (!code) return {0, {}};
    const std::string text =
        state_->keymap->text(*code, modifierState & ModifierState::shift, modifierState & ModifierState::capsLock);
    std::u16string units = Text::toUTF16(text);
    if (units.size() > maxLength) return {outputBufferTooSmall, {}};
    return {0, std::move(units)};
}

std::optional<std::pair<std::uint16_t, std::uint32_t>> XKeyboardLayouts::keyFor(std::string_view character) {
    const auto scalars = Text::scalars(character);
    if (scalars.size() != 1) return std::nullopt;
    std::lock_guard guard(state_->lock);
    if (!state_->keymap) return std::nullopt;
    const auto stroke = state_->keymap->strokeFor(xkb_utf32_to_keysym(static_cast<std::uint32_t>(scalars.front())));
    if (!stroke || stroke->levelThree) return std::nullopt;
    const auto mac = macKeyCode(stroke->code);
    if (!mac) return std::nullopt;
    return std::pair{*mac, stroke->shift ? ModifierState::shift : ModifierState::none};
}

KeyboardLayouts::ObserverToken XKeyboardLayouts::addSourceChangedObserver(std::function<void()> callback) {
    std::lock_guard guard(state_->lock);
    const auto token = state_->next++;
    state_->observers.emplace(token, std::move(callback));
    return token;
}

void XKeyboardLayouts::removeSourceChangedObserver(ObserverToken token) {
    std::lock_guard guard(state_->lock);
    state_->observers.erase(token);
}

}  // namespace ToviPlatform::Linux
