// The window in front and the focus given back, on the tests' X display
// (scripts/with-x-display) under a window manager the test starts
// (openbox); without either the tests skip, saying so.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Linux/FrontWindow.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux {
namespace {

using Clock = std::chrono::steady_clock;
using Process::Child;
using Process::spawn;

// The root window's properties as they change, seen from a connection of the test's own.
class RootWatch {
public:
    explicit RootWatch(XConnection& x) : x_(x) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x_.get(), x_.root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x_.get());
    }
    // Whether `holds` came true within ten seconds, asked again after each change.
    bool waitUntil(const std::function<bool()>& holds) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!holds()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd wait{.fd = xcb_get_file_descriptor(x_.get()), .events = POLLIN, .revents = 0};
            (void)::poll(&wait, 1, static_cast<int>(left.count()));
            while (xcb_generic_event_t* event = xcb_poll_for_event(x_.get())) std::free(event);
        }
        return true;
    }

private:
    XConnection& x_;
};

// A top-level window of a client of its own, of process `pid`.
class ClientWindow {
public:
    ClientWindow(const std::string& title, std::int32_t pid) : x_(XConnection::open(std::nullopt)) {
        xcb_connection_t* c = x_->get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), 100, 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        const auto cardinal = static_cast<std::uint32_t>(pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &cardinal);
        xcb_map_window(c, window_);
        xcb_flush(c);
    }
    [[nodiscard]] std::uint32_t window() const { return window_; }
    void close() { x_.reset(); }

private:
    std::unique_ptr<XConnection> x_;
    xcb_window_t window_ = 0;
};

// Whether `fd` gave `word` within thirty seconds.
bool said(int fd, const std::string& word) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (got.find(word) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

class FrontWindowOnTheDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        watcher = XConnection::open(std::nullopt, &why);
        if (!watcher)
            GTEST_SKIP() << "no X display here (" << why
                         << "; scripts/test runs these tests under scripts/with-x-display)";
        if (!Files::exists(Files::Path(openbox)))
            GTEST_SKIP() << "no window manager here: " << openbox << " is not installed";
        root.emplace(*watcher);
        // Openbox runs its start-up command once it manages the display: that
        // command's word on a pipe says it has.
        auto started = Process::openPipe();
        manager = spawn({.program = Files::Path(openbox),
                         .arguments = {"--sm-disable", "--startup", "echo started"},
                         .output = started.write.fd()});
        started.write = {};
        ASSERT_TRUE(said(started.read.fd(), "started\n")) << "openbox did not start managing the display";
        front = FrontWindow::open(std::nullopt, &why);
        ASSERT_TRUE(front) << why;
    }
    // Whether the window manager took `window` on.
    bool managed(std::uint32_t window) {
        const auto clients = watcher->atom("_NET_CLIENT_LIST");
        return root->waitUntil([&] {
            const auto list = watcher->cardinals(watcher->root(), clients, XCB_ATOM_WINDOW);
            return std::find(list.begin(), list.end(), window) != list.end();
        });
    }
    // Whether `window` came in front.
    bool inFront(std::uint32_t window) {
        return root->waitUntil([&] {
            const auto now = front->front();
            return now && now->window == window;
        });
    }

    static constexpr const char* openbox = "/usr/bin/openbox";
    std::unique_ptr<XConnection> watcher;
    std::optional<RootWatch> root;
    std::optional<Child> manager;
    std::shared_ptr<FrontWindow> front;
};

TEST_F(FrontWindowOnTheDisplay, TheWindowInFrontGetsTheFocusBackOnceAnotherHadIt) {
    auto other = spawn({.program = Files::Path("/bin/sleep"), .arguments = {"300"}});
    ClientWindow editor("Editor", other.pid());
    ASSERT_TRUE(managed(editor.window()));
    ASSERT_TRUE(front->activate({.window = editor.window(), .pid = other.pid()}));
    ASSERT_TRUE(inFront(editor.window()));
    EXPECT_EQ(front->front(), (FrontWindow::Front{.window = editor.window(), .pid = other.pid()}));

    const std::int32_t own = ::getpid();
    auto giveBack = front->giveBackLater(own);
    ASSERT_TRUE(giveBack) << "the editor is another program's";
    ClientWindow mine("Own", own);
    ASSERT_TRUE(managed(mine.window()));
    ASSERT_TRUE(front->activate({.window = mine.window(), .pid = own}));
    ASSERT_TRUE(inFront(mine.window()));
    EXPECT_FALSE(front->giveBackLater(own)) << "the window in front is this program's own";
    giveBack();
    EXPECT_TRUE(inFront(editor.window()));

    // Once its program has ended, its window is not brought forward.
    const FrontWindow::Front editorFront{.window = editor.window(), .pid = other.pid()};
    ASSERT_TRUE(front->activate({.window = mine.window(), .pid = own}));
    ASSERT_TRUE(inFront(mine.window()));
    other.signal(SIGKILL);
    (void)other.wait();
    EXPECT_FALSE(front->activate(editorFront));
    // Nor a window that is gone.
    const std::uint32_t gone = mine.window();
    mine.close();
    EXPECT_TRUE(root->waitUntil([&] { return !watcher->exists(gone); }));
    EXPECT_FALSE(front->activate({.window = gone, .pid = own}));
}

// The keyboard's holder is the server's input focus, whatever a toolkit says.
TEST_F(FrontWindowOnTheDisplay, TheWindowThatHoldsTheKeyboardIsTheOneWithTheInputFocus) {
    const std::int32_t own = ::getpid();
    ClientWindow first("First", own);
    ASSERT_TRUE(managed(first.window()));
    ASSERT_TRUE(inFront(first.window()));
    ClientWindow second("Second", own);
    ASSERT_TRUE(managed(second.window()));
    ASSERT_TRUE(inFront(second.window())) << "openbox gives a new window the focus";
    // The window manager names the window in front once the focus is there.
    EXPECT_TRUE(front->holdsKeyboard(second.window()));
    EXPECT_FALSE(front->holdsKeyboard(first.window()));
    ASSERT_TRUE(front->activate({.window = first.window(), .pid = own}));
    ASSERT_TRUE(inFront(first.window()));
    EXPECT_TRUE(front->holdsKeyboard(first.window()));
    EXPECT_FALSE(front->holdsKeyboard(second.window()));
    EXPECT_FALSE(front->holdsKeyboard(XCB_WINDOW_NONE));
}

TEST(FrontWindowOpening, ADisplayThatCannotBeReachedGivesNoneAndSaysWhy) {
    std::string why;
    EXPECT_EQ(FrontWindow::open(std::string(":65000"), &why), nullptr);
    EXPECT_EQ(why, "the X display :65000 cannot be reached");
}

}  // namespace
}  // namespace ToviPlatform::Linux
