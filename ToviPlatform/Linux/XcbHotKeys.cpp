/*
 * Turns Mac key codes and Carbon modifiers into passive grabs on the X root window, and key events
 * back into calls to the installed handlers. open() reads which modifier bits the server uses,
 * then the constructor starts the reader thread. Registration books a combination in GrabbedKeys
 * before asking the server for it; the reader looks each event up in that same book and offers
 * what it finds to the handlers. One mutex in State covers the book, the handler list and the
 * reference counter, and handlers are called with it released. The modifier bits are fixed before
 * the reader starts, so they are read without the mutex.
 */
#include "ToviPlatform/Linux/XcbHotKeys.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
// The keyboard extension's header names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/System/Log.h"

namespace ToviPlatform::Linux {
namespace {

const Logger& log() {
    static const Logger logger("Tovi", "hot-keys");
    return logger;
}

// Mac virtual key code → Linux evdev key code (input-event-codes.h), by position.
const std::map<std::uint32_t, std::uint8_t>& evdevCodes() {
    // Built at the first call and kept. Its largest value is 190, so the 8 that xKeyCode() adds
    // still fits in eight bits.
    static const std::map<std::uint32_t, std::uint8_t> codes = {
        {0, 30},    {1, 31},    {2, 32},    {3, 33},   {4, 35},    {5, 34},    {6, 44},    {7, 45},    {8, 46},
        {9, 47},    {10, 86},   {11, 48},   {12, 16},  {13, 17},   {14, 18},   {15, 19},   {16, 21},   {17, 20},
        {18, 2},    {19, 3},    {20, 4},    {21, 5},   {22, 7},    {23, 6},    {24, 13},   {25, 10},   {26, 8},
        {27, 12},   {28, 9},    {29, 11},   {30, 27},  {31, 24},   {32, 22},   {33, 26},   {34, 23},   {35, 25},
        {36, 28},   {37, 38},   {38, 36},   {39, 40},  {40, 37},   {41, 39},   {42, 43},   {43, 51},   {44, 53},
        {45, 49},   {46, 50},   {47, 52},   {48, 15},  {49, 57},   {50, 41},   {51, 14},   {53, 1},    {54, 126},
        {55, 125},  {56, 42},   {57, 58},   {58, 56},  {59, 29},   {60, 54},   {61, 100},  {62, 97},   {64, 187},
        {65, 83},   {67, 55},   {69, 78},   {75, 98},  {76, 96},   {78, 74},   {79, 188},  {80, 189},  {81, 117},
        {82, 82},   {83, 79},   {84, 80},   {85, 81},  {86, 75},   {87, 76},   {88, 77},   {89, 71},   {90, 190},
        {91, 72},   {92, 73},   {96, 63},   {97, 64},  {98, 65},   {99, 61},   {100, 66},  {101, 67},  {103, 87},
        {105, 183}, {106, 186}, {107, 184}, {109, 68}, {111, 88},  {113, 185}, {114, 110}, {115, 102}, {116, 104},
        {117, 111}, {118, 62},  {119, 107}, {120, 60}, {121, 109}, {122, 59},  {123, 105}, {124, 106}, {125, 108},
        {126, 103},
    };
    return codes;
}

// Keysyms of the keys whose modifier stands for Option, Command and Num Lock.
constexpr xcb_keysym_t altLeft = 0xffe9, altRight = 0xffea, metaLeft = 0xffe7, metaRight = 0xffe8;
constexpr xcb_keysym_t superLeft = 0xffeb, superRight = 0xffec, numLock = 0xff7f;

// The core X protocol's error number for a grab another client already holds.
constexpr std::uint8_t badAccess = 10;

using Grab = GrabbedKeys::Grab;

}  // namespace

// The scan compares key code and mask, not the id: key 54 with mask 64 is refused a second time
// but allowed with mask 65. `ref` must be new, since emplace would leave an existing entry as it
// was.
bool GrabbedKeys::add(HotKeyRef ref, Grab grab) {
    for (const auto& [other, held] : grabs_)
        if (held.keyCode == grab.keyCode && held.mask == grab.mask) return false;
    grabs_.emplace(ref, grab);
    return true;
}

// An unknown `ref` gives nothing and changes nothing. The grab is handed back so that the caller
// can release it at the server.
std::optional<GrabbedKeys::Grab> GrabbedKeys::remove(HotKeyRef ref) {
    auto found = grabs_.find(ref);
    if (found == grabs_.end()) return std::nullopt;
    Grab grab = found->second;
    grabs_.erase(found);
    // A key held as it goes is not held for the next grab of it.
    down_.erase(grab.keyCode);
    return grab;
}

std::vector<GrabbedKeys::Grab> GrabbedKeys::all() const {
    std::vector<Grab> grabs;
    for (const auto& [ref, grab] : grabs_) grabs.push_back(grab);
    return grabs;
}

// A press is matched by key code and relevant modifiers, a release by key code alone. With Command
// on bit 64, pressing Command and C records key 54 in down_; if Command is let go first, the
// release of 54 arrives without bit 64 and still finds its id.
std::optional<GrabbedKeys::Heard> GrabbedKeys::take(std::uint8_t keyCode, std::uint16_t state, bool pressed) {
    if (!pressed) {
        auto found = down_.find(keyCode);
        // The release of a key whose press was no hot key, or whose hot key was removed while it
        // was down.
        if (found == down_.end()) return std::nullopt;
        const HotKeyID id = found->second;
        down_.erase(found);
        return Heard{kEventHotKeyReleased, id};
    }
    if (down_.contains(keyCode)) return std::nullopt;  // a held key's repeat
    for (const auto& [ref, grab] : grabs_)
        if (grab.keyCode == keyCode && grab.mask == (state & relevant_)) {
            // The id is stored rather than the reference, so the release needs no second look at
            // the grabs.
            down_[keyCode] = grab.id;
            return Heard{kEventHotKeyPressed, grab.id};
        }
    return std::nullopt;
}

// What the callers' threads and the reader share. The connection, the modifier bits and stopSignal
// are set before the reader starts and stay as they are while it runs; `lock` guards the grabs,
// the handlers and nextRef.
struct XcbHotKeys::State {
    std::unique_ptr<XConnection> x;
    // The modifier bits of Option, Command and Num Lock on this server.
    std::uint16_t option = 0;
    std::uint16_t command = 0;
    std::uint16_t numLockMask = 0;
    int stopSignal = -1;
    std::thread reader;

    std::mutex lock;
    std::optional<GrabbedKeys> grabs;  // made once the modifiers are known
    std::vector<std::pair<EventHandlerRef, Handler>> handlers;
    // Hot keys and handlers draw from this one counter, so a reference of one kind never matches
    // an entry of the other. It starts at 1, which leaves 0 unused.
    std::uint64_t nextRef = 1;

    // With Option on 8 and Command on 64 this is 1 + 4 + 8 + 64 = 77. A press with Command, Caps
    // Lock and Num Lock (16) carries 64 + 2 + 16 = 82, and 82 & 77 leaves 64, the mask that was
    // registered.
    [[nodiscard]] std::uint16_t relevant() const {
        return XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | option | command;
    }
    // A passive grab matches its modifiers exactly, so each lock state needs its own. With Num
    // Lock on 16 the variants are 0, 2, 16 and 18; without a Num Lock bit only the first two
    // remain, as the others would repeat them.
    [[nodiscard]] std::vector<std::uint16_t> lockVariants() const {
        std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
        if (numLockMask) {
            variants.push_back(numLockMask);
            variants.push_back(numLockMask | XCB_MOD_MASK_LOCK);
        }
        return variants;
    }

    void readModifiers();
    // Grabs every lock variant, or none: the first refusal's error code (0: all held).
    std::uint8_t grab(const Grab& grab);
    void ungrab(const Grab& grab);
    void read();
    void take(const xcb_key_press_event_t& event, bool pressed);
    void offer(std::uint32_t kind, HotKeyID id);
};

// Crosses two server tables: the modifier map says which key codes set each bit, and the keyboard
// map says which keysyms those codes carry. It runs once, from open(), before the reader exists.
void XcbHotKeys::State::readModifiers() {
    xcb_connection_t* c = x->get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t first = setup->min_keycode;
    // Both ends count: key codes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_generic_error_t* error = nullptr;
    auto* keys = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), &error);
    std::free(error);
    error = nullptr;
    auto* mods = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), &error);
    std::free(error);
    // If either reply failed, all three masks stay 0: Option and Command hot keys are then
    // refused, and Num Lock gets no variants.
    if (keys && mods) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keys);
        const int perKey = keys->keysyms_per_keycode;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
        const int perModifier = mods->keycodes_per_modifier;
        // Shift, Lock and Control keep their own bits: Mod1 to Mod5 are read.
        for (int modifier = 3; modifier < 8; ++modifier) {
            // Row 3 is Mod1 and gives 8; row 6 is Mod4 and gives 64.
            const auto bit = static_cast<std::uint16_t>(1u << modifier);
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t code = codes[modifier * perModifier + k];
                // Unused slots in the modifier map hold 0, which lies below the first key code.
                // The test also keeps the index into the keysyms within the table.
                if (code < first || code - first >= count) continue;
                for (int s = 0; s < perKey; ++s) {
                    const xcb_keysym_t sym = syms[(code - first) * perKey + s];
                    // The lowest modifier carrying an Alt or Meta key wins, because a bit already
                    // found is kept. Command below follows the same rule.
                    if ((sym == altLeft || sym == altRight || sym == metaLeft || sym == metaRight) && !option)
                        option = bit;
                    if ((sym == superLeft || sym == superRight) && !command) command = bit;
                    if (sym == numLock) numLockMask = bit;
                }
            }
        }
    }
    // Num Lock sharing a bit with Option or Command cannot be told apart from it.
    if (numLockMask & (option | command)) numLockMask = 0;
    std::free(keys);
    std::free(mods);
}

// All variants are held afterwards, or none. The caller holds `lock` and has already booked the
// combination.
std::uint8_t XcbHotKeys::State::grab(const Grab& g) {
    xcb_connection_t* c = x->get();
    // The requests all go out before the first is checked, so one round trip serves every variant.
    std::vector<std::pair<std::uint16_t, xcb_void_cookie_t>> sent;
    for (const std::uint16_t variant : lockVariants())
        sent.emplace_back(variant, xcb_grab_key_checked(c, 1, x->root(), g.mask | variant, g.keyCode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::uint8_t refused = 0;
    std::vector<std::uint16_t> held;
    for (const auto& [variant, cookie] : sent) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            if (!refused) refused = error->error_code;
            std::free(error);
        } else {
            held.push_back(variant);
        }
    }
    if (refused) {
        // Undoes the variants that were granted, so a refusal for just one lock state leaves none
        // of the others grabbed.
        for (const std::uint16_t variant : held) xcb_ungrab_key(c, g.keyCode, x->root(), g.mask | variant);
        // An ungrab has no reply to wait for; without the flush it could sit in the output buffer.
        xcb_flush(c);
    }
    return refused;
}

// Uses the same variants as grab(), which holds because numLockMask does not change after open().
void XcbHotKeys::State::ungrab(const Grab& g) {
    for (const std::uint16_t variant : lockVariants()) xcb_ungrab_key(x->get(), g.keyCode, x->root(), g.mask | variant);
    xcb_flush(x->get());
}

// The reader's loop: empty xcb's queue, check the connection, then sleep until the display or the
// stop signal wakes it.
void XcbHotKeys::State::read() {
    xcb_connection_t* c = x->get();
    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
        // Events xcb has already read no longer make the descriptor readable, so the queue is
        // emptied before each wait.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit only marks events sent by another client; without it the type compares
            // plainly.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
                take(*reinterpret_cast<const xcb_key_press_event_t*>(event), type == XCB_KEY_PRESS);
            std::free(event);
        }
        // A null event means either an empty queue or a broken connection, and this tells them
        // apart. Without it, a closed socket would keep waking the poll.
        if (xcb_connection_has_error(c)) {
            log().error("the X display's connection was lost; hot keys are no longer heard");
            return;
        }
        pollfd waits[2] = {{.fd = fd, .events = POLLIN, .revents = 0},
                           {.fd = stopSignal, .events = POLLIN, .revents = 0}};
        // An interrupted wait goes round again; any other failure ends the reader.
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (waits[1].revents) return;
    }
}

// The lock covers only the lookup, since offer() takes it again and the mutex is not recursive.
void XcbHotKeys::State::take(const xcb_key_press_event_t& event, bool pressed) {
    std::optional<GrabbedKeys::Heard> heard;
    {
        std::lock_guard<std::mutex> guard(lock);
        heard = grabs->take(event.detail, event.state, pressed);
    }
    if (heard) offer(heard->kind, heard->id);
}

// Runs on the reader thread, so a slow handler delays the key events behind it. The first handler
// to answer noErr ends the round; any other answer passes the event to the next older one.
void XcbHotKeys::State::offer(std::uint32_t kind, HotKeyID id) {
    std::vector<Handler> newestFirst;
    {
        // Handlers are copied out so that they run unlocked and may themselves register hot keys
        // or install and remove handlers.
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) newestFirst.push_back(it->second);
    }
    for (const auto& handler : newestFirst)
        if (handler(kind, id) == HotKeyStatus::noErr) return;
}

std::shared_ptr<XcbHotKeys> XcbHotKeys::open(const std::optional<std::string>& display, std::string* why) {
    auto state = std::make_unique<State>();
    state->x = XConnection::open(display, why);
    if (!state->x) return nullptr;
    state->stopSignal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->stopSignal < 0) {
        if (why) *why = "no event descriptor for the reader";
        return nullptr;
    }
    // The modifier bits must be known before the grabs are made, because GrabbedKeys keeps the
    // relevant mask it is given here.
    state->readModifiers();
    state->grabs.emplace(state->relevant());
    // A held key repeats its press alone, not a release and a press.
    xcb_connection_t* c = state->x->get();
    xcb_generic_error_t* error = nullptr;
    // The extension has to be agreed on before any other request of it is sent.
    auto* xkb = xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), &error);
    std::free(error);
    const bool repeats = xkb && xkb->supported;
    std::free(xkb);
    if (repeats) {
        error = nullptr;
        // The reply is freed unread: if the request fails, opening goes on all the same.
        std::free(xcb_xkb_per_client_flags_reply(
            c,
            xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            &error));
        std::free(error);
    } else {
        // Each repeat then arrives as a release and a press, and GrabbedKeys reports both.
        log().notice("the X display has no keyboard extension: a held hot key may repeat");
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<XcbHotKeys>(new XcbHotKeys(std::move(state)));
}

// The thread borrows the raw pointer; state_ outlives it because the destructor joins before the
// members are destroyed.
XcbHotKeys::XcbHotKeys(std::unique_ptr<State> state) : state_(std::move(state)) {
    state_->reader = std::thread([state = state_.get()] { state->read(); });
}

// The order matters: wake the reader, join it, and only then release the grabs and close the
// descriptor it polls. With the reader gone the grabs are read without the lock. It must run on a
// thread other than the reader, which cannot join itself.
XcbHotKeys::~XcbHotKeys() {
    const std::uint64_t one = 1;
    (void)::write(state_->stopSignal, &one, sizeof one);
    state_->reader.join();
    for (const Grab& g : state_->grabs->all()) state_->ungrab(g);
    ::close(state_->stopSignal);
}

// Checks key and modifiers first, then books the combination, then asks the server, and takes the
// booking back if the server refuses.
HotKeyRegistration XcbHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                              std::uint32_t) {
    State& s = *state_;
    const auto code = xKeyCode(keyCode);
    const xcb_setup_t* setup = xcb_get_setup(s.x->get());
    // The server accepts only key codes within the range it announced at setup.
    if (!code || *code < setup->min_keycode || *code > setup->max_keycode)
        return {HotKeyStatus::eventHotKeyInvalidErr, std::nullopt};
    // Without this check a missing modifier would add nothing to the mask, and Command with C
    // would grab plain C.
    if ((modifiers & CarbonModifier::optionKey && !s.option) || (modifiers & CarbonModifier::cmdKey && !s.command))
        return {HotKeyStatus::eventHotKeyInvalidErr, std::nullopt};
    Grab g{.keyCode = *code, .mask = 0, .id = id};
    if (modifiers & CarbonModifier::shiftKey) g.mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & CarbonModifier::controlKey) g.mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & CarbonModifier::optionKey) g.mask |= s.option;
    if (modifiers & CarbonModifier::cmdKey) g.mask |= s.command;
    // Held through the server's answer, so the reader cannot look up a combination that is booked
    // but may yet be refused.
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.x->usable()) return {HotKeyStatus::paramErr, std::nullopt};
    const HotKeyRef ref = s.nextRef++;
    // The book has to catch our own duplicates: the server lets one client grab the same
    // combination again without an error.
    if (!s.grabs->add(ref, g)) return {HotKeyStatus::eventHotKeyExistsErr, std::nullopt};
    if (const std::uint8_t refused = s.grab(g)) {
        (void)s.grabs->remove(ref);
        return {refused == badAccess ? HotKeyStatus::eventHotKeyExistsErr : HotKeyStatus::eventHotKeyInvalidErr,
                std::nullopt};
    }
    return {HotKeyStatus::noErr, ref};
}

std::string XcbHotKeys::desktopName() const { return state_->x->windowManagerName(); }

// Booking and server grab go under one lock. Were the ungrab sent after unlocking, it could undo a
// new registration of the same combination made in between.
OSStatus XcbHotKeys::unregisterHotKey(HotKeyRef ref) {
    State& s = *state_;
    std::lock_guard<std::mutex> guard(s.lock);
    const auto grab = s.grabs->remove(ref);
    if (!grab) return HotKeyStatus::paramErr;
    s.ungrab(*grab);
    return HotKeyStatus::noErr;
}

std::optional<EventHandlerRef> XcbHotKeys::installHandler(Handler handler) {
    // offer() calls each handler without testing it, so an empty one is turned away here.
    if (!handler) return std::nullopt;
    std::lock_guard<std::mutex> guard(state_->lock);
    const EventHandlerRef ref = state_->nextRef++;
    state_->handlers.emplace_back(ref, std::move(handler));
    return ref;
}

OSStatus XcbHotKeys::removeHandler(EventHandlerRef ref) {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto& hs = state_->handlers;
    auto it = std::find_if(hs.begin(), hs.end(), [&](const auto& h) { return h.first == ref; });
    if (it == hs.end()) return HotKeyStatus::paramErr;
    hs.erase(it);
    return HotKeyStatus::noErr;
}

std::optional<std::uint8_t> xKeyCode(std::uint32_t macKeyCode) {
    const auto& codes = evdevCodes();
    auto found = codes.find(macKeyCode);
    if (found == codes.end()) return std::nullopt;
    // X key codes of the evdev driver sit 8 above the kernel's: Mac code 8 maps to 46 and gives
    // 54, Command's 55 maps to 125 and gives 133. Mac code 52 is not in the table and gives
    // nothing.
    return static_cast<std::uint8_t>(found->second + 8);
}

}  // namespace ToviPlatform::Linux
