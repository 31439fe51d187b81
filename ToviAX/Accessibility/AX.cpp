/*
 * Wraps the accessibility facility of the installed desktop in free functions. Single reads go
 * through value, batches through values, and the overloads of string, boolean, element, elements
 * and frame that take an optional value convert what came back without another request. A failed
 * read and a value of the wrong type therefore look alike to callers; read is there for those who
 * need the error. The frontmost-application search works on the workspace's list of running
 * applications and turns to the window list only when that list gives no acceptable answer.
 */
#include "ToviAX/Accessibility/AX.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>

#include "ToviCore/Support/Numbers.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAX::AX {

namespace {

namespace P = ToviPlatform;

// Looked up on each call and not stored, so once another desktop is installed the next call
// already reaches it.
P::Accessibility& ax() { return P::desktop().accessibility(); }

// Whole numbers print without a fraction: 4.0 gives "4", while 2.5 takes the to_chars path and
// gives "2.5".
std::string numberText(double d) {
    // The bound keeps the cast within the range of int64, where every whole double of this size
    // converts exactly. NaN and the infinities fail isfinite and so never reach the cast.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15)
        return std::to_string(static_cast<std::int64_t>(d));
    char buffer[64];
    // Without a precision to_chars writes the shortest text that reads back as the same double,
    // which fits easily in 64 characters; the error code is therefore not examined.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

}  // namespace

bool isTrusted() { return ax().isProcessTrusted(); }

// The outcome of setting the time-out is dropped, so the element comes back even when the time-out
// could not be set.
Element application(std::int32_t pid, float timeout) {
    Element element = ax().applicationElement(pid);
    (void)ax().setMessagingTimeout(element, timeout);
    return element;
}

Element systemWide(float timeout) {
    Element element = ax().systemWideElement();
    (void)ax().setMessagingTimeout(element, timeout);
    return element;
}

void setTimeout(const Element& element, float timeout) { (void)ax().setMessagingTimeout(element, timeout); }

ToviPlatform::AXResult<Value> read(const Element& element, std::string_view attribute) {
    return ax().copyAttributeValue(element, attribute);
}

// Absent both when the call fails and when it succeeds without a value.
std::optional<Value> value(const Element& element, std::string_view attribute) {
    auto result = ax().copyAttributeValue(element, attribute);
    if (!result.ok()) return std::nullopt;
    return std::move(result.value);
}

std::vector<std::optional<Value>> values(const Element& element, const std::vector<std::string>& attributes) {
    std::vector<std::optional<Value>> out(attributes.size());
    if (attributes.empty()) return out;
    auto result = ax().copyMultipleAttributeValues(element, attributes, false);
    // The size check protects the indexing below and the pairing of names with results: an answer
    // of another length can't be matched to the names, so it counts as a failed request.
    if (!result.ok() || !result.value || result.value->size() != attributes.size()) return out;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        auto& item = (*result.value)[i];
        if (item.is<P::AXNull>() || item.is<P::AXErrorValue>()) continue;
        out[i] = std::move(item);
    }
    return out;
}

std::optional<std::string> string(const Element& element, std::string_view attribute) {
    return string(value(element, attribute));
}

std::optional<std::string> string(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    if (const auto* s = value->as<std::string>()) return *s;
    // Booleans become digits and not words, so a ticked check box reads as "1".
    if (const auto* b = value->as<bool>()) return std::string(*b ? "1" : "0");
    if (const auto* i = value->as<std::int64_t>()) return std::to_string(*i);
    if (const auto* d = value->as<double>()) return numberText(*d);
    if (const auto* a = value->as<P::AttributedString>()) return a->text;
    if (const auto* u = value->as<P::Url>()) return u->absolute;
    return std::nullopt;
}

std::optional<bool> boolean(const Element& element, std::string_view attribute) {
    return boolean(value(element, attribute));
}

std::optional<bool> boolean(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    if (const auto* b = value->as<bool>()) return *b;
    // Any nonzero number is true, 0.5 included. Text has no number here, so the string "true"
    // gives an absent result and not true.
    if (auto n = value->number()) return *n != 0;
    return std::nullopt;
}

std::optional<Element> element(const Element& element, std::string_view attribute) {
    // Qualified because the parameter named element hides the function of the same name.
    return AX::element(value(element, attribute));
}

std::optional<Element> element(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    // The second test drops an empty element handle, so a present result can be used without
    // checking it again.
    if (const auto* e = value->as<Element>(); e && *e) return *e;
    return std::nullopt;
}

std::vector<Element> elements(const Element& element, std::string_view attribute) {
    return elements(value(element, attribute));
}

std::vector<Element> elements(const std::optional<Value>& value) {
    std::vector<Element> out;
    if (!value) return out;
    const auto* array = value->as<Value::Array>();
    if (!array) return out;
    for (const auto& item : *array)
        if (const auto* e = item.as<Element>(); e && *e) out.push_back(*e);
    return out;
}

std::vector<Element> children(const Element& element) { return elements(element, "AXChildren"); }

std::optional<std::string> role(const Element& element) { return string(element, "AXRole"); }

std::optional<Rect> frame(const Element& element) {
    auto slots = values(element, {"AXPosition", "AXSize"});
    // Indexing is valid even after a failed request, because values returns one slot for each of
    // the two names.
    return frame(slots[0], slots[1]);
}

// The types are checked by position: a size passed as the position gives no frame. Negative or
// zero extents go through unchanged.
std::optional<Rect> frame(const std::optional<Value>& position, const std::optional<Value>& size) {
    if (!position || !size) return std::nullopt;
    const auto* origin = position->as<P::Point>();
    const auto* extent = size->as<P::Size>();
    if (!origin || !extent) return std::nullopt;
    return Rect{*origin, *extent};
}

// An empty list can mean that the element has no actions or that the call failed; callers can't
// tell which.
std::vector<std::string> actions(const Element& element) {
    auto result = ax().copyActionNames(element);
    if (!result.ok() || !result.value) return {};
    return std::move(*result.value);
}

std::vector<std::string> attributeNames(const Element& element) {
    auto result = ax().copyAttributeNames(element);
    if (!result.ok() || !result.value) return {};
    return std::move(*result.value);
}

bool isSettable(const Element& element, std::string_view attribute) {
    auto result = ax().isAttributeSettable(element, attribute);
    return result.ok() && result.value.value_or(false);
}

std::optional<std::int32_t> pid(const Element& element) {
    auto result = ax().pid(element);
    if (!result.ok()) return std::nullopt;
    return result.value;
}

AXError perform(const Element& element, std::string_view action) { return ax().performAction(element, action); }

AXError set(const Element& element, std::string_view attribute, const Value& value) {
    return ax().setAttributeValue(element, attribute, value);
}

// The time-out of the element searched doesn't matter for the one found: that gets defaultTimeout
// before it is returned.
std::optional<Element> elementAt(Point point, const Element& application) {
    auto result = ax().copyElementAtPosition(application, static_cast<float>(point.x), static_cast<float>(point.y));
    if (!result.ok() || !result.value || !*result.value) return std::nullopt;
    (void)ax().setMessagingTimeout(*result.value, defaultTimeout);
    return std::move(result.value);
}

std::int32_t ownPID() {
    static std::mutex lock;
    // A weak pointer doesn't keep a replaced desktop alive, and once that desktop is gone it locks
    // to null, so a new desktop at the same address isn't mistaken for the old one.
    static std::weak_ptr<const P::Desktop> readOn;
    static std::int32_t pid = 0;
    auto current = P::currentDesktop();
    std::lock_guard<std::mutex> guard(lock);
    if (readOn.lock() != current) {
        // Zero stands for "unknown" when there is no desktop or it has no workspace facility.
        pid = current && current->workspaceFacility ? current->workspaceFacility->currentApplication().pid : 0;
        readOn = current;
    }
    return pid;
}

std::optional<RunningApplication> frontmostApp(bool excludingSelf) {
    return frontmostApp(excludingSelf, P::desktop().workspace().runningApplications(), ownPID());
}

std::optional<RunningApplication> frontmostApp(bool excludingSelf, const std::vector<RunningApplication>& apps,
                                               std::int32_t ownPID) {
    // Returns a pointer into apps, which is used only during this call; the caller receives a
    // copy.
    const auto listed = [&apps](std::int32_t pid) -> const RunningApplication* {
        for (const auto& app : apps)
            if (app.pid == pid && !app.terminated) return &app;
        return nullptr;
    };
    const auto first = std::find_if(apps.begin(), apps.end(),
                                    [](const RunningApplication& app) { return app.active && !app.terminated; });
    const RunningApplication* front = first == apps.end() ? nullptr : &*first;
    // The usual way out, taken before any window is read.
    if (front && (!excludingSelf || front->pid != ownPID)) return *front;
    // With nothing in front, only a caller that excludes this process goes on to the windows.
    if (!front && !excludingSelf) return std::nullopt;
    constexpr std::uint32_t onScreenNoDesktop = 17;
    auto rows = P::desktop().windows().copyWindowInfo(onScreenNoDesktop, 0);
    if (!rows) return std::nullopt;
    // The first row that passes every test wins, so the result depends on the rows running from
    // front to back.
    for (const auto& row : *rows) {
        const auto layer = row.find("kCGWindowLayer");
        const auto owner = row.find("kCGWindowOwnerPID");
        // An absent number also differs from 0.0, so a row whose layer isn't numeric is skipped
        // along with the other layers.
        if (layer == row.end() || layer->second.number() != 0.0) continue;
        if (owner == row.end() || !owner->second.number()) continue;
        const auto ownerPID = ToviCore::Numbers::exactInt32(*owner->second.number());
        if (!ownerPID || *ownerPID == ownPID) continue;  // not a process number
        const auto* app = listed(*ownerPID);
        // An owner that is unlisted, terminated or not a regular application doesn't end the
        // search; the next window back is tried.
        if (app && app->activationPolicy == P::ActivationPolicy::regular) return *app;
    }
    return std::nullopt;
}

ToviCore::AppInfo appInfo(const RunningApplication& app) {
    ToviCore::AppInfo info;
    // Only an absent name falls back; one that is present but empty is kept.
    info.name = app.localizedName ? *app.localizedName : app.bundleIdentifier ? *app.bundleIdentifier : "App";
    info.bundleID = app.bundleIdentifier;
    info.pid = app.pid;
    info.categories = app.categories;
    return info;
}

}  // namespace ToviAX::AX

namespace ToviAX::AXWindowID {

std::optional<std::uint32_t> of(const ToviPlatform::Element& window) {
    auto& ax = ToviPlatform::desktop().accessibility();
    // Asked first because the call isn't available on every system.
    if (!ax.hasGetWindow()) return std::nullopt;
    auto result = ax.getWindow(window);
    if (!result.ok() || !result.value || *result.value == 0) return std::nullopt;
    return result.value;
}

}  // namespace ToviAX::AXWindowID
