#pragma once
// The AT-SPI replies read into plain values. Every reader takes the whole
// reply body as D-Bus gives it and checks its type before reading, so a
// reply of another shape (an app of its own mind, a version that answers
// differently) reads as absent; text always comes out as valid UTF-8.
#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Linux/AtspiRoles.h"

namespace ToviPlatform::Linux::Atspi {

// An accessible on the bus: its app's unique name and its object path.
struct ObjectRef {
    std::string bus;
    std::string path;
    // The null reference AT-SPI answers for "none".
    [[nodiscard]] bool isNull() const { return bus.empty() || path.empty() || path == "/org/a11y/atspi/null"; }
    bool operator==(const ObjectRef&) const = default;
};

[[nodiscard]] std::string validUtf8(std::string_view bytes);

[[nodiscard]] std::optional<ObjectRef> readObject(GVariant* reply);                // ((so))
[[nodiscard]] std::vector<ObjectRef> readObjects(GVariant* reply);                 // (a(so))
[[nodiscard]] std::optional<std::uint32_t> readUint(GVariant* reply);              // (u)
[[nodiscard]] std::optional<std::int32_t> readInt(GVariant* reply);                // (i)
[[nodiscard]] std::optional<bool> readBool(GVariant* reply);                       // (b)
[[nodiscard]] std::optional<States> readStates(GVariant* reply);                   // (au)
[[nodiscard]] std::optional<std::string> readString(GVariant* reply);              // (s)
[[nodiscard]] std::vector<std::string> readStrings(GVariant* reply);               // (as)
[[nodiscard]] std::map<std::string, std::string> readAttributes(GVariant* reply);  // (a{ss})
// A property's value (v): text, a number, an object.
[[nodiscard]] std::optional<std::string> readStringProperty(GVariant* reply);
[[nodiscard]] std::optional<double> readNumberProperty(GVariant* reply);
[[nodiscard]] std::optional<ObjectRef> readObjectProperty(GVariant* reply);
// ((iiii)): x, y, width, height on the screen. None for what is not on the
// screen: GTK answers -2^31 for such an element, and a size below zero is
// no size.
[[nodiscard]] std::optional<Rect> readExtents(GVariant* reply);
// (iiii): a character's box on the screen (Text.GetCharacterExtents), none
// as for readExtents.
[[nodiscard]] std::optional<Rect> readCharacterExtents(GVariant* reply);
// (ii): a selection's start and end.
[[nodiscard]] std::optional<std::pair<std::int32_t, std::int32_t>> readPair(GVariant* reply);
// (a(sss)): the actions' names, in their order, in lower case.
[[nodiscard]] std::vector<std::string> readActionNames(GVariant* reply);

// One accessible as its app's cache tells it (Cache.GetItems).
struct CacheItem {
    ObjectRef object;
    ObjectRef parent;
    std::int32_t index = -1;       // in its parent; -1 when not told
    std::int32_t childCount = -1;  // -1 when not told
    // The older form lists the children themselves.
    std::optional<std::vector<ObjectRef>> children;
    std::vector<std::string> interfaces;
    std::string name;
    std::string description;
    std::uint32_t role = 0;
    States states;
};
// (a((so)(so)(so)iiassusau)), or the older (a((so)(so)(so)a(so)assusau)):
// every item of a well-formed shape; an item of another shape is left out.
[[nodiscard]] std::vector<CacheItem> readCacheItems(GVariant* reply);

}  // namespace ToviPlatform::Linux::Atspi
