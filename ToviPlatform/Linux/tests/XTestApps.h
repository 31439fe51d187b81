#pragma once
// Apps of a test's own on its X stage: a process the test started (it only
// waits to be ended) and a window of the test's that says it is that
// process's (_NET_WM_PID), with the class, application id, type and title
// bytes the test gives. Asked to close by the window manager
// (WM_DELETE_WINDOW), it closes and ends its process, or ignores the
// request, as the test says. Its end ends the process, by its pid.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux::Testing {

// The stage's own applications folder ($XDG_DATA_HOME/applications once its environment is adopted), made.
inline Files::Path applicationsFolder(const XStage& stage) {
    auto folder = stage.scratch() / "data" / "applications";
    std::filesystem::create_directories(folder);
    return folder;
}

// A test on a whole stage whose environment is the process's own, with its applications folder.
class AppsOnTheStage : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
        stage.emplace();
        stage->adoptEnvironment();
        applications = applicationsFolder(*stage);
    }

    std::optional<XStage> stage;
    Files::Path applications;
};

struct TestAppSpec {
    std::string title = "App";         // _NET_WM_NAME's bytes as they stand
    std::string instance = "toviapp";  // WM_CLASS's two names, bytes as they stand
    std::string className = "Toviapp";
    std::string appId;               // _GTK_APPLICATION_ID
    std::vector<std::string> types;  // _NET_WM_WINDOW_TYPE_...
    std::int16_t x = 100, y = 100;
    std::uint16_t width = 300, height = 200;
    bool quitsWhenClosed = true;
};

class TestApp {
public:
    TestApp(const XStage& stage, const TestAppSpec& spec)
        : spec_(spec),
          child_(Process::spawn(
              {.program = Files::Path("/bin/sleep"), .arguments = {"600"}, .environment = stage.environment()})),
          x_(XConnection::open(stage.display())) {
        xcb_connection_t* c = x_->get();
        window_ = xcb_generate_id(c);
        const std::uint32_t values[] = {0x446688, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), spec.x, spec.y, spec.width, spec.height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, x_->screen().root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        set("_NET_WM_NAME", x_->atom("UTF8_STRING"), 8, spec.title.size(), spec.title.data());
        const std::string klass = spec.instance + '\0' + spec.className + '\0';
        set("WM_CLASS", XCB_ATOM_STRING, 8, klass.size(), klass.data());
        const auto pid = static_cast<std::uint32_t>(child_->pid());
        set("_NET_WM_PID", XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (!spec.appId.empty())
            set("_GTK_APPLICATION_ID", x_->atom("UTF8_STRING"), 8, spec.appId.size(), spec.appId.data());
        deleteAtom_ = x_->atom("WM_DELETE_WINDOW");
        set("WM_PROTOCOLS", XCB_ATOM_ATOM, 32, 1, &deleteAtom_);
        if (!spec.types.empty()) {
            std::vector<std::uint32_t> atoms;
            for (const auto& t : spec.types) atoms.push_back(x_->atom(t));
            set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, atoms.size(), atoms.data());
        }
        xcb_map_window(c, window_);
        xcb_flush(c);
    }
    ~TestApp() { end(); }
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    [[nodiscard]] std::int32_t pid() const { return child_ ? child_->pid() : 0; }
    [[nodiscard]] std::uint32_t window() const { return window_; }
    [[nodiscard]] Process::Child& child() { return *child_; }
    // How often the window manager asked the window to close.
    [[nodiscard]] int closeRequests() {
        pump();
        return closeRequests_;
    }
    [[nodiscard]] bool running() { return child_ && child_->alive(); }
    [[nodiscard]] bool mapped() {
        pump();
        return mapped_;
    }
    // Whether `holds` came true within thirty seconds, asked again after each event.
    bool waitUntil(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (true) {
            pump();
            if (holds()) return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd wait{.fd = x_ ? xcb_get_file_descriptor(x_->get()) : -1, .events = POLLIN, .revents = 0};
            (void)::poll(&wait, 1, static_cast<int>(std::min<long>(left.count(), 20)));
        }
    }
    // The app quits as if by itself: its window goes, then its process.
    void quit() {
        x_.reset();
        end();
    }

private:
    void set(const char* name, xcb_atom_t type, std::uint8_t format, std::size_t count, const void* data) {
        xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, window_, x_->atom(name), type, format,
                            static_cast<std::uint32_t>(count), data);
    }
    void pump() {
        if (!x_) return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x_->get())) {
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_MAP_NOTIFY) mapped_ = true;
            if (type == XCB_UNMAP_NOTIFY) mapped_ = false;
            bool close = false;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
                close = m->format == 32 && m->data.data32[0] == deleteAtom_;
            }
            std::free(event);
            if (close) {
                ++closeRequests_;
                if (spec_.quitsWhenClosed) {
                    quit();
                    return;
                }
            }
        }
    }
    void end() {
        if (!child_) return;
        if (child_->alive()) (void)child_->signal(SIGKILL);
        (void)child_->wait();
        child_.reset();
    }

    TestAppSpec spec_;
    std::optional<Process::Child> child_;
    std::unique_ptr<XConnection> x_;
    xcb_window_t window_ = 0;
    xcb_atom_t deleteAtom_ = XCB_ATOM_NONE;
    int closeRequests_ = 0;
    bool mapped_ = false;
};

}  // namespace ToviPlatform::Linux::Testing
