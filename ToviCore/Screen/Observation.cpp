/*
 * Moves the records of a look to and from JSON, answers lookups on an Observation, and supplies
 * the option presets and hashes. Decoding goes through the shared JsonCoding readers plus two
 * local helpers, which throw JsonDecodeError instead of returning a partial or narrowed value.
 * withoutSeen works on a copy, so the Observation it is called on stays as it was. The presets
 * build on one another: elementsOnly starts from full, and picture starts from the options it is
 * handed.
 */
#include "ToviCore/Screen/Observation.h"

#include <algorithm>
#include <limits>

namespace ToviCore {

using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

namespace {

// Reads the number as 64 bits and checks it against Int's limits before narrowing. Without the
// check a windowID of 4294967296 would wrap to 0 and name another window. The limits are
// themselves cast to int64, so Int must be a type whose whole range fits there; std::uint64_t
// would not.
template <class Int>
Int requireIntIn(const Json& object, std::string_view key) {
    std::int64_t value = JC::requireInt(object, key);
    if (value < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        value > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
        throw JsonDecodeError("Parsed JSON number <" + std::to_string(value) + "> does not fit for key \"" +
                              std::string(key) + "\".");
    }
    return static_cast<Int>(value);
}

// All or nothing: one item that is not a string throws, and the strings gathered so far are
// dropped. An empty array is valid and gives an empty vector.
std::vector<std::string> requireStrings(const Json& object, std::string_view key) {
    const Json& list = JC::requireMember(object, key);
    if (!list.is_array()) throw JsonDecodeError("Expected an array for key \"" + std::string(key) + "\".");
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const Json& item : list) {
        if (!item.is_string()) throw JsonDecodeError("Expected strings in \"" + std::string(key) + "\".");
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

// Compares exactly, letter case included; an app without categories has none of them.
bool AppInfo::hasCategory(std::string_view category) const {
    return std::find(categories.begin(), categories.end(), category) != categories.end();
}

Json AppInfo::toJson() const {
    Json json{{"name", name}, {"pid", pid}};
    JC::setOptional(json, "bundleID", bundleID);
    if (!categories.empty()) json["categories"] = categories;
    return json;
}

AppInfo AppInfo::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "AppInfo");
    // Filled by position, so these values must keep the order in which AppInfo declares name,
    // bundleID and pid.
    AppInfo app{JC::requireString(o, "name"), JC::optionalString(o, "bundleID"), requireIntIn<std::int32_t>(o, "pid")};
    // Absent and null both leave the list empty, which matches toJson leaving an empty list out.
    // Any other value must be an array of strings or decoding throws.
    if (o.contains("categories") && !o.at("categories").is_null()) app.categories = requireStrings(o, "categories");
    return app;
}

Json UIElementInfo::toJson() const {
    return Json{
        {"id", id},           {"role", role},       {"label", label},   {"value", value}, {"frame", frame.toJson()},
        {"enabled", enabled}, {"focused", focused}, {"secure", secure}, {"depth", depth}, {"actions", actions},
        {"seen", seen}};
}

UIElementInfo UIElementInfo::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "UIElementInfo");
    UIElementInfo e;
    e.id = JC::requireInt(o, "id");
    e.role = JC::requireString(o, "role");
    e.label = JC::requireString(o, "label");
    e.value = JC::requireString(o, "value");
    e.frame = Rect::fromJson(JC::requireMember(o, "frame"));
    e.enabled = JC::requireBool(o, "enabled");
    e.focused = JC::requireBool(o, "focused");
    e.secure = JC::requireBool(o, "secure");
    e.depth = JC::requireInt(o, "depth");
    e.actions = requireStrings(o, "actions");
    e.seen = JC::optionalBool(o, "seen").value_or(false);
    return e;
}

Json ScreenWindow::toJson() const {
    return Json{{"number", number}, {"app", app},           {"title", title},
                {"pid", pid},       {"windowID", windowID}, {"frame", frame.toJson()},
                {"front", front},   {"floating", floating}};
}

ScreenWindow ScreenWindow::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "ScreenWindow");
    ScreenWindow w;
    w.number = JC::requireInt(o, "number");
    w.app = JC::requireString(o, "app");
    w.title = JC::requireString(o, "title");
    w.pid = requireIntIn<std::int32_t>(o, "pid");
    w.windowID = requireIntIn<std::uint32_t>(o, "windowID");
    w.frame = Rect::fromJson(JC::requireMember(o, "frame"));
    w.front = JC::requireBool(o, "front");
    w.floating = JC::optionalBool(o, "floating").value_or(false);
    return w;
}

// A linear scan that returns a pointer into elements, or null when nothing matches. The pointer is
// good only while this Observation lives and its vector is not changed. The same goes for
// window().
const UIElementInfo* Observation::element(std::int64_t wanted) const {
    for (const auto& e : elements)
        if (e.id == wanted) return &e;
    return nullptr;
}

const ScreenWindow* Observation::window(std::int64_t number) const {
    for (const auto& w : windows)
        if (w.number == number) return &w;
    return nullptr;
}

// Tests presence, not content: an untagged JPEG that is set but empty still wins over the
// screenshot's. With neither there is no value.
std::optional<std::string> Observation::plainJPEG() const {
    if (untaggedJPEG) return untaggedJPEG;
    if (screenshot) return screenshot->jpeg;
    return std::nullopt;
}

Observation Observation::withoutSeen() const {
    bool anySeen = std::any_of(elements.begin(), elements.end(), [](const UIElementInfo& e) { return e.seen; });
    // With nothing to strip, a plain copy is enough. The result of a full pass also ends here if
    // it is passed in again, so repeating the call changes nothing.
    if (!seenTruncated && !untaggedJPEG && !anySeen) return *this;
    Observation copy = *this;
    std::erase_if(copy.elements, [](const UIElementInfo& e) { return e.seen; });
    copy.seenTruncated = false;
    // Must come before the reset below, which discards the untagged bytes. The screenshot keeps
    // its width and height, and when there is no screenshot the untagged picture is simply
    // dropped.
    if (copy.untaggedJPEG && copy.screenshot) copy.screenshot->jpeg = *copy.untaggedJPEG;
    copy.untaggedJPEG.reset();
    return copy;
}

// One shared object, built on first use. verifyDrafts and draftReadbackLabels are not named here,
// so they keep their defaults: off and empty.
const ObserveOptions& ObserveOptions::full() {
    static const ObserveOptions preset{.screenshot = true,
                                       .elements = true,
                                       .maxEdge = 1280,
                                       .quality = 0.6,
                                       .maxElements = 220,
                                       .axBudgetMS = 350,
                                       .seen = false,
                                       .seenTags = true,
                                       .seenWait = true,
                                       .pictureOnly = false};
    return preset;
}

// The full look without its screenshot.
const ObserveOptions& ObserveOptions::elementsOnly() {
    // Copied from full() rather than spelled out, so a limit changed there reaches this preset as
    // well.
    static const ObserveOptions preset = [] {
        ObserveOptions o = full();
        o.screenshot = false;
        return o;
    }();
    return preset;
}

// Switches the screenshot on and both element sources off, whatever the given options say, and
// carries the rest over, including element limits that have no elements to apply to. Every field
// is named, so a field added to ObserveOptions takes its default here until it is listed too.
// Designated initialisers must follow the declaration order.
ObserveOptions ObserveOptions::picture(const ObserveOptions& like) {
    return {.verifyDrafts = like.verifyDrafts,
            .draftReadbackLabels = like.draftReadbackLabels,
            .screenshot = true,
            .elements = false,
            .maxEdge = like.maxEdge,
            .quality = like.quality,
            .maxElements = like.maxElements,
            .axBudgetMS = like.axBudgetMS,
            .seen = false,
            .seenTags = like.seenTags,
            .seenWait = like.seenWait,
            .pictureOnly = true};
}

}  // namespace ToviCore

// Leaves categories out although == compares them. Equal apps still hash alike; apps that differ
// only in categories share a hash and are told apart by ==.
std::size_t std::hash<ToviCore::AppInfo>::operator()(const ToviCore::AppInfo& a) const noexcept {
    std::size_t seed = std::hash<std::string>{}(a.name);
    // Adding 1 keeps a present identifier whose hash is 0 apart from an absent one, which mixes in
    // 0.
    ToviCore::hashCombine(seed, a.bundleID ? std::hash<std::string>{}(*a.bundleID) + 1 : 0);
    ToviCore::hashCombine(seed, std::hash<std::int32_t>{}(a.pid));
    return seed;
}

std::size_t std::hash<ToviCore::ScreenWindow>::operator()(const ToviCore::ScreenWindow& w) const noexcept {
    std::size_t seed = std::hash<std::int64_t>{}(w.number);
    ToviCore::hashCombine(seed, std::hash<std::string>{}(w.app));
    ToviCore::hashCombine(seed, std::hash<std::string>{}(w.title));
    ToviCore::hashCombine(seed, std::hash<std::int32_t>{}(w.pid));
    ToviCore::hashCombine(seed, std::hash<std::uint32_t>{}(w.windowID));
    ToviCore::hashCombine(seed, std::hash<ToviCore::Rect>{}(w.frame));
    // Packs both flags into one number with a bit each: front alone gives 1, floating alone 2,
    // both 3.
    ToviCore::hashCombine(seed, (w.front ? 1u : 0u) | (w.floating ? 2u : 0u));
    return seed;
}
