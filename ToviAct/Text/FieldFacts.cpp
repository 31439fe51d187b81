#include "ToviAct/Text/FieldFacts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ClickLadder.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct::FieldFacts {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

namespace {

P::Element timed(P::Element element) {
    AX::setTimeout(element, AX::defaultTimeout);
    return element;
}

std::optional<ToviCore::Rect> core(const std::optional<P::Rect>& r) {
    if (!r) return std::nullopt;
    return ToviCore::Rect{r->minX(), r->minY(), r->width(), r->height()};
}

std::optional<P::TextRange> range(const std::optional<AX::Value>& value) {
    if (!value) return std::nullopt;
    if (const auto* r = std::get_if<P::TextRange>(&value->value)) return *r;
    return std::nullopt;
}

bool isStop(const std::optional<std::string>& role) { return role && ClickLadder::stopRoles().contains(*role); }

}  // namespace

FieldInfo fieldInfo(const std::optional<P::Element>& given) {
    if (!given) return {};
    const auto element = timed(*given);
    const auto v = AX::values(
        element, {std::string(P::AXAttr::role), std::string(P::AXAttr::subrole), std::string(P::AXAttr::value),
                  std::string(P::AXAttr::position), std::string(P::AXAttr::size)});
    FieldInfo info{.element = element, .role = AX::string(v[0])};
    info.secure = AX::string(v[1]) == "AXSecureTextField";
    if (!info.secure && v[2])
        if (const auto* text = std::get_if<std::string>(&v[2]->value)) info.value = *text;
    info.frame = core(AX::frame(v[3], v[4]));
    info.axSettable = AX::isSettable(element, P::AXAttr::selectedText);
    info.rangeSettable = AX::isSettable(element, P::AXAttr::selectedTextRange);
    const auto names = AX::attributeNames(element);
    const auto has = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    info.isWeb = has("AXDOMIdentifier") || has("AXDOMClassList") || info.role == "AXWebArea";
    return info;
}

bool takesText(const FieldInfo& info) {
    return (info.role && ClickLadder::textRoles().contains(*info.role)) || info.rangeSettable;
}

FieldReading reading(const std::optional<P::Element>& given, bool secure) {
    if (!given || secure) return FieldReading::none();
    const auto element = timed(*given);
    const auto v = AX::values(element, {std::string(P::AXAttr::value), std::string(P::AXAttr::numberOfCharacters),
                                        std::string(P::AXAttr::selectedTextRange)});
    FieldReading out;
    if (v[0])
        if (const auto* text = std::get_if<std::string>(&v[0]->value)) out.value = *text;
    if (v[1]) {
        if (const auto* n = std::get_if<std::int64_t>(&v[1]->value)) out.count = *n;
        if (const auto* d = std::get_if<double>(&v[1]->value)) out.count = static_cast<std::int64_t>(*d);
    }
    if (const auto r = range(v[2])) {
        out.selStart = r->location;
        out.selLength = r->length;
    }
    return out;
}

std::optional<P::Element> focusedElement(std::optional<std::int32_t> pid) {
    const auto root = pid ? AX::application(*pid, AX::defaultTimeout) : AX::systemWide(AX::defaultTimeout);
    auto focused = AX::element(root, P::AXAttr::focusedUIElement);
    if (focused) AX::setTimeout(*focused, AX::defaultTimeout);
    return focused;
}

bool isSame(const P::Element& a, const P::Element& b) {
    if (a == b) return true;
    const auto x = fieldInfo(a);
    const auto y = fieldInfo(b);
    if (!x.role || !y.role || *x.role != *y.role || !x.frame || !y.frame) return false;
    return std::abs(x.frame->x - y.frame->x) < 1 && std::abs(x.frame->y - y.frame->y) < 1 &&
           std::abs(x.frame->w - y.frame->w) < 1 && std::abs(x.frame->h - y.frame->h) < 1;
}

bool selectionCovers(const P::Element& element, std::int64_t length) {
    const auto r = range(AX::value(timed(element), P::AXAttr::selectedTextRange));
    return r && r->location == 0 && r->length == length;
}

std::optional<P::Element> editableAncestor(const std::optional<P::Element>& element) {
    auto current = element;
    for (int examined = 0; current && examined < 4; ++examined) {
        const auto here = timed(*current);
        const auto role = AX::role(here);
        if (isStop(role)) return std::nullopt;
        if (role && ClickLadder::textRoles().contains(*role)) return here;
        if (AX::isSettable(here, P::AXAttr::selectedTextRange)) return here;
        current = AX::element(here, P::AXAttr::parent);
    }
    return std::nullopt;
}

FocusFacts focusFacts(const std::optional<P::Element>& focused, const FocusTarget& target) {
    const auto info = fieldInfo(focused);
    FocusFacts facts{.focusedEditable = takesText(info),
                     .focusedRole = info.role,
                     .focusedFrame = info.frame,
                     .point = target.point,
                     .wantedKnown = target.wanted.has_value(),
                     .wantedAlive = true,
                     .wantedRole = target.role,
                     .wantedFrame = target.frame};
    if (focused) {
        const auto window = AX::element(timed(*focused), P::AXAttr::window);
        facts.sameWindow = window && target.window && *window == *target.window;
    }
    if (!target.wanted) return facts;
    const auto wanted = timed(*target.wanted);
    facts.wantedAlive = AX::role(wanted).has_value();
    facts.wantedSaysFocused = AX::boolean(wanted, P::AXAttr::focused) == true;
    auto linked = AX::elements(wanted, "AXLinkedUIElements");
    for (auto& owned : AX::elements(wanted, "AXOwns")) linked.push_back(owned);
    if (focused) {
        auto ancestor = AX::element(*focused, P::AXAttr::parent);
        for (int i = 0; ancestor && i < 8; ++i) {
            const auto here = timed(*ancestor);
            if (here == wanted) {
                facts.insideWanted = true;
                break;
            }
            if (std::find(linked.begin(), linked.end(), here) != linked.end()) {
                facts.linkedRole = AX::role(here);
                break;
            }
            if (isStop(AX::role(here))) break;
            ancestor = AX::element(here, P::AXAttr::parent);
        }
        ancestor = AX::element(wanted, P::AXAttr::parent);
        for (int i = 0; ancestor && i < 8; ++i) {
            const auto here = timed(*ancestor);
            if (here == *focused) {
                facts.focusedContainsWanted = true;
                break;
            }
            if (isStop(AX::role(here))) break;
            ancestor = AX::element(here, P::AXAttr::parent);
        }
    }
    return facts;
}

}  // namespace ToviAct::FieldFacts
