// Hot keys grabbed on the tests' X display (scripts/with-x-display), the
// person's keys pressed through the XTest extension; without a display
// they skip, saying so.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/tests/HotKeysContract.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"

namespace ToviPlatform::Linux {
namespace {

using Contract::HeardKey;
using Contract::HeardKeys;
using Testing::grabElsewhere;
using Testing::XTestKeyboard;

// These are Mac key codes, which xKeyCode turns into X ones: the table below has 49 as the key
// whose keysym is a space.
constexpr std::uint32_t space = 49, keyT = 17;
constexpr std::uint32_t controlOption = CarbonModifier::controlKey | CarbonModifier::optionKey;
constexpr std::uint32_t pressed = kEventHotKeyPressed, released = kEventHotKeyReleased;
constexpr std::uint8_t capsLockKey = 66, numLockKey = 77;  // X key codes

class XHotKeysHarness : public Contract::HotKeysHarness {
public:
    // When the keyboard is missing, keys_ and other_ stay null, so missing() has to be asked
    // before anything that uses them.
    XHotKeysHarness() : keyboard_(XConnection::open(std::nullopt)) {
        if (keyboard_.missing()) return;
        keys_ = XcbHotKeys::open(std::nullopt, &why_);
        other_ = XConnection::open(std::nullopt);
    }
    // The keyboard's reason comes first: without a keyboard XcbHotKeys was not tried, keys_ is
    // null and why_ is still empty.
    std::optional<std::string> missing() override {
        if (auto why = keyboard_.missing()) return why;
        if (!keys_) return why_;
        return std::nullopt;
    }
    std::shared_ptr<HotKeys> hotKeys() override { return keys_; }
    void key(std::uint32_t keyCode, std::uint32_t modifiers, bool down) override {
        keyboard_.key(keyCode, modifiers, down);
    }
    // The grab is made on a second connection because X refuses a key combination only when a
    // different client holds it.
    void takeElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) override {
        ASSERT_EQ(grabElsewhere(*other_, keyCode, modifiers), 0);
    }

    XTestKeyboard& keyboard() { return keyboard_; }
    XConnection& other() { return *other_; }
    // Returned by reference so that a test can reset the harness's own share and let the object be
    // destroyed.
    std::shared_ptr<XcbHotKeys>& keys() { return keys_; }

private:
    XTestKeyboard keyboard_;
    std::string why_;
    std::shared_ptr<XcbHotKeys> keys_;
    std::unique_ptr<XConnection> other_;
};

std::unique_ptr<Contract::HotKeysHarness> makeXHotKeys() { return std::make_unique<XHotKeysHarness>(); }

class XHotKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so keys is left null and the test body does not run.
        if (auto why = harness.missing()) GTEST_SKIP() << *why;
        keys = harness.keys();
        handler = keys->installHandler(heard.handler('a'));
    }
    // A failed registration is reported with EXPECT, since ASSERT cannot be used in a function
    // that returns a value; the caller then gets 0 and goes on.
    HotKeyRef mustRegister(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number) {
        auto r = keys->registerHotKey(keyCode, modifiers, {HeardKeys::signature, number});
        EXPECT_EQ(r.status, HotKeyStatus::noErr);
        return r.ref.value_or(0);
    }

    XHotKeysHarness harness;
    std::shared_ptr<HotKeys> keys;
    std::optional<EventHandlerRef> handler;
    HeardKeys heard;
};

TEST_F(XHotKeys, TheMacKeysAreThePCKeysInTheSamePlaces) {
    xcb_connection_t* c = harness.other().get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends of the key code range are inclusive, hence the + 1. The reply is malloc'ed by xcb
    // and is freed after the table has been checked.
    auto* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
    ASSERT_TRUE(map);
    // The reply starts at min_keycode and holds keysyms_per_keycode entries for each key, the
    // unshifted one first. With a minimum of 8 and 7 entries per key, code 65 is read at (65 - 8)
    // * 7 = 399.
    const auto firstSym = [&](std::uint8_t code) {
        return xcb_get_keyboard_mapping_keysyms(map)[(code - setup->min_keycode) * map->keysyms_per_keycode];
    };
    // (Mac key code, the keysym the US layout puts there)
    const std::vector<std::pair<std::uint32_t, xcb_keysym_t>> table = {
        {0, 'a'},      {1, 's'},      {6, 'z'},      {12, 'q'},     {16, 'y'},     {18, '1'},     {23, '5'},
        {29, '0'},     {27, '-'},     {24, '='},     {33, '['},     {41, ';'},     {39, '\''},    {42, '\\'},
        {43, ','},     {44, '/'},     {50, '`'},     {49, ' '},     {36, 0xff0d},  {48, 0xff09},  {51, 0xff08},
        {53, 0xff1b},  {117, 0xffff}, {115, 0xff50}, {119, 0xff57}, {116, 0xff55}, {121, 0xff56}, {123, 0xff51},
        {124, 0xff53}, {125, 0xff54}, {126, 0xff52}, {122, 0xffbe}, {120, 0xffbf}, {99, 0xffc0},  {96, 0xffc2},
        {111, 0xffc9}, {59, 0xffe3},  {56, 0xffe1},  {58, 0xffe9},  {55, 0xffeb},  {57, 0xffe5},  {82, 0xff9e},
        {76, 0xff8d},
    };
    for (const auto& [mac, sym] : table) {
        const auto code = xKeyCode(mac);
        // This has to be an ASSERT because the next line dereferences the code.
        ASSERT_TRUE(code) << mac;
        EXPECT_EQ(firstSym(*code), sym) << "Mac key " << mac << " is X key " << int(*code);
    }
    std::free(map);
    EXPECT_EQ(xKeyCode(63), std::nullopt) << "fn has no PC key";
    EXPECT_EQ(xKeyCode(200), std::nullopt);
}

TEST_F(XHotKeys, CapsLockAndNumLockLeftOnDoNotStopAHotKey) {
    auto& keyboard = harness.keyboard();
    // A toggle only flips a lock, so one that was already on would be turned off by the loop
    // below.
    ASSERT_EQ(keyboard.lockState(), 0) << "the display starts with its lock keys off";
    const auto ref = mustRegister(space, controlOption, 1);
    // Every lock key turned on is turned off again, whatever fails.
    struct Locks {
        XTestKeyboard& keyboard;
        std::vector<std::uint8_t> on;
        void toggle(std::uint8_t key) {
            keyboard.xKey(key, true);
            keyboard.xKey(key, false);
        }
        // This also runs when an ASSERT returns early from the test, and the keyboard it refers to
        // belongs to the fixture, which outlives it.
        ~Locks() {
            for (const auto key : on) toggle(key);
        }
    } locks{keyboard, {}};
    const std::pair<std::uint8_t, std::uint16_t> lockKeys[] = {{capsLockKey, XCB_MOD_MASK_LOCK},
                                                               {numLockKey, XCB_MOD_MASK_2}};
    // The locks add up: the first round has Caps Lock on, the second has both.
    for (const auto& [key, bit] : lockKeys) {
        locks.toggle(key);
        // Recorded before the assertions, so that a failure in this round still turns the key off.
        locks.on.push_back(key);
        ASSERT_TRUE(keyboard.lockState() & bit) << "lock key " << int(key) << " is on";
        harness.press(space, controlOption);
        // A full press is heard as a pressed and a released event, and the count covers the whole
        // test: 2 after the first round, 4 after the second.
        ASSERT_TRUE(heard.waitFor(2 * locks.on.size())) << "with lock key " << int(key) << " on";
    }
    EXPECT_EQ(keyboard.lockState(), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    EXPECT_EQ(keys->unregisterHotKey(ref), HotKeyStatus::noErr);
}

TEST_F(XHotKeys, AReleaseFollowsItsPressWhateverWasLetGoFirst) {
    auto& keyboard = harness.keyboard();
    const auto talk = mustRegister(space, controlOption, 1);
    const auto marker = mustRegister(keyT, controlOption, 2);
    // The keys go down together but are let go one by one below, so when the space comes up only
    // Option is still held and the modifiers no longer match the registered pair.
    harness.key(space, controlOption, true);
    keyboard.macKey(59, false);  // Control goes up first
    keyboard.macKey(space, false);
    keyboard.macKey(58, false);
    // The second hot key bounds the wait: a lost release leaves fewer than 4 events, and a stray
    // one shows up ahead of the marker's pair in the comparison.
    harness.press(keyT, controlOption);  // marks the end
    ASSERT_TRUE(heard.waitFor(4));
    EXPECT_EQ(heard.heard(),
              (std::vector<HeardKey>{{'a', pressed, 1}, {'a', released, 1}, {'a', pressed, 2}, {'a', released, 2}}));
    EXPECT_EQ(keys->unregisterHotKey(talk), HotKeyStatus::noErr);
    EXPECT_EQ(keys->unregisterHotKey(marker), HotKeyStatus::noErr);
}

TEST_F(XHotKeys, EveryGrabIsReleasedByUnregisteringAndByTheEnd) {
    // X's error code for a grab that another client already holds; grabElsewhere gives 0 when the
    // grab succeeds.
    const std::uint8_t badAccess = 10;
    const auto ref = mustRegister(space, controlOption, 1);
    EXPECT_EQ(grabElsewhere(harness.other(), space, controlOption), badAccess);
    EXPECT_EQ(keys->unregisterHotKey(ref), HotKeyStatus::noErr);
    EXPECT_EQ(grabElsewhere(harness.other(), space, controlOption), 0) << "free once unregistered";
    // The successful probe above left the other connection holding the key, so all its grabs on
    // the root window are dropped here.
    xcb_ungrab_key(harness.other().get(), XCB_GRAB_ANY, harness.other().root(), XCB_MOD_MASK_ANY);

    (void)mustRegister(keyT, controlOption, 2);
    EXPECT_EQ(grabElsewhere(harness.other(), keyT, controlOption | CarbonModifier::shiftKey), 0)
        << "another combination of the key is not held";
    EXPECT_EQ(grabElsewhere(harness.other(), keyT, controlOption), badAccess);
    // The fixture and the harness each hold a share, and the object with its grabs goes only when
    // both are reset.
    keys.reset();
    harness.keys().reset();
    EXPECT_EQ(grabElsewhere(harness.other(), keyT, controlOption), 0) << "free once the hot keys are gone";
}

// This exercises the bookkeeping alone with made-up key events, so it uses no fixture and needs no
// display.
TEST(GrabbedKeys, EachKeyEventIsTheHotKeyItsPressWentToOrNone) {
    constexpr std::uint16_t shift = 1, lock = 2, control = 4, alt = 8, numLock = 16;
    // Only the modifiers given here count in a match. Control and Alt with both locks on is state
    // 4 + 8 + 2 + 16 = 30, yet it matches the mask 12, while adding Shift (13) does not.
    GrabbedKeys keys(shift | control | alt);
    const HotKeyID talk{HeardKeys::signature, 1}, stop{HeardKeys::signature, 2};
    ASSERT_TRUE(keys.add(10, {.keyCode = 65, .mask = control | alt, .id = talk}));
    ASSERT_TRUE(keys.add(11, {.keyCode = 28, .mask = control | alt, .id = stop}));
    // The combination is what must be unique: a new reference and a different id do not get it
    // past the one held as 10.
    EXPECT_FALSE(keys.add(12, {.keyCode = 65, .mask = control | alt, .id = stop})) << "held already";
    using Heard = GrabbedKeys::Heard;
    const std::optional<Heard> none;
    struct Step {
        const char* what;
        std::uint8_t keyCode;
        std::uint16_t state;
        bool pressed;
        std::optional<Heard> heard;
    };
    // The steps share one object and depend on their order, since a press is remembered until its
    // release. That is why a repeat gives nothing, and why the release with state 8 still belongs
    // to the press made with 12.
    const Step steps[] = {
        {"the press", 65, control | alt, true, Heard{pressed, talk}},
        {"a repeat of the held key", 65, control | alt, true, none},
        {"another repeat", 65, control | alt, true, none},
        {"the release, Control let go first", 65, alt, false, Heard{released, talk}},
        {"a release of no held key", 65, control | alt, false, none},
        {"with Caps Lock and Num Lock on", 65, control | alt | lock | numLock, true, Heard{pressed, talk}},
        {"its release", 65, control | alt | lock | numLock, false, Heard{released, talk}},
        {"one modifier short", 65, control, true, none},
        {"one modifier too many", 65, control | alt | shift, true, none},
        {"another key", 66, control | alt, true, none},
        {"the other hot key", 28, control | alt, true, Heard{pressed, stop}},
        {"the first while the other is held", 65, control | alt, true, Heard{pressed, talk}},
        {"the other's release", 28, control | alt, false, Heard{released, stop}},
        {"the first's release", 65, control | alt, false, Heard{released, talk}},
    };
    for (const Step& step : steps)
        EXPECT_EQ(keys.take(step.keyCode, step.state, step.pressed), step.heard) << step.what;

    // A grab removed while its key is held leaves the key free for the next one.
    EXPECT_EQ(keys.take(65, control | alt, true), (Heard{pressed, talk}));
    // Removal must forget the held key as well. Otherwise the release below would still be heard,
    // and the later press for reference 13 would pass for a repeat and give nothing.
    ASSERT_TRUE(keys.remove(10));
    EXPECT_EQ(keys.remove(10), std::nullopt);
    EXPECT_EQ(keys.take(65, control | alt, false), none);
    ASSERT_TRUE(keys.add(13, {.keyCode = 65, .mask = control | alt, .id = stop}));
    EXPECT_EQ(keys.take(65, control | alt, true), (Heard{pressed, stop}));
    // References 11 and 13 remain: 12 was refused and 10 was removed.
    EXPECT_EQ(keys.all().size(), 2u);
}

// The same string is passed to both calls, so the exact comparisons also show that the second
// reason replaces the first instead of being added to it.
TEST(XHotKeysOpening, ADisplayThatCannotBeReachedGivesNoneAndSaysWhy) {
    std::string why;
    EXPECT_EQ(XcbHotKeys::open(std::string(""), &why), nullptr);
    EXPECT_EQ(why, "no X display is named (DISPLAY is not set)");
    EXPECT_EQ(XcbHotKeys::open(std::string(":65000"), &why), nullptr);
    EXPECT_EQ(why, "the X display :65000 cannot be reached");
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
// Runs the shared contract suite against the X harness. The macro names the suite unqualified, so
// it stands in the suite's namespace, and the factory can be reached only from this source because
// it is in an unnamed namespace.
INSTANTIATE_TEST_SUITE_P(Linux, HotKeysContract,
                         ::testing::Values(HotKeysHarnessFactory(ToviPlatform::Linux::makeXHotKeys)));
}  // namespace ToviPlatform::Contract
