#pragma once
// What the menu and window suites add to every suite's reads: a frame (a
// stand-in when it cannot be read) and input posted at the HID tap.
#include <cstdint>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractSuite.h"

namespace ToviPlatform::Contract {

class ContractReads : public ContractSuite {
protected:
    void SetUp() override {
        ContractSuite::SetUp();
        if (IsSkipped()) return;
        source = desk->events().createEventSource(-1);
    }

    using ContractSuite::list;
    AttributeValue::Array list(const Element& e) { return list(e, AXAttr::children); }
    Rect frame(const Element& e) {
        auto position = ax->copyAttributeValue(e, AXAttr::position);
        auto size = ax->copyAttributeValue(e, AXAttr::size);
        if (!position.ok() || !size.ok() || !position.value || !size.value || !position.value->as<Point>() ||
            !size.value->as<Size>())
            return {};
        return Rect{*position.value->as<Point>(), *size.value->as<Size>()};
    }
    // A key pressed and released at the HID tap, with the modifiers held.
    void key(std::uint16_t code, std::uint64_t flags) {
        for (bool isDown : {true, false}) {
            Event e = makeKeyboardEvent(&*source, code, isDown);
            e.flags = flags;
            desk->events().post(EventTapLocation::hid, e);
        }
    }
    // A click of `button` at `at`, at the HID tap.
    void click(Point at, MouseButton button = MouseButton::left) {
        const bool right = button == MouseButton::right;
        for (auto type : {right ? EventType::rightMouseDown : EventType::leftMouseDown,
                          right ? EventType::rightMouseUp : EventType::leftMouseUp}) {
            Event e = makeMouseEvent(&*source, type, at, button);
            e.setIntegerField(EventField::mouseEventClickState, 1);
            desk->events().post(EventTapLocation::hid, e);
        }
    }

    std::optional<EventSource> source;
};

}  // namespace ToviPlatform::Contract
