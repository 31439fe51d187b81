/*
 * Puts real windows on an X display and records what the server sends back to them. The
 * constructor queues the window, its properties and the map request and flushes them, without
 * waiting for the window to appear, so a test follows with waitUntil. Events leave the connection
 * only through drain, which waitUntil, heard, heardOf and mapped run before they answer.
 * programOutput stands apart: it runs a child process and gathers what it writes to a pipe.
 */
#pragma once
// Windows of a test's own on its X stage: each a top-level window of a
// client of its own, with the title bytes, class, pid, type, state, strut
// and colour the test gives, mapped for the window manager to take on; it
// keeps the key and button events it hears, and waits (bounded, on the
// server's events) for a condition.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux::Testing {

// Tests fill this with designated initialisers, which must name the fields in the order they are
// declared here.
struct TestWindowSpec {
    std::string title = "Test";  // _NET_WM_NAME's bytes as they stand (ill-formed ones too)
    std::string className = "Tovitest";
    std::optional<std::int32_t> pid;
    std::int16_t x = 100, y = 100;
    std::uint16_t width = 300, height = 200;
    std::uint32_t colour = 0x336699;   // the background, 0xRRGGBB
    std::vector<std::string> types;    // _NET_WM_WINDOW_TYPE_...
    std::vector<std::string> states;   // _NET_WM_STATE_...
    std::vector<std::uint32_t> strut;  // _NET_WM_STRUT_PARTIAL's 12 items
    bool map = true;
};

struct HeardInput {
    std::uint8_t type = 0;  // XCB_KEY_PRESS, XCB_BUTTON_PRESS, ...
    std::uint8_t detail = 0;
    std::int16_t x = 0, y = 0;  // in the window
    std::uint16_t state = 0;
    std::uint32_t time = 0;
};

class TestWindow {
public:
    TestWindow(const std::string& display, const TestWindowSpec& spec) : x_(XConnection::open(display)) {
        xcb_connection_t* c = x_->get();
        window_ = xcb_generate_id(c);
        // The values must stand in the order of the mask's bits, background before event mask.
        // Structure events are asked for because mapped_ follows them.
        const std::uint32_t values[] = {spec.colour, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                                         XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                                         XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), spec.x, spec.y, spec.width, spec.height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, x_->screen().root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        set("_NET_WM_NAME", x_->atom("UTF8_STRING"), 8, spec.title.size(), spec.title.data());
        // WM_CLASS is two strings, instance then class, each ended by a NUL: "Tovitest" gives 8 +
        // 1 + 8 + 1 = 18 bytes.
        const std::string klass = spec.className + '\0' + spec.className + '\0';
        set("WM_CLASS", XCB_ATOM_STRING, 8, klass.size(), klass.data());
        if (spec.pid) {
            const auto pid = static_cast<std::uint32_t>(*spec.pid);
            set("_NET_WM_PID", XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        atomList("_NET_WM_WINDOW_TYPE", spec.types);
        atomList("_NET_WM_STATE", spec.states);
        if (!spec.strut.empty())
            set("_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, 32, spec.strut.size(), spec.strut.data());
        // Mapping comes after the properties, so the window manager finds type, state and strut in
        // place when it takes the window on.
        if (spec.map) xcb_map_window(c, window_);
        xcb_flush(c);
    }
    [[nodiscard]] std::uint32_t window() const { return window_; }
    [[nodiscard]] XConnection& connection() { return *x_; }
    // Ends this client, and the server removes its windows with it. window() still gives the old
    // number, but connection() must not be used afterwards.
    void close() { x_.reset(); }

    // Whether `holds` came true within ten seconds, asked again after each event.
    bool waitUntil(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (true) {
            // Draining comes before the poll: xcb may already have read events into its own queue,
            // and the descriptor would not show those as waiting.
            drain();
            if (holds()) return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Also keeps a negative timeout from poll, which would wait without end.
            if (left.count() <= 0) return false;
            // The wait is cut into pieces of at most 50 ms because the condition may hang on
            // something that brings no event to this connection, such as a list read over another
            // one.
            pollfd wait{.fd = xcb_get_file_descriptor(x_->get()), .events = POLLIN, .revents = 0};
            (void)::poll(&wait, 1, static_cast<int>(std::min<long>(left.count(), 50)));
        }
    }
    // The reference is to the live list, which later calls add to; take a copy to compare before
    // and after.
    [[nodiscard]] const std::vector<HeardInput>& heard() {
        drain();
        return heard_;
    }
    [[nodiscard]] std::vector<HeardInput> heardOf(std::uint8_t type) {
        std::vector<HeardInput> out;
        for (const auto& h : heard())
            if (h.type == type) out.push_back(h);
        return out;
    }
    [[nodiscard]] bool mapped() {
        drain();
        return mapped_;
    }

private:
    // The count is in items of `format` bits, not in bytes: a strut of twelve 32-bit items passes
    // 12.
    void set(const char* name, xcb_atom_t type, std::uint8_t format, std::size_t count, const void* data) {
        xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, window_, x_->atom(name), type, format,
                            static_cast<std::uint32_t>(count), data);
    }
    void atomList(const char* name, const std::vector<std::string>& words) {
        // An empty list leaves the property off the window altogether.
        if (words.empty()) return;
        std::vector<std::uint32_t> atoms;
        for (const auto& w : words) atoms.push_back(x_->atom(w));
        set(name, XCB_ATOM_ATOM, 32, atoms.size(), atoms.data());
    }
    void drain() {
        if (!x_) return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x_->get())) {
            // The top bit only marks an event sent by another client; without it 0x82 reads as 2,
            // a key press.
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE || type == XCB_BUTTON_PRESS ||
                type == XCB_BUTTON_RELEASE) {
                // Key and button events have the same layout in the core protocol, so one cast
                // reads both.
                const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
                heard_.push_back({type, e->detail, e->event_x, e->event_y, e->state, e->time});
            }
            if (type == XCB_MAP_NOTIFY) mapped_ = true;
            if (type == XCB_UNMAP_NOTIFY) mapped_ = false;
            std::free(event);
        }
    }
    std::unique_ptr<XConnection> x_;
    xcb_window_t window_ = 0;
    std::vector<HeardInput> heard_;
    bool mapped_ = false;
};

// What a program prints, run to its end (thirty seconds at most) with `environment`.
inline std::string programOutput(const std::string& program, std::vector<std::string> arguments,
                                 std::vector<std::pair<std::string, std::string>> environment) {
    auto pipe = Process::openPipe();
    auto child = Process::spawn({.program = Files::Path(program),
                                 .arguments = std::move(arguments),
                                 .environment = std::move(environment),
                                 .output = pipe.write.fd()});
    // The parent's copy of the write end has to go, or the read below would never see the end of
    // the output.
    pipe.write = {};
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{.fd = pipe.read.fd(), .events = POLLIN, .revents = 0};
        // When the child closes its end poll wakes too, and the read then gives 0, which ends the
        // loop.
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(pipe.read.fd(), buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    (void)child.wait();
    return got;
}

}  // namespace ToviPlatform::Linux::Testing
