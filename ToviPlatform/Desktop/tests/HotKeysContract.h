/*
 * Drives a HotKeys back-end with key presses from the harness and checks which handlers hear them,
 * in what order and with what status. Handlers append what they hear to a shared record under a
 * lock, and a test waits until enough events have come before it compares the record, so delivery
 * may happen on another thread. Each test gets a new harness; the fixture removes the handlers
 * afterwards, while the tests unregister their own hot keys.
 */
#pragma once
// The behaviour every HotKeys back-end must show, as one parameterised
// suite (instantiate it as NetworkPathContract.h shows). The harness
// presses keys as the person would, and can have another program hold a
// combination.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/HotKeys.h"

namespace ToviPlatform::Contract {

class HotKeysHarness {
public:
    virtual ~HotKeysHarness() = default;
    // A reason returned here skips the test and is printed with it; nullopt lets it run.
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<HotKeys> hotKeys() = 0;
    // The person puts down (or lets go of) the key with the Carbon
    // modifiers held: the modifiers go down before it and up after it.
    virtual void key(std::uint32_t keyCode, std::uint32_t modifiers, bool down) = 0;
    // Another program holds the combination from now on.
    virtual void takeElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) = 0;

    // A registered combination gives two events per press, which is why tests that use this wait
    // for 2.
    void press(std::uint32_t keyCode, std::uint32_t modifiers) {
        key(keyCode, modifiers, true);
        key(keyCode, modifiers, false);
    }
};

using HotKeysHarnessFactory = std::function<std::unique_ptr<HotKeysHarness>()>;

// What the handlers heard: (handler's tag, event kind, the hot key's number).
struct HeardKey {
    char handler = '?';
    std::uint32_t kind = 0;
    std::uint32_t number = 0;
    // Lets a test compare whole vectors, so order and number of events are checked together.
    bool operator==(const HeardKey&) const = default;
};

// GoogleTest finds this by its name and prints a failed comparison readably, such as "a pressed
// 7". A kind other than pressed is shown as released.
inline void PrintTo(const HeardKey& heard, std::ostream* out) {
    *out << heard.handler << (heard.kind == kEventHotKeyPressed ? " pressed " : " released ") << heard.number;
}

// The handlers made here capture this object, so they must be removed before it is destroyed.
class HeardKeys {
public:
    // A handler tagged `tag` that keeps what it hears and answers `answer`
    // (only for the contract's own signature; others pass).
    HotKeys::Handler handler(char tag, OSStatus answer = HotKeyStatus::noErr) {
        return [this, tag, answer](std::uint32_t kind, HotKeyID id) {
            // Events of hot keys registered under another signature are passed on unrecorded, so
            // they cannot upset the counts.
            if (id.signature != signature) return HotKeyStatus::eventNotHandledErr;
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Recorded whatever the answer is, so a handler that passes the event on still
                // shows up in the order.
                heard_.push_back({tag, kind, id.id});
            }
            // The lock is already released here, so a woken waiter does not block on it at once.
            changed_.notify_all();
            return answer;
        };
    }
    // Whether `count` events came within the bound.
    bool waitFor(std::size_t count) {
        // The condition also covers events that came before the wait began. It asks for at least
        // `count`, so surplus events have to be caught by comparing the record afterwards.
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return heard_.size() >= count; });
    }
    // Returns a copy, which stays valid while handlers go on adding.
    std::vector<HeardKey> heard() {
        std::lock_guard<std::mutex> guard(lock_);
        return heard_;
    }

    static constexpr std::uint32_t signature = fourCharCode("Cntr");

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<HeardKey> heard_;
};

class HotKeysContract : public ::testing::TestWithParam<HotKeysHarnessFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        // Skipping leaves `keys` null; TearDown copes because no handler has been installed by
        // then.
        if (auto why = harness->missing()) GTEST_SKIP() << "no hot keys here: " << *why;
        keys = harness->hotKeys();
    }
    void TearDown() override {
        // Members are destroyed in reverse order, `heard` before `keys`, so handlers left
        // installed could write to a dead record. The status is ignored because a test may already
        // have removed one of them.
        for (const auto ref : handlers) (void)keys->removeHandler(ref);
    }
    // A failure is recorded but does not stop the test, which goes on with 0 as the reference.
    EventHandlerRef install(HotKeys::Handler handler) {
        auto ref = keys->installHandler(std::move(handler));
        EXPECT_TRUE(ref);
        if (ref) handlers.push_back(*ref);
        return ref.value_or(0);
    }
    // The caller has to unregister the result, as TearDown removes handlers and no hot keys.
    HotKeyRef mustRegister(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number) {
        auto r = keys->registerHotKey(keyCode, modifiers, {HeardKeys::signature, number});
        EXPECT_EQ(r.status, HotKeyStatus::noErr) << "key " << keyCode << " modifiers " << modifiers;
        EXPECT_TRUE(r.ref);
        return r.ref.value_or(0);
    }

    static constexpr std::uint32_t space = 49, keyT = 17, keyY = 16;
    static constexpr std::uint32_t controlOption = CarbonModifier::controlKey | CarbonModifier::optionKey;
    static constexpr std::uint32_t pressed = kEventHotKeyPressed, released = kEventHotKeyReleased;

    std::unique_ptr<HotKeysHarness> harness;
    std::shared_ptr<HotKeys> keys;
    std::vector<EventHandlerRef> handlers;
    HeardKeys heard;
};

TEST_P(HotKeysContract, APressAndItsReleaseReachTheHandlerUnderTheKeysNumber) {
    install(heard.handler('a'));
    const auto ref = mustRegister(space, controlOption, 7);
    harness->key(space, controlOption, true);
    // Waiting between the two halves shows that the press is delivered while the key is still
    // down, not together with the release.
    ASSERT_TRUE(heard.waitFor(1));
    harness->key(space, controlOption, false);
    ASSERT_TRUE(heard.waitFor(2));
    EXPECT_EQ(heard.heard(), (std::vector<HeardKey>{{'a', pressed, 7}, {'a', released, 7}}));
    EXPECT_EQ(keys->unregisterHotKey(ref), HotKeyStatus::noErr);
}

TEST_P(HotKeysContract, ACombinationAnotherProgramHoldsIsTakenAndOthersStillRegister) {
    harness->takeElsewhere(space, CarbonModifier::controlKey | CarbonModifier::shiftKey);
    auto taken =
        keys->registerHotKey(space, CarbonModifier::controlKey | CarbonModifier::shiftKey, {HeardKeys::signature, 1});
    EXPECT_EQ(taken.status, HotKeyStatus::eventHotKeyExistsErr);
    // A refused registration carries no reference, so there is nothing to unregister.
    EXPECT_FALSE(taken.ref);
    install(heard.handler('a'));
    const auto ref = mustRegister(keyT, controlOption, 2);
    harness->press(keyT, controlOption);
    ASSERT_TRUE(heard.waitFor(2));
    EXPECT_EQ(heard.heard().front(), (HeardKey{'a', pressed, 2}));
    EXPECT_EQ(keys->unregisterHotKey(ref), HotKeyStatus::noErr);
}

TEST_P(HotKeysContract, OneCombinationIsOneHotKeyUntilItIsUnregistered) {
    const auto first = mustRegister(space, controlOption, 1);
    // The number differs, yet the call is refused: the key and modifiers decide what counts as a
    // duplicate.
    auto again = keys->registerHotKey(space, controlOption, {HeardKeys::signature, 2});
    EXPECT_EQ(again.status, HotKeyStatus::eventHotKeyExistsErr);
    EXPECT_FALSE(again.ref);
    EXPECT_EQ(keys->unregisterHotKey(first), HotKeyStatus::noErr);
    EXPECT_EQ(keys->unregisterHotKey(first), HotKeyStatus::paramErr) << "a second time";
    // Succeeds only if unregistering freed the combination and the refused attempt left no claim
    // on it.
    const auto third = mustRegister(space, controlOption, 3);
    EXPECT_EQ(keys->unregisterHotKey(third), HotKeyStatus::noErr);
}

TEST_P(HotKeysContract, OnlyTheRegisteredKeyWithExactlyItsModifiersIsHeard) {
    install(heard.handler('a'));
    const auto gone = mustRegister(keyY, controlOption, 1);
    const auto kept = mustRegister(keyT, controlOption, 2);
    EXPECT_EQ(keys->unregisterHotKey(gone), HotKeyStatus::noErr);
    // The presses that must stay silent come before the one that counts. Had one been heard in
    // turn, its events would stand ahead of the expected pair and the comparison would fail.
    harness->press(keyY, controlOption);                             // unregistered
    harness->press(keyT, CarbonModifier::controlKey);                // one modifier short
    harness->press(keyT, controlOption | CarbonModifier::shiftKey);  // one too many
    harness->press(keyT, controlOption);
    ASSERT_TRUE(heard.waitFor(2));
    EXPECT_EQ(heard.heard(), (std::vector<HeardKey>{{'a', pressed, 2}, {'a', released, 2}}));
    EXPECT_EQ(keys->unregisterHotKey(kept), HotKeyStatus::noErr);
}

TEST_P(HotKeysContract, HandlersAreOfferedEachEventNewestFirstUntilOneTakesIt) {
    install(heard.handler('a'));
    // Installed second, so it is offered the event first; its answer passes the event on to 'a'.
    // One press therefore leaves two records, 'b' and then 'a'.
    const auto passing = install(heard.handler('b', HotKeyStatus::eventNotHandledErr));
    const auto ref = mustRegister(space, controlOption, 5);
    harness->key(space, controlOption, true);
    ASSERT_TRUE(heard.waitFor(2));
    EXPECT_EQ(heard.heard(), (std::vector<HeardKey>{{'b', pressed, 5}, {'a', pressed, 5}}));
    EXPECT_EQ(keys->removeHandler(passing), HotKeyStatus::noErr);
    EXPECT_EQ(keys->removeHandler(passing), HotKeyStatus::paramErr) << "a second time";
    // With 'b' gone the release adds one record, 2 + 1 = 3; a fourth would mean that the removed
    // handler still hears events.
    harness->key(space, controlOption, false);
    ASSERT_TRUE(heard.waitFor(3));
    EXPECT_EQ(heard.heard().back(), (HeardKey{'a', released, 5}));
    EXPECT_EQ(heard.heard().size(), 3u);
    EXPECT_EQ(keys->unregisterHotKey(ref), HotKeyStatus::noErr);
}

}  // namespace ToviPlatform::Contract
