/*
 * Posts Mac-style keyboard, mouse, scroll and media events to an X display as XTest fake inputs,
 * and reports raw input to listen-only taps. A post runs under `State::lock`: `postLocked` picks
 * the routine for the event's kind, which sends its inputs through `fake`, and then waits for a
 * server round trip. `fake` also records the input with the `Listener`, a reader thread on its own
 * X connection, which uses the records to tell posted input from the person's. A marker message
 * sent after the inputs clears what is left of the batch. The keymap and screen space are cached
 * until `readEvents` sees a change.
 */
#include "ToviPlatform/Linux/XEvents.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XDisplays.h"
#include "ToviPlatform/Linux/XInputBarrier.h"
#include "ToviPlatform/Linux/XKeymap.h"
#include "ToviPlatform/Linux/XProperties.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

// --- Posts in flight ---------------------------------------------------------

void PostsInFlight::add(Post post) { posts_.push_back(std::move(post)); }

// The first match is the oldest, so equal inputs are taken in the order they were posted. A motion
// matches whatever its detail, since a move has no key or button to compare.
std::optional<PostsInFlight::Post> PostsInFlight::take(Kind kind, std::uint32_t detail) {
    const auto found = std::find_if(posts_.begin(), posts_.end(), [&](const Post& p) {
        return p.kind == kind && (kind == Kind::motion || p.detail == detail);
    });
    if (found == posts_.end()) return std::nullopt;
    Post post = std::move(*found);
    posts_.erase(found);
    return post;
}

void PostsInFlight::settled(std::uint64_t batch) {
    // Batch numbers only grow, so a marker for batch 7 also clears anything left of batches 1 to
    // 6. Without this, an input that was never heard back would stay and swallow a later one of
    // the same kind and detail.
    std::erase_if(posts_, [&](const Post& p) { return p.batch <= batch; });
}

// --- Keys --------------------------------------------------------------------

std::optional<std::uint16_t> macKeyCode(std::uint8_t x) {
    // The inverse of `xKeyCode`, built once on first use. Where two Mac codes share an X key the
    // lower one is kept, and an X key that no Mac code reaches stays empty.
    static const std::array<std::optional<std::uint16_t>, 256> back = [] {
        std::array<std::optional<std::uint16_t>, 256> table{};
        for (std::uint16_t mac = 0; mac < 128; ++mac)
            if (const auto code = xKeyCode(mac); code && !table[*code]) table[*code] = mac;
        return table;
    }();
    return back[x];
}

namespace {

using Kind = PostsInFlight::Kind;

// Keysyms of the modifier keys.
constexpr xkb_keysym_t shiftL = 0xffe1, shiftR = 0xffe2, controlL = 0xffe3, controlR = 0xffe4, capsLock = 0xffe5;
constexpr xkb_keysym_t metaL = 0xffe7, metaR = 0xffe8, altL = 0xffe9, altR = 0xffea, superL = 0xffeb, superR = 0xffec,
                       levelThreeShift = 0xfe03;

// A Mac modifier key and the symbol of the key it is here, by default and with Command on Super.
struct ModifierKey {
    std::uint16_t mac;
    xkb_keysym_t symbol;
    xkb_keysym_t withSuper;
    std::uint64_t flag;
};
// Command shares the Control keys by default and moves to the Super keys with `commandOnSuper`;
// the other rows are the same either way. Because of that sharing, two rows can lead to one X key,
// which `holdFlags` has to allow for.
constexpr ModifierKey modifierKeys[] = {
    {56, shiftL, shiftL, EventFlags::shift},
    {60, shiftR, shiftR, EventFlags::shift},
    {59, controlL, controlL, EventFlags::control},
    {62, controlR, controlR, EventFlags::control},
    {58, altL, altL, EventFlags::option},
    {61, altR, altR, EventFlags::option},
    {55, controlL, superL, EventFlags::command},
    {54, controlR, superR, EventFlags::command},
    {57, capsLock, capsLock, EventFlags::alphaShift},
};

// The flag each modifier symbol holds, for what the person presses.
std::uint64_t flagOfSymbol(xkb_keysym_t symbol) {
    // Unlike `modifierKeys`, this reading does not depend on `commandOnSuper`: Control is Control
    // and Super is Command. Caps Lock gives 0 here, so `Listener::take` tests for it separately
    // when it decides whether a key is a modifier.
    switch (symbol) {
        case shiftL:
        case shiftR:
            return EventFlags::shift;
        case controlL:
        case controlR:
            return EventFlags::control;
        case altL:
        case altR:
        case metaL:
        case metaR:
            return EventFlags::option;
        case superL:
        case superR:
            return EventFlags::command;
        default:
            return 0;
    }
}

// Media keys (NX key types) and the XF86 symbols of their keys.
constexpr std::pair<std::int64_t, xkb_keysym_t> mediaKeys[] = {
    {0, 0x1008ff13},  {1, 0x1008ff11},  {2, 0x1008ff02},  {3, 0x1008ff03},  {7, 0x1008ff12},
    {16, 0x1008ff14}, {17, 0x1008ff17}, {18, 0x1008ff16}, {19, 0x1008ff97}, {20, 0x1008ff3e},
};

// The symbols of control characters typed as keys.
xkb_keysym_t symbolOf(char32_t c) {
    // Line breaks and the editing keys get the symbols of real keys rather than of control
    // characters. A character xkbcommon has no symbol for comes back as `XKB_KEY_NoSymbol`, which
    // `typeText` skips.
    switch (c) {
        case '\n':
        case '\r':
            return 0xff0d;  // Return
        case '\t':
            return 0xff09;
        case '\b':
            return 0xff08;
        case 0x1b:
            return 0xff1b;
        case 0x7f:
            return 0xffff;
        default:
            return xkb_utf32_to_keysym(static_cast<std::uint32_t>(c));
    }
}

// Used when no settings manager gives a usable double-click time.
constexpr double defaultDoubleClickSeconds = 0.4;
// How long a borrowed key keeps its symbol after its last use. An app turns the key code into a
// symbol when it handles the event, so taking the symbol away at once could change what it reads.
constexpr double spareKeyHoldSeconds = 1.0;
// The longest a post to a process waits for the window manager to make its window active.
constexpr double bringForwardSeconds = 2.0;
// X gives buttons 4 to 7 to the wheel, so a mouse's extra buttons start here.
constexpr std::uint8_t firstExtraButton = 8;

bool isMouseDown(std::uint32_t type) {
    return type == EventType::leftMouseDown || type == EventType::rightMouseDown || type == EventType::otherMouseDown;
}
bool isMouseUp(std::uint32_t type) {
    return type == EventType::leftMouseUp || type == EventType::rightMouseUp || type == EventType::otherMouseUp;
}
bool isMouseDragged(std::uint32_t type) {
    return type == EventType::leftMouseDragged || type == EventType::rightMouseDragged ||
           type == EventType::otherMouseDragged;
}

// A drag's moves and its release come at a pointer's pace, so a toolkit
// starts its drag and a drop target answers it between them.
constexpr double dragPaceSeconds = 0.016;
// How long the release of a drag waits, at most, for its drop to be done.
constexpr double dropSeconds = 1.0;

// The X button of a mouse event.
std::uint8_t buttonOf(const Event& e) {
    if (e.type == EventType::leftMouseDown || e.type == EventType::leftMouseUp || e.type == EventType::leftMouseDragged)
        return 1;
    if (e.type == EventType::rightMouseDown || e.type == EventType::rightMouseUp ||
        e.type == EventType::rightMouseDragged)
        return 3;
    const std::int64_t number = e.integerField(EventField::mouseEventButtonNumber);
    // The Mac counts the middle button as 2. Anything lower on an "other" event is taken as the
    // middle button too.
    if (number <= 2) return 2;
    // Skips the wheel's buttons: number 3 becomes 8 + 0 = 8 and number 4 becomes 9. The cap keeps
    // the result within the one byte X has for a button. `Listener::take` undoes this by
    // subtracting 5.
    return static_cast<std::uint8_t>(std::min<std::int64_t>(255, firstExtraButton + (number - 3)));
}

// Reads the session's raw input on a connection of its own, one thread.
class Listener;

}  // namespace

// --- The facility's state ----------------------------------------------------

struct XEvents::State : std::enable_shared_from_this<XEvents::State> {
    // Kept so that the listener, started only when the first tap is made, opens the same display.
    std::optional<std::string> display;
    std::shared_ptr<Timebase> timebase;
    XEventsChoices choices;
    std::unique_ptr<XConnection> x;
    std::unique_ptr<XInputBarrier> barrier;
    bool xtest = false;
    // Why raw input cannot be heard, or empty when it can. Posting works without it.
    std::optional<std::string> listenProblem;
    xcb_atom_t activeAtom = XCB_ATOM_NONE, pidAtom = XCB_ATOM_NONE, stackingAtom = XCB_ATOM_NONE,
               markerAtom = XCB_ATOM_NONE, xsettingsAtom = XCB_ATOM_NONE, selectionAtom = XCB_ATOM_NONE;

    mutable std::mutex lock;  // one post at a time
    // Read on first need by `keys()`, and again once `keymapStale` is set.
    std::unique_ptr<XKeymap> keymap;
    bool keymapStale = false;
    // Empty until `screenSpace()` fills it; `readEvents` empties it again when the root changes.
    std::optional<ScreenSpace> space;
    // The keys this facility has pressed and not yet released, not those the person holds.
    // `release` ignores a key that is not here, and `releaseHeld` lets go of what is left.
    std::set<xcb_keycode_t> keysDown;
    std::set<std::uint8_t> buttonsDown;
    bool dragged = false;  // the held button has moved since its press
    struct Borrowed {
        xkb_keysym_t symbol = 0;
        double lastUsed = 0;
    };
    // Spare key codes that carry a symbol for now. An entry must be here before the server's
    // mapping notice is read, or `readEvents` takes the change for someone else's and has the
    // keymap read again.
    std::map<xcb_keycode_t, Borrowed> borrowed;
    // What is left of point scrolls after whole lines are taken out, vertical first, carried over
    // to the next post.
    double scrollPoints[2] = {0, 0};
    // When each button was last pressed, by the timebase. A lone click is held back by it.
    std::map<std::uint8_t, double> lastPress;
    // The number of the latest post. It is raised even when the post turns out to send nothing.
    std::uint64_t batch = 0;

    // Separate from `lock`, so that asking for the listener does not wait behind a post, which can
    // sleep.
    std::mutex listenerLock;
    std::shared_ptr<Listener> listener;

    // One post: the fake inputs it makes, then the marker that settles them.
    struct Posting {
        State& state;
        std::uint64_t batch;
        // Held for the whole post, so the marker goes to the same listener the inputs were
        // recorded with, even if the facility's own pointer changes meanwhile. Null when no tap
        // was ever made.
        std::shared_ptr<Listener> listener;
        std::optional<Event> report;          // given to the first fake input that reports
        std::optional<std::uint8_t> pressed;  // the button it presses, timed once the server has it
        int faked = 0;                        // the fake inputs sent
    };

    void readEvents();
    [[nodiscard]] XKeymap& keys();
    [[nodiscard]] const ScreenSpace& screenSpace();
    void fake(Posting& p, std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0,
              bool reports = false);
    void press(Posting& p, xcb_keycode_t code, bool reports = false);
    void release(Posting& p, xcb_keycode_t code, bool reports = false);
    void releaseHeld();
    // Waits, bounded, until no client holds the pointer: a toolkit's drag
    // holds it from its start until its drop is done.
    void awaitPointerLetGo();
    [[noreturn]] void refuse(const std::string& why);
    [[nodiscard]] std::optional<xcb_keycode_t> keyOfMac(std::uint16_t mac);
    [[nodiscard]] std::vector<xcb_keycode_t> holdFlags(Posting& p, std::uint64_t flags);
    void typeText(Posting& p, const std::string& text);
    void postKey(Posting& p, const Event& event);
    void postMouse(Posting& p, const Event& event);
    void postScroll(Posting& p, const Event& event);
    void postScrollAt(Posting& p, const Event& event);
    void postMedia(Posting& p, const Event& event);
    [[nodiscard]] double doubleClickSeconds();
    void giveBackSpareKeys(bool all);
    [[nodiscard]] xcb_keycode_t borrowKey(xkb_keysym_t symbol);
    void bringForward(pid_t32 pid);
    // `toProcess`: posted to a process, so a scroll lands at its own location.
    void postLocked(const Event& event, bool toProcess = false);
    [[nodiscard]] std::shared_ptr<Listener> currentListener();
};

namespace {

// The person's and the agent's raw input, told apart, for the taps.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    struct Tap {
        std::uint64_t mask = 0;
        EventTap::Callback callback;
        RunLoop runLoop;
        // Switched by the tap's owner. An enabled tap still hears nothing until it has a run loop.
        bool enabled = true;
        // Once false it stays false, and `setEnabled` can no longer switch the tap on.
        bool valid = true;
    };

    static std::shared_ptr<Listener> start(const std::optional<std::string>& display, xcb_window_t* markerWindow,
                                           std::string* why);
    ~Listener() {
        stop();
        if (stopSignal_ >= 0) ::close(stopSignal_);
    }

    void stop() {
        // Nothing reads the signal back, so it stays raised: a reader that reaches either of its
        // polls later still sees it. A second call finds the thread already joined and does
        // nothing more.
        if (stopSignal_ >= 0) {
            const std::uint64_t one = 1;
            (void)::write(stopSignal_, &one, sizeof one);
        }
        // A thread cannot join itself, so a stop that comes from the reader thread only raises the
        // signal.
        if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    }

    [[nodiscard]] xcb_window_t marker() const { return marker_; }
    void add(PostsInFlight::Post post) {
        std::lock_guard guard(lock_);
        inFlight_.add(std::move(post));
    }
    [[nodiscard]] std::size_t inFlight() const {
        std::lock_guard guard(lock_);
        return inFlight_.size();
    }
    std::shared_ptr<Tap> addTap(std::uint64_t mask, EventTap::Callback callback) {
        auto tap = std::make_shared<Tap>();
        tap->mask = mask;
        tap->callback = std::move(callback);
        std::lock_guard guard(lock_);
        taps_.push_back(tap);
        return tap;
    }
    void setRunLoop(const std::shared_ptr<Tap>& tap, RunLoop runLoop) {
        std::lock_guard guard(lock_);
        tap->runLoop = std::move(runLoop);
    }
    void setEnabled(const std::shared_ptr<Tap>& tap, bool on) {
        std::lock_guard guard(lock_);
        tap->enabled = on && tap->valid;
    }
    [[nodiscard]] bool enabled(const std::shared_ptr<Tap>& tap) const {
        std::lock_guard guard(lock_);
        return tap->enabled;
    }
    void invalidate(const std::shared_ptr<Tap>& tap) {
        // An event that `deliver` has already handed to the run loop may still reach the callback
        // after this.
        std::lock_guard guard(lock_);
        tap->valid = false;
        tap->enabled = false;
        std::erase(taps_, tap);
    }

private:
    Listener(std::unique_ptr<XConnection> x, std::uint8_t opcode, xcb_window_t marker, xcb_atom_t markerAtom)
        : x_(std::move(x)), opcode_(opcode), marker_(marker), markerAtom_(markerAtom) {
        // The thread starts last, once the signal and the device list are in place. From then on
        // the reader-only members belong to that thread, which is why they need no lock.
        stopSignal_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        readAgentDevices();
        reader_ = std::thread([this] { read(); });
    }

    void readAgentDevices();
    void read();
    void take(const xcb_ge_generic_event_t* event);
    void deliver(std::uint32_t type, const Event& event);
    [[nodiscard]] Point pointerOf(std::uint16_t device) const;

    std::unique_ptr<XConnection> x_;
    std::unique_ptr<XKeymap> keymap_;
    std::uint8_t opcode_;
    xcb_window_t marker_;
    xcb_atom_t markerAtom_;
    int stopSignal_ = -1;
    std::thread reader_;
    // Reader thread only.
    std::set<std::uint16_t> agentDevices_;
    // Holds keys pressed by either the person or the agent, since both decide the modifier flags
    // of what comes next.
    std::set<std::uint8_t> keysDown_;
    // Buttons 1 to 3 only. They decide whether a move is a drag, and of which button.
    std::set<std::uint8_t> buttonsDown_;
    // The last place of each master pointer, from which the next move's deltas are taken.
    std::map<std::uint16_t, Point> lastPlace_;
    ScreenSpace space_;

    // Guards the posts in flight, the list of taps and the fields of each tap, which the posting
    // threads, the taps' owners and the reader share.
    mutable std::mutex lock_;
    PostsInFlight inFlight_;
    std::vector<std::shared_ptr<Tap>> taps_;
};

// A thin handle on one `Listener::Tap`. It shares ownership of the listener, so its methods still
// work after the `XEvents` that made it is gone, though the stopped reader brings it nothing more.
// Destroying it takes the tap off the list.
class XTap : public EventTap {
public:
    XTap(std::shared_ptr<Listener> listener, std::shared_ptr<Listener::Tap> tap)
        : listener_(std::move(listener)), tap_(std::move(tap)) {}
    ~XTap() override { invalidate(); }
    void enable(bool on) override { listener_->setEnabled(tap_, on); }
    [[nodiscard]] bool isEnabled() const override { return listener_->enabled(tap_); }
    void addToRunLoop(RunLoop runLoop) override { listener_->setRunLoop(tap_, std::move(runLoop)); }
    void removeFromRunLoop() override { listener_->setRunLoop(tap_, nullptr); }
    void invalidate() override { listener_->invalidate(tap_); }

private:
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<Listener::Tap> tap_;
};

// Version 2.2 or later is required: 2.1 is refused and 2.2 accepted. The opcode returned is what
// marks a generic event as XInput's. `why` may be null, and is written only on failure.
std::optional<std::uint8_t> xinputOpcode(XConnection& x, std::string* why) {
    xcb_connection_t* c = x.get();
    const auto* ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present) {
        if (why) *why = "the X display has no XInput extension";
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    auto* version = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), &error);
    std::free(error);
    const bool recent =
        version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    if (!recent) {
        if (why) *why = "the X display's XInput is older than 2.2";
        return std::nullopt;
    }
    return ext->major_opcode;
}

std::shared_ptr<Listener> Listener::start(const std::optional<std::string>& display, xcb_window_t* markerWindow,
                                          std::string* why) {
    auto x = XConnection::open(display, why);
    if (!x) return nullptr;
    const auto opcode = xinputOpcode(*x, why);
    if (!opcode) return nullptr;
    xcb_connection_t* c = x->get();
    // The raw events of every device, and the hierarchy's changes.
    struct {
        // The request is sent as one header followed directly by its mask. The length of 1 counts
        // 32-bit words, so `bits` has to come right after `head`.
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
               XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
               XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } hierarchy{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    // Raw input is chosen from the master devices alone. With the attached devices chosen as well,
    // one key press would be heard twice. Changes of the hierarchy concern all devices and so need
    // a selection of their own.
    xcb_input_xi_select_events(c, x->root(), 1, &mask.head);
    xcb_input_xi_select_events(c, x->root(), 1, &hierarchy.head);
    // The marker window hears the posts' markers.
    const xcb_window_t marker = xcb_generate_id(c);
    // The window is never mapped. It exists so that a message can be addressed to this connection.
    xcb_create_window(c, 0, marker, x->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    // Must be the name `XEvents::open` interns for `markerAtom`, or the reader would not recognise
    // the markers.
    const xcb_atom_t markerAtom = x->atom("_LANTERNFLY_POSTED");
    xcb_flush(c);
    *markerWindow = marker;
    return std::shared_ptr<Listener>(new Listener(std::move(x), *opcode, marker, markerAtom));
}

void Listener::readAgentDevices() {
    // The XTest devices attached to the masters this client's pointer and keyboard are.
    xcb_connection_t* c = x_->get();
    agentDevices_.clear();
    xcb_generic_error_t* error = nullptr;
    auto* pointer =
        xcb_input_xi_get_client_pointer_reply(c, xcb_input_xi_get_client_pointer(c, XCB_WINDOW_NONE), &error);
    std::free(error);
    // Devices 2 and 3 are the X server's own first master pointer and keyboard, used when no
    // client pointer is set or the attachment cannot be found.
    const std::uint16_t master = pointer && pointer->set ? pointer->deviceid : 2;
    std::free(pointer);
    error = nullptr;
    auto* devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), &error);
    std::free(error);
    // Without the list no device counts as the agent's, so what follows is all reported as the
    // person's.
    if (!devices) return;
    std::uint16_t keyboard = 3;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it))
        if (it.data->deviceid == master) keyboard = it.data->attachment;
    // A second pass, because the keyboard paired with the master pointer has to be known before
    // the attachments can be compared.
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
        // The name in the reply is not zero-terminated, so its length has to be given.
        const std::string name(xcb_input_xi_device_info_name(it.data), it.data->name_len);
        const bool xtest = name.find("XTEST") != std::string::npos;
        if (xtest && (it.data->attachment == master || it.data->attachment == keyboard))
            agentDevices_.insert(it.data->deviceid);
    }
    std::free(devices);
    // The key symbols and the screen space are read along with the devices, so a hierarchy change
    // renews them as well.
    keymap_ = XKeymap::read(c);
    if (auto layout = readDisplayLayout(*x_)) space_ = layout->space;
}

Point Listener::pointerOf(std::uint16_t device) const {
    xcb_connection_t* c = x_->get();
    xcb_generic_error_t* error = nullptr;
    // A raw event does not say where the pointer is, so the server is asked. This is where the
    // pointer is now, which may be a little past where it was when the event arose.
    auto* reply = xcb_input_xi_query_pointer_reply(c, xcb_input_xi_query_pointer(c, x_->root(), device), &error);
    std::free(error);
    if (reply) {
        // XInput gives coordinates in 16.16 fixed point: a `root_x` of 98304 is 98304 / 65536 =
        // 1.5 pixels.
        const Point p = space_.point(reply->root_x / 65536.0, reply->root_y / 65536.0);
        std::free(reply);
        return p;
    }
    // Should the device be gone, the core pointer stands in for it. If that fails too, the result
    // is the origin.
    auto* core = xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr);
    const Point p = core ? space_.point(core->root_x, core->root_y) : Point{};
    std::free(core);
    return p;
}

void Listener::read() {
    xcb_connection_t* c = x_->get();
    while (true) {
        pollfd waits[2] = {{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0},
                           {.fd = stopSignal_, .events = POLLIN, .revents = 0}};
        // A signal that interrupts the poll is no reason to stop: `revents` is still zero and the
        // loop comes round again.
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (waits[1].revents) return;
        // The queue is emptied before the next poll. Requests made while handling an event can
        // read further events into xcb's queue, and the poll, which watches the socket, would not
        // wake for those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks an event that a client sent. The markers arrive with it set, so it
            // has to be masked off before the types are compared.
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                if (generic->extension == opcode_) take(generic);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == markerAtom_) {
                    // The batch number travels as two 32-bit halves, high half first: the words 1
                    // and 2 make 4294967298. It must match the split in `postLocked`.
                    const std::uint64_t batch =
                        (std::uint64_t{message->data.data32[0]} << 32) | message->data.data32[1];
                    std::lock_guard guard(lock_);
                    inFlight_.settled(batch);
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            // The display went away: nothing more to hear, until the stop.
            pollfd stop{.fd = stopSignal_, .events = POLLIN, .revents = 0};
            (void)::poll(&stop, 1, -1);
            return;
        }
    }
}

void Listener::take(const xcb_ge_generic_event_t* generic) {
    if (generic->event_type == XCB_INPUT_HIERARCHY) {
        readAgentDevices();
        return;
    }
    // The raw key, button and motion events begin with the same fields, and only those (detail,
    // device and source) are read through this type.
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(generic);
    Kind kind;
    switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
            kind = Kind::keyPress;
            break;
        case XCB_INPUT_RAW_KEY_RELEASE:
            kind = Kind::keyRelease;
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            kind = Kind::buttonPress;
            break;
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            kind = Kind::buttonRelease;
            break;
        case XCB_INPUT_RAW_MOTION:
            kind = Kind::motion;
            break;
        default:
            return;
    }
    const auto detail = static_cast<std::uint8_t>(raw->detail);
    // What the person's keys and buttons hold, the agent's among them.
    const bool repeat = kind == Kind::keyPress && keysDown_.contains(detail);
    // `repeat` was worked out before this insertion. The other way round, a first press would look
    // like a repeat of itself.
    if (kind == Kind::keyPress) keysDown_.insert(detail);
    if (kind == Kind::keyRelease) keysDown_.erase(detail);
    // Wheel buttons are clicks, not something held, so they stay out of the set.
    if (kind == Kind::buttonPress && detail <= 3) buttonsDown_.insert(detail);
    if (kind == Kind::buttonRelease) buttonsDown_.erase(detail);

    // The source is the attached device that made the input, while `deviceid` names its master.
    // Only the source tells XTest's devices from real ones.
    if (agentDevices_.contains(raw->sourceid)) {
        std::optional<PostsInFlight::Post> post;
        {
            std::lock_guard guard(lock_);
            // An input of the agent's devices that matches no record falls through and is reported
            // like the person's. Examples are another client's XTest input and the releases made
            // by `releaseHeld`, which are not recorded.
            post = inFlight_.take(kind, kind == Kind::motion ? 0 : detail);
        }
        if (post) {
            // A record without a report, such as a Shift pressed around a character, is dropped
            // here. The taps therefore see the posted event once, and not the keystrokes it took.
            if (post->report) deliver(post->report->type, *post->report);
            return;
        }
    }

    // The person's: as a Mac's event of the same kind.
    Event event;
    // The key at hand is already in the set on a press and out of it on a release. Pressing Shift
    // therefore reports Shift set, and releasing it reports Shift clear.
    std::uint64_t flags = 0;
    if (keymap_)
        for (const auto key : keysDown_) flags |= flagOfSymbol(keymap_->symbol(key));
    event.flags = flags;
    if (kind == Kind::keyPress || kind == Kind::keyRelease) {
        const auto mac = macKeyCode(detail);
        // A key with no Mac code has nothing to be reported as, so it is dropped.
        if (!mac) return;
        const xkb_keysym_t symbol = keymap_ ? keymap_->symbol(detail) : XKB_KEY_NoSymbol;
        const bool modifier = flagOfSymbol(symbol) != 0 || symbol == capsLock;
        event = makeKeyboardEvent(nullptr, *mac, kind == Kind::keyPress);
        // Building the event above replaced it whole, so the flags have to be set again.
        event.flags = flags;
        // The Mac reports modifiers as a change of flags, both on press and on release.
        if (modifier) event.type = EventType::flagsChanged;
        event.setIntegerField(EventField::keyboardEventAutorepeat, repeat ? 1 : 0);
        deliver(event.type, event);
        return;
    }
    const Point at = pointerOf(raw->deviceid);
    if ((kind == Kind::buttonPress || kind == Kind::buttonRelease) && detail >= 4 && detail <= 7) {
        // A wheel step is a press and a release in X but one event on the Mac, so the press alone
        // is reported.
        if (kind == Kind::buttonRelease) return;
        // The same directions `postScroll` uses: button 4 gives +1 and button 5 gives -1
        // vertically, and 6 and 7 do so horizontally.
        const std::int32_t vertical = detail == 4 ? 1 : detail == 5 ? -1 : 0;
        const std::int32_t horizontal = detail == 6 ? 1 : detail == 7 ? -1 : 0;
        event = makeScrollWheelEvent(nullptr, ScrollUnit::line, 2, vertical, horizontal);
        event.location = at;
        event.flags = flags;
        deliver(event.type, event);
        return;
    }
    if (kind == Kind::motion) {
        // With several buttons held the left one decides, then the right, then the middle.
        const std::uint32_t type = buttonsDown_.contains(1)   ? EventType::leftMouseDragged
                                   : buttonsDown_.contains(3) ? EventType::rightMouseDragged
                                   : buttonsDown_.contains(2) ? EventType::otherMouseDragged
                                                              : EventType::mouseMoved;
        event = makeMouseEvent(nullptr, type, at, MouseButton::left);
        const auto last = lastPlace_.find(raw->deviceid);
        // The first move of a device has nothing to be measured from and gets no deltas. After
        // that, going from (100, 50) to (103.4, 48) gives 3 and -2.
        if (last != lastPlace_.end()) {
            event.setIntegerField(EventField::mouseEventDeltaX, std::llround(at.x - last->second.x));
            event.setIntegerField(EventField::mouseEventDeltaY, std::llround(at.y - last->second.y));
        }
        lastPlace_[raw->deviceid] = at;
    } else {
        const bool down = kind == Kind::buttonPress;
        std::uint32_t type = down ? EventType::otherMouseDown : EventType::otherMouseUp;
        MouseButton button = MouseButton::center;
        if (detail == 1) {
            type = down ? EventType::leftMouseDown : EventType::leftMouseUp;
            button = MouseButton::left;
        } else if (detail == 3) {
            type = down ? EventType::rightMouseDown : EventType::rightMouseUp;
            button = MouseButton::right;
        }
        event = makeMouseEvent(nullptr, type, at, button);
        // Turns the X number back into the Mac's: button 8 is number 3, and 9 is 4.
        if (detail >= firstExtraButton) event.setIntegerField(EventField::mouseEventButtonNumber, detail - 5);
        event.setIntegerField(EventField::mouseEventClickState, 1);
    }
    event.flags = flags;
    deliver(event.type, event);
}

void Listener::deliver(std::uint32_t type, const Event& event) {
    // The callbacks are copied out so that the run loops are called without the lock. A run loop
    // that runs the work at once may then enable or invalidate a tap without deadlock.
    std::vector<std::pair<RunLoop, EventTap::Callback>> to;
    {
        std::lock_guard guard(lock_);
        for (const auto& tap : taps_)
            if (tap->enabled && tap->runLoop && (tap->mask & eventMaskBit(type)))
                to.emplace_back(tap->runLoop, tap->callback);
    }
    for (auto& [runLoop, callback] : to) runLoop([callback = callback, type, event] { callback(type, event); });
}

}  // namespace

// --- Posting -----------------------------------------------------------------

void XEvents::State::readEvents() {
    // Takes what has already arrived and does not wait. `keys()` and `screenSpace()` call this
    // first, so a cached value is dropped before it is used again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(x->get())) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_MAPPING_NOTIFY) {
            const auto* notice = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            // A change of one borrowed key is the facility's own.
            const bool own = notice->request == XCB_MAPPING_KEYBOARD && notice->count == 1 &&
                             borrowed.contains(notice->first_keycode);
            // For borrowed keys the cached map is left as it was, which spares reading the whole
            // keymap again for each character typed with a spare key.
            if (!own) keymapStale = true;
        } else if (type == XCB_PROPERTY_NOTIFY || type == XCB_CONFIGURE_NOTIFY) {
            // A change of any root property lands here, not just one that matters to the layout.
            // The cost is one more reading of the layout on the next use.
            space.reset();
        }
        std::free(event);
    }
}

XKeymap& XEvents::State::keys() {
    readEvents();
    // A new map replaces the old object, so a reference from an earlier call must not be kept
    // across another. Callers here ask again each time.
    if (!keymap || keymapStale) {
        auto fresh = XKeymap::read(x->get());
        if (!fresh) refuse("the X display has no keyboard extension to type with");
        keymap = std::move(fresh);
        keymapStale = false;
    }
    return *keymap;
}

const ScreenSpace& XEvents::State::screenSpace() {
    readEvents();
    if (!space) {
        auto layout = readDisplayLayout(*x);
        if (!layout) refuse("the X display is gone");
        space = layout->space;
    }
    return *space;
}

void XEvents::State::fake(Posting& p, std::uint8_t type, std::uint8_t detail, std::int16_t rootX, std::int16_t rootY,
                          bool reports) {
    // The window matters to a motion alone, where it says which root the coordinates belong to. A
    // button press has no place of its own and falls wherever the pointer is, so moves have to
    // come first.
    xcb_test_fake_input(x->get(), type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? x->root() : XCB_NONE,
                        rootX, rootY, 0);
    ++p.faked;
    // With no listener there is no one to tell the agent's input from the person's, so nothing is
    // recorded.
    if (!p.listener) return;
    Kind kind = Kind::motion;
    if (type == XCB_KEY_PRESS) kind = Kind::keyPress;
    if (type == XCB_KEY_RELEASE) kind = Kind::keyRelease;
    if (type == XCB_BUTTON_PRESS) kind = Kind::buttonPress;
    if (type == XCB_BUTTON_RELEASE) kind = Kind::buttonRelease;
    std::optional<Event> report;
    // The report is moved out of the posting, so later inputs that ask for it get none. Ten wheel
    // steps of one scroll make one event for the taps.
    if (reports && p.report) report = std::exchange(p.report, std::nullopt);
    p.listener->add({.batch = p.batch, .kind = kind, .detail = kind == Kind::motion ? 0u : detail, .report = report});
}

void XEvents::State::press(Posting& p, xcb_keycode_t code, bool reports) {
    fake(p, XCB_KEY_PRESS, code, 0, 0, reports);
    keysDown.insert(code);
}

void XEvents::State::release(Posting& p, xcb_keycode_t code, bool reports) {
    if (!keysDown.erase(code)) return;  // never down: nothing to let go
    fake(p, XCB_KEY_RELEASE, code, 0, 0, reports);
}

void XEvents::State::releaseHeld() {
    // Goes to the server directly and not through `fake`, as these releases belong to no post.
    for (const auto button : buttonsDown)
        xcb_test_fake_input(x->get(), XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (const auto code : keysDown)
        xcb_test_fake_input(x->get(), XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    buttonsDown.clear();
    keysDown.clear();
    // Answered, so the server has taken them: one that sees the connection
    // close right after can drop requests still unread.
    std::free(xcb_get_input_focus_reply(x->get(), xcb_get_input_focus(x->get()), nullptr));
}

void XEvents::State::refuse(const std::string& why) {
    // A refusal can come halfway through a post, with modifiers already pressed. Letting go first
    // keeps them from staying down on the person's desktop. This also ends keys and buttons that
    // earlier posts were still holding.
    releaseHeld();
    throw EventNotPosted(why);
}

std::optional<xcb_keycode_t> XEvents::State::keyOfMac(std::uint16_t mac) {
    for (const auto& m : modifierKeys) {
        if (m.mac != mac) continue;
        // Three attempts for a modifier: the symbol chosen for it, then its left-hand twin, and
        // last the fixed position from `xKeyCode`. Other keys go straight to the last.
        const xkb_keysym_t wanted = choices.commandOnSuper ? m.withSuper : m.symbol;
        if (auto code = keys().keyOf(wanted)) return code;
        // A keyboard without the right-hand key has the left-hand one.
        if (wanted == altR || wanted == controlR || wanted == shiftR || wanted == superR)
            if (auto code = keys().keyOf(wanted - 1)) return code;
        break;
    }
    return xKeyCode(mac);
}

std::vector<xcb_keycode_t> XEvents::State::holdFlags(Posting& p, std::uint64_t flags) {
    std::vector<xcb_keycode_t> held;
    for (const auto& m : modifierKeys) {
        // Caps Lock is a toggle: pressing it to hold the flag would change its state for good.
        if (!(flags & m.flag) || m.flag == EventFlags::alphaShift) continue;
        // Left-hand keys only: each flag once.
        if (m.mac == 60 || m.mac == 62 || m.mac == 61 || m.mac == 54) continue;
        const auto code = keyOfMac(m.mac);
        if (!code) continue;
        // Control and Command together, by default, lead to the same key. Control presses it, and
        // Command then finds it down and adds nothing, so it is pressed once and released once.
        bool holding = keysDown.contains(*code);
        // A key already held for the flag, on either side, will do. Otherwise a Shift the caller
        // is holding would be pressed again and then released too early.
        for (const auto& other : modifierKeys)
            if (other.flag == m.flag)
                if (const auto twin = keyOfMac(other.mac); twin && keysDown.contains(*twin)) holding = true;
        if (holding) continue;
        press(p, *code);
        held.push_back(*code);
    }
    // In the order pressed, so that callers can let go in reverse. Keys that were already down are
    // left out and stay down.
    return held;
}

xcb_keycode_t XEvents::State::borrowKey(xkb_keysym_t symbol) {
    for (auto& [code, b] : borrowed)
        if (b.symbol == symbol) {
            // Looks first for a key that already carries the symbol, and renews its time, so a
            // repeated character needs no new mapping.
            b.lastUsed = timebase->now();
            return code;
        }
    const auto spare = keys().spareKeys();
    std::optional<xcb_keycode_t> chosen;
    for (const auto code : spare)
        if (!borrowed.contains(code)) {
            chosen = code;
            break;
        }
    if (!chosen) {
        // No spare key on the keyboard and none borrowed: there is nothing to reuse either.
        if (borrowed.empty()) refuse("this keyboard has no spare key to type the character with");
        // The key used longest ago.
        chosen = std::min_element(borrowed.begin(), borrowed.end(), [](const auto& l, const auto& r) {
                     return l.second.lastUsed < r.second.lastUsed;
                 })->first;
    }
    // The same symbol with and without Shift, so a Shift that happens to be held does not change
    // the character.
    const xcb_keysym_t symbols[2] = {symbol, symbol};
    // Sent on the same connection as the key press that follows, so the server takes the mapping
    // up first.
    xcb_change_keyboard_mapping(x->get(), 1, *chosen, 2, symbols);
    borrowed[*chosen] = {.symbol = symbol, .lastUsed = timebase->now()};
    return *chosen;
}

void XEvents::State::giveBackSpareKeys(bool all) {
    const double now = timebase->now();
    for (auto it = borrowed.begin(); it != borrowed.end();) {
        // A key last used at 12.0 is kept at 12.6 and given back at 13.0. With `all`, time does
        // not count.
        if (!all && now - it->second.lastUsed < spareKeyHoldSeconds) {
            ++it;
            continue;
        }
        const xcb_keysym_t none[2] = {0, 0};
        xcb_change_keyboard_mapping(x->get(), 1, it->first, 2, none);
        // The entry is gone by the time the server's notice of this change is read, so that notice
        // marks the keymap stale, unless the key has been borrowed again by then.
        it = borrowed.erase(it);
    }
    xcb_flush(x->get());
}

void XEvents::State::typeText(Posting& p, const std::string& text) {
    bool capsOn = false;
    if (auto* pointer = xcb_query_pointer_reply(x->get(), xcb_query_pointer(x->get(), x->root()), nullptr)) {
        // The server's own state, because the person may have Caps Lock on and it would turn the
        // case of what is typed.
        capsOn = pointer->mask & XCB_MOD_MASK_LOCK;
        std::free(pointer);
    }
    const auto shiftKey = keys().keyOf(shiftL);
    const auto levelThreeKey = keys().keyOf(levelThreeShift);
    bool first = true;
    char32_t before = 0;
    for (const char32_t c : Text::scalars(text)) {
        // A CR LF pair is one line break: one Return.
        const bool secondOfBreak = c == '\n' && before == '\r';
        before = c;
        if (secondOfBreak) continue;
        const xkb_keysym_t symbol = symbolOf(c);
        // `first` is left alone here, so if the first character cannot be typed, the next one that
        // can carries the report.
        if (symbol == XKB_KEY_NoSymbol) continue;
        auto stroke = keys().strokeFor(symbol);
        // Control characters are left empty, which keeps them out of the Caps Lock check below.
        const std::string wanted = symbol == symbolOf(c) && c >= 0x20 && c != 0x7f ? Text::fromScalar(c) : "";
        // With Caps Lock on, the plain stroke for "a" gives "A". The shifted one gives "a" again,
        // so Shift is turned round. If neither gives the character, a borrowed key types it.
        if (stroke && !stroke->levelThree && !wanted.empty() && capsOn &&
            keys().text(stroke->code, stroke->shift, true) != wanted) {
            // Caps Lock turns the case: the other Shift types it.
            if (keys().text(stroke->code, !stroke->shift, true) == wanted)
                stroke->shift = !stroke->shift;
            else
                stroke.reset();
        }
        // A stroke that needs a modifier this keyboard lacks cannot be made, so it goes to a
        // borrowed key as well.
        if (stroke && ((stroke->shift && !shiftKey) || (stroke->levelThree && !levelThreeKey))) stroke.reset();
        if (stroke) {
            if (stroke->shift) press(p, *shiftKey);
            if (stroke->levelThree) press(p, *levelThreeKey);
            // Only the first character carries the report, so the taps see the typed text as the
            // one event that was posted.
            press(p, stroke->code, first);
            release(p, stroke->code);
            if (stroke->levelThree) release(p, *levelThreeKey);
            if (stroke->shift) release(p, *shiftKey);
        } else {
            const xcb_keycode_t code = borrowKey(symbol);
            press(p, code, first);
            release(p, code);
        }
        first = false;
    }
}

void XEvents::State::postKey(Posting& p, const Event& event) {
    const std::uint16_t mac = event.keyCode();
    if (!event.unicode.empty()) {
        // The whole text is typed, presses and releases, on the key-down. Its key-up sends
        // nothing, and `postLocked` then returns early.
        if (event.type == EventType::keyDown) typeText(p, event.unicodeText());
        return;
    }
    const auto code = keyOfMac(mac);
    if (!code) refuse("the key " + std::to_string(mac) + " has no key on this keyboard");
    bool down = event.type == EventType::keyDown;
    const bool modifier = std::any_of(std::begin(modifierKeys), std::end(modifierKeys),
                                      [&](const ModifierKey& m) { return m.mac == mac; });
    if (event.type == EventType::flagsChanged) {
        // A change of flags does not say whether its key went down or up; the key's own flag does.
        // Key 56 with the Shift flag set is a press, and without it a release.
        for (const auto& m : modifierKeys)
            if (m.mac == mac) down = (event.flags & m.flag) != 0;
    }
    // A modifier is pressed as itself. Passing its flags through `holdFlags` would press it and
    // then let it go at the end of the post.
    if (modifier) {
        if (down)
            press(p, *code, true);
        else
            release(p, *code, true);
        return;
    }
    // The modifiers are held for this one stroke. Command-C presses Control, then C, and lets
    // Control go, while C stays down until its own key-up, which holds Control again around the
    // release.
    const auto held = holdFlags(p, event.flags);
    if (down)
        press(p, *code, true);
    else
        release(p, *code, true);
    for (auto it = held.rbegin(); it != held.rend(); ++it) release(p, *it);
}

double XEvents::State::doubleClickSeconds() {
    if (selectionAtom == XCB_ATOM_NONE) return defaultDoubleClickSeconds;
    // The settings manager is whoever owns the XSETTINGS selection, and the settings are a
    // property of its window. Any step that fails gives the default.
    auto* owner = xcb_get_selection_owner_reply(x->get(), xcb_get_selection_owner(x->get(), selectionAtom), nullptr);
    const xcb_window_t manager = owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(owner);
    if (manager == XCB_WINDOW_NONE) return defaultDoubleClickSeconds;
    const auto value = x->property(manager, xsettingsAtom, 1u << 16);
    if (!value || value->format != 8) return defaultDoubleClickSeconds;
    const auto ms = XProperties::xsettingsInteger(value->bytes, "Net/DoubleClickTime");
    // A value that is not positive or is above 5000 ms is disregarded, since a lone click may wait
    // this long. 250 becomes 0.25 seconds.
    if (!ms || *ms <= 0 || *ms > 5000) return defaultDoubleClickSeconds;
    return *ms / 1000.0;
}

void XEvents::State::postMouse(Posting& p, const Event& event) {
    const auto [rootX, rootY] = screenSpace().pixel(event.location);
    // XTest carries coordinates as 16-bit signed numbers. A far point is held at the limit instead
    // of wrapping round to the other side.
    const auto px = static_cast<std::int16_t>(std::clamp(rootX, -32768, 32767));
    const auto py = static_cast<std::int16_t>(std::clamp(rootY, -32768, 32767));
    const bool down = isMouseDown(event.type), up = isMouseUp(event.type);
    const std::uint8_t button = buttonOf(event);
    const bool moving = isMouseDragged(event.type) && !buttonsDown.empty();
    // A release counts as a drop only if this facility holds that button and has moved since the
    // press.
    const bool dropping = up && dragged && buttonsDown.contains(button);
    if (moving || dropping) {
        // What was sent so far has to leave before the sleep, or it would reach the server
        // together with the next input and the pause would be lost.
        xcb_flush(x->get());
        timebase->sleepUntil(timebase->now() + dragPaceSeconds);
    }
    // Set by the first drag move and kept until the drop; a new press starts over.
    dragged = (dragged || moving) && !down;
    // The pointer goes to the event's location first. For a press or release this move carries no
    // report, as the button input that follows does.
    fake(p, XCB_MOTION_NOTIFY, 0, px, py, !down && !up);
    if (!down && !up) return;
    // A button this facility did not press may be the person's, so its release is not faked. The
    // pointer has still moved.
    if (up && !buttonsDown.contains(button)) return;
    if (down && event.integerField(EventField::mouseEventClickState) <= 1) {
        // A lone click soon after another of the button would be read as its second.
        if (const auto last = lastPress.find(button); last != lastPress.end()) {
            // With the last press at 10.0 and the default 0.4, a lone click at 10.1 waits until
            // 10.41. A click state of 2 or more skips this, so a true double click is not slowed.
            const double due = last->second + doubleClickSeconds();
            xcb_flush(x->get());
            if (timebase->now() < due) timebase->sleepUntil(due + 0.01);
        }
    }
    const auto held = holdFlags(p, event.flags);
    if (down) {
        fake(p, XCB_BUTTON_PRESS, button, 0, 0, true);
        buttonsDown.insert(button);
        p.pressed = button;
    } else {
        fake(p, XCB_BUTTON_RELEASE, button, 0, 0, true);
        buttonsDown.erase(button);
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) release(p, *it);
    // Only after the release has been sent: until then the toolkit still holds the pointer for the
    // drag.
    if (dropping) {
        dragged = false;
        awaitPointerLetGo();
    }
}

void XEvents::State::awaitPointerLetGo() {
    xcb_connection_t* c = x->get();
    const double until = timebase->now() + dropSeconds;
    for (;;) {
        // Had for an instant, the pointer is no one's; given back at once.
        auto* reply =
            xcb_grab_pointer_reply(c,
                                   xcb_grab_pointer(c, 0, x->root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
        // No reply counts as still held, so the loop goes on until its time is up.
        const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (free) {
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
            xcb_flush(c);
            return;
        }
        // Giving up is not an error: the drop has been sent, and the post goes on without knowing
        // that it is done.
        if (timebase->now() >= until) return;
        timebase->sleepUntil(timebase->now() + 0.005);
    }
}

// X scrolls what is under the pointer: it goes to the scroll's location for
// the stroke and comes back.
void XEvents::State::postScrollAt(Posting& p, const Event& event) {
    auto* pointer = xcb_query_pointer_reply(x->get(), xcb_query_pointer(x->get(), x->root()), nullptr);
    if (!pointer) refuse("the pointer's place could not be read to scroll at the event's location");
    const std::int16_t backX = pointer->root_x, backY = pointer->root_y;
    std::free(pointer);
    const auto [rootX, rootY] = screenSpace().pixel(event.location);
    // Neither this move nor the one back asks for the report, so the taps are told of the scroll
    // and not of the detour.
    fake(p, XCB_MOTION_NOTIFY, 0, static_cast<std::int16_t>(std::clamp(rootX, -32768, 32767)),
         static_cast<std::int16_t>(std::clamp(rootY, -32768, 32767)));
    postScroll(p, event);
    fake(p, XCB_MOTION_NOTIFY, 0, backX, backY);
}

void XEvents::State::postScroll(Posting& p, const Event& event) {
    const bool points = event.integerField(EventField::scrollWheelEventIsContinuous) == 1;
    std::int64_t lines[2];
    const std::uint32_t lineFields[2] = {EventField::scrollWheelEventDeltaAxis1,
                                         EventField::scrollWheelEventDeltaAxis2};
    const std::uint32_t pointFields[2] = {EventField::scrollWheelEventPointDeltaAxis1,
                                          EventField::scrollWheelEventPointDeltaAxis2};
    for (int axis = 0; axis < 2; ++axis) {
        if (points) {
            // Points add up until they make a line. If a line were 10 points, two scrolls of 6
            // would give no line with 6 kept, then one line with 2 kept. The cast cuts towards
            // zero, so upward and downward remainders behave alike.
            scrollPoints[axis] += event.doubleField(pointFields[axis]);
            lines[axis] = static_cast<std::int64_t>(scrollPoints[axis] / scrollPointsPerLine);
            scrollPoints[axis] -= static_cast<double>(lines[axis]) * scrollPointsPerLine;
        } else {
            lines[axis] = event.integerField(lineFields[axis]);
        }
    }
    const auto held = holdFlags(p, event.flags);
    // Up is button 4, down 5, left 6, right 7.
    const std::uint8_t buttons[2][2] = {{4, 5}, {6, 7}};
    for (int axis = 0; axis < 2; ++axis) {
        // With zero lines the choice of button does not matter, as the loop below does not run.
        const std::uint8_t button = buttons[axis][lines[axis] > 0 ? 0 : 1];
        // X has no amount for a scroll: each line is one press and release. The limit keeps a huge
        // value from flooding the server.
        for (std::int64_t i = 0; i < std::min<std::int64_t>(std::llabs(lines[axis]), 1000); ++i) {
            fake(p, XCB_BUTTON_PRESS, button, 0, 0, true);
            fake(p, XCB_BUTTON_RELEASE, button);
        }
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) release(p, *it);
}

void XEvents::State::postMedia(Posting& p, const Event& event) {
    // Other system events have no key here and are passed over without an error.
    if (!event.systemDefined || event.systemDefined->subtype != 8) return;
    const std::int64_t data = event.systemDefined->data1;
    // The upper 16 bits hold the key and the byte below them its state, 0xA for down. A `data1` of
    // 0x100A00 is key 16 pressed, sent as the key with symbol 0x1008ff14. Other states count as a
    // release.
    const std::int64_t key = (data >> 16) & 0xFFFF;
    const bool down = ((data >> 8) & 0xFF) == 0xA;
    const auto found =
        std::find_if(std::begin(mediaKeys), std::end(mediaKeys), [&](const auto& m) { return m.first == key; });
    const auto code = found == std::end(mediaKeys) ? std::nullopt : keys().keyOf(found->second);
    if (!code) refuse("this keyboard has no key for the media key " + std::to_string(key));
    if (down)
        press(p, *code, true);
    else
        release(p, *code, true);
}

std::shared_ptr<Listener> XEvents::State::currentListener() {
    std::lock_guard guard(listenerLock);
    return listener;
}

void XEvents::State::postLocked(const Event& event, bool toProcess) {
    // Expects `lock` to be held. These two checks throw directly and not through `refuse`.
    if (!x->usable()) throw EventNotPosted("the X display is gone");
    if (!xtest) throw EventNotPosted("the X display has no XTest extension to post events with");
    Posting p{.state = *this, .batch = ++batch, .listener = currentListener(), .report = event};
    // The moment to give back spare keys that have rested long enough. No timer does it, so
    // without another post they stay borrowed until the facility is destroyed.
    giveBackSpareKeys(false);
    if (event.isKeyboard())
        postKey(p, event);
    else if (event.isMouse())
        postMouse(p, event);
    else if (event.type == EventType::scrollWheel && toProcess)
        postScrollAt(p, event);
    else if (event.type == EventType::scrollWheel)
        postScroll(p, event);
    else if (event.type == EventType::systemDefined)
        postMedia(p, event);
    // Nothing sent (the release of typed text, whose strokes went with its press): nothing to wait for.
    if (p.faked == 0) return;
    if (p.listener) {
        // After the fake inputs, which the server takes up as it reads them.
        xcb_client_message_event_t marker{};
        marker.response_type = XCB_CLIENT_MESSAGE;
        marker.format = 32;
        marker.window = p.listener->marker();
        marker.type = markerAtom;
        marker.data.data32[0] = static_cast<std::uint32_t>(p.batch >> 32);
        marker.data.data32[1] = static_cast<std::uint32_t>(p.batch);
        // With an empty event mask the message goes to the client that made the window, which is
        // the listener's connection.
        xcb_send_event(x->get(), 0, marker.window, 0, reinterpret_cast<const char*>(&marker));
    }
    // Back once the server has carried the post out: what the apps are sent
    // of it comes before anything they are asked afterwards.
    std::free(xcb_get_input_focus_reply(x->get(), xcb_get_input_focus(x->get()), nullptr));
    // The server stamped the press before now: the wait for the next lone click counts from here.
    if (p.pressed) lastPress[*p.pressed] = timebase->now();
    // The round trip also shows whether the connection broke on the way. Without this check, a
    // post that was lost would look like one that succeeded.
    if (!x->usable()) throw EventNotPosted("the X display is gone");
    // Taken up by the app it went to before the post returns.
    const bool keys = event.isKeyboard() || event.type == EventType::systemDefined;
    // The outcome is ignored: the input has been sent by now, so there is nothing left to refuse.
    if (barrier) (void)barrier->settle(*x, keys ? XInputBarrier::Input::keyboard : XInputBarrier::Input::pointer);
}

void XEvents::State::bringForward(pid_t32 pid) {
    const auto active = x->cardinals(x->root(), activeAtom, XCB_ATOM_WINDOW);
    const auto pidOf = [&](xcb_window_t w) -> std::optional<std::int32_t> {
        const auto v = x->cardinals(w, pidAtom, XCB_ATOM_CARDINAL);
        if (v.empty()) return std::nullopt;
        return static_cast<std::int32_t>(v.front());
    };
    // A process that already has the active window keeps it, even if it has other windows above in
    // the stack.
    if (!active.empty() && active.front() != XCB_WINDOW_NONE && pidOf(active.front()) == pid) return;
    const auto stack = x->property(x->root(), stackingAtom, 1u << 20);
    const auto windows = stack ? XProperties::items32(*stack) : std::vector<std::uint32_t>{};
    std::optional<xcb_window_t> target;
    // The stacking list runs from the bottom up, so searching it backwards finds the topmost
    // window of the process.
    for (auto it = windows.rbegin(); it != windows.rend() && !target; ++it)
        if (pidOf(*it) == pid) target = *it;
    if (!target) refuse("process " + std::to_string(pid) + " has no window on this display to take the events");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *target;
    message.type = activeAtom;
    message.data.data32[0] = 2;  // from a pager: the person's own choice
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Window managers listen for such requests on the root, through the two substructure masks,
    // and not on the window itself.
    xcb_send_event(x->get(), 0, x->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(x->get());
    // The window manager says so on the root, which this connection watches.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(bringForwardSeconds);
    while (true) {
        // The property is what decides, not the event that woke the loop: another root property
        // may have changed, or another window become active.
        const auto now = x->cardinals(x->root(), activeAtom, XCB_ATOM_WINDOW);
        if (!now.empty() && now.front() == *target) return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !x->usable()) break;
        pollfd wait{.fd = xcb_get_file_descriptor(x->get()), .events = POLLIN, .revents = 0};
        (void)::poll(&wait, 1, static_cast<int>(left.count()));
        readEvents();
    }
    refuse("the window of process " + std::to_string(pid) + " could not be brought forward to take the events");
}

// --- The facility ------------------------------------------------------------

std::shared_ptr<XEvents> XEvents::open(const std::optional<std::string>& display, std::shared_ptr<Timebase> timebase,
                                       XEventsChoices choices, std::string* why) {
    auto x = XConnection::open(display, why);
    if (!x) return nullptr;
    auto state = std::make_shared<State>();
    state->display = display;
    state->timebase = std::move(timebase);
    state->choices = choices;
    xcb_connection_t* c = x->get();
    xcb_generic_error_t* error = nullptr;
    // The reply is used only to learn that XTest is there. Without it the object still opens, and
    // posting is what fails.
    auto* version = xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), &error);
    std::free(error);
    state->xtest = version != nullptr;
    std::free(version);
    std::string listen;
    if (!xinputOpcode(*x, &listen)) state->listenProblem = listen;
    // The assignments below go by position, so the order here and there must stay the same.
    static constexpr std::string_view names[] = {"_NET_ACTIVE_WINDOW",        "_NET_WM_PID",
                                                 "_NET_CLIENT_LIST_STACKING", "_LANTERNFLY_POSTED",
                                                 "_XSETTINGS_SETTINGS",       "_XSETTINGS_S0"};
    const auto atoms = x->atoms(names);
    state->activeAtom = atoms[0];
    state->pidAtom = atoms[1];
    state->stackingAtom = atoms[2];
    state->markerAtom = atoms[3];
    state->xsettingsAtom = atoms[4];
    state->selectionAtom = atoms[5];
    // The root's property changes (the active window, the resources' dpi) and its size.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // These are the events `readEvents` uses to drop the screen space and `bringForward` waits on.
    xcb_change_window_attributes(c, x->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    state->x = std::move(x);
    state->barrier = XInputBarrier::open(display);
    return std::shared_ptr<XEvents>(new XEvents(std::move(state)));
}

XEvents::XEvents(std::shared_ptr<State> state) : state_(std::move(state)) {}

XEvents::~XEvents() {
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard guard(state_->listenerLock);
        // Taken out under the lock but stopped outside it, so that no one waits for the lock while
        // the reader thread is being joined.
        listener = std::move(state_->listener);
    }
    if (listener) listener->stop();
    std::lock_guard guard(state_->lock);
    // Gives the desktop back as it was: no key or button left down, and no borrowed key still
    // carrying a symbol.
    if (state_->x->usable()) {
        state_->releaseHeld();
        state_->giveBackSpareKeys(true);
    }
}

std::optional<EventSource> XEvents::createEventSource(std::int32_t stateID) { return EventSource{.stateID = stateID}; }

void XEvents::post(EventTapLocation, const Event& event) {
    std::lock_guard guard(state_->lock);
    state_->postLocked(event);
}

void XEvents::postToPid(pid_t32 pid, const Event& event) {
    std::lock_guard guard(state_->lock);
    // One hold of the lock covers both steps, so no other post can come between bringing the
    // window forward and sending it the event.
    if (!state_->x->usable()) throw EventNotPosted("the X display is gone");
    state_->bringForward(pid);
    state_->postLocked(event, true);
}

bool XEvents::preflightPostEventAccess() { return !cannotPost(); }

bool XEvents::requestPostEventAccess() { return !cannotPost(); }

namespace {

// Whether the server still answers: a round trip finds a connection that broke.
bool answers(const XConnection& x) {
    // A broken connection may go unnoticed until something is asked of it. The reply itself does
    // not matter.
    std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    return x.usable();
}

}  // namespace

std::optional<std::string> XEvents::cannotPost() const {
    if (!answers(*state_->x)) return "the X display is gone";
    if (!state_->xtest) return "the X display has no XTest extension to post events with";
    return std::nullopt;
}

std::optional<std::string> XEvents::cannotListen() const {
    if (!answers(*state_->x)) return "the X display is gone";
    return state_->listenProblem;
}

Point XEvents::pointerLocation() {
    std::lock_guard guard(state_->lock);
    auto* reply =
        xcb_query_pointer_reply(state_->x->get(), xcb_query_pointer(state_->x->get(), state_->x->root()), nullptr);
    if (!reply) return {};
    const auto rootX = reply->root_x, rootY = reply->root_y;
    std::free(reply);
    if (!state_->x->usable()) return {};
    // `screenSpace` refuses by throwing, which makes sense for a post but not for a question, so a
    // failure gives the origin.
    try {
        return state_->screenSpace().point(rootX, rootY);
    } catch (const EventNotPosted&) {
        return {};
    }
}

std::uint64_t XEvents::flagsState(std::int32_t) {
    auto* reply =
        xcb_query_pointer_reply(state_->x->get(), xcb_query_pointer(state_->x->get(), state_->x->root()), nullptr);
    if (!reply) return 0;
    const std::uint16_t mask = reply->mask;
    std::free(reply);
    std::uint64_t flags = 0;
    // Taken from the modifier state of the whole display, the person's keys included. Mod4 is
    // Command and Control is Control, whatever `commandOnSuper` says.
    if (mask & XCB_MOD_MASK_SHIFT) flags |= EventFlags::shift;
    if (mask & XCB_MOD_MASK_LOCK) flags |= EventFlags::alphaShift;
    if (mask & XCB_MOD_MASK_CONTROL) flags |= EventFlags::control;
    if (mask & XCB_MOD_MASK_1) flags |= EventFlags::option;
    if (mask & XCB_MOD_MASK_4) flags |= EventFlags::command;
    return flags;
}

bool XEvents::keyState(std::int32_t, std::uint16_t keyCode) {
    std::optional<xcb_keycode_t> code;
    {
        // The lock covers the keymap lookup alone; the query after it touches no shared state of
        // this object.
        std::lock_guard guard(state_->lock);
        try {
            code = state_->keyOfMac(keyCode);
        } catch (const EventNotPosted&) {
            return false;
        }
    }
    if (!code) return false;
    auto* reply = xcb_query_keymap_reply(state_->x->get(), xcb_query_keymap(state_->x->get()), nullptr);
    if (!reply) return false;
    // The reply has one bit for each key code: code 38 is bit 6 of byte 4.
    const bool down = reply->keys[*code / 8] & (1u << (*code % 8));
    std::free(reply);
    return down;
}

std::shared_ptr<EventTap> XEvents::createListenOnlyTap(EventTapLocation, std::uint64_t mask,
                                                       EventTap::Callback callback) {
    if (!callback || cannotListen()) return nullptr;
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard guard(state_->listenerLock);
        // The reader thread starts with the first tap and is shared by later ones. Holding the
        // lock meanwhile keeps two callers from starting one each. A failed start leaves the
        // pointer null, so the next call tries again.
        if (!state_->listener) {
            xcb_window_t marker = XCB_WINDOW_NONE;
            state_->listener = Listener::start(state_->display, &marker, nullptr);
        }
        listener = state_->listener;
    }
    if (!listener) return nullptr;
    auto tap = listener->addTap(mask, std::move(callback));
    return std::make_shared<XTap>(listener, tap);
}

std::size_t XEvents::postsInFlight() const {
    const auto listener = state_->currentListener();
    return listener ? listener->inFlight() : 0;
}

}  // namespace ToviPlatform::Linux
