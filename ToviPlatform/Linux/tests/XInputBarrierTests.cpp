// Input posted on an X stage of the test's own is taken up by the client it
// went to before the post returns: a client of the test's, on a thread of
// its own, hears the keys and clicks and answers pings, noting what it had
// heard at each. A client that answers no ping, or is this process, gets
// the round trip only, and one that does not answer holds a post up once,
// within the bound.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XEvents.h"
#include "ToviPlatform/Linux/XInputBarrier.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestWindows.h"

namespace ToviPlatform::Linux {
namespace {

using Outcome = XInputBarrier::Outcome;
using Input = XInputBarrier::Input;

// A client of the test's own: a managed window listing _NET_WM_PING and an
// override-redirect one (as a menu is) that lists nothing, each hearing
// keys and buttons; a thread reads its events and, while it answers,
// answers each ping as a toolkit does, noting how many inputs it had heard.
class PingingClient {
public:
    PingingClient(const std::string& display, bool answering, std::optional<std::uint32_t> pid = std::nullopt)
        : x_(XConnection::open(display)), answering_(answering) {
        xcb_connection_t* c = x_->get();
        const std::uint32_t hears = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        window_ = xcb_generate_id(c);
        const std::uint32_t values[] = {0x336699, hears};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, x_->screen().root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        protocols_ = x_->atom("WM_PROTOCOLS");
        ping_ = x_->atom("_NET_WM_PING");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, protocols_, XCB_ATOM_ATOM, 32, 1, &ping_);
        if (pid)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                                &*pid);
        xcb_map_window(c, window_);
        popup_ = xcb_generate_id(c);
        const std::uint32_t popupValues[] = {0x993366, 1, hears};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, popup_, x_->root(), 1000, 600, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, x_->screen().root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, popupValues);
        xcb_map_window(c, popup_);
        xcb_flush(c);
        reader_ = std::thread([this] { read(); });
    }
    ~PingingClient() {
        stop_ = true;
        reader_.join();
    }

    [[nodiscard]] std::uint32_t window() const { return window_; }
    [[nodiscard]] XConnection& connection() { return *x_; }
    void answer(bool on) { answering_ = on; }
    [[nodiscard]] std::size_t heard() {
        std::lock_guard guard(lock_);
        return heard_;
    }
    // How many inputs it had heard at each ping it answered.
    [[nodiscard]] std::vector<std::size_t> heardAtPings() {
        std::lock_guard guard(lock_);
        return heardAtPings_;
    }

private:
    void read() {
        xcb_connection_t* c = x_->get();
        while (!stop_) {
            pollfd wait{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0};
            (void)::poll(&wait, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                const std::uint8_t type = event->response_type & 0x7F;
                std::lock_guard guard(lock_);
                if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE || type == XCB_BUTTON_PRESS ||
                    type == XCB_BUTTON_RELEASE)
                    ++heard_;
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (type == XCB_CLIENT_MESSAGE && m->type == protocols_ && m->data.data32[0] == ping_ && answering_) {
                    heardAtPings_.push_back(heard_);
                    m->window = x_->root();
                    xcb_send_event(c, 0, x_->root(),
                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                   reinterpret_cast<const char*>(m));
                    xcb_flush(c);
                }
                std::free(event);
            }
        }
    }

    std::unique_ptr<XConnection> x_;
    xcb_window_t window_ = 0, popup_ = 0;
    xcb_atom_t protocols_ = 0, ping_ = 0;
    std::atomic<bool> answering_;
    std::atomic<bool> stop_ = false;
    std::mutex lock_;
    std::size_t heard_ = 0;
    std::vector<std::size_t> heardAtPings_;
    std::thread reader_;
};

class XInputBarrierOnTheStage : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = XStage::missingPiece({.accessibility = false})) GTEST_SKIP() << *missing;
        stage.emplace(XStageOptions{.accessibility = false});
        poster = XConnection::open(stage->display());
        ASSERT_TRUE(poster);
    }
    // `window` managed and shown, then given the keyboard's focus.
    void focus(XConnection& x, std::uint32_t window) {
        Testing::TestWindow watcher(stage->display(), {.map = false});
        ASSERT_TRUE(watcher.waitUntil([&] {
            auto* state = xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr);
            const bool shown = state && state->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(state);
            return shown && x.property(window, x.atom("_NET_FRAME_EXTENTS")).has_value();
        }));
        xcb_set_input_focus(x.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        auto* now = xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr);
        ASSERT_TRUE(now && now->focus == window);
        std::free(now);
    }
    // Where `window` is in the root.
    static Point placeOf(XConnection& x, std::uint32_t window) {
        auto* at = xcb_translate_coordinates_reply(x.get(), xcb_translate_coordinates(x.get(), window, x.root(), 0, 0),
                                                   nullptr);
        const Point p{static_cast<double>(at ? at->dst_x : 0), static_cast<double>(at ? at->dst_y : 0)};
        std::free(at);
        return p;
    }
    // A key of the letter a pressed and let go through the test's own XTest connection.
    void fakeKey() {
        for (std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
            xcb_test_fake_input(poster->get(), type, 38, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(poster->get());
    }
    void movePointer(std::int16_t x, std::int16_t y) {
        xcb_test_fake_input(poster->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, poster->root(), x, y, 0);
        xcb_flush(poster->get());
    }

    std::optional<XStage> stage;
    std::unique_ptr<XConnection> poster;
};

TEST_F(XInputBarrierOnTheStage, APostReturnsOnceTheAppItWentToHasReadIt) {
    PingingClient client(stage->display(), true);
    focus(client.connection(), client.window());
    auto events = XEvents::open(stage->display(), std::make_shared<SystemTimebase>());
    ASSERT_TRUE(events);
    auto source = events->createEventSource(-1);
    events->post(EventTapLocation::hid, makeKeyboardEvent(&*source, 0, true));
    EXPECT_EQ(client.heard(), 1u) << "the key press was still on its way when the post returned";
    events->post(EventTapLocation::hid, makeKeyboardEvent(&*source, 0, false));
    EXPECT_EQ(client.heard(), 2u);
    ASSERT_FALSE(client.heardAtPings().empty());
    EXPECT_EQ(client.heardAtPings().back(), 2u) << "pinged before it read the key";

    // A click on the window the pointer is over.
    for (auto type : {EventType::leftMouseDown, EventType::leftMouseUp}) {
        const Point at = placeOf(client.connection(), client.window());
        Event click = makeMouseEvent(&*source, type, Point{at.x + 150, at.y + 100}, MouseButton::left);
        click.setIntegerField(EventField::mouseEventClickState, 1);
        events->post(EventTapLocation::hid, click);
    }
    EXPECT_EQ(client.heard(), 4u) << "the click was still on its way when the post returned";
}

// A text's strokes all go with its press, so its release sends nothing and waits for nothing.
TEST_F(XInputBarrierOnTheStage, TypedTextIsWaitedForOnceWithItsPress) {
    PingingClient client(stage->display(), true);
    focus(client.connection(), client.window());
    auto events = XEvents::open(stage->display(), std::make_shared<SystemTimebase>());
    ASSERT_TRUE(events);
    auto source = events->createEventSource(-1);
    for (const bool down : {true, false}) {
        Event typed = makeKeyboardEvent(&*source, 0, down);
        setUnicodeString(typed, "ab");
        events->post(EventTapLocation::hid, typed);
        EXPECT_EQ(client.heard(), 4u) << "both strokes, press and release, were read before the post returned";
        EXPECT_EQ(client.heardAtPings(), (std::vector<std::size_t>{4, 4})) << "pinged twice, for the press alone";
    }
}

TEST_F(XInputBarrierOnTheStage, EachRoundWaitsForTheAnswerBeforeTheNext) {
    PingingClient client(stage->display(), true);
    focus(client.connection(), client.window());
    auto barrier = XInputBarrier::open(stage->display(), {.bound = std::chrono::milliseconds(5000), .rounds = 3});
    ASSERT_TRUE(barrier);
    fakeKey();
    EXPECT_EQ(barrier->settle(*poster, Input::keyboard), Outcome::answered);
    EXPECT_EQ(client.heardAtPings(), (std::vector<std::size_t>{2, 2, 2}));
}

TEST_F(XInputBarrierOnTheStage, AWindowOfNoPingsClientIsPingedOnAnotherOfItsWindows) {
    PingingClient client(stage->display(), true);
    auto barrier = XInputBarrier::open(stage->display());
    ASSERT_TRUE(barrier);
    focus(client.connection(), client.window());
    // Over the client's override-redirect window, which lists no ping.
    movePointer(1100, 650);
    EXPECT_EQ(barrier->settle(*poster, Input::pointer), Outcome::answered);
    EXPECT_EQ(client.heardAtPings().size(), 2u);
}

TEST_F(XInputBarrierOnTheStage, AClientOfNoPingGetsTheRoundTripAndNoWindowNoPing) {
    Testing::TestWindow bare(stage->display(), {.x = 0, .y = 0});
    focus(bare.connection(), bare.window());
    auto barrier = XInputBarrier::open(stage->display());
    ASSERT_TRUE(barrier);
    fakeKey();
    EXPECT_EQ(barrier->settle(*poster, Input::keyboard), Outcome::noPing);
    EXPECT_TRUE(bare.waitUntil([&] { return bare.heardOf(XCB_KEY_PRESS).size() == 1; }));
    // Over the bare root, with the keys going where the pointer is.
    movePointer(1400, 880);
    xcb_set_input_focus(poster->get(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    EXPECT_EQ(barrier->settle(*poster, Input::keyboard), Outcome::noTarget);
}

TEST_F(XInputBarrierOnTheStage, AWindowOfThisProcesssOwnIsNotWaitedFor) {
    PingingClient own(stage->display(), true, static_cast<std::uint32_t>(::getpid()));
    focus(own.connection(), own.window());
    auto barrier = XInputBarrier::open(stage->display());
    ASSERT_TRUE(barrier);
    fakeKey();
    EXPECT_EQ(barrier->settle(*poster, Input::keyboard), Outcome::noPing);
    EXPECT_TRUE(own.heardAtPings().empty());
}

TEST_F(XInputBarrierOnTheStage, AClientThatDoesNotAnswerHoldsPostsUpOnceWithinTheBound) {
    PingingClient client(stage->display(), false);
    focus(client.connection(), client.window());
    auto barrier = XInputBarrier::open(stage->display(), {.bound = std::chrono::milliseconds(2000), .rounds = 2});
    ASSERT_TRUE(barrier);
    fakeKey();
    EXPECT_EQ(barrier->settle(*poster, Input::keyboard), Outcome::notAnswering);
    fakeKey();
    EXPECT_EQ(barrier->settle(*poster, Input::keyboard), Outcome::stillNotAnswering);
    client.answer(true);
    fakeKey();
    EXPECT_EQ(barrier->settle(*poster, Input::keyboard), Outcome::answered) << "answering again, it is waited for";
}

}  // namespace
}  // namespace ToviPlatform::Linux
