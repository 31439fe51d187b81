/*
 * Drives a staged desktop through its public interfaces and checks that what one of them does
 * shows up in what another reads: a click posted to the event stream, for instance, must change a
 * text read through accessibility. The base suite's SetUp builds a harness from the test's
 * parameter before each test and fills in desk, ax and app, so tests share no fixture state and
 * may run in any order. Tests look elements up by title or identifier, act on them, then read the
 * scene again. Observers and event taps are put on the inline run loop, and what they collected is
 * checked with no wait, so a back-end must have delivered it by the time the triggering call
 * returns.
 */
#pragma once
// The behaviour every desktop back-end must show, as one parameterised
// suite. A back-end's tests include this header once and instantiate it
// with a factory of its harness:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, DesktopContract, ::testing::Values(HarnessFactory(makeSimHarness)));
//
// The harness stages the contract scene: one regular app in front
// ("Contract", bundle id "org.lanternfly.contract") with one window titled
// "Contract" at (100, 100, 600, 400) holding
//   - a button titled "OK" at (120, 140, 80, 24) whose press sets the
//     value of the static text identified "status" to "pressed";
//   - a static text identified "status" at (220, 140, 200, 24), value "idle";
//   - a text field identified "name" at (120, 180, 200, 24), empty, focused;
// on one main display at (0, 0). The optional powers (faults, virtual time)
// are asked first; a back-end without them skips those cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/tests/ContractSuite.h"

namespace ToviPlatform::Contract {

// Adds lookups for the scene's single window. A failed lookup gives a null Element instead of
// stopping the test.
class DesktopContract : public ContractSuite {
protected:
    // Reads a list-valued attribute and picks one entry. A failed read, a value that is not a
    // list, an index past the end and an entry that is not an element all give the same null
    // Element, so a caller cannot tell these cases apart.
    Element child(const Element& parent, const std::string& attribute, std::size_t index = 0) {
        auto r = ax->copyAttributeValue(parent, attribute);
        if (!r.ok() || !r.value) return {};
        auto list = r.value->as<AttributeValue::Array>();
        if (!list || list->size() <= index) return {};
        auto e = (*list)[index].as<Element>();
        return e ? *e : Element{};
    }
    // The app's first window, fetched again on each call so that nothing stale is kept between
    // steps.
    Element window() { return child(app, std::string(AXAttr::windows)); }
    // The window's child with `attribute` equal to `value`.
    Element find(const std::string& attribute, const std::string& value) {
        // Looks only at the window's direct children, in order, and the first match wins.
        // Declaring this name here also hides the base suite's recursive find, so an unqualified
        // call in these tests does not reach deeper levels.
        auto kids = ax->copyAttributeValue(window(), AXAttr::children);
        if (!kids.ok() || !kids.value) return {};
        for (const auto& k : *kids.value->as<AttributeValue::Array>()) {
            auto e = k.as<Element>();
            if (!e) continue;
            auto v = ax->copyAttributeValue(*e, attribute);
            // An attribute that is missing or does not hold text counts as no match, so children
            // lacking it are passed over.
            if (v.ok() && v.value && v.value->as<std::string>() && *v.value->as<std::string>() == value) return *e;
        }
        return {};
    }
};

TEST_P(DesktopContract, ApplicationTreeReadsInTheSystemsWords) {
    ASSERT_TRUE(ax->isProcessTrusted());
    EXPECT_EQ(text(app, AXAttr::role), "AXApplication");
    EXPECT_EQ(text(app, AXAttr::title), "Contract");
    Element w = window();
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(text(w, AXAttr::title), "Contract");
    auto pos = ax->copyAttributeValue(w, AXAttr::position);
    ASSERT_TRUE(pos.ok());
    EXPECT_EQ(*pos.value->as<Point>(), (Point{100, 100}));
    EXPECT_EQ(ax->pid(w).value, harness->appPid());
    auto names = ax->copyAttributeNames(w);
    ASSERT_TRUE(names.ok());
    EXPECT_NE(std::find(names.value->begin(), names.value->end(), "AXRole"), names.value->end());
}

TEST_P(DesktopContract, BatchedReadsAnswerEverySlotInOrder) {
    Element button = find(std::string(AXAttr::title), "OK");
    ASSERT_FALSE(button.isNull());
    // The second name is unknown on purpose. It must not fail the whole call or shift the later
    // answers: slot 1 holds an error value, while slots 2 and 3 still hold the size and the title.
    auto r = ax->copyMultipleAttributeValues(button, {"AXRole", "AXNoSuchAttribute", "AXSize", "AXTitle"});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value->size(), 4u);
    EXPECT_EQ(*(*r.value)[0].as<std::string>(), "AXButton");
    ASSERT_TRUE((*r.value)[1].as<AXErrorValue>());
    EXPECT_EQ((*r.value)[1].as<AXErrorValue>()->code, AXErrors::attributeUnsupported);
    EXPECT_EQ(*(*r.value)[2].as<Size>(), (Size{80, 24}));
    EXPECT_EQ(*(*r.value)[3].as<std::string>(), "OK");
    // Asking for no attributes is a success with an empty list, not an error.
    auto empty = ax->copyMultipleAttributeValues(button, {});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value->empty());
    // Asked for alone, the same unknown name fails the call itself, with the code that the batch
    // put in its slot.
    EXPECT_EQ(ax->copyAttributeValue(button, "AXNoSuchAttribute").error, AXErrors::attributeUnsupported);
}

TEST_P(DesktopContract, TheSameObjectFetchedTwiceIsEqualAndHashesAlike) {
    // Two separate fetches, so equality has to come from the object referred to and not from
    // sharing one handle. Equal elements must also hash alike, or they could not serve as keys in
    // a hashed container.
    Element a = find(std::string(AXAttr::title), "OK");
    Element b = find(std::string(AXAttr::title), "OK");
    Element field = find(std::string(AXAttr::identifier), "name");
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == field);
    // The point is the centre of OK: 120 + 80/2 = 160 and 140 + 24/2 = 152. The hit test must name
    // the button itself, not the window around it, whether asked of the app or of the whole
    // system.
    auto at = ax->copyElementAtPosition(app, 160, 152);
    ASSERT_TRUE(at.ok());
    EXPECT_EQ(*at.value, a);
    auto wide = ax->copyElementAtPosition(ax->systemWideElement(), 160, 152);
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(*wide.value, a);
}

TEST_P(DesktopContract, PressingTheButtonRunsItsBehaviourAndNotifies) {
    Element button = find(std::string(AXAttr::title), "OK");
    Element status = find(std::string(AXAttr::identifier), "status");
    auto actions = ax->copyActionNames(button);
    ASSERT_TRUE(actions.ok());
    EXPECT_NE(std::find(actions.value->begin(), actions.value->end(), "AXPress"), actions.value->end());
    std::vector<std::string> heard;
    // The callback may run on a thread of the back-end's choosing, so the list is guarded. Both
    // are declared before the observer and so are destroyed after it, which keeps the captured
    // references valid for as long as it exists.
    std::mutex m;
    auto observer = ax->createObserver(harness->appPid(), [&](const Element&, const std::string& name) {
        std::lock_guard lock(m);
        heard.push_back(name);
    });
    ASSERT_TRUE(observer.ok());
    // Registered on the app, although the value that changes belongs to the status text inside it:
    // a registration on the app element must also hear about its descendants.
    ASSERT_EQ((*observer.value)->addNotification(app, AXNotification::valueChanged), AXErrors::success);
    EXPECT_EQ((*observer.value)->addNotification(app, AXNotification::valueChanged),
              AXErrors::notificationAlreadyRegistered);
    (*observer.value)->addToRunLoop(inlineRunLoop());
    EXPECT_EQ(ax->performAction(button, AXAction::press), AXErrors::success);
    EXPECT_EQ(text(status, AXAttr::value), "pressed");
    // The status text is a valid element, so the refusal must be about the action's name.
    EXPECT_EQ(ax->performAction(status, "AXNoSuchAction"), AXErrors::actionUnsupported);
    std::lock_guard lock(m);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "AXValueChanged"), heard.end());
}

TEST_P(DesktopContract, TextFieldsTakeWritesAndReportTheirSelection) {
    Element field = find(std::string(AXAttr::identifier), "name");
    ASSERT_FALSE(field.isNull());
    EXPECT_TRUE(*ax->isAttributeSettable(field, AXAttr::value).value);
    EXPECT_EQ(ax->setAttributeValue(field, AXAttr::value, AttributeValue("héllo")), AXErrors::success);
    EXPECT_EQ(text(field, AXAttr::value), "héllo");
    auto n = ax->copyAttributeValue(field, AXAttr::numberOfCharacters);
    // Characters are counted, not bytes: "é" takes two bytes in UTF-8, so a byte count would give
    // 6.
    EXPECT_EQ(n.value->number(), 5);
    // A number is not converted to text; the wrong type is refused.
    EXPECT_EQ(ax->setAttributeValue(field, AXAttr::value, AttributeValue(3)), AXErrors::illegalArgument);
}

TEST_P(DesktopContract, ClicksAndTextPostedAtTheHidTapReachTheApp) {
    auto& events = desk->events();
    std::vector<Event> seen;
    std::mutex m;
    // Listens at the session level while the events are posted at the HID level, which comes
    // earlier in the stream, so they must pass this tap on their way to the app. The mask lets
    // through only button-down and key-down events.
    auto tap = events.createListenOnlyTap(EventTapLocation::session,
                                          eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::keyDown),
                                          [&](std::uint32_t, const Event& e) {
                                              std::lock_guard lock(m);
                                              seen.push_back(e);
                                          });
    ASSERT_TRUE(tap);
    tap->addToRunLoop(inlineRunLoop());
    auto source = events.createEventSource(-1);
    ASSERT_TRUE(source);
    // A marker set before any event is made from this source, so that the tap can tell these
    // events from the person's.
    source->userData = 0x546F7669;
    for (auto type : {EventType::mouseMoved, EventType::leftMouseDown, EventType::leftMouseUp}) {
        Event e = makeMouseEvent(&*source, type, {160, 152}, MouseButton::left);
        e.setIntegerField(EventField::mouseEventClickState, 1);
        events.post(EventTapLocation::hid, e);
    }
    EXPECT_EQ(events.pointerLocation(), (Point{160, 152}));
    EXPECT_EQ(text(find(std::string(AXAttr::identifier), "status"), AXAttr::value), "pressed");

    // The attached string takes precedence over the key code: code 0 alone would type "a", but the
    // field must receive "ok ✓". The field must also still have the focus after the click on the
    // button.
    Event key = makeKeyboardEvent(&*source, 0, true);
    setUnicodeString(key, "ok ✓");
    events.post(EventTapLocation::hid, key);
    harness->personPressesKey(0);  // the person's "a"
    EXPECT_EQ(text(find(std::string(AXAttr::identifier), "name"), AXAttr::value), "ok ✓a");
    std::lock_guard lock(m);
    // Three events pass the mask: the button down, the key down carrying the string and the
    // person's key down. The move and the button up are filtered out, as is the release of the
    // person's key. The first two carry the source's marker and the person's carries 0.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].userData(), 0x546F7669);
    EXPECT_EQ(seen[1].userData(), 0x546F7669);
    EXPECT_EQ(seen[2].userData(), 0);
}

TEST_P(DesktopContract, WindowListAndDisplaysUseTheSystemsKeys) {
    auto rows =
        desk->windows().copyWindowInfo(WindowListOption::onScreenOnly | WindowListOption::excludeDesktopElements);
    ASSERT_TRUE(rows);
    // The list covers windows of other processes too, so the app's row is found by its owner's
    // pid, and a row without that key is skipped.
    auto it = std::find_if(rows->begin(), rows->end(), [&](const PlistDict& d) {
        auto pid = d.find(WindowKey::ownerPID);
        return pid != d.end() && pid->second.number() == harness->appPid();
    });
    ASSERT_NE(it, rows->end());
    EXPECT_EQ(rectFromBoundsDictionary(it->at(std::string(WindowKey::bounds))), makeRect(100, 100, 600, 400));
    EXPECT_EQ(it->at(std::string(WindowKey::layer)).number(), 0);
    EXPECT_EQ(*it->at(std::string(WindowKey::ownerName)).as<std::string>(), "Contract");
    auto displays = desk->windows().displays();
    ASSERT_FALSE(displays.empty());
    EXPECT_TRUE(displays.front().isMain);
    // Window and pointer positions are measured from the main display's top left corner, which is
    // why its origin must be zero.
    EXPECT_EQ(displays.front().bounds.origin, (Point{0, 0}));
    EXPECT_EQ(desk->windows().mainDisplayID(), displays.front().id);
}

TEST_P(DesktopContract, WorkspaceKnowsTheAppInFront) {
    auto& ws = desk->workspace();
    auto front = ws.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, harness->appPid());
    EXPECT_EQ(front->bundleIdentifier, "org.lanternfly.contract");
    EXPECT_EQ(front->activationPolicy, ActivationPolicy::regular);
    EXPECT_EQ(ws.runningApplications("org.lanternfly.contract").size(), 1u);
    // Zero is the answer for a process that exists, so this must not be read as a boolean.
    EXPECT_EQ(ws.processExists(harness->appPid()), 0);
    EXPECT_NE(ws.currentApplication().pid, harness->appPid());
}

TEST_P(DesktopContract, PasteboardCountsEveryChange) {
    auto board = desk->pasteboards().named("org.lanternfly.contract.board");
    // Only the difference from this starting count matters, since a named board may have been used
    // before.
    const auto start = board->changeCount();
    board->clearContents();
    ASSERT_TRUE(board->setString("copied"));
    ASSERT_TRUE(board->setData(PasteboardType::transient, ""));
    EXPECT_EQ(board->string(), "copied");
    EXPECT_EQ(board->itemCount(), 1u);
    // Both types belong to the one item and are listed in the order they were written.
    EXPECT_EQ(board->types(0), (std::vector<std::string>{"public.utf8-plain-text", "org.nspasteboard.TransientType"}));
    // Clearing, setting the string and setting the data must each raise the count: from 7, it has
    // to reach at least 10.
    EXPECT_GT(board->changeCount(), start + 2);
    EXPECT_EQ(board->data(0, PasteboardType::png), std::nullopt);
}

TEST_P(DesktopContract, HotKeysRefuseACombinationAlreadyTaken) {
    auto& hk = desk->hotKeys();
    auto first =
        hk.registerHotKey(49, CarbonModifier::controlKey | CarbonModifier::optionKey, {fourCharCode("Cntr"), 1});
    ASSERT_EQ(first.status, HotKeyStatus::noErr);
    ASSERT_TRUE(first.ref);
    // Only the id differs from the first registration. The key with its modifiers is what must be
    // unique, so this is refused and no reference is handed out.
    auto again =
        hk.registerHotKey(49, CarbonModifier::controlKey | CarbonModifier::optionKey, {fourCharCode("Cntr"), 2});
    EXPECT_EQ(again.status, HotKeyStatus::eventHotKeyExistsErr);
    EXPECT_FALSE(again.ref);
    // Gives the combination back, so that a later registration in the same process can succeed.
    EXPECT_EQ(hk.unregisterHotKey(*first.ref), HotKeyStatus::noErr);
}

TEST_P(DesktopContract, KeyboardLayoutTranslatesKeyCodes) {
    auto& kl = desk->keyboardLayouts();
    auto source = kl.currentKeyboardLayoutSource();
    ASSERT_TRUE(source);
    std::uint32_t dead = 0;
    // Key code 0 with shift gives "A" on layouts that have the letter there, such as US; a French
    // layout would give "Q".
    auto a = kl.translate(*source, 0, KeyAction::down, ModifierState::shift, kl.keyboardType(), true, dead, 8);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.text, u"A");
}

TEST_P(DesktopContract, WithoutTrustEveryCallIsRefused) {
    // The default setTrusted does nothing, so without this skip a back-end lacking the power would
    // fail the checks below.
    if (!harness->canFault()) GTEST_SKIP() << "this back-end cannot revoke trust";
    harness->setTrusted(false);
    EXPECT_FALSE(ax->isProcessTrusted());
    // The app element was obtained while trust still held; holding it must not get around the
    // refusal.
    EXPECT_EQ(ax->copyAttributeValue(app, AXAttr::role).error, AXErrors::apiDisabled);
    EXPECT_EQ(ax->performAction(app, AXAction::raise), AXErrors::apiDisabled);
}

TEST_P(DesktopContract, HungAppTimesOutOnlyAfterTheMessagingTimeout) {
    if (!harness->canFault() || !harness->hasVirtualTime()) GTEST_SKIP() << "no faults on virtual time here";
    harness->setHung(true);
    ASSERT_EQ(ax->setMessagingTimeout(app, 0.25f), AXErrors::success);
    // Starts at 1, which is no accessibility result (success is 0 and the errors are negative), so
    // it shows that the reader has not answered yet.
    std::atomic<AXError> answer{1};
    // The read blocks until virtual time moves, so it needs its own thread while this one moves
    // the clock.
    std::thread reader([&] { answer = ax->copyAttributeValue(app, AXAttr::role).error; });
    // Time may advance only once the reader is waiting. Otherwise its 0.25 seconds could start
    // after the clock had moved, and the join below would never return.
    ASSERT_TRUE(harness->waitForBlocked(1));
    harness->advance(0.2);
    EXPECT_EQ(answer.load(), 1) << "answered before the time-out";
    // 0.2 + 0.05 reaches the 0.25 second limit exactly, and the read must then give up. Joining
    // before the check makes sure that the answer has been stored.
    harness->advance(0.05);
    reader.join();
    EXPECT_EQ(answer.load(), AXErrors::cannotComplete);
    // A time-out must leave no lasting mark: the same element answers again once the app does.
    harness->setHung(false);
    EXPECT_EQ(text(app, AXAttr::role), "AXApplication");
}

}  // namespace ToviPlatform::Contract
