// Input on an X stage of the test's own: keys, text, clicks, double clicks
// and scrolls posted through XTest reach a window of the test's; posting to
// a process whose window is gone posts nothing and says why; and a tap
// tells the agent's posts from a person of the test's own (a second master
// device pair, driven through its own XTest devices) and from xdotool's.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "ToviPlatform/Linux/XEvents.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestWindows.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

using Testing::TestWindow;
using Kind = PostsInFlight::Kind;

// Set on the fixture's source and looked for again in the tap test. It must not be 0, since 0 is
// what a key press that is not the agent's carries there.
constexpr std::int64_t agentTag = 0x70766921;

TEST(XPostsInFlight, APostIsTheAgentsOnceAndWhatMadeNoEventSettlesWithItsBatch) {
    PostsInFlight flight;
    Event reported = makeKeyboardEvent(nullptr, 0, true);
    flight.add({.batch = 1, .kind = Kind::keyPress, .detail = 38, .report = reported});
    flight.add({.batch = 1, .kind = Kind::keyRelease, .detail = 38, .report = std::nullopt});
    flight.add({.batch = 2, .kind = Kind::motion, .detail = 0, .report = std::nullopt});
    // Kind and detail both have to match. A miss takes nothing out, so the take of 38 that follows
    // still finds the press.
    EXPECT_FALSE(flight.take(Kind::keyPress, 39)) << "another key is someone else's";
    const auto press = flight.take(Kind::keyPress, 38);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->report, reported);
    EXPECT_FALSE(flight.take(Kind::keyPress, 38)) << "a second press of the key is not the agent's";
    // Of batch 1 only the release is left, its press having been taken. Settling drops it and
    // leaves batch 2's motion, hence a size of 1.
    flight.settled(1);
    EXPECT_EQ(flight.size(), 1u) << "the release made no event and went with its batch";
    EXPECT_TRUE(flight.take(Kind::motion, 0));
    EXPECT_EQ(flight.size(), 0u);
}

TEST(XKeyCodes, TheMacCodeOfAnXKeyIsTheKeyInItsPlace) {
    // There and back: each Mac code goes to an X keycode and must come home unchanged. value()
    // throws for a code with no X key, which fails the test too.
    for (const std::uint32_t mac : {0u, 1u, 36u, 49u, 53u, 55u, 56u, 58u, 59u, 123u})
        EXPECT_EQ(macKeyCode(xKeyCode(mac).value()), mac) << mac;
    // X keycodes start at 8, so 0 names no key, although 0 is a real code on the Mac side.
    EXPECT_FALSE(macKeyCode(0));
}

// The X stage, a window of the test's in front with the keyboard's focus, and the events facility.
class XEventsOnTheStage : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so no body has to check that
        // the stage exists.
        if (auto missing = XStage::missingPiece({.accessibility = false})) GTEST_SKIP() << *missing;
        stage.emplace(XStageOptions{.accessibility = false});
        std::string why;
        events = XEvents::open(stage->display(), std::make_shared<SystemTimebase>(), {}, &why);
        ASSERT_TRUE(events) << why;
        source = *events->createEventSource(-1);
        // key() and mouse() build their events from this source, which is how the tag gets onto
        // what the tests post.
        source.userData = agentTag;
        window.emplace(stage->display(), Testing::TestWindowSpec{.pid = ::getpid(), .x = 0, .y = 0});
        // Managed and placed: the window manager has told its frame.
        XConnection& x = window->connection();
        // Both conditions matter: X refuses the focus to a window that is not viewable, and a
        // place measured before the frame is on would be off by the frame's size.
        ASSERT_TRUE(window->waitUntil([&] {
            return window->mapped() && x.property(window->window(), x.atom("_NET_FRAME_EXTENTS")).has_value();
        }));
        place = rootPlace();
        xcb_set_input_focus(window->connection().get(), XCB_INPUT_FOCUS_POINTER_ROOT, window->window(),
                            XCB_CURRENT_TIME);
        xcb_flush(window->connection().get());
    }
    // Where the window is in the root (its frame's offset).
    std::pair<int, int> rootPlace() {
        // The window's own corner (0, 0) is translated to root coordinates. mouse() adds the
        // result to the positions it is given.
        XConnection& x = window->connection();
        auto* reply = xcb_translate_coordinates_reply(
            x.get(), xcb_translate_coordinates(x.get(), window->window(), x.root(), 0, 0), nullptr);
        const std::pair<int, int> at{reply->dst_x, reply->dst_y};
        std::free(reply);
        return at;
    }
    Event key(std::uint16_t code, bool down, std::uint64_t flags = 0) {
        // The flags replace whatever the new event came with, so the default of 0 means no
        // modifier is held for this key.
        Event e = makeKeyboardEvent(&source, code, down);
        e.flags = flags;
        return e;
    }
    // x and y count from the window's corner. With the window at (5, 25), a click at (40, 50) is
    // posted at (45, 75), and the window hears it at (40, 50) again.
    Event mouse(std::uint32_t type, double x, double y, std::int64_t clicks = 1) {
        Event e = makeMouseEvent(&source, type, Point{place.first + x, place.second + y}, MouseButton::left);
        e.setIntegerField(EventField::mouseEventClickState, clicks);
        return e;
    }
    void tap(std::uint16_t code, std::uint64_t flags = 0) {
        events->post(EventTapLocation::hid, key(code, true, flags));
        events->post(EventTapLocation::hid, key(code, false, flags));
    }
    // The symbol each key press the window heard types, as the map is now.
    std::vector<xcb_keysym_t> typed() {
        XConnection& x = window->connection();
        const xcb_setup_t* setup = xcb_get_setup(x.get());
        // The map is asked for at each call and not kept: a character on no key of the layout can
        // only be read back from a map changed since the start.
        auto* map = xcb_get_keyboard_mapping_reply(
            x.get(), xcb_get_keyboard_mapping(x.get(), setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        std::vector<xcb_keysym_t> out;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (const auto& h : window->heardOf(XCB_KEY_PRESS)) {
            // Column 0 of a key's row is the plain symbol and column 1 the shifted one. With a
            // lowest keycode of 8 and 7 symbols a key, keycode 38 with Shift reads entry (38 - 8)
            // * 7 + 1 = 211.
            const int level = (h.state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
            const xcb_keysym_t sym = syms[(h.detail - setup->min_keycode) * map->keysyms_per_keycode + level];
            // Modifier presses reach the window like any other key. Leaving them out lets the
            // tests list only the characters, however Shift came to be held.
            if (sym >= 0xffe1 && sym <= 0xffee) continue;  // the modifiers themselves
            out.push_back(sym);
        }
        std::free(map);
        return out;
    }

    // Declared first, so destroyed last: the window and the facility are gone before the display
    // they are connected to ends.
    std::optional<XStage> stage;
    std::shared_ptr<XEvents> events;
    EventSource source;
    std::optional<TestWindow> window;
    std::pair<int, int> place;
};

TEST_F(XEventsOnTheStage, KeysAndTextReachTheWindowInFront) {
    EXPECT_TRUE(events->preflightPostEventAccess());
    tap(0);   // a
    tap(56);  // Shift alone
    events->post(EventTapLocation::hid, key(56, true, EventFlags::shift));
    tap(11, EventFlags::shift);  // B with Shift held
    events->post(EventTapLocation::hid, key(56, false));
    tap(0, EventFlags::shift);  // A: the flag alone holds Shift around it
    // Only the key down is posted, and the string goes with it. The event's key code is 0, the
    // letter a's, yet no further 'a' is expected.
    Event text = makeKeyboardEvent(&source, 0, true);
    setUnicodeString(text, "z\xc3\xa9\xe2\x82\xac!");  // é and € are on no key of the US layout
    events->post(EventTapLocation::hid, text);
    // Both characters outside the layout are listed by keysym: 0xe9 is é and 0x20ac is €. The lone
    // Shift tap adds nothing, as typed() leaves it out.
    const std::vector<xcb_keysym_t> expected = {'a', 'B', 'A', 'z', 0xe9, 0x20ac, '!'};
    ASSERT_TRUE(window->waitUntil([&] { return typed().size() >= expected.size(); })) << typed().size();
    EXPECT_EQ(typed(), expected);
    EXPECT_FALSE(events->keyState(0, 56)) << "Shift was let go";
}

// A line break in typed text is one Return, whether LF, CR or CR LF.
TEST_F(XEventsOnTheStage, EachLineBreakInTypedTextIsOneReturn) {
    Event text = makeKeyboardEvent(&source, 0, true);
    setUnicodeString(text, "a\nb\r\nc\rd");
    events->post(EventTapLocation::hid, text);
    const xcb_keysym_t ret = 0xff0d;
    // Four letters and three Returns. Were CR LF to type two, the fifth symbol would be a Return
    // in place of 'c'.
    const std::vector<xcb_keysym_t> expected = {'a', ret, 'b', ret, 'c', ret, 'd'};
    ASSERT_TRUE(window->waitUntil([&] { return typed().size() >= expected.size(); })) << typed().size();
    EXPECT_EQ(typed(), expected);
}

TEST_F(XEventsOnTheStage, CommandIsControlByDefaultAndOptionIsAlt) {
    events->post(EventTapLocation::hid, key(55, true, EventFlags::command));
    tap(1, EventFlags::command);  // ⌘S
    events->post(EventTapLocation::hid, key(55, false));
    events->post(EventTapLocation::hid, key(58, true, EventFlags::option));
    tap(1, EventFlags::option);
    events->post(EventTapLocation::hid, key(58, false));
    // The four presses are Command, S, Option, S. An X key event's state tells the modifiers as
    // they were just before it, so the checks look at the S presses, 1 and 3, and not at the
    // modifiers' own.
    ASSERT_TRUE(window->waitUntil([&] { return window->heardOf(XCB_KEY_PRESS).size() >= 4; }));
    const auto presses = window->heardOf(XCB_KEY_PRESS);
    EXPECT_EQ(presses[1].detail, xKeyCode(1).value());
    EXPECT_TRUE(presses[1].state & XCB_MOD_MASK_CONTROL) << "⌘S is Ctrl+S here";
    EXPECT_TRUE(presses[3].state & XCB_MOD_MASK_1) << "Option is Alt";
}

// A settings manager of the test's own telling a double-click time.
void ownSettings(XConnection& x, std::uint32_t window, std::int32_t ms) {
    // The leading 0 byte declares the least significant byte first, the order in which card
    // writes: 300 in four bytes becomes 2C 01 00 00. Three bytes of padding follow.
    std::string blob(1, '\0');
    blob.append(3, '\0');
    auto card = [&](std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) blob.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::string name = "Net/DoubleClickTime";
    card(1, 4);
    card(1, 4);
    card(0, 1);
    card(0, 1);
    card(static_cast<std::uint32_t>(name.size()), 2);
    blob += name;
    // Pads the name to a multiple of four. Its 19 characters take one byte; the outer remainder
    // keeps a name that already fits from getting four.
    blob.append((4 - name.size() % 4) % 4, '\0');
    card(0, 4);
    card(static_cast<std::uint32_t>(ms), 4);
    // The property is in place before the selection is taken, so a client that finds the new owner
    // can read the settings at once.
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_XSETTINGS_SETTINGS"),
                        x.atom("_XSETTINGS_SETTINGS"), 8, static_cast<std::uint32_t>(blob.size()), blob.data());
    xcb_set_selection_owner(x.get(), window, x.atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    xcb_flush(x.get());
}

TEST_F(XEventsOnTheStage, ClicksDoubleClicksAndScrollsAtTheirPlaces) {
    // The same 300 ms bounds the time checks at the end of this test; change them together.
    ownSettings(window->connection(), window->window(), 300);
    for (const std::int64_t clicks : {1, 2}) {
        events->post(EventTapLocation::hid, mouse(EventType::leftMouseDown, 40, 50, clicks));
        events->post(EventTapLocation::hid, mouse(EventType::leftMouseUp, 40, 50, clicks));
    }
    // A lone click right after: it waits out the double-click time.
    events->post(EventTapLocation::hid, mouse(EventType::leftMouseDown, 60, 70));
    events->post(EventTapLocation::hid, mouse(EventType::leftMouseUp, 60, 70));
    Event scroll = makeScrollWheelEvent(&source, ScrollUnit::line, 2, -3, 1);
    events->post(EventTapLocation::hid, scroll);
    // Two presses of the double click, one lone click and four wheel steps make seven, for X tells
    // scrolling as button presses too.
    ASSERT_TRUE(window->waitUntil([&] { return window->heardOf(XCB_BUTTON_PRESS).size() >= 7; }))
        << window->heardOf(XCB_BUTTON_PRESS).size() << " presses";
    const auto presses = window->heardOf(XCB_BUTTON_PRESS);
    EXPECT_EQ(presses[0].detail, 1);
    EXPECT_EQ(presses[0].x, 40);
    EXPECT_EQ(presses[0].y, 50);
    // Server times are unsigned milliseconds, so the difference holds even if the clock wraps
    // between the two presses.
    EXPECT_LT(presses[1].time - presses[0].time, 300u) << "the double click's second press came late";
    EXPECT_GE(presses[2].time - presses[1].time, 300u) << "a lone click would read as a third";
    EXPECT_EQ(presses[2].x, 60);
    const std::vector<std::uint8_t> wheel = {presses[3].detail, presses[4].detail, presses[5].detail,
                                             presses[6].detail};
    EXPECT_EQ(wheel, (std::vector<std::uint8_t>{5, 5, 5, 6})) << "three lines down, one left";
    // Scrolling leaves the pointer where the lone click put it.
    EXPECT_EQ(events->pointerLocation(), (Point{double(place.first + 60), double(place.second + 70)}));
}

TEST_F(XEventsOnTheStage, PostingToAProcessWhoseWindowClosedPostsNothingAndSaysWhy) {
    // sleep opens no window itself. The test's window bears its pid instead, so the window can
    // close while the process lives on.
    auto other = Process::spawn({.program = Files::Path("/bin/sleep"), .arguments = {"300"}});
    TestWindow theirs(stage->display(), {.title = "Theirs", .pid = other.pid(), .x = 500});
    ASSERT_TRUE(theirs.waitUntil([&] { return theirs.mapped(); }));
    // Brought forward, it takes the key.
    events->postToPid(other.pid(), key(0, true));
    events->postToPid(other.pid(), key(0, false));
    ASSERT_TRUE(theirs.waitUntil([&] { return !theirs.heardOf(XCB_KEY_PRESS).empty(); }));
    theirs.close();
    // The close may take a moment to be seen, so a post that still goes through returns false and
    // is tried again. An error with other words counts as a failed try too.
    ASSERT_TRUE(window->waitUntil([&] {
        try {
            events->postToPid(other.pid(), key(0, true));
            return false;
        } catch (const EventNotPosted& e) {
            return std::string(e.what()) ==
                   "process " + std::to_string(other.pid()) + " has no window on this display to take the events";
        }
    }));
    // Downs that went through while the window was closing got no key up from this test, yet the
    // key must not read as held.
    EXPECT_FALSE(events->keyState(0, 0)) << "nothing is left held";
}

// A key and a button posted down stay down at the server until posted up;
// what is still held when the facility ends is let go.
TEST_F(XEventsOnTheStage, HeldKeysAndButtonsStayDownUntilLetGoAndTheEndLetsGoOfThem) {
    XConnection& x = window->connection();
    // Asks the server and not the facility, so it still works once the facility is gone. A missing
    // reply reads as not held.
    const auto serverHolds = [&] {
        auto* keys = xcb_query_keymap_reply(x.get(), xcb_query_keymap(x.get()), nullptr);
        auto* pointer = xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), x.root()), nullptr);
        const xcb_keycode_t a = *xKeyCode(0);
        // The keymap is one bit for each keycode: keycode 38 is bit 6 of byte 4.
        const std::pair<bool, bool> held{keys && (keys->keys[a / 8] >> (a % 8)) & 1,
                                         pointer && (pointer->mask & XCB_BUTTON_MASK_1)};
        std::free(keys);
        std::free(pointer);
        return held;
    };
    // The server takes another client's requests in its own time: each state is waited for.
    const auto holds = [&](bool keyDown, bool buttonDown) {
        return ToviTesting::eventually([&] { return serverHolds() == std::make_pair(keyDown, buttonDown); });
    };
    events->post(EventTapLocation::hid, key(0, true));
    events->post(EventTapLocation::hid, mouse(EventType::leftMouseDown, 40, 40));
    EXPECT_TRUE(holds(true, true));
    events->post(EventTapLocation::hid, key(0, false));
    EXPECT_TRUE(holds(false, true));
    events->post(EventTapLocation::hid, key(0, true));
    EXPECT_TRUE(holds(true, true));
    // Key and button are both still down here, so the end has two things to let go of.
    events.reset();
    EXPECT_TRUE(holds(false, false));
}

TEST_F(XEventsOnTheStage, ADisplayThatGoesAwayPostsNothingAndSaysSo) {
    // The facility outlives its display here. Posting throws, while the queries return: false, a
    // reason, or a default point.
    stage->endDisplay();
    EXPECT_THROW(events->post(EventTapLocation::hid, key(0, true)), EventNotPosted);
    EXPECT_FALSE(events->preflightPostEventAccess());
    EXPECT_EQ(events->cannotPost(), "the X display is gone");
    EXPECT_EQ(events->pointerLocation(), Point{});
}

// A person of the test's own: a second master pointer and keyboard, pressed
// through their own XTest devices by a client whose pointer they are.
class Person {
public:
    explicit Person(const std::string& display) : x_(XConnection::open(display)) {
        xcb_connection_t* c = x_->get();
        const std::string name = "tovi-person";
        // The request is a fixed part followed by the name, padded to four bytes. Here 8 + 12 = 20
        // bytes, so len, counted in units of four, is 5. The vector starts zeroed, which fills the
        // padding.
        std::vector<std::uint8_t> change(sizeof(xcb_input_add_master_t) + ((name.size() + 3) & ~3u));
        auto* add = reinterpret_cast<xcb_input_add_master_t*>(change.data());
        add->type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
        add->len = static_cast<std::uint16_t>(change.size() / 4);
        add->name_len = static_cast<std::uint16_t>(name.size());
        add->send_core = 1;
        add->enable = 1;
        std::memcpy(change.data() + sizeof(xcb_input_add_master_t), name.data(), name.size());
        xcb_input_xi_change_hierarchy(c, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(change.data()));
        // Asked on the connection that made the change: the server takes one client's requests in
        // order, so the new pair is already listed.
        auto* devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
            const std::string device(xcb_input_xi_device_info_name(it.data), it.data->name_len);
            // The server names the pair after the request, adding " pointer" and " keyboard". The
            // full match passes over the pair's own XTest pointer, whose name differs.
            if (device == name + " pointer") pointer_ = it.data->deviceid;
        }
        std::free(devices);
        // XTest input goes to the devices of the sending client's pointer. Without this, press()
        // would type on the first keyboard, as the agent does.
        xcb_input_xi_set_client_pointer(c, XCB_WINDOW_NONE, pointer_);
        xcb_flush(c);
    }
    // No device has the id 0, so 0 stands for a pair that was not found.
    [[nodiscard]] bool made() const { return pointer_ != 0; }
    void press(std::uint8_t code) {
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
            xcb_test_fake_input(x_->get(), type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x_->get());
    }

private:
    // The client pointer is set for this connection alone, so press() has to send through it.
    std::unique_ptr<XConnection> x_;
    std::uint16_t pointer_ = 0;
};

TEST_F(XEventsOnTheStage, TheTapTellsTheAgentsPostsFromThePersonsAndXdotoolsInput) {
    EXPECT_EQ(events->cannotListen(), std::nullopt);
    std::mutex lock;
    std::condition_variable heard;
    std::vector<Event> downs;
    // Only key downs are asked for, so each tap counts once: five from the agent, one from the
    // person and one from xdotool make seven.
    auto listen = events->createListenOnlyTap(EventTapLocation::session, eventMaskBit(EventType::keyDown),
                                              [&](std::uint32_t, const Event& e) {
                                                  std::lock_guard guard(lock);
                                                  downs.push_back(e);
                                                  heard.notify_all();
                                              });
    ASSERT_TRUE(listen);
    listen->addToRunLoop(inlineRunLoop());
    Person person(stage->display());
    ASSERT_TRUE(person.made());
    // The agent types while the person presses S and xdotool presses D.
    for (int i = 0; i < 5; ++i) {
        tap(0);  // a, the agent's
        if (i == 2) person.press(xKeyCode(1).value());
        // xdotool given no window posts through XTest as well, so coming from XTest is not enough
        // to make a key the agent's.
        if (i == 3) (void)Testing::programOutput("/usr/bin/xdotool", {"key", "d"}, {{"DISPLAY", stage->display()}});
    }
    std::unique_lock guard(lock);
    // The wait gives up the lock while it sleeps, which lets the callback add to the list.
    ASSERT_TRUE(heard.wait_for(guard, std::chrono::seconds(10), [&] { return downs.size() >= 7; })) << downs.size();
    int agents = 0;
    for (const auto& e : downs) {
        if (e.keyCode() == 0) {
            EXPECT_EQ(e.userData(), agentTag) << "the agent's own key down, marked";
            ++agents;
        } else {
            // Codes 1 and 2 are S and D. Either one carrying the tag would mean someone else's key
            // was taken for the agent's.
            EXPECT_EQ(e.userData(), 0) << "key " << e.keyCode() << " is the person's";
            EXPECT_TRUE(e.keyCode() == 1 || e.keyCode() == 2) << e.keyCode();
        }
    }
    EXPECT_EQ(agents, 5);
    // Let go before the next wait, or a late key down would hold up the callback on this lock.
    guard.unlock();
    EXPECT_TRUE(window->waitUntil([&] { return events->postsInFlight() == 0; })) << "posts left in flight";
    // The callback holds the lock, the condition and the list by reference, so it is ended before
    // they go out of scope.
    listen->invalidate();
}

}  // namespace
}  // namespace ToviPlatform::Linux
