/*
 * Provides the program's pasteboards: the general one stands for the X CLIPBOARD selection, the
 * named ones live in this process's memory. XClipboard uses two connections: callers read and
 * count changes on one under askLock_, while a thread answers other clients on the other. While
 * this program owns the selection, reads come from board_; otherwise they are converted from the
 * owner's targets, whose list is kept until the change count moves. Writes fill board_ and then
 * claim the selection. At the end handOver must run before stop, since the serving thread has to
 * answer the clipboard manager.
 */
#include "ToviPlatform/Linux/XPasteboard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "ToviPlatform/Linux/SelectionData.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

using Clock = std::chrono::steady_clock;

// Made at the first call; the language makes that initialisation happen once even when two threads
// arrive together.
const Logger& logger() {
    static const Logger log("Tovi", "clipboard");
    return log;
}

// The bytes of one piece of a transfer, and the most a property is given at once.
constexpr std::size_t pieceBytes = 256u << 10;
// Transfers in pieces served at once, at most, and how long one may stand still.
constexpr std::size_t transfersAtOnce = 32;
// Measured from the last piece sent, not from the start, so a long transfer lives on as long as
// its requestor keeps taking pieces.
constexpr auto transferGuard = std::chrono::seconds(10);

// What one board holds, edited as a Mac's board is.
struct BoardItems {
    std::vector<PasteboardItem> items;
    // Writes go to the first item, which is made if the board is empty. A type already there keeps
    // its place and only its bytes change, so the order in which types were first set is the order
    // types() reports.
    void set(std::string_view type, std::string bytes) {
        if (items.empty()) items.emplace_back();
        auto& entries = items.front().entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == type; });
        if (it != entries.end())
            it->second = std::move(bytes);
        else
            entries.emplace_back(std::string(type), std::move(bytes));
    }
    // An item past the end gives an empty list rather than an error, and data() below gives
    // nullopt in the same case.
    [[nodiscard]] std::vector<std::string> types(std::size_t item) const {
        std::vector<std::string> out;
        if (item < items.size())
            for (const auto& [type, bytes] : items[item].entries) out.push_back(type);
        return out;
    }
    [[nodiscard]] std::optional<std::string> data(std::size_t item, std::string_view type) const {
        if (item >= items.size()) return std::nullopt;
        if (const auto* d = items[item].data(type)) return *d;
        return std::nullopt;
    }
};

// A board without any server behind it: one mutex guards the items and the count, and every change
// raises the count by one. The mutex is not recursive, so string() and setString() leave the
// locking to the methods they call.
class MemoryPasteboard : public Pasteboard {
public:
    std::int64_t changeCount() override {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }
    std::int64_t clearContents() override {
        std::lock_guard<std::mutex> guard(lock_);
        board_.items.clear();
        return ++count_;
    }
    std::size_t itemCount() override {
        std::lock_guard<std::mutex> guard(lock_);
        return board_.items.size();
    }
    std::vector<std::string> types(std::size_t item) override {
        std::lock_guard<std::mutex> guard(lock_);
        return board_.types(item);
    }
    std::optional<std::string> data(std::size_t item, std::string_view type) override {
        std::lock_guard<std::mutex> guard(lock_);
        return board_.data(item, type);
    }
    bool setData(std::string_view type, std::string bytes) override {
        std::lock_guard<std::mutex> guard(lock_);
        board_.set(type, std::move(bytes));
        ++count_;
        return true;
    }
    bool setString(std::string_view text, std::string_view type) override {
        return setData(type, Text::sanitizeUTF8(text));
    }
    // Appends to what the board holds; a caller that wants only these items clears the board
    // first. The count rises by one however many items come, even for an empty list.
    bool writeItems(const std::vector<PasteboardItem>& items) override {
        std::lock_guard<std::mutex> guard(lock_);
        board_.items.insert(board_.items.end(), items.begin(), items.end());
        ++count_;
        return true;
    }
    std::optional<std::string> string() override { return data(0, PasteboardType::string); }

private:
    std::mutex lock_;
    BoardItems board_;
    std::int64_t count_ = 0;
};

// An input-only window of one pixel outside the screen, which is not mapped here. It serves as an
// address: something to own a selection, hold properties and receive their notices. An input-only
// window must have depth 0, which XCB_COPY_FROM_PARENT gives.
xcb_window_t makeWindow(const XConnection& x, std::uint32_t events) {
    const xcb_window_t window = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(x.get());
    return window;
}

// Reads a whole property in steps, deleting it; none when it is gone or larger than `limit`.
std::optional<XProperties::Value> takeProperty(const XConnection& x, xcb_window_t window, xcb_atom_t property,
                                               std::size_t limit) {
    XProperties::Value value;
    std::uint32_t offset = 0;  // in 32-bit units
    for (;;) {
        // The request leaves the property in place (delete is 0), since later steps still have to
        // read it. Offset and length count 32-bit units: a property of 600 KiB is read as 256, 256
        // and 88 KiB at offsets 0, 65536 and 131072.
        auto cookie = xcb_get_property(x.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, pieceBytes / 4);
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(x.get(), cookie, &error);
        std::free(error);
        // A type of NONE is how the server says that the property does not exist.
        if (!reply || reply->type == XCB_ATOM_NONE) {
            std::free(reply);
            return std::nullopt;
        }
        value.type = reply->type;
        value.format = reply->format;
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
        const bool more = reply->bytes_after > 0;
        // Checked before appending, so the value held here does not grow past the limit. The
        // property is still deleted, so that it does not stay on the window.
        if (value.bytes.size() + length > limit) {
            std::free(reply);
            xcb_delete_property(x.get(), window, property);
            return std::nullopt;
        }
        value.bytes.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
        std::free(reply);
        if (!more) break;
        // When more bytes follow, the step was a full one, so its length divides by four without a
        // rest.
        offset += static_cast<std::uint32_t>(length / 4);
    }
    // Deleted only once all is read: under ICCCM the deletion tells the sender that the value was
    // taken, and in an INCR transfer it calls for the next piece. The flush sends it out before
    // the caller starts to wait.
    xcb_delete_property(x.get(), window, property);
    xcb_flush(x.get());
    return value;
}

}  // namespace

// Gives a fresh, empty board at each call; XPasteboards::named is what makes one name lead to one
// board.
std::shared_ptr<Pasteboard> makeMemoryPasteboard() { return std::make_shared<MemoryPasteboard>(); }

// ---------------------------------------------------------------- the CLIPBOARD

class XClipboard : public Pasteboard, public std::enable_shared_from_this<XClipboard> {
public:
    XClipboard(const XPasteboardChoices& choices, std::unique_ptr<XConnection> serve, std::unique_ptr<XConnection> ask);
    ~XClipboard() override;

    std::int64_t changeCount() override;
    std::int64_t clearContents() override;
    std::size_t itemCount() override;
    std::vector<std::string> types(std::size_t item) override;
    std::optional<std::string> data(std::size_t item, std::string_view type) override;
    bool setData(std::string_view type, std::string bytes) override;
    bool setString(std::string_view text, std::string_view type) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    std::optional<std::string> string() override { return data(0, PasteboardType::string); }

    // Hands what the board holds to the clipboard manager, if it still owns the selection.
    void handOver();
    void stop();

private:
    struct Transfer {
        xcb_window_t requestor = 0;
        xcb_atom_t property = 0;
        xcb_atom_t type = 0;
        std::string bytes;
        std::size_t sent = 0;
        bool finished = false;  // the empty piece went
        // Set when the transfer is made and again at each piece; serveLoop compares it with
        // transferGuard.
        Clock::time_point touched;
    };
    // What another owner offers now: its targets' names, read once per change.
    struct Offer {
        // No real count is -1, so the first comparison in offerLocked fails and the targets are
        // read.
        std::int64_t count = -1;
        std::vector<std::string> targets;
        // Stays empty when the owner offers no text/uri-list or does not hand it over.
        std::optional<std::vector<std::string>> files;
    };

    [[nodiscard]] xcb_atom_t atom(std::string_view name);
    [[nodiscard]] std::string nameOfAtom(xcb_atom_t atom);
    // The ask connection's events: XFixes' owner changes are counted, the rest given back.
    void countChangesLocked();
    // Forgets the notices of `property` heard so far.
    void dropNoticesLocked(xcb_atom_t property);
    [[nodiscard]] bool isOwnerChange(const xcb_generic_event_t* event) const;
    [[nodiscard]] std::optional<xcb_timestamp_t> serverTimeLocked();
    [[nodiscard]] bool ownLocked();
    [[nodiscard]] const Offer& offerLocked();
    [[nodiscard]] std::optional<std::string> convertLocked(std::string_view target);
    // Gives the first event `wanted` accepts, which the caller must free, or null on timeout, a
    // broken connection or a change of owner. `ownerChanged` is set but not cleared here, so it
    // carries over from one wait to the next within a conversion.
    [[nodiscard]] xcb_generic_event_t* waitLocked(const std::function<bool(const xcb_generic_event_t*)>& wanted,
                                                  Clock::time_point until, bool& ownerChanged);
    // Serving, on the serving thread.
    void serveLoop();
    void answer(const xcb_selection_request_event_t& request);
    [[nodiscard]] std::optional<std::pair<xcb_atom_t, std::string>> convertedLocked(xcb_atom_t target);
    void sendPiece(Transfer& transfer);
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property);

    XPasteboardChoices choices_;
    // The serving thread waits on this connection, but callers also send on it: the claim in
    // ownLocked and the request in handOver.
    std::unique_ptr<XConnection> serve_;  // owns the selection, answers requests (its thread)
    std::unique_ptr<XConnection> ask_;    // reads and counts (the callers', under askLock_)
    xcb_window_t serveWindow_ = 0, askWindow_ = 0;
    // Zero means there is no XFixes, and isOwnerChange then accepts nothing.
    std::uint8_t fixesEvent_ = 0;
    // Innermost of the three locks. The order is askLock_, lock_, atomLock_, and no method takes
    // an earlier one while holding a later one.
    std::mutex atomLock_;
    // The two maps cache both directions. An atom keeps its name as long as the server runs, so
    // entries need no expiry.
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    std::map<xcb_atom_t, std::string> names_;

    // Held through whole conversions, which can wait for another client. The serving thread does
    // not take it, so requests are still answered while a caller waits.
    std::mutex askLock_;                      // the ask connection and the offer
    std::vector<xcb_generic_event_t*> held_;  // events a wait passed over, for the next one
    Offer offer_;

    // Shared by the callers and the serving thread. Methods here let go of it before they wait for
    // another client.
    std::mutex lock_;  // what follows
    BoardItems board_;
    // What this program last learnt about the ownership: ownLocked sets it, and either a
    // SelectionClear on the serving thread or an XFixes notice on a caller's thread takes it back.
    bool owning_ = false;
    xcb_timestamp_t ownedAt_ = 0;
    std::int64_t count_ = 0;
    std::vector<Transfer> transfers_;
    // saving_ is true while handOver waits: it keeps the serving loop on its short timeout and
    // changes what a wake-up does there. saved_ is the condition savedSignal_ reports.
    bool saving_ = false, saved_ = false;
    std::condition_variable savedSignal_;

    // An eventfd that the serving thread polls beside its connection; stop() writes to it to end
    // the loop.
    int wake_ = -1;
    std::thread thread_;
};

XClipboard::XClipboard(const XPasteboardChoices& choices, std::unique_ptr<XConnection> serve,
                       std::unique_ptr<XConnection> ask)
    : choices_(choices), serve_(std::move(serve)), ask_(std::move(ask)) {
    // Both windows need property notices: the asking one for the server's time and the pieces of
    // INCR transfers, the serving one as the window that owns the selection.
    serveWindow_ = makeWindow(*serve_, XCB_EVENT_MASK_PROPERTY_CHANGE);
    askWindow_ = makeWindow(*ask_, XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_connection_t* c = ask_->get();
    // XFixes wants the client to state its version before it uses anything else of the extension.
    // The answer itself is not needed.
    auto version = xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr);
    std::free(version);
    if (const auto* fixes = xcb_get_extension_data(c, &xcb_xfixes_id); fixes && fixes->present) {
        // The server assigns extension event numbers at run time, so the number is the extension's
        // base plus the offset of this event.
        fixesEvent_ = static_cast<std::uint8_t>(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(c, askWindow_, atom("CLIPBOARD"),
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Taken by the server before the board is used: no change of owner after it goes untold.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    } else {
        logger().notice("the display has no XFixes: another program's copies are not counted");
    }
    // Non-blocking, so that the read in serveLoop cannot hold up the thread.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because the loop uses the serving connection, the window and wake_ from its
    // first pass.
    thread_ = std::thread([this] { serveLoop(); });
}

XClipboard::~XClipboard() {
    // The thread must be gone before the rest is taken down, as it polls wake_ and uses the
    // members. After it, the held events have no other owner and are freed here.
    stop();
    for (auto* event : held_) std::free(event);
    if (wake_ >= 0) ::close(wake_);
}

void XClipboard::stop() {
    // A second call finds nothing to join and returns. That happens in normal use: XPasteboards
    // stops the board, and the destructor stops it again.
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
    thread_.join();
}

// The server is asked without atomLock_ held, so a round trip does not block other lookups. Two
// threads may then ask for the same name; the server gives both the same atom, and emplace keeps
// the first entry.
xcb_atom_t XClipboard::atom(std::string_view name) {
    {
        std::lock_guard<std::mutex> guard(atomLock_);
        if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    }
    const xcb_atom_t made = ask_->atom(name);
    std::lock_guard<std::mutex> guard(atomLock_);
    atoms_.emplace(std::string(name), made);
    names_.emplace(made, std::string(name));
    return made;
}

// Works like atom() in the other direction and fills both maps. It also runs on the serving
// thread, with lock_ held, and uses the asking connection there; xcb allows calls on one
// connection from several threads.
std::string XClipboard::nameOfAtom(xcb_atom_t a) {
    {
        std::lock_guard<std::mutex> guard(atomLock_);
        if (auto it = names_.find(a); it != names_.end()) return it->second;
    }
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_atom_name_reply(ask_->get(), xcb_get_atom_name(ask_->get(), a), &error);
    std::free(error);
    std::string name;
    if (reply) {
        name = Text::sanitizeUTF8(std::string_view(xcb_get_atom_name_name(reply),
                                                   static_cast<std::size_t>(xcb_get_atom_name_name_length(reply))));
        std::free(reply);
    }
    std::lock_guard<std::mutex> guard(atomLock_);
    names_.emplace(a, name);
    atoms_.emplace(name, a);
    return name;
}

bool XClipboard::isOwnerChange(const xcb_generic_event_t* event) const {
    // The top bit of response_type marks events sent with SendEvent, so it is masked off before
    // comparing.
    return fixesEvent_ != 0 && (event->response_type & 0x7f) == fixesEvent_;
}

// Called before a conversion, so that a notice left over from an earlier transfer is not taken for
// a piece of the new one. What has already arrived is first drawn into held_, where the notices of
// this property are freed and the rest stays, including owner changes that are still to be
// counted.
void XClipboard::dropNoticesLocked(xcb_atom_t property) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(ask_->get())) held_.push_back(event);
    std::erase_if(held_, [&](xcb_generic_event_t* e) {
        const bool notice = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                            reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom == property;
        if (notice) std::free(e);
        return notice;
    });
}

void XClipboard::countChangesLocked() {
    // A round trip: every change the server made before it has reached this connection.
    xcb_connection_t* c = ask_->get();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Events that are not owner changes go back to held_ in the order they came, for a later wait
    // to find.
    std::vector<xcb_generic_event_t*> kept;
    const auto take = [&](xcb_generic_event_t* event) {
        if (!isOwnerChange(event)) {
            kept.push_back(event);
            return;
        }
        const auto* change = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        // This board's own changes are counted as it makes them.
        if (change->owner != serveWindow_) {
            std::lock_guard<std::mutex> guard(lock_);
            ++count_;
            // Another client has taken the selection, so this board's items are out of date and
            // reads must turn to the new owner. A notice without a new owner is counted but leaves
            // the items as they are.
            if (owning_ && change->owner != XCB_WINDOW_NONE) {
                owning_ = false;
                board_.items.clear();
            }
        }
        std::free(event);
    };
    // The held events arrived before those still queued, so they are looked at first.
    for (auto* event : held_) take(event);
    held_.clear();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) take(event);
    held_ = std::move(kept);
}

std::int64_t XClipboard::changeCount() {
    // Counting first makes the number current: copies made by other programs since the last call
    // are added before it is read.
    std::lock_guard<std::mutex> asking(askLock_);
    countChangesLocked();
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}

xcb_generic_event_t* XClipboard::waitLocked(const std::function<bool(const xcb_generic_event_t*)>& wanted,
                                            Clock::time_point until, bool& ownerChanged) {
    xcb_connection_t* c = ask_->get();
    // An event passed over by an earlier wait may be the one wanted now, so held_ is searched
    // before the connection is read.
    for (auto it = held_.begin(); it != held_.end(); ++it)
        if (wanted(*it)) {
            auto* event = *it;
            held_.erase(it);
            return event;
        }
    for (;;) {
        // The queue is emptied before the clock is looked at, so an event that has already arrived
        // is found even when the time is up.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if (wanted(event)) return event;
            if (isOwnerChange(event)) ownerChanged = true;
            // Passed-over events are kept, not dropped: an owner change among them still has to be
            // counted by countChangesLocked.
            held_.push_back(event);
        }
        if (xcb_connection_has_error(c)) return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // After a change of owner the answer may not come at all, so the wait ends early instead
        // of running to its limit.
        if (left <= 0 || ownerChanged) return nullptr;
        pollfd wait{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0};
        (void)::poll(&wait, 1, static_cast<int>(left));
    }
}

std::optional<xcb_timestamp_t> XClipboard::serverTimeLocked() {
    // A property appended to, which tells the server's time in its notice (ICCCM).
    const xcb_atom_t stamp = atom("TOVI_TIMESTAMP");
    // Appending zero bytes leaves the property's contents as they were but still raises a
    // PropertyNotify, whose time field is what is wanted.
    xcb_change_property(ask_->get(), XCB_PROP_MODE_APPEND, askWindow_, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(ask_->get());
    bool changed = false;
    auto* event = waitLocked(
        [&](const xcb_generic_event_t* e) {
            return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                   reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom == stamp;
        },
        Clock::now() + std::chrono::milliseconds(static_cast<long>(choices_.answerSeconds * 1000)), changed);
    if (!event) return std::nullopt;
    const auto time = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
    std::free(event);
    return time;
}

bool XClipboard::ownLocked() {
    // ICCCM asks for a real server time here, not CurrentTime. The same time is kept in ownedAt_,
    // against which requests and SelectionClear events are later judged.
    const auto time = serverTimeLocked();
    if (!time) return false;
    // Set by the serving connection: the server sends the requests to the client that set it.
    xcb_connection_t* c = serve_->get();
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    xcb_set_selection_owner(c, serveWindow_, clipboard, *time);
    // Setting an owner has no reply, and the server ignores a claim older than the last change of
    // the selection. Reading the owner back is how success is known.
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owned = reply && reply->owner == serveWindow_;
    std::free(reply);
    std::lock_guard<std::mutex> guard(lock_);
    owning_ = owned;
    ownedAt_ = *time;
    return owned;
}

// Returns a reference into offer_, which stays valid only while the caller holds askLock_ and does
// not call this again.
const XClipboard::Offer& XClipboard::offerLocked() {
    countChangesLocked();
    std::int64_t now = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        now = count_;
    }
    // Same count, same owner's content: the targets are not asked for again. Any counted change,
    // this board's own included, makes the list stale.
    if (offer_.count == now) return offer_;
    // The count is stored before the targets are asked for, so an owner that does not answer is
    // not asked again until the next change; the offer stays empty meanwhile.
    offer_ = Offer{.count = now, .targets = {}, .files = std::nullopt};
    if (const auto list = convertLocked("TARGETS")) {
        XProperties::Value value{.type = XCB_ATOM_ATOM, .format = 32, .bytes = *list};
        for (const auto a : XProperties::items32(value))
            if (a != XCB_ATOM_NONE) offer_.targets.push_back(nameOfAtom(a));
    }
    // The file list is read at once because itemCount and types need its length, not just the
    // knowledge that it is offered.
    if (std::find(offer_.targets.begin(), offer_.targets.end(), "text/uri-list") != offer_.targets.end())
        if (const auto list = convertLocked("text/uri-list")) offer_.files = SelectionData::uriList(*list);
    return offer_;
}

// Asks the owner for one target: it writes its answer to a property of askWindow_ and sends a
// SelectionNotify, and takeProperty then collects the value. A value of type INCR only announces a
// transfer, whose pieces are gathered in the loop below. Gives nullopt on refusal, timeout, a lost
// owner or too many bytes.
std::optional<std::string> XClipboard::convertLocked(std::string_view target) {
    xcb_connection_t* c = ask_->get();
    const xcb_atom_t clipboard = atom("CLIPBOARD"), property = atom("TOVI_SELECTION"), wanted = atom(target);
    const xcb_atom_t incr = atom("INCR");
    dropNoticesLocked(property);
    xcb_delete_property(c, askWindow_, property);
    xcb_convert_selection(c, askWindow_, clipboard, wanted, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto guard = std::chrono::milliseconds(static_cast<long>(choices_.answerSeconds * 1000));
    bool ownerChanged = false;
    auto* answered = waitLocked(
        [&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            // The target is compared too, so a late answer to an earlier request for another
            // target is passed over.
            return n->requestor == askWindow_ && n->selection == clipboard && n->target == wanted;
        },
        Clock::now() + guard, ownerChanged);
    if (!answered) {
        logger().notice("the clipboard's owner did not hand over " + std::string(target) + " in time");
        return std::nullopt;
    }
    // ICCCM has the owner refuse by naming no property.
    const bool refused = reinterpret_cast<const xcb_selection_notify_event_t*>(answered)->property == XCB_ATOM_NONE;
    std::free(answered);
    if (refused) return std::nullopt;
    // For an INCR answer this also deletes the announcement, which is the signal for the owner to
    // send its first piece.
    auto value = takeProperty(*ask_, askWindow_, property, choices_.readLimit);
    if (!value) {
        logger().notice("the clipboard's " + std::string(target) + " was gone or too large to read");
        return std::nullopt;
    }
    if (value->type != incr) return std::move(value->bytes);
    // In pieces: each new value of the property is the next one, an empty one the end. A
    // notice that finds no property (the announcement's own) is no piece.
    SelectionData::Pieces pieces(choices_.readLimit);
    // The announcement holds the owner's estimate of the whole size, a lower bound under ICCCM.
    if (const auto size = XProperties::items32(*value); !size.empty()) pieces.announce(size.front());
    while (!pieces.done() && !pieces.spoilt()) {
        auto* piece = waitLocked(
            [&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                // Only new values count: the deletions made here raise notices of the same
                // property as well.
                return n->window == askWindow_ && n->atom == property && n->state == XCB_PROPERTY_NEW_VALUE;
            },
            Clock::now() + guard, ownerChanged);
        if (!piece) {
            logger().notice(ownerChanged
                                ? "the clipboard's owner went away in the middle of handing over " + std::string(target)
                                : "the clipboard's owner stopped in the middle of handing over " + std::string(target));
            xcb_delete_property(c, askWindow_, property);
            xcb_flush(c);
            return std::nullopt;
        }
        std::free(piece);
        const auto next = takeProperty(*ask_, askWindow_, property, choices_.readLimit);
        if (next) pieces.add(next->type, next->bytes);
    }
    auto bytes = std::move(pieces).bytes();
    if (!bytes) logger().notice("the clipboard's " + std::string(target) + " was larger than this board reads");
    return bytes;
}

std::size_t XClipboard::itemCount() {
    {
        std::lock_guard<std::mutex> asking(askLock_);
        countChangesLocked();
        std::unique_lock<std::mutex> guard(lock_);
        // While this program owns the selection the board answers directly. Both locks end with
        // the block, because offerLocked below takes lock_ itself and the mutexes are not
        // recursive.
        if (owning_) return board_.items.size();
    }
    std::lock_guard<std::mutex> asking(askLock_);
    const auto& offer = offerLocked();
    std::size_t count = 0;
    for (const auto& target : offer.targets)
        if (SelectionData::pasteboardTypeOf(target)) count = 1;
    // Files count as one item each, other data as a single one: text with a list of three files
    // gives 3, text alone gives 1, and an offer of unknown targets gives 0.
    if (offer.files && offer.files->size() > count) count = offer.files->size();
    return count;
}

std::vector<std::string> XClipboard::types(std::size_t item) {
    {
        std::lock_guard<std::mutex> asking(askLock_);
        countChangesLocked();
        std::lock_guard<std::mutex> guard(lock_);
        if (owning_) return board_.types(item);
    }
    std::lock_guard<std::mutex> asking(askLock_);
    const auto& offer = offerLocked();
    std::vector<std::string> out;
    // Several targets can stand for one pasteboard type, so a type is listed once, at the place of
    // its first target.
    const auto add = [&](std::string type) {
        if (std::find(out.begin(), out.end(), type) == out.end()) out.push_back(std::move(type));
    };
    if (item == 0) {
        for (const auto& target : offer.targets)
            if (auto type = SelectionData::pasteboardTypeOf(target)) add(std::move(*type));
    } else if (offer.files && item < offer.files->size()) {
        // X offers one set of targets for the whole selection. Only the file list divides into
        // items, so items after the first carry nothing but their file URL.
        add(std::string(PasteboardType::fileURL));
    }
    return out;
}

std::optional<std::string> XClipboard::data(std::size_t item, std::string_view type) {
    {
        std::lock_guard<std::mutex> asking(askLock_);
        countChangesLocked();
        std::lock_guard<std::mutex> guard(lock_);
        if (owning_) return board_.data(item, type);
    }
    std::lock_guard<std::mutex> asking(askLock_);
    const auto& offer = offerLocked();
    // File URLs come from the list already read with the offer, so no further request is made.
    if (type == PasteboardType::fileURL) {
        if (offer.files && item < offer.files->size()) return (*offer.files)[item];
        return std::nullopt;
    }
    if (item != 0) return std::nullopt;
    // Targets are tried in the order targetsOf gives, and the first one the owner offers decides:
    // if it is then refused or unreadable the result is nullopt, and the others are not tried.
    for (const auto target : SelectionData::targetsOf(type)) {
        if (std::find(offer.targets.begin(), offer.targets.end(), target) == offer.targets.end()) continue;
        auto bytes = convertLocked(target);
        if (!bytes) return std::nullopt;
        if (type == PasteboardType::string) return SelectionData::text(target, *bytes);
        // The bytes come from another program, so what claims to be a PNG is checked before it is
        // handed on.
        if (type == PasteboardType::png && !SelectionData::looksLikePNG(*bytes)) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

std::int64_t XClipboard::clearContents() {
    std::lock_guard<std::mutex> asking(askLock_);
    // Changes made by others are counted before this one, so the number returned lies above every
    // change known up to here.
    countChangesLocked();
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The empty board then claims the selection, which removes the former owner's content from
        // the clipboard as well.
        board_.items.clear();
    }
    (void)ownLocked();
    std::lock_guard<std::mutex> guard(lock_);
    return ++count_;
}

bool XClipboard::setData(std::string_view type, std::string bytes) {
    std::lock_guard<std::mutex> asking(askLock_);
    countChangesLocked();
    {
        std::lock_guard<std::mutex> guard(lock_);
        // What another client held is not this board's to add to.
        if (!owning_) board_.items.clear();
        // The items are in place before ownLocked turns owning_ on. lock_ is released in between,
        // because ownLocked waits for the server and then takes lock_ itself.
        board_.set(type, std::move(bytes));
    }
    const bool owned = ownLocked();
    std::lock_guard<std::mutex> guard(lock_);
    ++count_;
    // Without the selection nobody would be served these bytes, and reads go to the real owner, so
    // they are not kept. The count has risen all the same.
    if (!owned) board_.items.clear();
    return owned;
}

bool XClipboard::setString(std::string_view text, std::string_view type) {
    return setData(type, Text::sanitizeUTF8(text));
}

bool XClipboard::writeItems(const std::vector<PasteboardItem>& items) {
    std::lock_guard<std::mutex> asking(askLock_);
    countChangesLocked();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!owning_) board_.items.clear();
        // While this program still owns the selection, the new items join those already there;
        // setData by contrast works on the first item only.
        board_.items.insert(board_.items.end(), items.begin(), items.end());
    }
    const bool owned = ownLocked();
    std::lock_guard<std::mutex> guard(lock_);
    ++count_;
    if (!owned) board_.items.clear();
    return owned;
}

// ---------------------------------------------------------------- serving

std::optional<std::pair<xcb_atom_t, std::string>> XClipboard::convertedLocked(xcb_atom_t target) {
    // Called with lock_ held. A result means the target can be served; answer() uses this both to
    // convert and to decide which targets to list.
    const std::string name = nameOfAtom(target);
    if (board_.items.empty()) return std::nullopt;
    // The one target that gathers from all items, since a file list is one value on X. The other
    // targets below look at the first item only.
    if (name == "text/uri-list") {
        std::vector<std::string> urls;
        for (const auto& item : board_.items)
            if (const auto* url = item.data(PasteboardType::fileURL)) urls.push_back(*url);
        if (urls.empty()) return std::nullopt;
        return std::make_pair(target, SelectionData::uriListOf(urls));
    }
    const auto type = SelectionData::pasteboardTypeOf(name);
    if (!type) return std::nullopt;
    const auto* bytes = board_.items.front().data(*type);
    if (!bytes) return std::nullopt;
    if (name == "STRING" || name == "text/plain") {
        // ISO 8859-1 only when every character has a byte there.
        std::string latin;
        // For example é (U+00E9) becomes the single byte E9, while € (U+20AC) lies above FF and
        // refuses the whole conversion rather than losing a character.
        for (const char32_t c : Text::scalars(*bytes)) {
            if (c > 0xFF) return std::nullopt;
            latin.push_back(static_cast<char>(c));
        }
        // The type is returned with the bytes because the requestor reads the encoding from it:
        // STRING means ISO 8859-1.
        return std::make_pair(name == "STRING" ? xcb_atom_t{XCB_ATOM_STRING} : target, latin);
    }
    return std::make_pair(target, *bytes);
}

// Ends a request: `property` names where the answer lies, and NONE means refused. On success the
// property must be written before this call, as the requestor may read it as soon as the notice
// arrives. The other fields repeat the request, so the requestor can match them.
void XClipboard::notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t reply{};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = request.time;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    xcb_send_event(serve_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&reply));
    xcb_flush(serve_->get());
}

// Answers one request on the serving thread. lock_ is held while the board is read, then released
// before the reply is sent, so each branch copies or moves what it needs out of the shared state
// first.
void XClipboard::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = serve_->get();
    // An old client names no property: the target is the property (ICCCM).
    const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    std::unique_lock<std::mutex> guard(lock_);
    // A request timed before the ownership began was meant for an earlier owner: with ownedAt_ at
    // 500, one from 400 is refused. CurrentTime carries no moment to compare and is accepted.
    const bool ours =
        owning_ && request.owner == serveWindow_ && (request.time == XCB_CURRENT_TIME || request.time >= ownedAt_);
    if (!ours) {
        guard.unlock();
        notify(request, XCB_ATOM_NONE);
        return;
    }
    const std::string target = nameOfAtom(request.target);
    if (target == "TARGETS") {
        std::vector<xcb_atom_t> list{request.target, atom("TIMESTAMP"), atom("SAVE_TARGETS")};
        std::vector<std::string_view> offered;
        for (const auto& item : board_.items)
            for (const auto& [type, bytes] : item.entries)
                for (const auto t : SelectionData::targetsOf(type))
                    if (std::find(offered.begin(), offered.end(), t) == offered.end()) offered.push_back(t);
        // A type on the board may not fit each of its targets, so only those that convert now are
        // listed: text containing € is offered without STRING.
        for (const auto t : offered)
            if (convertedLocked(atom(t))) list.push_back(atom(t));
        guard.unlock();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        notify(request, property);
        return;
    }
    if (target == "TIMESTAMP") {
        // Copied under the lock, since ownLocked can change ownedAt_ from a caller's thread.
        const std::uint32_t at = ownedAt_;
        guard.unlock();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &at);
        notify(request, property);
        return;
    }
    auto converted = convertedLocked(request.target);
    if (!converted) {
        guard.unlock();
        notify(request, XCB_ATOM_NONE);
        return;
    }
    // Up to 262144 bytes go in one property; one byte more starts a transfer in pieces.
    if (converted->second.size() <= pieceBytes) {
        guard.unlock();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, converted->first, 8,
                            static_cast<std::uint32_t>(converted->second.size()), converted->second.data());
        notify(request, property);
        return;
    }
    // Each transfer keeps its own copy of the bytes, so the limit also bounds how much memory
    // requestors can tie up.
    if (transfers_.size() >= transfersAtOnce) {
        guard.unlock();
        notify(request, XCB_ATOM_NONE);
        return;
    }
    // Too large for one property: INCR, a piece each time the requestor deletes the last.
    const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::size_t>(converted->second.size(), UINT32_MAX));
    transfers_.push_back(Transfer{.requestor = request.requestor,
                                  .property = property,
                                  .type = converted->first,
                                  .bytes = std::move(converted->second),
                                  .sent = 0,
                                  .finished = false,
                                  .touched = Clock::now()});
    guard.unlock();
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Without this the requestor's deletions would not reach this connection and no piece would be
    // sent. Event masks belong to each client, so the requestor's own selection of events is
    // untouched.
    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, atom("INCR"), 32, 1, &size);
    notify(request, property);
}

// Called with lock_ held when the requestor has deleted the last value. A transfer of 600 KiB goes
// out as 262144, 262144 and 90112 bytes, then a fourth call finds nothing left and writes an empty
// value, which marks the end and sets `finished`.
void XClipboard::sendPiece(Transfer& t) {
    const std::size_t length = std::min(pieceBytes, t.bytes.size() - t.sent);
    xcb_change_property(serve_->get(), XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                        static_cast<std::uint32_t>(length), t.bytes.data() + t.sent);
    xcb_flush(serve_->get());
    t.sent += length;
    t.finished = length == 0;
    t.touched = Clock::now();
}

// The serving thread's whole life: wait for the connection or the wake-up, handle the queued
// events, drop transfers that stand still. It ends on a wake-up outside a hand-over or when the
// connection breaks.
void XClipboard::serveLoop() {
    xcb_connection_t* c = serve_->get();
    for (;;) {
        pollfd waits[2] = {{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0},
                           {.fd = wake_, .events = POLLIN, .revents = 0}};
        // With work under way the poll returns every 200 milliseconds, so a silent requestor's
        // transfer is noticed even when no event comes. Otherwise the thread sleeps until
        // something happens.
        const bool inFlight = [&] {
            std::lock_guard<std::mutex> guard(lock_);
            return !transfers_.empty() || saving_;
        }();
        if (::poll(waits, 2, inFlight ? 200 : -1) < 0 && errno != EINTR) return;
        if (waits[1].revents) {
            std::lock_guard<std::mutex> guard(lock_);
            // Ends the loop when stop() has written and no hand-over is running; during one, the
            // signal is read off and the loop goes on.
            if (!saving_) return;
            std::uint64_t count = 0;
            (void)::read(wake_, &count, sizeof count);
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
                case XCB_SELECTION_REQUEST:
                    answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
                    break;
                case XCB_SELECTION_CLEAR: {
                    const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
                    std::lock_guard<std::mutex> guard(lock_);
                    // A clear older than the present ownership belongs to an earlier one and is
                    // ignored; without this check, text copied a moment ago could be dropped by a
                    // late event.
                    if (clear->time >= ownedAt_ || clear->time == XCB_CURRENT_TIME) {
                        owning_ = false;
                        board_.items.clear();
                    }
                    break;
                }
                case XCB_SELECTION_NOTIFY: {
                    // The clipboard manager has taken what it wanted.
                    const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                    if (n->target == atom("SAVE_TARGETS")) {
                        std::lock_guard<std::mutex> guard(lock_);
                        saved_ = true;
                        savedSignal_.notify_all();
                    }
                    break;
                }
                case XCB_PROPERTY_NOTIFY: {
                    const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    // A deletion means that the requestor has read the last value. The writes made
                    // by sendPiece raise notices here too, with the state of a new value, and must
                    // not call for another piece.
                    if (n->state != XCB_PROPERTY_DELETE) break;
                    std::lock_guard<std::mutex> guard(lock_);
                    for (auto& t : transfers_)
                        if (t.requestor == n->window && t.property == n->atom) sendPiece(t);
                    // Erased after the loop, not inside it, so the iteration over transfers_ stays
                    // valid.
                    std::erase_if(transfers_, [](const Transfer& t) { return t.finished; });
                    break;
                }
                default:
                    break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) return;
        std::lock_guard<std::mutex> guard(lock_);
        const auto now = Clock::now();
        // Frees the bytes of a requestor that vanished or stopped reading, and gives its place to
        // another.
        std::erase_if(transfers_, [&](const Transfer& t) { return now - t.touched > transferGuard; });
    }
}

void XClipboard::handOver() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Checked in a block of its own, because askLock_ must be taken before lock_, and lock_
        // has to be free for that.
        if (!owning_ || board_.items.empty()) return;
    }
    std::lock_guard<std::mutex> asking(askLock_);
    xcb_connection_t* c = ask_->get();
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER");
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr);
    const bool present = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    if (!present) {
        logger().notice(
            "no clipboard manager runs on this display: what was put on the clipboard goes when this program ends");
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    // Both flags are set before the request goes out, so an answer that comes at once is still
    // seen: the wait tests saved_ first.
    saving_ = true;
    saved_ = false;
    guard.unlock();
    // Every target it serves (no list on the property), asked of the manager from the serving window.
    xcb_convert_selection(serve_->get(), serveWindow_, manager, atom("SAVE_TARGETS"), XCB_ATOM_NONE, XCB_CURRENT_TIME);
    xcb_flush(serve_->get());
    guard.lock();
    // wait_for releases lock_ while it waits. That is needed here: the manager asks for the
    // targets in the meantime, and the serving thread takes lock_ to answer.
    const bool taken = savedSignal_.wait_for(
        guard, std::chrono::milliseconds(static_cast<long>(choices_.managerSeconds * 1000)), [&] { return saved_; });
    saving_ = false;
    if (taken)
        logger().info("the clipboard manager keeps what was put on the clipboard");
    else
        logger().notice("the clipboard manager did not take what was put on the clipboard in time");
}

// ---------------------------------------------------------------- the boards

struct XPasteboards::Boards {
    std::shared_ptr<XClipboard> general;
    // Guards `named` only; `general` is set once, before the boards are handed out.
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Pasteboard>, std::less<>> named;
};

// Both connections go to the same display. If the second fails, the first is closed as its pointer
// leaves scope, and the caller gets null.
std::shared_ptr<XPasteboards> XPasteboards::open(Choices choices, std::string* why) {
    auto serve = XConnection::open(choices.display, why);
    if (!serve) return nullptr;
    auto ask = XConnection::open(choices.display, why);
    if (!ask) return nullptr;
    auto boards = std::make_unique<Boards>();
    boards->general = std::make_shared<XClipboard>(choices, std::move(serve), std::move(ask));
    return std::shared_ptr<XPasteboards>(new XPasteboards(std::move(boards)));
}

XPasteboards::XPasteboards(std::unique_ptr<Boards> boards) : boards_(std::move(boards)) {}

XPasteboards::~XPasteboards() {
    // The order matters: the manager fetches the data through the serving thread, so that thread
    // must run until the hand-over is over. A caller may still hold the general board afterwards,
    // but no thread answers requests for it.
    boards_->general->handOver();
    boards_->general->stop();
}

std::shared_ptr<Pasteboard> XPasteboards::general() { return boards_->general; }

std::shared_ptr<Pasteboard> XPasteboards::named(std::string_view name) {
    // The general board's name leads to the X clipboard and not to a memory board of that name.
    if (name == generalPasteboardName) return boards_->general;
    std::lock_guard<std::mutex> guard(boards_->lock);
    auto it = boards_->named.find(name);
    // Made at the first request and then kept, so the same name gives the same board as long as
    // this object lives.
    if (it == boards_->named.end()) it = boards_->named.emplace(std::string(name), makeMemoryPasteboard()).first;
    return it->second;
}

}  // namespace ToviPlatform::Linux
