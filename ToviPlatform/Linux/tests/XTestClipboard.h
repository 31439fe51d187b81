/*
 * Both ends of an X selection transfer, spoken over xcb. A client makes its window with
 * transferWindow and asks through convertFrom, which waits with nextEvent and reads with
 * takeValue; the owning side writes the value into a property on the asker's window and sends
 * answerRequest. A large value goes by a handshake on that one property: each deletion by the
 * reader calls for the next piece, and an empty piece ends it. TestRequestor works on its caller's
 * thread, while TestOwner and TestClipboardManager serve from a thread that starts at the end of
 * construction and is joined on destruction.
 */
#pragma once
// Other clients of the clipboard, of a test's own on its X stage: one that
// asks the owner for a target (as an app pasting does, large ones in INCR
// pieces), one that owns the clipboard and serves targets (or answers
// nothing, or goes away in the middle of a transfer), and a clipboard
// manager that takes the owner's targets when asked (SAVE_TARGETS). Each
// has its own connection; every wait is bounded.
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ToviPlatform/Linux/XConnection.h"

namespace ToviPlatform::Linux::Testing {

using ClipboardClock = std::chrono::steady_clock;

// The next event on `x` that `wanted` takes, within the guard; others are dropped.
template <class F>
xcb_generic_event_t* nextEvent(XConnection& x, F wanted, std::chrono::milliseconds guard) {
    const auto until = ClipboardClock::now() + guard;
    for (;;) {
        // The queue is emptied before the clock is looked at, so events already here are still
        // tried when the guard is zero.
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            // The event passes to the caller, who must release it with std::free.
            if (wanted(event)) return event;
            std::free(event);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ClipboardClock::now());
        // The cast above cuts to whole milliseconds, so a remainder of 0.6 ms counts as 0 and ends
        // the wait.
        if (left.count() <= 0 || !x.usable()) return nullptr;
        pollfd wait{.fd = xcb_get_file_descriptor(x.get()), .events = POLLIN, .revents = 0};
        (void)::poll(&wait, 1, static_cast<int>(left.count()));
    }
}

// A property's whole value, deleted once read.
inline std::optional<std::pair<xcb_atom_t, std::string>> takeValue(XConnection& x, xcb_window_t window,
                                                                   xcb_atom_t property) {
    // The length is counted in four-byte units, so one read takes up to 256 MiB. The server
    // deletes the property in the same request once nothing of it remains unread, and that
    // deletion is what a sender in pieces waits for.
    auto* reply = xcb_get_property_reply(
        x.get(), xcb_get_property(x.get(), 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64u << 20), nullptr);
    // A property that is not there has type none. One that is there but empty keeps its type and
    // comes back as an empty string, which convertFrom needs to tell the end of a transfer from a
    // missing piece.
    if (!reply || reply->type == XCB_ATOM_NONE) {
        std::free(reply);
        return std::nullopt;
    }
    std::pair<xcb_atom_t, std::string> out{reply->type,
                                           std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                                                       static_cast<std::size_t>(xcb_get_property_value_length(reply)))};
    std::free(reply);
    xcb_flush(x.get());
    return out;
}

// An unmapped window of `x`'s that hears its properties change, for a selection's transfers.
inline xcb_window_t transferWindow(XConnection& x) {
    const xcb_window_t window = xcb_generate_id(x.get());
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An input-only window never shows anything but can still hold properties; the protocol wants
    // its depth and border to be zero.
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(x.get());
    return window;
}

// Answers a selection request: its value is in `property`, or refused with none.
inline void answerRequest(XConnection& x, const xcb_selection_request_event_t& r, xcb_atom_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    // The request's time, selection and target are echoed; convertFrom knows its answer by the
    // target.
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    xcb_send_event(x.get(), 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(x.get());
}

// Asks the owner of `selection` for `target` from `window` (its events
// with PropertyChange), large values in pieces; none when refused or late.
inline std::optional<std::pair<xcb_atom_t, std::string>> convertFrom(XConnection& x, xcb_window_t window,
                                                                     const std::string& selection,
                                                                     const std::string& target) {
    // Every transfer to a window uses this one property, so a window can take only one at a time.
    const xcb_atom_t s = x.atom(selection), t = x.atom(target), property = x.atom("TEST_PASTE"), incr = x.atom("INCR");
    xcb_convert_selection(x.get(), window, s, t, property, XCB_CURRENT_TIME);
    xcb_flush(x.get());
    // The guard holds for each wait, not for the whole: a transfer that keeps moving may take
    // longer than ten seconds, and one whose owner vanished fails ten seconds after its last
    // piece.
    const auto guard = std::chrono::seconds(10);
    auto* notified = nextEvent(
        x,
        [&](xcb_generic_event_t* e) {
            // An event sent by another client carries the top bit, so a selection notify (31)
            // arrives as 159; the mask brings it back to 31.
            return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<xcb_selection_notify_event_t*>(e)->target == t;
        },
        guard);
    if (!notified) return std::nullopt;
    const bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(notified)->property == XCB_ATOM_NONE;
    std::free(notified);
    if (refused) return std::nullopt;
    // For a value in pieces this reads only the INCR marker, and deleting it asks the owner for
    // the first piece. The notice of the marker itself being set came before the selection notify
    // and was dropped in the wait above.
    auto value = takeValue(x, window, property);
    if (!value || value->first != incr) return value;
    std::pair<xcb_atom_t, std::string> whole{XCB_ATOM_NONE, {}};
    for (;;) {
        auto* piece = nextEvent(
            x,
            [&](xcb_generic_event_t* e) {
                const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
                // Our own deletions are reported too, with the other state; only a newly set value
                // is a piece.
                return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && n->atom == property &&
                       n->state == XCB_PROPERTY_NEW_VALUE;
            },
            guard);
        // What was gathered so far is thrown away, so a caller never takes half a value for a
        // whole one.
        if (!piece) return std::nullopt;
        std::free(piece);
        auto next = takeValue(x, window, property);
        if (!next) continue;
        if (next->second.empty()) return whole;
        whole.first = next->first;
        whole.second += next->second;
    }
}

// A client asking the clipboard's owner, as an app pasting does.
class TestRequestor {
public:
    explicit TestRequestor(const std::string& display) : x_(XConnection::open(display)), window_(transferWindow(*x_)) {}
    // The value of `target` and the name of its type.
    std::optional<std::pair<std::string, std::string>> paste(const std::string& target) {
        auto got = convertFrom(*x_, window_, "CLIPBOARD", target);
        if (!got) return std::nullopt;
        return std::make_pair(nameOf(got->first), std::move(got->second));
    }
    // The targets the owner offers, by name.
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        const auto got = convertFrom(*x_, window_, "CLIPBOARD", "TARGETS");
        if (!got) return out;
        // Atoms are four bytes each: a value of 12 bytes gives three names, and a tail shorter
        // than four is left out.
        for (std::size_t i = 0; i + 4 <= got->second.size(); i += 4) {
            std::uint32_t atom = 0;
            std::memcpy(&atom, got->second.data() + i, 4);
            out.push_back(nameOf(atom));
        }
        return out;
    }
    std::string nameOf(xcb_atom_t atom) {
        // Empty when the server knows no such atom. The name in the reply has no closing zero,
        // hence the explicit length.
        auto* reply = xcb_get_atom_name_reply(x_->get(), xcb_get_atom_name(x_->get(), atom), nullptr);
        std::string name = reply ? std::string(xcb_get_atom_name_name(reply),
                                               static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)))
                                 : std::string();
        std::free(reply);
        return name;
    }

private:
    // Declared before window_, which is created on this connection.
    std::unique_ptr<XConnection> x_;
    xcb_window_t window_ = 0;
};

// How a test's owner answers.
enum class OwnerWay { answers, answersNothing, goesAwayMidway };

// A client owning the clipboard and serving `targets` (name → bytes), the
// large ones in pieces of `pieceBytes`.
class TestOwner {
public:
    TestOwner(const std::string& display, std::map<std::string, std::string> targets, OwnerWay way = OwnerWay::answers,
              std::size_t pieceBytes = 64u << 10)
        : x_(XConnection::open(display)),
          window_(transferWindow(*x_)),
          targets_(std::move(targets)),
          way_(way),
          pieceBytes_(pieceBytes) {
        xcb_set_selection_owner(x_->get(), window_, x_->atom("CLIPBOARD"), XCB_CURRENT_TIME);
        for (const auto& [name, bytes] : targets_) atoms_[x_->atom(name)] = name;
        targetsAtom_ = x_->atom("TARGETS");
        incr_ = x_->atom("INCR");
        xcb_flush(x_->get());
        // Started last: the atoms are filled by now and not changed again, so serve reads them
        // without a lock. From here on only the thread touches the connection.
        thread_ = std::thread([this] { serve(); });
    }
    ~TestOwner() {
        // serve looks at this at least every 20 ms while idle. A thread that already ended by
        // going away must still be joined.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    TestOwner(const TestOwner&) = delete;
    TestOwner& operator=(const TestOwner&) = delete;
    // Requests it heard.
    [[nodiscard]] int requests() const { return requests_; }
    // Turns true only under goesAwayMidway, and only for a value larger than one piece; smaller
    // ones are served whole.
    [[nodiscard]] bool gone() const { return gone_; }

private:
    void notify(const xcb_selection_request_event_t& r, xcb_atom_t property) { answerRequest(*x_, r, property); }
    void serve() {
        // One transfer in pieces, found again by requestor and property. A requestor of 0 marks it
        // as finished.
        struct Sending {
            xcb_window_t requestor;
            xcb_atom_t property, type;
            std::string bytes;
            std::size_t sent = 0;
        };
        std::vector<Sending> sending;
        while (!stop_ && !gone_) {
            // Takes every event, with a short wait so that stop_ is seen soon; kinds not handled
            // below are just freed.
            auto* event = nextEvent(
                *x_, [](xcb_generic_event_t*) { return true; }, std::chrono::milliseconds(20));
            if (!event) continue;
            const auto type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                const auto r = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                // Counts every request, also those for TARGETS and those left unanswered or
                // refused.
                ++requests_;
                if (way_ == OwnerWay::answersNothing) {
                    std::free(event);
                    continue;
                }
                if (r.target == targetsAtom_) {
                    std::vector<xcb_atom_t> list{targetsAtom_};
                    for (const auto& [atom, name] : atoms_) list.push_back(atom);
                    xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, r.requestor, r.property, XCB_ATOM_ATOM, 32,
                                        static_cast<std::uint32_t>(list.size()), list.data());
                    notify(r, r.property);
                } else if (auto it = atoms_.find(r.target); it != atoms_.end()) {
                    const std::string& bytes = targets_.at(it->second);
                    // With the default piece size, 65,536 bytes still go in one property and
                    // 65,537 go in pieces.
                    if (bytes.size() <= pieceBytes_) {
                        xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, r.requestor, r.property, r.target, 8,
                                            static_cast<std::uint32_t>(bytes.size()), bytes.data());
                        notify(r, r.property);
                    } else {
                        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                        // Event masks are kept per client, so this leaves the requestor's own
                        // choice alone. It must come before the marker is announced, or the
                        // deletion that starts the transfer could go unheard.
                        xcb_change_window_attributes(x_->get(), r.requestor, XCB_CW_EVENT_MASK, &events);
                        const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
                        xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, r.requestor, r.property, incr_, 32, 1,
                                            &size);
                        notify(r, r.property);
                        sending.push_back({r.requestor, r.property, r.target, bytes});
                    }
                } else {
                    notify(r, XCB_ATOM_NONE);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(event);
                for (auto& s : sending)
                    if (n->state == XCB_PROPERTY_DELETE && s.requestor == n->window && s.property == n->atom) {
                        // With 200,000 bytes and the default size, the deletions bring three
                        // pieces of 65,536, one of 3,392 and then one of 0, which tells the reader
                        // it has everything.
                        const std::size_t length = std::min(pieceBytes_, s.bytes.size() - s.sent);
                        xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, s.requestor, s.property, s.type, 8,
                                            static_cast<std::uint32_t>(length), s.bytes.data() + s.sent);
                        // Sent before the connection may be dropped below; the piece lies on the
                        // requestor's window, so it outlives this client.
                        xcb_flush(x_->get());
                        s.sent += length;
                        if (way_ == OwnerWay::goesAwayMidway && s.sent > 0 && s.sent < s.bytes.size()) {
                            // Gone with the transfer half done: its window and all (told first,
                            // so whoever hears of its end finds it gone).
                            gone_ = true;
                            x_.reset();
                            break;
                        }
                        if (length == 0) s.requestor = 0;
                    }
                // Done after the loop, since erasing inside it would invalidate the iteration.
                std::erase_if(sending, [](const Sending& s) { return s.requestor == 0; });
            }
            std::free(event);
        }
    }

    std::unique_ptr<XConnection> x_;
    xcb_window_t window_ = 0;
    std::map<std::string, std::string> targets_;
    // The reverse of targets_, to find a request's target by its atom.
    std::map<xcb_atom_t, std::string> atoms_;
    xcb_atom_t targetsAtom_ = 0, incr_ = 0;
    OwnerWay way_;
    std::size_t pieceBytes_;
    std::atomic<bool> stop_{false}, gone_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A clipboard manager: owns CLIPBOARD_MANAGER and, asked to SAVE_TARGETS,
// takes the owner's UTF-8 text before it answers.
class TestClipboardManager {
public:
    explicit TestClipboardManager(const std::string& display)
        : x_(XConnection::open(display)), window_(transferWindow(*x_)) {
        xcb_set_selection_owner(x_->get(), window_, x_->atom("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
        save_ = x_->atom("SAVE_TARGETS");
        xcb_flush(x_->get());
        thread_ = std::thread([this] { run(); });
    }
    ~TestClipboardManager() {
        // Seen only between requests: if the thread is inside convertFrom, the join waits for that
        // transfer to finish or time out.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    TestClipboardManager(const TestClipboardManager&) = delete;
    TestClipboardManager& operator=(const TestClipboardManager&) = delete;
    // The text it keeps, once it has taken one.
    [[nodiscard]] std::optional<std::string> kept() {
        std::lock_guard<std::mutex> guard(lock_);
        return kept_;
    }

private:
    void run() {
        while (!stop_) {
            // Only requests for SAVE_TARGETS are taken; others sent to this manager are dropped
            // without an answer.
            auto* event = nextEvent(
                *x_,
                [&](xcb_generic_event_t* e) {
                    return (e->response_type & 0x7f) == XCB_SELECTION_REQUEST &&
                           reinterpret_cast<xcb_selection_request_event_t*>(e)->target == save_;
                },
                std::chrono::milliseconds(20));
            if (!event) continue;
            const auto r = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            std::free(event);
            // The clipboard's owner must go on serving requests while it awaits the answer to its
            // own, or this wait runs out its ten seconds.
            auto text = convertFrom(*x_, window_, "CLIPBOARD", "UTF8_STRING");
            {
                // Held only for the assignment, so kept() never waits on a transfer. A failed one
                // leaves the earlier text in place.
                std::lock_guard<std::mutex> guard(lock_);
                if (text) kept_ = text->second;
            }
            // Sent after the text is stored, so whoever hears it finds the text in kept(). It says
            // that the attempt is over, not that text came. A request naming no property is
            // answered with its target as the property, since none would mean refused.
            answerRequest(*x_, r, r.property == XCB_ATOM_NONE ? r.target : r.property);
        }
    }

    std::unique_ptr<XConnection> x_;
    xcb_window_t window_ = 0;
    xcb_atom_t save_ = 0;
    std::mutex lock_;
    std::optional<std::string> kept_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ToviPlatform::Linux::Testing
